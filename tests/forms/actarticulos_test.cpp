// The upload form and the upload run, through the real forms: the access form connected to
// the world's embedded catalogue, then the export, which shows the upload form modally; its
// activation is the run. The form is looked at while it shows and then closed as the operator
// would close it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QDateEdit>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "data/dqor.h"
#include "forms/accesoze.h"
#include "forms/accesoze_fixture.h"
#include "forms/actarticulos.h"
#include "platform/widgets/application.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/dbimage.h"
#include "platform/widgets/dbnavigator.h"
#include "platform/regional.h"
#include "platform/widgets/speedbutton.h"
#include "platform/widgets/timeedit.h"
#include "support/dialogrecorder.h"
#include "support/files.h"
#include "support/locales.h"
#include "support/smalldisk.h"
#include "support/world.h"

namespace {

// ---------------------------------------------------------------- pictures and files

QByteArray Picture(const char* format) {
    QImage img(16, 12, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes;
}

// Bytes that are no picture at all, beginning 01 00.
const QByteArray kNoPicture = QByteArray("\x01\x00\x7F\x00garbage\r\n\x1A", 14);

// `n` bytes that do not repeat (a picture of that size, as far as any file system can tell).
QByteArray Noise(qsizetype n, quint32 seed) {
    QByteArray b(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        b[i] = char(seed >> 24);
    }
    return b;
}

bool IsRegularFile(const QString& path) {
    struct stat st{};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A file named by the file system's bytes.
QByteArray ReadRaw(const QByteArray& path) {
    QByteArray bytes;
    if (FILE* f = std::fopen(path.constData(), "rb")) {
        char buf[4096];
        while (const size_t n = std::fread(buf, 1, sizeof buf, f)) bytes.append(buf, qsizetype(n));
        std::fclose(f);
        return bytes;
    }
    return QByteArray("<missing>");
}

// Every file below a folder, by its path relative to it.
QSet<QString> FilesBelow(const QString& root) {
    QSet<QString> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) files.insert(QDir(root).relativeFilePath(it.next()));
    return files;
}

// The names in a folder as the file system's bytes (QDir would decode them).
QList<QByteArray> RawNames(const QString& folder) {
    QList<QByteArray> names;
    if (DIR* d = ::opendir(QFile::encodeName(folder).constData())) {
        while (dirent* e = ::readdir(d)) {
            const QByteArray name(e->d_name);
            if (name != "." && name != "..") names << name;
        }
        ::closedir(d);
    }
    return names;
}

// ---------------------------------------------------------------- showing the upload form

enum class How { Salir, CloseRequest, AltF4 };

const char* NameOf(How how) {
    switch (how) {
    case How::Salir: return "Salir";
    case How::CloseRequest: return "close request of the window system (close box, system menu)";
    case How::AltF4: return "Alt+F4";
    }
    return "";
}

void RequestClose(Tfactarticulos* f, How how) {
    switch (how) {
    case How::Salir: QTest::mouseClick(f->PngSpeedButton1, Qt::LeftButton); break;
    case How::CloseRequest: {
        // What the window manager sends for the close box and the system menu's entry.
        QCloseEvent e;
        QApplication::sendEvent(f->windowHandle(), &e);
        break;
    }
    case How::AltF4: {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : f, Qt::Key_F4, Qt::AltModifier);
        break;
    }
    }
}

// Runs `start`, which shows the upload form modally, and waits for the form's activation; the
// run is that activation, so once the form is the active one the run has ended. `look` then
// sees the form as the operator would, and the form is closed the way asked. A form that is
// never activated or does not close is closed all the same after a while, and the test fails,
// so that nothing blocks.
void WithUploadForm(const std::function<void()>& start, const std::function<void(Tfactarticulos*)>& look,
                    How how = How::Salir) {
    QElapsedTimer clock;
    clock.start();
    bool looked = false;
    qint64 closingSince = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        Tfactarticulos* f = factarticulos;
        if (!f || !f->Modal()) return;
        if (!looked) {
            if (TForm::ActiveForm() != f) {
                if (clock.elapsed() > 20000) {
                    ADD_FAILURE() << "the upload form was never activated";
                    looked = true;
                    closingSince = clock.elapsed();
                    f->Close();
                }
                return;
            }
            looked = true;
            if (look) look(f);
            closingSince = clock.elapsed();
            RequestClose(f, how);
            return;
        }
        if (clock.elapsed() - closingSince > 5000) {
            ADD_FAILURE() << "the upload form did not close with " << NameOf(how);
            closingSince = clock.elapsed();
            f->Close();
        }
    });
    timer.start();
    start();
}

// Watches the upload form's status panel: its caption at each repaint of the form while the
// panel shows (the repaint sends the form its update request at once, whether or not the
// window is on screen yet: offscreen, the activation comes before the first exposure), when,
// whether the grid then stood on the current article, and how often the panel was shown.
class PanelWatch : public QObject {
public:
    PanelWatch() {
        qApp->installEventFilter(this);
        clock.start();
    }
    ~PanelWatch() override { qApp->removeEventFilter(this); }
    QStringList captions;
    QList<qint64> atNs;
    QList<bool> gridOnCurrent;
    int shown = 0;
    QElapsedTimer clock;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::UpdateRequest) {
            if (auto* form = qobject_cast<Tfactarticulos*>(o); form && form->Panel2->isVisible()) {
                captions << form->Panel2->text();
                atNs << clock.nsecsElapsed();
                gridOnCurrent << (form->DBGridEh2->CurrentRow() == form->CArticulos->RecNo() - 1);
            }
        } else if (e->type() == QEvent::Show && o->objectName() == QLatin1String("Panel2")) {
            if (auto* w = qobject_cast<QWidget*>(o); w && qobject_cast<Tfactarticulos*>(w->window())) ++shown;
        }
        return false;
    }
};

