// The upload form and the upload run, through the real forms: the access form connected to
// the world's embedded catalogue, then the export, which shows the upload form modally; its
// activation is the run. The form is looked at while it shows and then closed as the operator
// would close it. Here: the form as built, shown, closed and resized, its grid, and the run's
// main paths. The run's failures are in upload_failures_test.cpp, the upload window in each
// locale in upload_locale_test.cpp.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <optional>

#include <unistd.h>

#include "forms/accesoze.h"
#include "forms/actarticulos.h"
#include "forms/upload_fixture.h"
#include "platform/regional.h"
#include "platform/widgets/application.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/dbimage.h"
#include "platform/widgets/dbnavigator.h"
#include "platform/widgets/timeedit.h"
#include "support/dialogrecorder.h"
#include "support/files.h"
#include "support/world.h"

namespace {

using namespace upload;

// ================================================================ the form (opening, components, closing)

TEST_F(UploadTest, FormAsBuilt) {
    Tfaccesoze* f = Connected();
    auto* form = new Tfactarticulos(f);

    EXPECT_EQ(form->windowTitle(), QStringLiteral("Productos actualizados"));
    EXPECT_EQ(form->pos(), QPoint(194, 108));
    EXPECT_EQ(form->size(), QSize(854, 461));  // the client area of the outer 870 x 500
    EXPECT_TRUE(form->isWindow());
    EXPECT_EQ(form->parent(), f);

    // The navigator strip: four buttons, all disabled, no data source.
    EXPECT_EQ(form->DBNavigator2->DataSource(), nullptr);
    for (auto b : {TDBNavigator::nbFirst, TDBNavigator::nbPrior, TDBNavigator::nbNext, TDBNavigator::nbLast})
        EXPECT_FALSE(form->DBNavigator2->ButtonOf(b)->isEnabled()) << b;
    EXPECT_EQ(form->DBNavigator2->findChildren<QToolButton*>().size(), 4);

    EXPECT_FALSE(form->Panel2->isVisibleTo(form));
    EXPECT_EQ(form->Panel2->text(), QStringLiteral("Subiendo articulo ..."));
    EXPECT_EQ(form->Panel2->geometry(), QRect(240, 88, 250, 41));
    EXPECT_EQ(form->PngSpeedButton1->text(), QStringLiteral("Salir"));
    EXPECT_EQ(form->PngSpeedButton1->geometry(), QRect(792, 2, 57, 33));
    EXPECT_EQ(form->PngSpeedButton1->focusPolicy(), Qt::NoFocus);

    // The hidden picture control on the picture column of the source.
    EXPECT_FALSE(form->EDBImage1->isVisibleTo(form));
    EXPECT_EQ(form->EDBImage1->DataSource(), form->DArticulos);
    EXPECT_EQ(form->EDBImage1->DataField(), QStringLiteral("FOTO"));
    EXPECT_TRUE(form->EDBImage1->AutoDisplay());
    EXPECT_EQ(form->DArticulos->DataSet(), form->CArticulos);

    // Six columns; the picture and the active flag are never shown.
    const QStringList columns{"CODIGO", "DESCRIPCION", "UNIDAD", "CATEG", "SUBCATEG", "PRECIO"};
    EXPECT_EQ(form->DBGridEh2->Columns(), columns);
    EXPECT_EQ(form->DBGridEh2->DataSource(), form->DArticulos);
    EXPECT_EQ(form->DBGridEh2->Model()->columnCount(), 6);
    for (int c = 0; c < 6; ++c) EXPECT_EQ(form->DBGridEh2->ColumnTitle(c), columns[c]);

    EXPECT_FALSE(form->CArticulos->Active());
    EXPECT_FALSE(form->Carticuloze->Active());
}

TEST_F(UploadTest, ExportShowsTheFormModallyAndThenEndsTheProgram) {
    Tfaccesoze* f = Connected();
    Application->MainForm = f;
    QPointer<Tfactarticulos> shown;
    Export([&](Tfactarticulos* form) {
        shown = form;
        EXPECT_EQ(form->parent(), f);
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(f->isEnabled()) << "the access form takes no input meanwhile";
        EXPECT_EQ(form->pos(), QPoint(194, 108));
        EXPECT_EQ(form->size(), QSize(854, 461));
        QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(focus && form->DBGridEh2->isAncestorOf(focus)) << "the grid takes the focus";

        // An empty source: no rows, an empty footer, the panel hidden again.
        EXPECT_EQ(form->DBGridEh2->Model()->rowCount(), 0);
        EXPECT_EQ(form->DBGridEh2->FooterText(0, 0), QString());
        EXPECT_FALSE(form->Panel2->isVisible());

        // Esc and F5 do nothing on this form.
        QTest::keyClick(focus ? focus : form, Qt::Key_Escape);
        QTest::keyClick(focus ? focus : form, Qt::Key_F5);
        EXPECT_TRUE(form->Modal());
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(f->findChildren<Tfactarticulos*>().size(), 1);
    });
    ASSERT_TRUE(shown);
    // Hidden, not freed; the access form closed, which for the main form ends the program.
    EXPECT_FALSE(shown->isVisible());
    EXPECT_EQ(factarticulos, shown.data());
    EXPECT_TRUE(Application->Terminated());
    EXPECT_TRUE(f->isEnabled());

    // A run exports at most once.
    WithUploadForm([&] { f->SpeedButton1Click(f); }, {});
    EXPECT_EQ(f->findChildren<Tfactarticulos*>().size(), 1);
}

TEST_F(UploadTest, EveryWayOfClosingRunsFormCloseAndHidesTheForm) {
    w.AddArticle(Article("A1"));
    for (How how : {How::Salir, How::CloseRequest, How::AltF4}) {
        SCOPED_TRACE(NameOf(how));
        Tfaccesoze* f = Connected();
        QPointer<Tfactarticulos> shown;
        Export(
            [&](Tfactarticulos* form) {
                shown = form;
                EXPECT_TRUE(form->CArticulos->Active());
                EXPECT_EQ(form->DBGridEh2->Model()->rowCount(), 1);
            },
            how);
        ASSERT_TRUE(shown);
        EXPECT_FALSE(shown->Modal());
        EXPECT_FALSE(shown->isVisible());
        EXPECT_FALSE(shown->CArticulos->Active()) << "FormClose closes the source";
        EXPECT_EQ(shown->DBGridEh2->Model()->rowCount(), 0);
        EXPECT_FALSE(f->isVisible());
        Free();
    }
}

TEST_F(UploadTest, ResizingKeepsTheGridFilledAndThePanelsInPlace) {
    w.AddArticle(Article("A1"));
    Connected();
    Export([](Tfactarticulos* form) {
        form->resize(1000, 600);
        EXPECT_EQ(form->DBGridEh2->geometry(), QRect(0, 0, 1000, 600 - 37 - 18));
        EXPECT_EQ(form->DBNavigator2->geometry(), QRect(0, 600 - 37 - 18, 1000, 18));
        EXPECT_EQ(form->Panel1->geometry(), QRect(0, 600 - 37, 1000, 37));
        EXPECT_EQ(form->Panel2->geometry(), QRect(240, 88, 250, 41));
        EXPECT_EQ(form->PngSpeedButton1->geometry(), QRect(792, 2, 57, 33));
    });
}

TEST_F(UploadTest, EditsInTheGridNeverReachADatabase) {
    w.AddArticle(Article("A1", Picture("JPG")));
    w.AddArticle(Article("A2"));
    const QList<Row> erpBefore = w.Erp(QStringLiteral("SELECT * FROM ARTICULO ORDER BY CODIGO"));
    QList<Row> catalogueAfterRun;
    Connected();
    Export([&](Tfactarticulos* form) {
        catalogueAfterRun = Articles();
        TDBGridModel* model = form->DBGridEh2->Model();
        ASSERT_EQ(model->rowCount(), 2);
        // Sort by a title, change a description, delete a row.
        form->DBGridEh2->TitleClick(0);
        form->DBGridEh2->TitleClick(0);
        EXPECT_TRUE(model->setData(model->index(0, 1), QStringLiteral("Cambiada")));
        form->CArticulos->First();
        form->CArticulos->Delete();
        EXPECT_EQ(model->rowCount(), 1);
    });
    EXPECT_EQ(Articles(), catalogueAfterRun);
    EXPECT_EQ(w.Erp(QStringLiteral("SELECT * FROM ARTICULO ORDER BY CODIGO")), erpBefore);
    EXPECT_EQ(catalogueAfterRun.size(), 2);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.Texts().join(u'\n').toStdString();
}

// A value typed into the grid that its field refuses reaches the data module's error routine
// as any other unhandled error: a log record and the error box; the row stays as it was.
TEST_F(UploadTest, AValueTheGridRefusesGoesToTheErrorRoutine) {
    w.AddArticle(Article("A1"));
    Connected();
    Export([&](Tfactarticulos* form) {
        TDBGridModel* model = form->DBGridEh2->Model();
        ASSERT_EQ(model->rowCount(), 1);
        const int categ = int(form->DBGridEh2->Columns().indexOf(QStringLiteral("CATEG")));
        ASSERT_GE(categ, 0);
        const QString before = model->CellText(0, categ);
        EXPECT_FALSE(model->setData(model->index(0, categ), QStringLiteral("uno")));
        EXPECT_EQ(model->CellText(0, categ), before);
        EXPECT_EQ(form->CArticulos->State(), dsBrowse);
    });
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].kind, Dialogs::Kind::Error);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Se presento el siguiente error: 'uno' is not a valid integer value"));
    EXPECT_EQ(LogRecords().size(), 1);
}

