// The grid's table model over a client dataset: the text it shows, the order the dataset's
// sorting gives, edits that stay in memory and refused values that go to the application's
// error routine, and a model that follows its dataset.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWidget>

#include "platform/widgets/application.h"
#include "platform/widgets/dbgrid.h"
#include "support/dialogrecorder.h"
#include "gridtest.h"

namespace {

using gridtest::Col;
using gridtest::SpyProvider;

Row Article(const char* cod, const char* des, QVariant categ, const char* precio) {
    return {QByteArray(cod), QByteArray(des), categ, precio ? QVariant(QString::fromLatin1(precio)) : QVariant(),
            QByteArray("\xFF\xD8")};
}

enum { cCodigo, cDescripcion, cCateg, cPrecio };

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ds->ProviderName = "PArticulos";
        // Prices chosen so that comparing them as text ("12.50" < "3.10") would show.
        ds->CreateDataSet({Col("CODIGO", ftString, 20), Col("DESCRIPCION", ftString, 60), Col("CATEG", ftSmallint),
                           Col("PRECIO", ftFMTBcd), Col("FOTO", ftBlob)},
                          {Article("A3", "Tornillo", 1LL, "12.50"), Article("A1", "arandela", 2LL, "3.10"),
                           Article("B2", "Tuerca", 1LL, "7.00"), Article("A2", "Taco", QVariant(), nullptr),
                           Article("C1", "brida", 2LL, "3.10")});
        source->SetDataSet(ds);
        grid->SetDataSource(source);
        grid->SetColumns({"CODIGO", "DESCRIPCION", "CATEG", "PRECIO"});
    }

    QStringList Codes() const {
        QStringList codes;
        for (int r = 0; r < model->rowCount(); ++r) codes << model->data(model->index(r, cCodigo)).toString();
        return codes;
    }
    QStringList Titles() const {
        QStringList titles;
        for (int c = 0; c < model->columnCount(); ++c) titles << model->headerData(c, Qt::Horizontal).toString();
        return titles;
    }

    DialogRecorder dialogs;
    QWidget form;
    SpyProvider* provider = new SpyProvider(&form, "PArticulos");
    TClientDataSet* ds = new TClientDataSet(&form, "CArticulos");
    TDataSource* source = new TDataSource(&form, "DArticulos");
    TDBGridEh* grid = new TDBGridEh(&form, "DBGridEh2");
    TDBGridModel* model = grid->Model();
};

}  // namespace