// ---------------------------------------------------------------- the world and the forms

const QString kUrl = QStringLiteral("http://localhost/tivora/imgarti/");
const QString kSelectArticles =
    QStringLiteral("SELECT ARTI_COD, ARTI_DES, ARTI_UNIDAD, CATE_ID, SUCA_ID, ARTI_FOTO, ARTI_ACTIVO FROM ARTICULOS "
                   "ORDER BY ARTI_COD");

ArticleRow Article(const QByteArray& code, std::optional<QByteArray> foto = std::nullopt, std::optional<qint64> categ = 1) {
    return {code, "Desc " + code, "UN", categ, 2, QStringLiteral("12.50"), std::move(foto),
            QStringLiteral("2020-05-01 12:00:00")};
}

class UploadTest : public ::testing::Test, public acceso::AccesoFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(w.Ok());
        w.SetCompany(3, QStringLiteral("2020-04-20"), QStringLiteral("'10:30:00'"));
    }

    // Builds the forms as start-up does and connects as the company; returns the access form.
    Tfaccesoze* Connected(const QString& cia = QStringLiteral("3")) {
        Free();
        Build();
        EXPECT_TRUE(Show());
        Connect(cia);
        EXPECT_TRUE(form->SpeedButton1->isEnabled()) << dialogs.Texts().join(u'\n').toStdString();
        return form;
    }
    // The export button, with the upload form looked at and closed as asked.
    void Export(const std::function<void(Tfactarticulos*)>& look = {}, How how = How::Salir) {
        WithUploadForm([this] { form->SpeedButton1Click(form->SpeedButton1); }, look, how);
    }

    QList<Row> Articles() const { return w.Catalogue(kSelectArticles); }
    std::optional<Row> ArticleIn(const QByteArray& code) const {
        for (const Row& r : Articles())
            if (r.value(0).toByteArray() == code) return r;
        return std::nullopt;
    }
    Row Company() const { return w.Catalogue(QStringLiteral("SELECT COMP_FECACT, COMP_HORACT FROM COMPANIA WHERE COMP_ID = 3")).value(0); }
    QString Image(const QString& name) const { return w.ImageFolder() + u'/' + name; }
    // The error log's records; each ends in CR LF (a message may hold line feeds of its own).
    QList<QByteArray> LogRecords() const {
        QList<QByteArray> records;
        for (const QByteArray& r : w.ReadErrorLog().split('\r'))
            if (!r.trimmed().isEmpty()) records << (r.startsWith('\n') ? r.mid(1) : r);
        return records;
    }

    World w;
    void TearDown() override { Free(); }  // the forms go before the world
};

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
    QFile::remove(Image(QStringLiteral("3-A100.jpg")));
    {
        QFile old(Image(QStringLiteral("3-A100.jpg")));  // an older, longer file of the same name
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(jpeg.size() * 2, 'x'));
    }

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

TEST_F(UploadTest, CategoryOutOfRangeStopsTheRunAtThatArticle) {
    w.AddArticle({"A1", "Limites", "UN", 32767, -32768, "1.00", std::nullopt, "2020-05-01 00:00:00"});
    w.AddArticle(Article("A2", Picture("JPG"), 40000));
    w.AddArticle(Article("A3", Picture("JPG")));
    const Row companyBefore = Company();
    const QString message =
        QStringLiteral("40000 is not a valid value for field 'CATE_ID'. The allowed range is -32768 to 32767");

    Connected();
    Export([&](Tfactarticulos* form) {
        EXPECT_TRUE(form->Panel2->isVisible());
        EXPECT_EQ(form->Panel2->text(), QStringLiteral("Actualizando articulo A2..."));
        EXPECT_EQ(form->DBGridEh2->Model()->rowCount(), 3) << "the grid holds every row read";
        EXPECT_EQ(form->CArticulos->RecNo(), 2) << "stopped at the failing article";
    });

    ASSERT_EQ(dialogs.shown.size(), 1) << dialogs.Texts().join(u'\n').toStdString();
    EXPECT_EQ(dialogs.shown[0].kind, Dialogs::Kind::Error);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Se presento el siguiente error: ") + message);
    EXPECT_EQ(dialogs.beeps, 1);
    const QList<QByteArray> log = LogRecords();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(message.toLatin1())) << log[0].toStdString();

    const QList<Row> rows = Articles();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value(0).toByteArray(), QByteArray("A1"));
    EXPECT_EQ(rows[0].value(3), QVariant(32767LL));
    EXPECT_EQ(rows[0].value(4), QVariant(-32768LL));
    EXPECT_EQ(Company(), companyBefore);
    EXPECT_TRUE(RawNames(w.ImageFolder()).isEmpty());
}