// ================================================================ the upload run

TEST_F(UploadTest, InsertsNewArticlesAndUpdatesExistingOnes) {
    const QByteArray jpeg = Picture("JPG");
    ASSERT_FALSE(jpeg.isEmpty());
    w.AddArticle({"A100", "Caf\xe9 molido", "KG", 7, 8, "12.50", jpeg, "2020-04-20 10:30:00"});
    w.AddArticle({"B200", "Azucar nueva", "BOL", 3, 4, "1.00", std::nullopt, "2020-04-21 00:00:00"});
    w.AddArticle({"C300", "Sal", "UN", 5, 6, "0.50", std::nullopt, "2020-06-01 00:00:00"});
    w.AddArticle({"D400", "Vieja", "UN", 1, 1, "1.00", jpeg, "2020-04-20 10:29:59"});  // before the window
    // The source's flag is not uploaded (the trigger would move the change times).
    w.ExecErp(QStringLiteral("ALTER TRIGGER ARTICULO_CAMBIO INACTIVE"));
    w.ExecErp(QStringLiteral("UPDATE ARTICULO SET ACTIVO = 'N'"));
    w.ExecCatalogue(QStringLiteral("INSERT INTO ARTICULOS VALUES ('B200', 'Azucar', 'UN', 9, 9, ?, 'N')"),
                    {QByteArray("http://viejo/tivora/imgarti/3-B200.jpg")});
    // An older, longer file of the same name.
    ASSERT_TRUE(testfiles::WriteFile(Image(QStringLiteral("3-A100.jpg")), QByteArray(jpeg.size() * 2, 'x')));

    Connected();
    Export([&](Tfactarticulos* form) {
        EXPECT_FALSE(form->Panel2->isVisible());
        EXPECT_EQ(form->DBGridEh2->Model()->rowCount(), 3) << "every row read stays in the grid";
        EXPECT_EQ(form->DBGridEh2->Model()->CellText(0, 0), QStringLiteral("A100"));
        EXPECT_EQ(form->CArticulos->RecNo(), 3) << "the source stays at its last row";
        EXPECT_FALSE(form->EDBImage1->Decoded()) << "the hidden picture control never decodes";
        EXPECT_FALSE(form->EDBImage1->isVisible());
        const QString date = ShortDateText(QDate(2020, 4, 20));
        EXPECT_EQ(form->CArticulos->CommandText,
                  QStringLiteral("SELECT * FROM ARTICULOS_OSTRAVELA('%1','10:30:00')").arg(date));
    });

    const QList<Row> rows = Articles();
    ASSERT_EQ(rows.size(), 3);
    const Row expected[] = {
        {QByteArray("A100"), QByteArray("Caf\xe9 molido"), QByteArray("KG"), 7LL, 8LL, (kUrl + "3-A100.jpg").toLatin1(),
         QByteArray("S")},
        {QByteArray("B200"), QByteArray("Azucar nueva"), QByteArray("BOL"), 3LL, 4LL,
         QByteArray("http://viejo/tivora/imgarti/3-B200.jpg"), QByteArray("S")},  // keeps its earlier URL
        {QByteArray("C300"), QByteArray("Sal"), QByteArray("UN"), 5LL, 6LL, QVariant(), QByteArray("S")},  // no URL
    };
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rows[i], expected[i]) << i;

    EXPECT_EQ(ReadFile(Image(QStringLiteral("3-A100.jpg"))), jpeg);
    EXPECT_EQ(RawNames(w.ImageFolder()), QList<QByteArray>{"3-A100.jpg"});
    const Row company = Company();
    EXPECT_EQ(company.value(0).toDate(), QDate(2020, 4, 20));
    EXPECT_EQ(company.value(1).toByteArray(), QByteArray("10:30:00"));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.Texts().join(u'\n').toStdString();
    EXPECT_TRUE(w.ReadErrorLog().isEmpty());
}

