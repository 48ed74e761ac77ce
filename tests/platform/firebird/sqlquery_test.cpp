// The query component: named parameters, its connection, and what it holds.

#include <gtest/gtest.h>

#include "platform/exceptions.h"
#include "platform/firebird/sqlconnection.h"
#include "support/checks.h"
#include "fixture.h"

// ParamByName ignores case, so the "COD" entry is found as "cod". An unknown name raises
// EDatabaseError, and its message quotes the name exactly as it was asked for.
TEST(Params, ParamByNameFindsWithoutCaseOrRaises) {
    TParams ps;
    ps.Add("COD", ftString).Value = QByteArray("01");
    EXPECT_EQ(ps.ParamByName("cod").Value.toByteArray(), "01");
    const EDatabaseError e = CatchDbError([&] { ps.ParamByName("OTHER"); });
    EXPECT_EQ(e.Message(), "Parameter 'OTHER' not found");
}

TEST(Query, ToPositionalReplacesNamedParametersOutsideQuotes) {
    QStringList names;
    const QString sql = TSQLQuery::ToPositional(
        "SELECT * FROM A WHERE X = :COD AND Y = ':NOT' AND Z = \":NOR\" -- :NEITHER\n"
        "AND W = :cod2 /* :NO */ AND V=:\"Odd Name\" AND T = '10:30'",
        &names);
    EXPECT_EQ(sql, "SELECT * FROM A WHERE X = ? AND Y = ':NOT' AND Z = \":NOR\" -- :NEITHER\n"
                   "AND W = ? /* :NO */ AND V=? AND T = '10:30'");
    // Names keep the case they were written in, and a quoted name such as :"Odd Name" is stored
    // without its quotes.
    EXPECT_EQ(names, (QStringList{"COD", "cod2", "Odd Name"}));
}

TEST_F(EmbeddedDb, QueryOpensItsClosedConnectionAndMatchesParametersByName) {
    Make("CREATE TABLE ARTICULOS (ARTI_COD VARCHAR(20) NOT NULL PRIMARY KEY, ARTI_DES VARCHAR(60));"
         "INSERT INTO ARTICULOS VALUES ('01', 'uno');"
         "INSERT INTO ARTICULOS VALUES ('02', 'dos');");
    TSQLQuery q(nullptr, "TArticulo");
    q.SetSQLConnection(&conn);
    q.SQL = "SELECT * FROM ARTICULOS WHERE ARTI_COD = :COD";
    // The parameter is added as "cod" yet fills :COD, because matching by name ignores case.
    q.Params.Add("cod", ftString, ptInput).setAsString("02");
    EXPECT_FALSE(conn.Connected());
    // Open connects a closed connection by itself before it runs the query.
    q.Open();
    EXPECT_TRUE(conn.Connected());
    EXPECT_TRUE(q.Active());
    ASSERT_EQ(q.Rows().size(), 1);
    EXPECT_EQ(q.Rows()[0][1], QVariant(QByteArray("dos")));
    EXPECT_EQ(q.Fields()[0].name, "ARTI_COD");
    // Close drops the fetched rows but leaves the shared connection open.
    q.Close();
    EXPECT_FALSE(q.Active());
    EXPECT_TRUE(q.Rows().isEmpty());
    EXPECT_TRUE(conn.Connected()) << "closing a query never closes its connection";

    q.SQL = "UPDATE ARTICULOS SET ARTI_DES = :D WHERE ARTI_COD <> :COD";
    // Params still holds cod = "02", so only row '01' satisfies ARTI_COD <> '02' and ExecSQL
    // reports 1 row.
    q.Params.Add("D").Value = QByteArray("otro");
    EXPECT_EQ(q.ExecSQL(), 1);

    q.SQL = "SELECT * FROM ARTICULOS WHERE ARTI_COD = :MISSING";
    // A placeholder with no matching parameter raises before the query becomes active. The unused
    // parameters cod and D cause no error.
    const EDatabaseError e = CatchDbError([&] { q.Open(); });
    EXPECT_EQ(e.Message(), "Parameter 'MISSING' not found");
    EXPECT_FALSE(q.Active());
}

TEST_F(EmbeddedDb, ClosingTheConnectionClosesItsQueries) {
    Make("CREATE TABLE T (A INTEGER); INSERT INTO T VALUES (1);");
    TSQLQuery a(nullptr), b(nullptr);
    a.SetSQLConnection(&conn);
    b.SetSQLConnection(&conn);
    a.SQL = b.SQL = "SELECT * FROM T";
    a.Open();
    b.Open();
    // Closing a connection deactivates every open query attached to it, and both queries here are
    // attached.
    conn.Close();
    EXPECT_FALSE(a.Active());
    EXPECT_FALSE(b.Active());
    EXPECT_FALSE(conn.Connected());
}

TEST_F(EmbeddedDb, FailedQueryStaysClosed) {
    Make("");
    TSQLQuery q(nullptr);
    q.SetSQLConnection(&conn);
    q.SQL = "SELECT * FROM NOPE";
    EXPECT_THROW(q.Open(), EDatabaseError);
    EXPECT_FALSE(q.Active());
    TSQLQuery lonely(nullptr);
    // A query with no connection cannot open and raises EDatabaseError.
    EXPECT_THROW(lonely.Open(), EDatabaseError);
}

TEST_F(EmbeddedDb, QueryOnAFailingConnectRaisesTheConnectError) {
    // The database file does not exist, so the implicit connect fails. The query passes on that
    // connect error, and the connection returns to csClosed.
    conn.Params.SetValue("Database", dir.File("nothing.fdb"));
    TSQLQuery q(nullptr);
    q.SetSQLConnection(&conn);
    q.SQL = "SELECT 1 FROM RDB$DATABASE";
    const EDatabaseError e = CatchDbError([&] { q.Open(); });
    EXPECT_TRUE(e.Message().startsWith(kConnFailed)) << e.what();
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(conn.ConnectionState(), TSQLConnection::csClosed);
}

TEST(Query, OwnershipInEitherOrder) {
    auto* conn = new TSQLConnection(nullptr);
    auto* q = new TSQLQuery(nullptr);
    q->SetSQLConnection(conn);
    // Deleting the connection first clears the query's pointer to it, so the query is left with no
    // connection rather than a dangling one.
    delete conn;
    EXPECT_EQ(q->SQLConnection(), nullptr);
    delete q;

    QObject owner;
    auto* c2 = new TSQLConnection(&owner, "Tolvane");
    auto* q2 = new TSQLQuery(&owner, "QBorrar");
    q2->SetSQLConnection(c2);
    EXPECT_EQ(c2->objectName(), "Tolvane");
    // Deleting the query first leaves the connection alive under its owner, which deletes it when
    // owner goes out of scope.
    delete q2;
    SUCCEED();
}