TEST_F(UploadTest, NamesThatWouldLeaveTheImageFolderWriteNoFile) {
    // Codes that climb, start again at a root or name a drive; the last one is ordinary.
    const QByteArray codes[] = {"..\\..\\x1", "../x2", "\\..\\..\\x3", "/tmp/x4", "C:\\x5", "C:x6", "a/b", "..", "N1"};
    for (const QByteArray& code : codes) w.AddArticle(Article(code, Picture("JPG")));
    const QSet<QString> before = FilesBelow(w.Root());

    Connected();
    Export();

    for (const QByteArray& code : codes) {
        const std::optional<Row> row = ArticleIn(code);
        ASSERT_TRUE(row) << code.constData();
        EXPECT_EQ(row->value(5).toByteArray(), kUrl.toLatin1() + "3-" + code + ".jpg") << code.constData();
    }
    QSet<QString> added = FilesBelow(w.Root()) - before;
    added.remove(QStringLiteral("c/ERRORES.TXT"));
    EXPECT_EQ(added, (QSet<QString>{QStringLiteral("c/wamp/www/tivora/imgarti/3-N1.jpg"),
                                   QStringLiteral("c/wamp/www/tivora/imgarti/3-...jpg")}));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.Texts().join(u'\n').toStdString();
    EXPECT_EQ(Company().value(1).toByteArray(), QByteArray("10:30:00"));
}

TEST_F(UploadTest, CompanyIdsThatWouldLeaveTheImageFolderWriteNoFile) {
    w.AddArticle(Article("A1", Picture("JPG")));
    w.AddArticle(Article("A2", Picture("JPG")));
    const QSet<QString> before = FilesBelow(w.Root());
    for (const QString& cia : {QStringLiteral("..\\..\\"), QStringLiteral("../.."), QStringLiteral("C:"),
                              QStringLiteral("\\tmp")}) {
        SCOPED_TRACE(cia.toStdString());
        Tfaccesoze* f = Connected();
        // The operator changes the company after connecting; the database cannot compare it
        // with the company number, so the company update at the end fails and says so.
        f->Cia->setText(cia);
        dialogs.Clear();
        Export();
        for (const char* code : {"A1", "A2"}) {
            const std::optional<Row> row = ArticleIn(code);
            ASSERT_TRUE(row);
            EXPECT_EQ(row->value(5).toByteArray(), kUrl.toLatin1() + cia.toLatin1() + '-' + code + ".jpg");
        }
        QSet<QString> added = FilesBelow(w.Root()) - before;
        added.remove(QStringLiteral("c/ERRORES.TXT"));
        EXPECT_TRUE(added.isEmpty()) << added.values().join(u' ').toStdString();
        EXPECT_EQ(dialogs.shown.size(), 1) << dialogs.Texts().join(u'\n').toStdString();
        Free();
    }
}

TEST_F(UploadTest, MissingImageFolderStopsTheRunAtTheFirstPicture) {
    w.AddArticle(Article("A1"));
    w.AddArticle(Article("A2", Picture("JPG")));
    w.AddArticle(Article("A3", Picture("JPG")));
    ASSERT_TRUE(QDir(w.ImageFolder()).removeRecursively());
    const Row companyBefore = Company();

    Connected();
    Export([](Tfactarticulos* form) {
        EXPECT_TRUE(form->Panel2->isVisible());
        EXPECT_EQ(form->Panel2->text(), QStringLiteral("Exportando imagen articulo A2..."));
    });

    const QString message = QStringLiteral("Cannot create file \"%1\". No such file or directory").arg(Image("3-A2.jpg"));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Se presento el siguiente error: ") + message);
    ASSERT_EQ(LogRecords().size(), 1);
    EXPECT_TRUE(LogRecords()[0].contains(message.toLocal8Bit()));
    const QList<Row> rows = Articles();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_FALSE(rows[0].value(5).isValid());
    EXPECT_EQ(rows[1].value(5).toByteArray(), (kUrl + "3-A2.jpg").toLatin1()) << "uploaded with its URL";
    EXPECT_EQ(Company(), companyBefore);
    EXPECT_FALSE(QFileInfo::exists(w.ImageFolder()));
}