TEST_F(UploadTest, CompanyRowTakesTheWindowAsShownWhenTheRunStarts) {
    w.AddArticle({"A1", "Uno", "UN", 1, 1, "1.00", std::nullopt, "2020-03-01 08:15:00"});
    w.AddArticle({"A0", "Antes", "UN", 1, 1, "1.00", std::nullopt, "2020-03-01 08:14:59"});
    Tfaccesoze* f = Connected();
    // The operator moves the window's start back before exporting.
    f->EFecIni->setDate(QDate(2020, 3, 1));
    f->EHora->SetText(QStringLiteral("08:15:00"));
    Export();
    EXPECT_TRUE(ArticleIn("A1").has_value());
    EXPECT_FALSE(ArticleIn("A0").has_value());
    const Row company = Company();
    EXPECT_EQ(company.value(0).toDate(), QDate(2020, 3, 1));
    EXPECT_EQ(company.value(1).toByteArray(), QByteArray("08:15:00"));
}

TEST_F(UploadTest, PictureFilesHoldTheBytesUnchangedWhateverTheyAre) {
    const struct {
        const char* code;
        QByteArray bytes;
    } cases[] = {
        {"J1", Picture("JPG")},
        {"P1", Picture("PNG")},
        {"X1", kNoPicture},
        {"G1", Noise(3 * 1024 * 1024 + 5, 1)},  // long enough to wait for its turn outside memory
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.bytes.isEmpty()) << c.code;
        w.AddArticle(Article(c.code, c.bytes));
    }
    Connected();
    Export();
    for (const auto& c : cases) {
        EXPECT_EQ(ReadFile(Image(QStringLiteral("3-%1.jpg").arg(QLatin1String(c.code)))), c.bytes) << c.code;
        const std::optional<Row> row = ArticleIn(c.code);
        ASSERT_TRUE(row) << c.code;
        EXPECT_EQ(row->value(5).toByteArray(), (kUrl + QStringLiteral("3-%1.jpg").arg(QLatin1String(c.code))).toLatin1());
    }
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.Texts().join(u'\n').toStdString();
}

