// The table model over a client dataset: sorting in memory, edits that stay in memory,
// and a model that follows its dataset.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "platform/dataset/provider.h"
#include "platform/widgets/datasetmodel.h"

namespace {

// A provider that only counts: nothing the model does may reach it.
class CountingProvider : public TCustomProvider {
public:
    using TCustomProvider::TCustomProvider;
    // Every override adds one to this count, and the tests require it to stay at 0.
    int calls = 0;
    void GetRecords(TCustomClientDataSet*, const QString&, const TParams&, QList<FieldDesc>*, QList<Row>*) override {
        ++calls;
    }
    // The comma operator counts the call and then returns an empty parameter list.
    TParams GetParams() override { return ++calls, TParams{}; }
    int Execute(const QString&, const TParams&) override { return ++calls; }
    ApplyResult ApplyUpdates(TCustomClientDataSet*, const QList<FieldDesc>&, const QList<Change>&, int) override {
        return ++calls, ApplyResult{};
    }
};

// Builds a field description. Only ftFMTBcd fields get scale 2, and every other kind gets 0.
FieldDesc Col(const char* name, TFieldType kind, int size = 0) {
    FieldDesc d;
    d.name = QString::fromLatin1(name);
    d.kind = kind;
    d.size = size;
    // Scale 2 lets prices such as "12.50" and "3.10" be held as exact two-decimal numbers.
    d.scale = kind == ftFMTBcd ? 2 : 0;
    return d;
}

// Builds a row in the order of the fields: CODIGO, DESCRIPCION, CATEG, PRECIO, FOTO. A null precio
// gives a null QVariant, and FOTO is always the same two bytes.
Row Article(const char* cod, const char* des, QVariant categ, const char* precio) {
    return {QByteArray(cod), QByteArray(des), categ, precio ? QVariant(QString::fromLatin1(precio)) : QVariant(),
            QByteArray("\xFF\xD8")};
}

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The dataset names the counting provider built under the same name, so any request to a
        // provider would show in its count.
        ds->ProviderName = "PArticulos";
        // Prices chosen so that comparing them as text ("12.50" < "3.10") would show.
        ds->CreateDataSet({Col("CODIGO", ftString, 20), Col("DESCRIPCION", ftString, 60),
                           Col("CATEG", ftSmallint), Col("PRECIO", ftFMTBcd), Col("FOTO", ftBlob)},
                          {Article("A3", "Tornillo", 1LL, "12.50"), Article("A1", "arandela", 2LL, "3.10"),
                           Article("B2", "Tuerca", 1LL, "7.00"), Article("A2", "Taco", QVariant(), nullptr),
                           Article("C1", "brida", 2LL, "3.10")});
        // The chain runs dataset, then source, then model. The model follows whatever dataset the
        // source holds.
        source->SetDataSet(ds);
        model.SetDataSource(source);
        // FOTO is left out of the columns, so the model shows four of the five fields.
        model.SetColumns({"CODIGO", "DESCRIPCION", "CATEG", "PRECIO"});
    }

    // Reads column 0 row by row through the model, so the list reflects the model's current sort
    // order.
    QStringList Codes() const {
        QStringList codes;
        for (int r = 0; r < model.rowCount(); ++r) codes << model.data(model.index(r, 0)).toString();
        return codes;
    }

    // The form owns the provider, dataset and source through their QObject parent. Being declared
    // first, it is destroyed last, after the model that reads from them.
    QObject form;
    CountingProvider* provider = new CountingProvider(&form, "PArticulos");
    TClientDataSet* ds = new TClientDataSet(&form, "CArticulos");
    TDataSource* source = new TDataSource(&form, "DArticulos");
    TDataSetModel model;
};

}  // namespace

TEST_F(ModelTest, ShowsTheChosenFieldsAsText) {
    EXPECT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.Columns(), (QStringList{"CODIGO", "DESCRIPCION", "CATEG", "PRECIO"}));
    EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), "PRECIO");
    EXPECT_EQ(Codes(), (QStringList{"A3", "A1", "B2", "A2", "C1"}));
    EXPECT_EQ(model.data(model.index(3, 2)).toString(), QString()) << "a null shows empty";
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), "1");

    // Text bytes are shown decoded from the locale's 8-bit encoding.
    const QString accented = QStringLiteral("Ñandú");
    // The edit goes straight through the dataset: First, Edit, set the bytes, Post. The model must
    // pick up the change without being told.
    ds->First();
    ds->Edit();
    ds->FieldByName("DESCRIPCION")->SetAsBytes(accented.toLocal8Bit());
    ds->Post();
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), accented);
}

