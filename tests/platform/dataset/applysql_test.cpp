// The statements that write a change into its table, as text and parameters (no database).

#include <gtest/gtest.h>

#include "platform/dataset/applysql.h"
#include "support/checks.h"
#include "support/columns.h"

namespace {

// Builds a column of the given relation whose origin is its name in that table. Without an origin,
// a column with a relation keeps its own name as origin and a column with an empty relation (an
// expression) gets none. Example: Col("CODIGO", ftString, "ARTICULOS", "ARTI_COD") is an alias
// whose statements must use ARTI_COD.
FieldDesc Col(const char* name, TFieldType kind, const char* relation = "ARTICULOS", const char* origin = nullptr) {
    FieldDesc d = testcols::Col(name, kind);
    d.relation = QString::fromLatin1(relation);
    d.origin = origin ? QString::fromUtf8(origin) : relation[0] ? d.name : QString();
    return d;
}

// A lookup over the article table: an expression first, an alias, a blob, a column of a joined
// table and a column whose name holds a double quote.
const QList<FieldDesc> kFields = {
    Col("TOTAL", ftInteger, ""),
    Col("CODIGO", ftString, "ARTICULOS", "ARTI_COD"),
    Col("ARTI_DES", ftString),
    Col("ARTI_FOTO", ftBlob),
    Col("CATE_ID", ftSmallint),
    Col("CATE_DES", ftString, "CATEGORIAS"),
    Col("NOTA", ftString, "articulos", "Nota \"x\""),
};

// The row as read; CATE_ID (index 4) is null, so a WHERE must test it with IS NULL instead of
// binding a parameter.
const Row kRead = {7LL, QByteArray("A1"), QByteArray("uno"), QByteArray("foto"), QVariant(), QByteArray("cat"),
                   QByteArray("n")};
// The row after editing; every column differs from kRead, so each test can tell whether a
// parameter came from the old or the new values.
const Row kNow = {8LL, QByteArray("A2"), QByteArray("dos"), QByteArray("otra"), 5LL, QByteArray("gato"),
                  QByteArray("m")};

// Marks the given indexes as changed out of kFields.size() columns; each index must lie below that
// size.
QVector<bool> Set(std::initializer_list<int> columns) {
    QVector<bool> changed(kFields.size(), false);
    for (int c : columns) changed[c] = true;
    return changed;
}

}  // namespace

// The expression TOTAL has no relation and is skipped, so the first column with one decides; a
// list of expressions only gives an empty name.
TEST(ApplySql, TheTableIsTheFirstThatAColumnComesFrom) {
    EXPECT_EQ(UpdateTable(kFields), "ARTICULOS");
    EXPECT_EQ(UpdateTable({Col("TOTAL", ftInteger, "")}), QString());
}