TEST_F(UploadTest, CaptionsAreRepaintedOnlyBeforePicturesAtMostOncePerFrame) {
    w.AddArticle(Article("A100", Picture("JPG")));
    w.AddArticle(Article("B200"));
    w.AddArticle(Article("C300", kNoPicture));
    // Many more pictures than frames go by while they are written.
    w.ExecErp(QStringLiteral(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 400) DO BEGIN "
        "INSERT INTO ARTICULO (CODIGO, DESCRIPCION, UNIDAD, CATEG, SUBCATEG, PRECIO, FOTO, ACTIVO, FECHA_CAMBIO) "
        "VALUES ('D' || LPAD(:I, 4, '0'), 'Desc', 'UN', 1, 2, 1.5, CAST('pic' AS BLOB SUB_TYPE 0), 'S', "
        "TIMESTAMP '2020-05-01 12:00:00'); I = I + 1; END END"));
    Connected();
    PanelWatch panel;
    Export();

    // The first picture's caption reaches the screen at once; B200, without a picture, never does.
    ASSERT_FALSE(panel.captions.isEmpty());
    EXPECT_EQ(panel.captions.first(), QStringLiteral("Exportando imagen articulo A100..."));
    for (const QString& c : panel.captions)
        EXPECT_TRUE(c.startsWith(QStringLiteral("Exportando imagen articulo "))) << c.toStdString();
    // Never two paints within one frame of 16 ms, so far fewer paints than pictures.
    for (int i = 1; i < panel.atNs.size(); ++i) EXPECT_GE(panel.atNs[i] - panel.atNs[i - 1], 16'000'000) << i;
    EXPECT_LT(panel.captions.size(), 402);
    // At each paint the grid stands on the article whose caption shows.
    for (int i = 0; i < panel.gridOnCurrent.size(); ++i) EXPECT_TRUE(panel.gridOnCurrent[i]) << i;
    EXPECT_EQ(Articles().size(), 403);
}