// A link planted under a picture's name does not carry the picture out of the folder, and a
// FIFO there does not hold the run: each is replaced by a regular file holding the picture.
TEST_F(UploadTest, PlantedLinksAndFifosAreReplacedNeverFollowed) {
    const QByteArray picture = Picture("JPG");
    for (const char* code : {"A100", "A200", "A300", "A400"}) w.AddArticle(Article(code, picture));
    const QString outside = w.Root() + QStringLiteral("/fuera.jpg");
    const QString copy = w.Root() + QStringLiteral("/copia.jpg");
    {
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("no tocar");
        QFile g(copy);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write(picture);
    }
    auto native = [this](const char* name) { return QFile::encodeName(Image(QLatin1String(name))); };
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), native("3-A100.jpg").constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(copy).constData(), native("3-A200.jpg").constData()), 0);
    ASSERT_EQ(::symlink("../../../../../nada.jpg", native("3-A400.jpg").constData()), 0);
    FifoUnblocker fifo(native("3-A300.jpg"));
    ASSERT_TRUE(fifo.Made());
    const QSet<QString> before = FilesBelow(w.Root());

    Connected();
    Export();

    EXPECT_FALSE(fifo.Fired()) << "the run waited on the FIFO";
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.Texts().join(u'\n').toStdString();
    for (const char* name : {"3-A100.jpg", "3-A200.jpg", "3-A300.jpg", "3-A400.jpg"}) {
        EXPECT_TRUE(IsRegularFile(Image(QLatin1String(name)))) << name;
        EXPECT_EQ(ReadFile(Image(QLatin1String(name))), picture) << name;
    }
    EXPECT_EQ(ReadFile(outside), QByteArray("no tocar"));
    EXPECT_EQ(ReadFile(copy), picture);
    EXPECT_FALSE(QFileInfo::exists(w.Root() + QStringLiteral("/nada.jpg")));
    QSet<QString> added = FilesBelow(w.Root()) - before;
    added.remove(QStringLiteral("c/wamp/www/tivora/imgarti/3-A300.jpg"));  // a FIFO before: no file to QDir
    EXPECT_TRUE(added.isEmpty()) << added.values().join(u' ').toStdString();
    EXPECT_EQ(RawNames(w.ImageFolder()).size(), 4) << "no temporary file is left";
    EXPECT_EQ(Company().value(1).toByteArray(), QByteArray("10:30:00"));
}

// A directory under a picture's name: the picture cannot be created, and the run stops there.
TEST_F(UploadTest, DirectoryUnderAPicturesNameStopsTheRun) {
    w.AddArticle(Article("A1", Picture("JPG")));
    w.AddArticle(Article("A2", Picture("JPG")));
    ASSERT_TRUE(QDir().mkdir(Image(QStringLiteral("3-A1.jpg"))));
    const Row companyBefore = Company();
    Connected();
    Export();
    const QString message = QStringLiteral("Cannot create file \"%1\". Is a directory").arg(Image("3-A1.jpg"));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Se presento el siguiente error: ") + message);
    EXPECT_TRUE(ArticleIn("A1").has_value());
    EXPECT_FALSE(ArticleIn("A2").has_value());
    EXPECT_EQ(Company(), companyBefore);
    EXPECT_EQ(RawNames(w.ImageFolder()), QList<QByteArray>{"3-A1.jpg"});
}