TEST(ApplySql, StatementsForEachKindOfChangeAndDialect) {
    // Dialect 3 quotes every name and doubles an inner quote, while dialect 1 quotes nothing.
    // TOTAL, the joined CATE_DES and the blob are left out; NOTA counts although its relation is
    // written in lower case.
    const QString where3 = R"( WHERE "ARTI_COD" = ? AND "ARTI_DES" = ? AND "CATE_ID" IS NULL AND "Nota ""x""" = ?)";
    const QString where1 = R"( WHERE ARTI_COD = ? AND ARTI_DES = ? AND CATE_ID IS NULL AND Nota "x" = ?)";
    // The values as read, in column order, without the null CATE_ID, which IS NULL matches.
    const QVector<QVariant> whereParams = {QByteArray("A1"), QByteArray("uno"), QByteArray("n")};
    // Only set columns of the table are written, under their origin names. In the first case,
    // indexes 0 (expression) and 5 (joined table) are set but dropped, leaving 1, 3 and 6. When
    // nothing remains, an insert uses DEFAULT VALUES and an update gives empty text and no
    // parameters.
    struct Case {
        const char* what;
        RowChange change;
        unsigned dialect;
        QString sql;
        QVector<QVariant> params;
    } cases[] = {
        {"insert of the set columns of the table only",
         {ukInsert, {}, kNow, Set({0, 1, 3, 5, 6})},
         3,
         R"(INSERT INTO "ARTICULOS" ("ARTI_COD", "ARTI_FOTO", "Nota ""x""") VALUES (?, ?, ?))",
         {QByteArray("A2"), QByteArray("otra"), QByteArray("m")}},
        {"insert in dialect 1", {ukInsert, {}, kNow, Set({1, 4})}, 1, "INSERT INTO ARTICULOS (ARTI_COD, CATE_ID) VALUES (?, ?)",
         {QByteArray("A2"), 5LL}},
        {"insert with nothing set", {ukInsert, {}, kNow, Set({})}, 3, R"(INSERT INTO "ARTICULOS" DEFAULT VALUES)", {}},
        {"insert with nothing of the table set", {ukInsert, {}, kNow, Set({0, 5})}, 1, "INSERT INTO ARTICULOS DEFAULT VALUES", {}},
        {"update sets the changed columns and finds the row by all but the blob",
         {ukModify, kRead, kNow, Set({2, 3, 4})},
         3,
         R"(UPDATE "ARTICULOS" SET "ARTI_DES" = ?, "ARTI_FOTO" = ?, "CATE_ID" = ?)" + where3,
         QVector<QVariant>{QByteArray("dos"), QByteArray("otra"), 5LL} + whereParams},
        {"update in dialect 1", {ukModify, kRead, kNow, Set({2})}, 1, "UPDATE ARTICULOS SET ARTI_DES = ?" + where1,
         QVector<QVariant>{QByteArray("dos")} + whereParams},
        {"update of a column set to null", {ukModify, kRead, Row(kFields.size()), Set({2})}, 3,
         R"(UPDATE "ARTICULOS" SET "ARTI_DES" = ?)" + where3, QVector<QVariant>{QVariant()} + whereParams},
        {"update with nothing of the table changed", {ukModify, kRead, kNow, Set({0, 5})}, 3, QString(), {}},
        {"delete", {ukDelete, kRead, {}, {}}, 3, R"(DELETE FROM "ARTICULOS")" + where3, whereParams},
        {"delete in dialect 1", {ukDelete, kRead, {}, {}}, 1, "DELETE FROM ARTICULOS" + where1, whereParams},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ApplyStatement st = ApplyStatementFor("ARTICULOS", kFields, c.change, c.dialect);
        EXPECT_EQ(st.sql, c.sql);
        EXPECT_EQ(st.params, c.params);
    }
}

// With nothing but blobs to compare, a WHERE would be missing and every row would change.
TEST(ApplySql, AnUpdateOrDeleteWithoutAColumnToFindItsRowByIsRefused) {
    // Only an expression and a blob: the expression is outside the table and the blob is never
    // compared, so nothing remains to build a WHERE from.
    const QList<FieldDesc> fields = {Col("TOTAL", ftInteger, ""), Col("ARTI_FOTO", ftBlob)};
    const Row read = {1LL, QByteArray("foto")};
    for (TUpdateKind kind : {ukModify, ukDelete}) {
        SCOPED_TRACE(int(kind));
        const RowChange change{kind, read, {2LL, QByteArray("otra")}, {true, true}};
        EXPECT_EQ(MessageOf<EDatabaseError>([&] { ApplyStatementFor("ARTICULOS", fields, change, 3); }),
                  "Unable to find record. No key specified");
    }
    // An insert needs no WHERE, so the same columns are accepted and only the blob is written.
    const RowChange insert{ukInsert, {}, {2LL, QByteArray("otra")}, {true, true}};
    EXPECT_EQ(ApplyStatementFor("ARTICULOS", fields, insert, 3).sql, R"(INSERT INTO "ARTICULOS" ("ARTI_FOTO") VALUES (?))");
}