TEST_F(UploadTest, DuplicateCodesTheLaterRowReplacesTheEarlier) {
    // A source that gives the same code twice: the ERP's own table cannot, so the procedure
    // is replaced by one that reads a table of numbered rows.
    w.ExecErp(QStringLiteral("CREATE TABLE FUENTE (N INTEGER NOT NULL, CODIGO VARCHAR(20), DESCRIPCION VARCHAR(60), "
                             "UNIDAD VARCHAR(8), CATEG INTEGER, SUBCATEG INTEGER, PRECIO DECIMAL(15,2), "
                             "FOTO BLOB SUB_TYPE 0, ACTIVO CHAR(1))"));
    w.ExecErp(QStringLiteral(
        "CREATE OR ALTER PROCEDURE ARTICULOS_OSTRAVELA (FECHA VARCHAR(30), HORA VARCHAR(20)) RETURNS ("
        "CODIGO VARCHAR(20), DESCRIPCION VARCHAR(60), UNIDAD VARCHAR(8), CATEG INTEGER, SUBCATEG INTEGER, "
        "PRECIO DECIMAL(15,2), FOTO BLOB SUB_TYPE 0, ACTIVO CHAR(1)) AS BEGIN "
        "FOR SELECT CODIGO, DESCRIPCION, UNIDAD, CATEG, SUBCATEG, PRECIO, FOTO, ACTIVO FROM FUENTE ORDER BY N "
        "INTO :CODIGO, :DESCRIPCION, :UNIDAD, :CATEG, :SUBCATEG, :PRECIO, :FOTO, :ACTIVO DO SUSPEND; END"));
    const QByteArray first = Picture("JPG"), second = kNoPicture;
    const QString insert = QStringLiteral("INSERT INTO FUENTE VALUES (?, ?, ?, ?, ?, ?, '1.00', ?, 'S')");
    w.ExecErp(insert, {1LL, QByteArray("D1"), QByteArray("Primera"), QByteArray("UN"), 1LL, 1LL, first});
    w.ExecErp(insert, {2LL, QByteArray("Z9"), QByteArray("Otra"), QByteArray("UN"), 5LL, 5LL, QVariant()});
    w.ExecErp(insert, {3LL, QByteArray("D1"), QByteArray("Segunda"), QByteArray("KG"), 2LL, 3LL, second});

    Connected();
    Export([](Tfactarticulos* form) { EXPECT_EQ(form->DBGridEh2->Model()->rowCount(), 3); });
    const QList<Row> rows = Articles();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], (Row{QByteArray("D1"), QByteArray("Segunda"), QByteArray("KG"), 2LL, 3LL,
                            (kUrl + "3-D1.jpg").toLatin1(), QByteArray("S")}));
    EXPECT_EQ(rows[1].value(1).toByteArray(), QByteArray("Otra"));
    EXPECT_EQ(ReadFile(Image(QStringLiteral("3-D1.jpg"))), second);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.Texts().join(u'\n').toStdString();
}

TEST_F(UploadTest, NullSourceValuesStoreEmptyTextAndZero) {
    w.AddArticle({"N1", {}, {}, std::nullopt, std::nullopt, {}, std::nullopt, "2020-05-01 00:00:00"});
    w.ExecErp(QStringLiteral("UPDATE ARTICULO SET DESCRIPCION = NULL, UNIDAD = NULL"));
    Connected();
    Export();
    const std::optional<Row> row = ArticleIn("N1");
    ASSERT_TRUE(row) << dialogs.Texts().join(u'\n').toStdString() << w.ReadErrorLog().toStdString();
    EXPECT_EQ(row->value(1), QVariant(QByteArray("")));
    EXPECT_EQ(row->value(2), QVariant(QByteArray("")));
    EXPECT_EQ(row->value(3), QVariant(0LL));
    EXPECT_EQ(row->value(4), QVariant(0LL));
    EXPECT_FALSE(row->value(5).isValid());
}