// Each case is worked from the read order A3, A1, B2, A2, C1. By CATEG ascending, the null A2
// comes first, then category 1 (A3, B2), then category 2 (A1, C1). By PRECIO ascending the order
// is A2, A1 (3.10), C1 (3.10), B2 (7.00), A3 (12.50). Ties keep the read order.
TEST_F(ModelTest, SortsInMemoryStablyByOneOrSeveralKeysAndKeepsTheCurrentRecord) {
    struct Case {
        QList<TSortKey> keys;
        QStringList codes;
    } cases[] = {
        {{{"CATEG", true}}, {"A2", "A3", "B2", "A1", "C1"}},   // nulls first; ties in read order
        {{{"CATEG", false}}, {"A1", "C1", "A3", "B2", "A2"}},  // reversed, ties still in read order
        {{{"PRECIO", true}}, {"A2", "A1", "C1", "B2", "A3"}},  // as numbers, not as text
        {{{"DESCRIPCION", true}}, {"A1", "C1", "A2", "A3", "B2"}},  // letter case aside
        {{{"CATEG", false}, {"PRECIO", false}}, {"A1", "C1", "A3", "B2", "A2"}},
        {{{"PRECIO", false}, {"CODIGO", false}}, {"A3", "B2", "C1", "A1", "A2"}},
        {{}, {"A3", "A1", "B2", "A2", "C1"}},  // the read order again
    };
    // Record numbers count from 1, so record 3 is B2. Every sort must leave it current and move it
    // to its new row.
    ds->SetRecNo(3);  // B2
    for (const Case& c : cases) {
        // A fresh spy per case checks that each sort gives exactly one modelReset, not one per
        // moved row.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.SortBy(c.keys);
        EXPECT_EQ(Codes(), c.codes);
        EXPECT_EQ(resets.count(), 1);
        EXPECT_EQ(ds->FieldByName("CODIGO")->AsString(), "B2");
        // CurrentRow is the row B2 sorted to; indexOf gives the same 0-based position from the
        // expected list.
        EXPECT_EQ(model.CurrentRow(), c.codes.indexOf("B2"));
        EXPECT_EQ(model.SortKeys(), c.keys);
    }
    // Qt's own sort entry point on column 0 sorts by CODIGO, which descending gives C1, B2, A3,
    // A2, A1.
    model.sort(0, Qt::DescendingOrder);
    EXPECT_EQ(Codes(), (QStringList{"C1", "B2", "A3", "A2", "A1"}));
    // A key naming no field throws rather than being ignored.
    EXPECT_THROW(model.SortBy({{"NADA", true}}), EDatabaseError);
    EXPECT_EQ(provider->calls, 0);
}

TEST_F(ModelTest, EditsAndDeletionsStayInTheDatasetInMemory) {
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy failed(&model, &TDataSetModel::EditFailed);
    // Row 1 is A1, and column 1 is DESCRIPCION both in the model and in the dataset.
    ASSERT_TRUE(model.setData(model.index(1, 1), QStringLiteral("Arandela plana")));
    EXPECT_EQ(ds->CellValue(1, 1).toByteArray(), QByteArray("Arandela plana"));
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), "Arandela plana");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(ds->State(), dsBrowse);
    // The edit is posted, with the dataset back in browse, and it is logged as one change in
    // memory.
    EXPECT_EQ(ds->ChangeCount(), 1);

    // A value the field refuses: no exception into Qt, the row as it was, the error reported.
    EXPECT_FALSE(model.setData(model.index(0, 2), QStringLiteral("40000")));
    // The signal's second argument carries the field's message.
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed[0][1].toString(),
              "40000 is not a valid value for field 'CATEG'. The allowed range is -32768 to 32767");
    EXPECT_EQ(ds->CellValue(0, 2).toLongLong(), 1);
    EXPECT_EQ(ds->State(), dsBrowse);

    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // Removing rows 0 and 1 deletes A3 and A1 and emits rowsRemoved once per record.
    ASSERT_TRUE(model.removeRows(0, 2));
    EXPECT_EQ(removed.count(), 2);
    EXPECT_EQ(Codes(), (QStringList{"B2", "A2", "C1"}));
    EXPECT_EQ(ds->RecordCount(), 3);
    // The rows left are still live items with flags, not blanks.
    EXPECT_FALSE(model.flags(model.index(0, 0)) == Qt::NoItemFlags);
    EXPECT_EQ(provider->calls, 0) << "nothing reaches a provider";
}

TEST_F(ModelTest, FollowsItsDatasetAndItsCurrentRecord) {
    QSignalSpy moved(&model, &TDataSetModel::CurrentRowChanged);
    // Next moves from record 1 to record 2, and the signal gives the 0-based row 1.
    ds->Next();
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved[0][0].toInt(), 1);
    model.SetCurrentRow(4);
    // Model rows count from 0 and record numbers from 1, so row 4 is record 5.
    EXPECT_EQ(ds->RecNo(), 5);

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    ds->Append();
    ds->FieldByName("CODIGO")->SetAsString("Z9");
    ds->Post();
    ASSERT_EQ(inserted.count(), 1);
    // The appended record lands after the five rows already there, at row 5.
    EXPECT_EQ(inserted[0][1].toInt(), 5);
    EXPECT_EQ(Codes().last(), "Z9");

    // Once the dataset is closed, the model has no rows, no columns and no fields to hand out.
    ds->Close();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
    EXPECT_EQ(model.FieldAt(0), nullptr);

    // Another dataset given to the source is followed too.
    TClientDataSet other(nullptr);
    other.CreateDataSet({Col("CODIGO", ftString, 20)}, {Row{QByteArray("X1")}});
    // Giving the source another dataset switches the model over to its single row.
    source->SetDataSet(&other);
    EXPECT_EQ(Codes(), QStringList{"X1"});
}