TEST_F(ModelTest, ShowsTheChosenFieldsAsText) {
    EXPECT_EQ(model->columnCount(), 4);
    EXPECT_EQ(Titles(), (QStringList{"CODIGO", "DESCRIPCION", "CATEG", "PRECIO"}));
    EXPECT_EQ(Codes(), (QStringList{"A3", "A1", "B2", "A2", "C1"}));
    EXPECT_EQ(model->data(model->index(3, cCateg)).toString(), QString()) << "a null shows empty";
    EXPECT_EQ(model->data(model->index(0, cCateg)).toString(), "1");
    EXPECT_EQ(model->data(model->index(0, cPrecio)).toString(), "12.50");

    // Numbers to the right, text to the left.
    auto alignment = [&](int column) {
        return model->data(model->index(0, column), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask;
    };
    EXPECT_EQ(alignment(cCodigo), Qt::AlignLeft);
    EXPECT_EQ(alignment(cCateg), Qt::AlignRight);
    EXPECT_EQ(alignment(cPrecio), Qt::AlignRight);

    // Text bytes in UTF-8 are shown decoded.
    const QString accented = QStringLiteral("Ñandú");
    ds->First();
    ds->Edit();
    ds->FieldByName("DESCRIPCION")->SetAsBytes(accented.toUtf8());
    ds->Post();
    EXPECT_EQ(model->data(model->index(0, cDescripcion)).toString(), accented);

    // A column whose field the dataset lacks stays, empty and not editable.
    grid->SetColumns({"CODIGO", "NADA"});
    EXPECT_EQ(model->columnCount(), 2);
    EXPECT_EQ(model->data(model->index(0, 1)).toString(), QString());
    EXPECT_FALSE(model->flags(model->index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);
}

TEST_F(ModelTest, SortingTheDatasetOrdersTheRowsMarksTheTitlesAndKeepsTheCurrentRecord) {
    struct Case {
        QList<TSortKey> keys;
        QStringList codes;
        QStringList titles;
    } cases[] = {
        // Nulls first; ties in read order.
        {{{"CATEG", true}}, {"A2", "A3", "B2", "A1", "C1"}, {"CODIGO", "DESCRIPCION", "CATEG ▲", "PRECIO"}},
        // Reversed, ties still in read order.
        {{{"CATEG", false}}, {"A1", "C1", "A3", "B2", "A2"}, {"CODIGO", "DESCRIPCION", "CATEG ▼", "PRECIO"}},
        // As numbers, not as text.
        {{{"PRECIO", true}}, {"A2", "A1", "C1", "B2", "A3"}, {"CODIGO", "DESCRIPCION", "CATEG", "PRECIO ▲"}},
        // Letter case aside.
        {{{"DESCRIPCION", true}}, {"A1", "C1", "A2", "A3", "B2"}, {"CODIGO", "DESCRIPCION ▲", "CATEG", "PRECIO"}},
        {{{"CATEG", false}, {"PRECIO", false}}, {"A1", "C1", "A3", "B2", "A2"},
         {"CODIGO", "DESCRIPCION", "CATEG ▼1", "PRECIO ▼2"}},
        {{{"PRECIO", false}, {"CODIGO", false}}, {"A3", "B2", "C1", "A1", "A2"},
         {"CODIGO ▼2", "DESCRIPCION", "CATEG", "PRECIO ▼1"}},
        // The read order again.
        {{}, {"A3", "A1", "B2", "A2", "C1"}, {"CODIGO", "DESCRIPCION", "CATEG", "PRECIO"}},
    };
    ds->SetRecNo(3);  // B2
    for (const Case& c : cases) {
        ds->SortBy(c.keys);
        EXPECT_EQ(Codes(), c.codes);
        EXPECT_EQ(Titles(), c.titles);
        EXPECT_EQ(ds->FieldByName("CODIGO")->AsString(), "B2");
        EXPECT_EQ(grid->CurrentRow(), c.codes.indexOf("B2"));
        EXPECT_EQ(ds->SortKeys(), c.keys);
    }
    // Two clicks on a title: descending by that column.
    grid->TitleClick(cCodigo);
    grid->TitleClick(cCodigo);
    EXPECT_EQ(Codes(), (QStringList{"C1", "B2", "A3", "A2", "A1"}));
    EXPECT_THROW(ds->SortBy({{"NADA", true}}), EDatabaseError);
    EXPECT_EQ(provider->calls, 0);
}

TEST_F(ModelTest, EditsStayInTheDatasetInMemory) {
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(model->setData(model->index(1, cDescripcion), QStringLiteral("Arandela plana")));
    EXPECT_EQ(ds->CellValue(1, 1).toByteArray(), QByteArray("Arandela plana"));
    EXPECT_EQ(model->data(model->index(1, cDescripcion)).toString(), "Arandela plana");
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->ChangeCount(), 1);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(provider->calls, 0) << "nothing reaches a provider";
}

// A value the dataset refuses: no exception into Qt, the record as it was, and the error in
// the application's error routine: the standard box, or the installed handler.
TEST_F(ModelTest, RefusedValuesGoToTheApplicationsErrorRoutine) {
    const struct {
        int column;
        const char* typed;
        const char* message;
    } cases[] = {
        {cCateg, "40000", "40000 is not a valid value for field 'CATEG'. The allowed range is -32768 to 32767"},
        {cCateg, "uno", "'uno' is not a valid integer value"},
        {cPrecio, "doce", "'doce' is not a valid BCD value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        dialogs.Clear();
        const QVariant before = ds->CellValue(0, c.column);
        bool stored = true;
        EXPECT_NO_THROW(stored = model->setData(model->index(0, c.column), QString::fromLatin1(c.typed)));
        EXPECT_FALSE(stored);
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].kind, Dialogs::Kind::Standard);
        EXPECT_EQ(dialogs.shown[0].text, TApplication::StandardBoxText(QString::fromLatin1(c.message)));
        EXPECT_EQ(ds->CellValue(0, c.column), before);
        EXPECT_EQ(ds->State(), dsBrowse);
        EXPECT_EQ(ds->ChangeCount(), 0);
    }

    // With a handler installed, as the data module installs its own, the handler gets it.
    QStringList handled;
    QObject* sender = nullptr;
    const auto previous = Application->OnException;
    Application->OnException = [&](QObject* s, Exception& e) {
        sender = s;
        handled << e.Message();
    };
    dialogs.Clear();
    EXPECT_FALSE(model->setData(model->index(1, cCateg), QStringLiteral("40000")));
    Application->OnException = previous;
    EXPECT_EQ(handled, QStringList{"40000 is not a valid value for field 'CATEG'. The allowed range is -32768 to 32767"});
    EXPECT_EQ(sender, grid);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(ds->CellValue(1, cCateg).toLongLong(), 2);

    // The next edit is taken as usual.
    EXPECT_TRUE(model->setData(model->index(0, cCateg), QStringLiteral("3")));
    EXPECT_EQ(ds->CellValue(0, cCateg).toLongLong(), 3);
    EXPECT_EQ(provider->calls, 0);
}

TEST_F(ModelTest, FollowsItsDataset) {
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    ds->Append();
    ds->FieldByName("CODIGO")->SetAsString("Z9");
    ds->Post();
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 5);
    EXPECT_EQ(Codes().last(), "Z9");

    ds->Close();
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(model->columnCount(), 4) << "the grid's columns stay";
    EXPECT_EQ(model->FieldOf(0), nullptr);

    // Another dataset given to the source is followed too.
    TClientDataSet other(nullptr);
    other.CreateDataSet({Col("CODIGO", ftString, 20)}, {Row{QByteArray("X1")}});
    source->SetDataSet(&other);
    EXPECT_EQ(Codes(), QStringList{"X1"});
    EXPECT_EQ(model->data(model->index(0, cDescripcion)).toString(), QString());
    source->SetDataSet(nullptr);
    EXPECT_EQ(model->rowCount(), 0);
}