TEST_F(UploadTest, EmptySourceStillUpdatesTheCompany) {
    w.AddArticle({"OLD", "Vieja", "UN", 1, 1, "1.00", Picture("JPG"), "2019-01-01 00:00:00"});
    w.ExecCatalogue(QStringLiteral("UPDATE COMPANIA SET COMP_HORACT = '00:00:00' WHERE COMP_ID = 3"));
    Tfaccesoze* f = Connected();
    f->EHora->SetText(QStringLiteral("10:30:00"));
    PanelWatch panel;
    Export([](Tfactarticulos* form) {
        EXPECT_FALSE(form->Panel2->isVisible());
        EXPECT_EQ(form->Panel2->text(), QStringLiteral("Subiendo articulo ..."));
        EXPECT_EQ(form->DBGridEh2->Model()->rowCount(), 0);
    });
    EXPECT_EQ(panel.shown, 1) << "shown, then hidden again";
    EXPECT_TRUE(panel.captions.isEmpty()) << "nothing repainted";
    EXPECT_TRUE(Articles().isEmpty());
    EXPECT_TRUE(RawNames(w.ImageFolder()).isEmpty());
    EXPECT_EQ(Company().value(1).toByteArray(), QByteArray("10:30:00"));
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(UploadTest, CompanyWithoutRowUploadsFromTheEarliestDateAndReportsNothing) {
    w.AddArticle({"A1", "Uno", "UN", 1, 1, "1.00", std::nullopt, "1999-01-01 00:00:00"});
    Connected(QStringLiteral("7"));
    Export();
    EXPECT_TRUE(ArticleIn("A1").has_value());
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.Texts().join(u'\n').toStdString();
    EXPECT_TRUE(w.Catalogue(QStringLiteral("SELECT * FROM COMPANIA WHERE COMP_ID = 7")).isEmpty());
}

TEST_F(UploadTest, EightBitTextArrivesByteForByte) {
    // Windows-1252 bytes, as legacy Spanish databases without a character set hold them.
    const QByteArray code("Caf\xe9\xf1");
    const QByteArray description("\xd1\x6e\x64\x66\xfa\x20\x61\xf1\x6f");  // "Ñndfú año"
    const QByteArray picture = Picture("JPG");
    w.AddArticle({code, description, "U\xf1", 1, 2, "3.00", picture, "2020-05-01 00:00:00"});
    w.AddArticle({"UTF8", "A\xc3\xb1o", "U\xc3\xb1", 1, 2, "3.00", std::nullopt, "2020-05-01 00:00:00"});
    Connected();
    PanelWatch panel;
    Export([](Tfactarticulos* form) {
        // What the operator sees: the bytes decoded, UTF-8 where they are UTF-8.
        TDBGridModel* grid = form->DBGridEh2->Model();
        ASSERT_EQ(grid->rowCount(), 2);
        EXPECT_EQ(grid->CellText(0, 0), QStringLiteral("Caféñ"));
        EXPECT_EQ(grid->CellText(0, 1), QStringLiteral("Ñndfú año"));
        EXPECT_EQ(grid->CellText(0, 2), QStringLiteral("Uñ"));
        EXPECT_EQ(grid->CellText(1, 1), QStringLiteral("Año"));
        EXPECT_EQ(grid->CellText(1, 2), QStringLiteral("Uñ"));
    });
    EXPECT_EQ(panel.captions, QStringList{QStringLiteral("Exportando imagen articulo Caféñ...")});
    const std::optional<Row> row = ArticleIn(code);
    ASSERT_TRUE(row) << dialogs.Texts().join(u'\n').toStdString();
    EXPECT_EQ(row->value(1).toByteArray(), description);
    EXPECT_EQ(row->value(2).toByteArray(), QByteArray("U\xf1"));
    EXPECT_EQ(ArticleIn("UTF8")->value(1).toByteArray(), QByteArray("A\xc3\xb1o"));
    const QByteArray name = "3-" + code + ".jpg";
    EXPECT_EQ(row->value(5).toByteArray(), kUrl.toLatin1() + name);
    // The file is named with the same bytes as the URL, so the web server finds it.
    EXPECT_EQ(RawNames(w.ImageFolder()), QList<QByteArray>{name});
    const QByteArray path = QFile::encodeName(w.ImageFolder()) + '/' + name;
    EXPECT_EQ(ReadRaw(path), picture);
    ::unlink(path.constData());  // a name that is no text: the temporary folder could not remove it
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.Texts().join(u'\n').toStdString();
}

}  // namespace