// A picture folder that runs out of room: the picture's name keeps what it held (nothing, or
// the older picture), never part of the new one; the error names the file and the reason; the
// articles before stay uploaded and the company's window is not written back.
TEST_F(UploadTest, FullPictureFolderLeavesNoPartOfAPictureAndSaysWhy) {
    const QByteArray small = Picture("JPG"), large = Noise(512 * 1024, 2);
    w.AddArticle(Article("A1", small));
    w.AddArticle(Article("A2", large));
    w.AddArticle(Article("A3", small));
    const Row companyBefore = Company();
    const struct {
        const char* name;
        qint64 room;            // size of the folder's file system
        bool filled;            // filled to the brim before the run
        const char* failing;    // the article whose picture does not fit
        QList<QByteArray> left; // what the folder holds afterwards
    } cases[] = {
        {"a full folder", 64 * 1024, true, "A1", {".filler", "3-A1.jpg"}},
        {"a picture larger than the free space", 256 * 1024, false, "A2", {"3-A1.jpg", "3-A2.jpg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmallDisk disk(w.ImageFolder(), c.room);
        if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
        // An older picture under the failing name, which must survive whole.
        const QString failingFile = Image(QStringLiteral("3-%1.jpg").arg(QLatin1String(c.failing)));
        {
            QFile old(failingFile);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("viejo");
        }
        if (c.filled) {
            ASSERT_TRUE(disk.Fill());
        }
        w.ExecCatalogue(QStringLiteral("DELETE FROM ARTICULOS"));
        QFile::remove(w.ErrorLog());
        dialogs.Clear();

        Connected();
        Export();

        const QString message =
            QStringLiteral("Stream write error in file \"%1\". No space left on device").arg(failingFile);
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Se presento el siguiente error: ") + message);
        ASSERT_EQ(LogRecords().size(), 1);
        EXPECT_TRUE(LogRecords()[0].contains(message.toLocal8Bit())) << LogRecords()[0].toStdString();
        EXPECT_EQ(ReadFile(failingFile), QByteArray("viejo"));
        QList<QByteArray> names = RawNames(w.ImageFolder());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.left) << "no temporary file is left";
        if (QByteArray(c.failing) == "A2") {
            EXPECT_EQ(ReadFile(Image(QStringLiteral("3-A1.jpg"))), small);
        }
        EXPECT_TRUE(ArticleIn(c.failing).has_value()) << "stored with its URL";
        EXPECT_FALSE(ArticleIn("A3").has_value());
        EXPECT_EQ(Company(), companyBefore);
        Free();
    }
}

// Without the catalogue server's address every picture URL would lack its host: the run
// refuses to start, through the error routine, and nothing is uploaded.
TEST_F(UploadTest, MissingServerAddressUploadsNothing) {
    w.AddArticle(Article("A1", Picture("JPG")));
    const Row companyBefore = Company();
    const struct {
        const char* name;
        const char* address;  // none: no line at all
    } lines[] = {{"no line", nullptr}, {"empty", ""}, {"blanks", "   "}};
    for (const auto& line : lines) {
        SCOPED_TRACE(line.name);
        w.WriteSettings(line.address ? World::SettingsText().ServerAddress(QString::fromLatin1(line.address))
                                     : World::SettingsText().WithoutServerAddress());
        QFile::remove(w.ErrorLog());
        dialogs.Clear();

        Connected();
        Export([](Tfactarticulos* form) { EXPECT_EQ(form->DBGridEh2->Model()->rowCount(), 0); });

        const QString message =
            QStringLiteral("Falta la dirección del servidor del catálogo: indique ServerAddress en la sección [Tolvane] "
                           "de %1. Sin ella las direcciones de las imágenes quedarían incompletas; no se subió ningún "
                           "artículo.")
                .arg(w.SettingsFile());
        ASSERT_EQ(dialogs.shown.size(), 1) << dialogs.Texts().join(u'\n').toStdString();
        EXPECT_EQ(dialogs.shown[0].kind, Dialogs::Kind::Error);
        EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Se presento el siguiente error: ") + message);
        EXPECT_EQ(LogRecords().size(), 1);
        EXPECT_TRUE(Articles().isEmpty());
        EXPECT_TRUE(RawNames(w.ImageFolder()).isEmpty());
        EXPECT_EQ(Company(), companyBefore);
        Free();
    }
}

TEST_F(UploadTest, RefusedRowIsLoggedOnceAndTheRunGoesOn) {
    w.ExecCatalogue(QStringLiteral("ALTER TABLE ARTICULOS ADD CONSTRAINT DESCRIPCION_VALIDA CHECK (ARTI_DES <> 'RECHAZADA')"));
    w.AddArticle(Article("A1", Picture("JPG")));
    w.AddArticle({"A2", "RECHAZADA", "UN", 1, 1, "1.00", kNoPicture, "2020-05-01 00:00:00"});
    w.AddArticle(Article("A3"));
    w.ExecCatalogue(QStringLiteral("UPDATE COMPANIA SET COMP_HORACT = '00:00:00' WHERE COMP_ID = 3"));
    Tfaccesoze* f = Connected();
    f->EHora->SetText(QStringLiteral("10:30:00"));
    Export();

    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.Texts().join(u'\n').toStdString();
    EXPECT_EQ(dialogs.beeps, 0);
    const QList<QByteArray> log = LogRecords();
    ASSERT_EQ(log.count(), 1) << w.ReadErrorLog().toStdString();
    EXPECT_TRUE(log[0].contains("A2")) << log[0].toStdString();
    EXPECT_TRUE(log[0].contains("DESCRIPCION_VALIDA")) << log[0].toStdString();
    EXPECT_FALSE(ArticleIn("A2").has_value());
    EXPECT_TRUE(ArticleIn("A1").has_value());
    EXPECT_TRUE(ArticleIn("A3").has_value());
    EXPECT_EQ(ReadFile(Image(QStringLiteral("3-A2.jpg"))), kNoPicture) << "its picture file is still written";
    EXPECT_EQ(Company().value(1).toByteArray(), QByteArray("10:30:00"));
}

// The catalogue's disk fills up during the run. The engine's I/O error is no refused row: the
// run stops at the article whose apply failed, with the error box, and the steps after it do
// not run, so no picture is written for an article that was not stored and the company's
// window is not written back.
TEST_F(UploadTest, FullCatalogueDiskStopsTheRunAtTheArticleThatFailed) {
    constexpr int kArticles = 400;
    w.ExecErp(QStringLiteral("EXECUTE BLOCK (FOTO BLOB SUB_TYPE 0 = ?) AS DECLARE I INTEGER = 1; BEGIN "
                             "WHILE (I <= %1) DO BEGIN "
                             "INSERT INTO ARTICULO (CODIGO, DESCRIPCION, UNIDAD, CATEG, SUBCATEG, PRECIO, FOTO, "
                             "FECHA_CAMBIO) VALUES ('A' || LPAD(:I, 4, '0'), RPAD('Articulo ' || :I, 60, '.'), 'UN', 1, "
                             "2, 1.50, :FOTO, '2020-05-01 12:00:00'); I = I + 1; END END")
                  .arg(kArticles),
              {Picture("JPG")});
    auto code = [](int i) { return QByteArray("A") + QByteArray::number(i).rightJustified(4, '0'); };

    // The install folder, catalogue included, moves to a small disk of its own.
    const QString aside = w.Root() + QStringLiteral("/aparte");
    ASSERT_TRUE(QDir().rename(w.InstallFolder(), aside));
    SmallDisk disk(w.InstallFolder(), 4 << 20);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
    for (const QString& name : QDir(aside).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(aside + u'/' + name, w.InstallFolder() + u'/' + name)) << name.toStdString();
    const Row companyBefore = Company();
    ASSERT_TRUE(disk.Fill());

    int stoppedAt = 0;
    Connected();
    Export([&](Tfactarticulos* form) {
        stoppedAt = form->CArticulos->RecNo();
        EXPECT_TRUE(form->Panel2->isVisible());
        EXPECT_EQ(form->Panel2->text(), QStringLiteral("Actualizando articulo ") + code(stoppedAt) + "...");
    });
    Free();
    disk.Free();  // the space comes back: nothing more happens

    ASSERT_EQ(dialogs.shown.size(), 1) << "stopped at article " << stoppedAt;
    EXPECT_EQ(dialogs.shown[0].kind, Dialogs::Kind::Error);
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(QStringLiteral("Se presento el siguiente error: SQL Server Error: ")))
        << dialogs.shown[0].text.toStdString();
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("No space left on device")))
        << dialogs.shown[0].text.toStdString();
    const QList<QByteArray> log = LogRecords();
    ASSERT_EQ(log.size(), 1) << "the box's record alone, no refused row: " << w.ReadErrorLog().toStdString();
    EXPECT_TRUE(log[0].contains("No space left on device")) << log[0].toStdString();

    // Some articles fit; the one that did not, and every one after it, are neither stored nor
    // given a picture.
    ASSERT_GT(stoppedAt, 1);
    ASSERT_LT(stoppedAt, kArticles) << "the disk never filled";
    QList<QByteArray> stored, expected;
    for (const Row& r : Articles()) stored << r.value(0).toByteArray();
    QList<QByteArray> files = RawNames(w.ImageFolder()), expectedFiles;
    for (int i = 1; i < stoppedAt; ++i) {
        expected << code(i);
        expectedFiles << "3-" + code(i) + ".jpg";
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(files, expectedFiles);
    EXPECT_EQ(Company(), companyBefore);
}

