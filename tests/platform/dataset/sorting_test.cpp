// Sorting a client dataset in memory: each family of types by its value, nulls first, stable,
// the current record kept.

#include <gtest/gtest.h>

#include <QDate>
#include <QTime>

#include "platform/dataset/clientdataset.h"
#include "support/checks.h"
#include "support/columns.h"

namespace {

// Every column gets size 10.
FieldDesc Col(const char* name, TFieldType kind) { return testcols::Col(name, kind, 10); }

// Rows are read through CellValue by index in the current order, using column 0 (K), so the cursor
// does not move.
QStringList Codes(TClientDataSet& ds) {
    QStringList out;
    for (int i = 0; i < ds.RecordCount(); ++i) out << ds.CellValue(i, 0).toString();
    return out;
}

}  // namespace

// The read order is a1, B2, a3, b4. For D ascending, a3's null comes first, then B2 (2019-12-31),
// then a1 and b4, which tie on 2020-01-02 and keep read order.
TEST(Sorting, EachFamilyComparesByValueNullsFirstTiesInReadOrder) {
    TClientDataSet ds(nullptr);
    ds.CreateDataSet({Col("K", ftString), Col("D", ftDate), Col("T", ftTime), Col("N", ftFMTBcd), Col("F", ftFloat),
                      Col("B", ftBlob)},
                     {
                         {QByteArray("a1"), QDate(2020, 1, 2), QTime(10, 0), "10.00", 2.5, QByteArray("b")},
                         {QByteArray("B2"), QDate(2019, 12, 31), QTime(9, 0), "9.50", -1.0, QByteArray("a")},
                         {QByteArray("a3"), QVariant(), QTime(9, 30), QVariant(), 1e10, QVariant()},
                         {QByteArray("b4"), QDate(2020, 1, 2), QVariant(), "9.50", QVariant(), QByteArray("ab")},
                     });
    struct Case {
        QList<TSortKey> keys;
        QStringList codes;
    } cases[] = {
        {{{"K", true}}, {"a1", "a3", "B2", "b4"}},  // letter case aside
        {{{"D", true}}, {"a3", "B2", "a1", "b4"}},
        {{{"T", true}}, {"b4", "B2", "a3", "a1"}},
        {{{"N", false}}, {"a1", "B2", "b4", "a3"}},  // as numbers, not as text
        {{{"f", true}}, {"b4", "B2", "a1", "a3"}},
        {{{"B", true}}, {"a3", "B2", "b4", "a1"}},
        {{{"D", false}, {"K", false}}, {"b4", "a1", "B2", "a3"}},
    };
    // Row 2 is B2. Every sort, and every return to read order, keeps B2 current.
    ds.SetRecNo(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.isEmpty() ? std::string("none") : c.keys.first().field.toStdString());
        ds.SortBy(c.keys);
        EXPECT_EQ(Codes(ds), c.codes);
        EXPECT_EQ(ds.SortKeys(), c.keys);
        EXPECT_EQ(ds.FieldByName("K")->AsString(), "B2") << "the current record stays current";
        ds.SortBy({});
        EXPECT_EQ(Codes(ds), (QStringList{"a1", "B2", "a3", "b4"})) << "no keys: the read order again";
        EXPECT_EQ(ds.FieldByName("K")->AsString(), "B2");
    }
    // An unknown key name raises the same error as FieldByName.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { ds.SortBy({{"NADA", true}}); }), "Field 'NADA' not found");
}