// The error log's name taken by a link or a FIFO: the report loses its record and the box
// shows at once; nothing is written through the link, and the FIFO is not waited on.
TEST_F(UploadTest, ALogThatIsNoRegularFileLosesTheRecordAndTheBoxShowsAtOnce) {
    w.AddArticle(Article("A1", Picture("JPG"), 40000));  // the run stops with the range error
    const QByteArray log = QFile::encodeName(w.ErrorLog());
    const QString outside = w.Root() + QStringLiteral("/fuera.txt");
    const QByteArray outsideBytes = "lo que habia\n";
    const struct {
        const char* what;
        std::function<bool()> make;
        bool outsideFile;  // the file outside the drive exists, and must stay as it is
    } cases[] = {
        {"link to a file outside the drive",
         [&] {
             QFile f(outside);
             return f.open(QIODevice::WriteOnly) && f.write(outsideBytes) == outsideBytes.size() &&
                    ::symlink(QFile::encodeName(outside).constData(), log.constData()) == 0;
         },
         true},
        {"dangling link", [&] { return ::symlink(QFile::encodeName(outside).constData(), log.constData()) == 0; }, false},
        {"FIFO", [&] { return ::mkfifo(log.constData(), 0666) == 0; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(log.constData());
        QFile::remove(outside);
        ASSERT_TRUE(c.make()) << std::strerror(errno);
        struct stat before {};
        ASSERT_EQ(::lstat(log.constData(), &before), 0);

        // Should the report wait on the FIFO after all, a reader comes after a while, so that
        // the test fails instead of hanging; what it reads was written through the FIFO.
        std::atomic<bool> done{false};
        QByteArray throughFifo;
        std::thread reader([&] {
            if (!S_ISFIFO(before.st_mode)) return;
            for (int i = 0; i < 1000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (done) return;
            const int fd = ::open(log.constData(), O_RDONLY | O_NONBLOCK);
            if (fd < 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            char buf[4096];
            for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) throughFifo.append(buf, n);
            ::close(fd);
        });
        QElapsedTimer clock;
        clock.start();
        Connected();
        Export();
        const qint64 elapsed = clock.elapsed();
        done = true;
        reader.join();
        Free();

        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].text,
                  QStringLiteral("Se presento el siguiente error: 40000 is not a valid value for field 'CATE_ID'. "
                                 "The allowed range is -32768 to 32767"));
        EXPECT_LT(elapsed, 8000) << "the report waited";
        EXPECT_TRUE(throughFifo.isEmpty()) << throughFifo.constData();
        struct stat after {};
        ASSERT_EQ(::lstat(log.constData(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode) << "the name is left as it was";
        EXPECT_EQ(after.st_ino, before.st_ino);
        if (c.outsideFile) EXPECT_EQ(ReadFile(outside).toStdString(), outsideBytes.toStdString()) << "appended to";
        else EXPECT_FALSE(QFileInfo::exists(outside)) << "created";
        dialogs.Clear();
    }
}

TEST_F(UploadTest, RefusedRowIsLoggedWithTheDatabasesBytes) {
    // The catalogue takes a description once; the second article with it is refused, and the
    // server's message quotes the value. Both reach the log as stored, in Windows-1252.
    w.ExecCatalogue(QStringLiteral("ALTER TABLE ARTICULOS ADD CONSTRAINT DESCRIPCION_UNICA UNIQUE (ARTI_DES)"));
    const QByteArray description("\xd1\x6e\x64\x66\xfa");
    w.AddArticle({"A1", description, "UN", 1, 1, "1.00", std::nullopt, "2020-05-01 00:00:00"});
    w.AddArticle({"\xd1" "A2", description, "UN", 1, 1, "1.00", std::nullopt, "2020-05-01 00:00:00"});
    Connected();
    Export();

    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.Texts().join(u'\n').toStdString();
    const QList<QByteArray> log = LogRecords();
    ASSERT_EQ(log.size(), 1) << w.ReadErrorLog().toStdString();
    EXPECT_TRUE(log[0].contains(",,Articulo \xd1" "A2 no actualizado: ")) << log[0].toHex().constData();
    EXPECT_TRUE(log[0].contains("'" + description + "'")) << log[0].toHex().constData();
    EXPECT_FALSE(log[0].contains("\xef\xbf\xbd")) << "no replacement characters";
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

TEST_F(UploadTest, UnreachableErpReportsAndWritesNothing) {
    w.AddArticle(Article("A1", Picture("JPG")));
    const QString missing = w.DriveC() + QStringLiteral("/dalmero/xuv/perdida.fdb");
    w.WriteSettings(World::SettingsText().ErpDatabase(missing));
    const Row companyBefore = Company();
    const QSet<QString> before = FilesBelow(w.Root());

    Connected();
    Export([](Tfactarticulos* form) {
        EXPECT_TRUE(form->Panel2->isVisible());
        EXPECT_EQ(form->Panel2->text(), QStringLiteral("Subiendo articulo ..."));
        EXPECT_EQ(form->DBGridEh2->Model()->rowCount(), 0);
        EXPECT_FALSE(form->CArticulos->Active());
    });

    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].kind, Dialogs::Kind::Error);
    const QList<QByteArray> log = LogRecords();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(w.ReadErrorLog().contains("perdida.fdb")) << w.ReadErrorLog().toStdString();
    EXPECT_TRUE(Articles().isEmpty());
    EXPECT_EQ(Company(), companyBefore);
    QSet<QString> added = FilesBelow(w.Root()) - before;
    added.remove(QStringLiteral("c/ERRORES.TXT"));
    EXPECT_TRUE(added.isEmpty()) << added.values().join(u' ').toStdString();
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

// ================================================================ the window in every locale

// A run in each locale of the tool's users: the company's stored window shows in the date
// picker and the time field, the ERP gets exactly those, only the articles changed since that
// moment are uploaded, and the company row keeps exactly the date and time shown.
class UploadInLocale : public UploadTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(UploadInLocale, WindowRoundTripsExactlyAndBoundsTheArticles) {
    LocaleGuard locale(GetParam());
    w.SetDateOrder();
    struct Window {
        QDate date;
        const char* time;
        const char* shown[5];  // the picker's text in C, es_ES, en_US, en_GB and de_DE
    } const windows[] = {
        {QDate(2021, 3, 5), "08:15:00", {"5 Mar 2021", "5/3/2021", "3/5/2021", "05/03/2021", "05.03.2021"}},
        {QDate(2021, 3, 15), "23:06:18", {"15 Mar 2021", "15/3/2021", "3/15/2021", "15/03/2021", "15.03.2021"}},
        {QDate(1969, 7, 20), "20:17:40", {"20 Jul 1969", "20/7/1969", "7/20/1969", "20/07/1969", "20.07.1969"}},
        {QDate(50, 6, 15), "10:30:00", {"15 Jun 0050", "15/6/0050", "6/15/0050", "15/06/0050", "15.06.0050"}},
        {QDate(9999, 12, 31), "23:59:58", {"31 Dec 9999", "31/12/9999", "12/31/9999", "31/12/9999", "31.12.9999"}},
    };
    const int column = int(std::find_if(std::begin(kLocales), std::end(kLocales),
                                        [](const char* l) { return qstrcmp(l, GetParam()) == 0; }) -
                           std::begin(kLocales));
    ASSERT_LT(column, 5);
    for (const Window& win : windows) {
        const QString time = QString::fromLatin1(win.time);
        const QDateTime moment(win.date, QTime::fromString(time, QStringLiteral("HH:mm:ss")));
        SCOPED_TRACE(moment.toString(Qt::ISODate).toStdString());
        auto stamp = [](const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); };
        w.ExecErp(QStringLiteral("DELETE FROM ARTICULO"));
        w.ExecCatalogue(QStringLiteral("DELETE FROM ARTICULOS"));
        w.AddArticle({"ANTES", "Un segundo antes", "UN", 1, 1, "1.00", std::nullopt, stamp(moment.addSecs(-1))});
        w.AddArticle({"EN", "En el momento", "UN", 1, 1, "1.00", std::nullopt, stamp(moment)});
        w.AddArticle({"DESPUES", "Un segundo despues", "UN", 1, 1, "1.00", std::nullopt, stamp(moment.addSecs(1))});
        w.SetCompany(3, win.date.toString(QStringLiteral("yyyy-MM-dd")), u'\'' + time + u'\'');

        Tfaccesoze* f = Connected();
        const QString shown = QString::fromUtf8(win.shown[column]);
        EXPECT_EQ(f->EFecIni->date(), win.date);
        EXPECT_EQ(f->EFecIni->text(), shown);
        EXPECT_EQ(f->EHora->Text(), time);
        Export([&](Tfactarticulos* form) {
            EXPECT_EQ(form->CArticulos->CommandText,
                      QStringLiteral("SELECT * FROM ARTICULOS_OSTRAVELA('%1','%2')").arg(shown, time));
        });
        EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.Texts().join(u'\n').toStdString();
        QList<QByteArray> codes;
        for (const Row& r : Articles()) codes << r.value(0).toByteArray();
        EXPECT_EQ(codes, (QList<QByteArray>{"DESPUES", "EN"}));
        EXPECT_EQ(Company(), (Row{win.date, QByteArray(win.time)}));
        Free();
        dialogs.Clear();
    }
}

TEST_P(UploadInLocale, CompanyWithoutRowUploadsFromDayZero) {
    LocaleGuard locale(GetParam());
    w.SetDateOrder();
    w.AddArticle({"A1899", "El dia cero", "UN", 1, 1, "1.00", std::nullopt, "1899-12-30 00:00:00"});
    w.AddArticle({"A1898", "Antes del dia cero", "UN", 1, 1, "1.00", std::nullopt, "1899-12-29 23:59:59"});
    w.AddArticle({"A2024", "Reciente", "UN", 1, 1, "1.00", std::nullopt, "2024-01-01 00:00:00"});
    Tfaccesoze* f = Connected(QStringLiteral("7"));
    EXPECT_EQ(f->EFecIni->date(), QDate(1899, 12, 30));
    EXPECT_TRUE(f->EFecIni->text().endsWith(QStringLiteral("1899"))) << f->EFecIni->text().toStdString();
    Export();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.Texts().join(u'\n').toStdString();
    QList<QByteArray> codes;
    for (const Row& r : Articles()) codes << r.value(0).toByteArray();
    EXPECT_EQ(codes, (QList<QByteArray>{"A1899", "A2024"}));
}

TEST_P(UploadInLocale, OtherColumnTypesKeepTheWindowToo) {
    // A catalogue whose company row holds the date as text and the time as a time.
    LocaleGuard locale(GetParam());
    w.SetDateOrder();
    w.ExecCatalogue(QStringLiteral("DROP TABLE COMPANIA"));
    w.ExecCatalogue(QStringLiteral("CREATE TABLE COMPANIA (COMP_ID INTEGER NOT NULL PRIMARY KEY, COMP_NOMBRE VARCHAR(60), "
                                   "COMP_FECACT VARCHAR(30), COMP_HORACT TIME)"));
    w.ExecCatalogue(QStringLiteral("INSERT INTO COMPANIA VALUES (3, 'Texto', ?, '09:05:07')"),
                    {ShortDateText(QDate(2021, 3, 15)).toUtf8()});
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        Tfaccesoze* f = Connected();
        EXPECT_EQ(f->EFecIni->date(), QDate(2021, 3, 15));
        EXPECT_EQ(f->EHora->Text(), QStringLiteral("09:05:07"));
        Export();
        EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.Texts().join(u'\n').toStdString();
        EXPECT_EQ(Company().value(1), QVariant(QTime(9, 5, 7)));
        Free();
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, UploadInLocale, ::testing::ValuesIn(kLocales),
                         [](const auto& info) { return std::string(info.param); });

// ================================================================ statements and paths

TEST(UploadStatements, QuotesAreDoubledInsideTheirLiterals) {
    EXPECT_EQ(Tfactarticulos::LiteralSQL(QStringLiteral("a'b")), QStringLiteral("'a''b'"));
    EXPECT_EQ(Tfactarticulos::LiteralSQL(QString()), QStringLiteral("''"));
    EXPECT_EQ(Tfactarticulos::SentenciaOrigen(QStringLiteral("20/04/2020"), QStringLiteral("10:30:00")),
              QStringLiteral("SELECT * FROM ARTICULOS_OSTRAVELA('20/04/2020','10:30:00')"));
    EXPECT_EQ(Tfactarticulos::SentenciaOrigen(QStringLiteral("20'04"), QStringLiteral("10:'30")),
              QStringLiteral("SELECT * FROM ARTICULOS_OSTRAVELA('20''04','10:''30')"));
    EXPECT_EQ(Tfactarticulos::SentenciaCompania(QStringLiteral("'); DROP TABLE X; --")),
              QStringLiteral("UPDATE COMPANIA SET COMP_FECACT = :COMP_FECACT, COMP_HORACT = '''); DROP TABLE X; --' "
                             "WHERE COMP_ID = :COMP_ID"));
}

TEST(UploadStatements, PicturePathStaysAPlainNameOfTheFolder) {
    const QByteArray folder("/srv/c/wamp/www/tivora/imgarti");
    const struct {
        QByteArray name;
        bool kept;
    } cases[] = {
        {"3-A100.jpg", true},
        {"3-Caf\xe9.jpg", true},
        {"3-...jpg", true},
        {"3-..\\x.jpg", false},
        {"..\\..\\-A1.jpg", false},
        {"3-../../x.jpg", false},
        {"3-/etc/x.jpg", false},
        {"C:-A1.jpg", false},
        {"3-C:\\x.jpg", false},
        {QByteArray("3-a\0/../x.jpg", 13), false},
        {"..", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const QByteArray path = Tfactarticulos::RutaImagen(folder, c.name);
        EXPECT_EQ(path, c.kept ? folder + '/' + c.name : QByteArray()) << c.name.toHex().constData();
    }
}

}  // namespace
