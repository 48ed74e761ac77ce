// The database layer through the Firebird server (login tests). They need the server that
// scripts/firebird-server.sh starts, and are skipped, saying why, without it.

#include <gtest/gtest.h>

#include <QProcess>
#include <QRandomGenerator>
#include <functional>

#include <firebird/Interface.h>

#include "platform/exceptions.h"
#include "platform/firebird/sqlconnection.h"
#include "support/testdb.h"
#include "support/checks.h"

namespace {

// SetUp skips the test when no server answers, giving the reason. Otherwise it creates, through
// the server and as the test user, a database with one row, and points `conn` at it without
// opening it.
class ServerDb : public ::testing::Test {
protected:
    void SetUp() override {
        server = testdb::Server();
        if (!server.available) GTEST_SKIP() << server.why;
        ASSERT_TRUE(dir.IsValid());
        path = dir.Create("t.fdb",
                          "CREATE TABLE T (A INTEGER NOT NULL PRIMARY KEY, V VARCHAR(40), B BLOB);"
                          "INSERT INTO T VALUES (1, 'uno', NULL);",
                          server.user);
        ASSERT_FALSE(path.isEmpty());
        // server.Database turns the local file path into the location the server is asked for.
        conn.Params.SetValue("Database", server.Database(path));
        conn.Params.SetValue("User_Name", server.user);
        conn.Params.SetValue("Password", server.password);
    }
    testdb::ServerLogin server;
    testdb::TempDbDir dir;
    QString path;
    TSQLConnection conn{nullptr, "Tolvane"};
};

}  // namespace

TEST_F(ServerDb, LogsInAndRuns) {
    conn.Open();
    EXPECT_TRUE(conn.Connected());
    const auto r = conn.Query("SELECT CURRENT_USER, V FROM T WHERE A = ?", {1});
    ASSERT_EQ(r.rows.size(), 1);
    // CURRENT_USER may carry trailing blanks and comes back upper-cased, hence trimmed() and
    // toUpper() before comparing.
    EXPECT_EQ(r.rows[0][0].toByteArray().trimmed(), server.user.toUpper().toLatin1());
    EXPECT_EQ(r.rows[0][1], QVariant(QByteArray("uno")));
}

TEST_F(ServerDb, BlobsAndAccentedBytesCrossTheWireUnchanged) {
    // 3 MiB and 7 bytes, more than one 65535-byte segment holds, so the blob crosses the wire in
    // many pieces.
    QByteArray picture(3 * 1024 * 1024 + 7, Qt::Uninitialized);
    QRandomGenerator gen(7);
    for (char& ch : picture) ch = char(gen.generate() & 0xFF);
    const QByteArray latin1("Mu\xF1" "eca \xE1\xE9\xED\xF3\xFA");
    conn.Execute("INSERT INTO T VALUES (2, ?, ?)", {latin1, picture});
    // Finding the row by the same bytes checks the parameter as well as the stored value.
    const auto r = conn.Query("SELECT V, B FROM T WHERE V = ?", {latin1});
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_EQ(r.rows[0][0].toByteArray(), latin1);
    // EXPECT_TRUE on == keeps a failure from printing megabytes of data.
    EXPECT_TRUE(r.rows[0][1].toByteArray() == picture);
}

TEST_F(ServerDb, WrongPasswordFailsInTheConnectShape) {
    // The lower-case key replaces the "Password" entry in place. `before`, taken after that, holds
    // it as written here, and Open must leave it so.
    conn.Params.SetValue("password", "not-the-password");
    const QStringList before = conn.Params.Entries;
    QList<TSQLConnection::State> seen;
    conn.OnStateChange = [&](TSQLConnection::State s) { seen << s; };
    const EDatabaseError e = CatchDbError([&] { conn.Open(); });
    EXPECT_TRUE(e.Message().startsWith(kConnFailed)) << e.what();
    EXPECT_TRUE(e.Message().contains("Your user name and password are not defined")) << e.what();
    EXPECT_EQ(e.Message(), kConnFailed + "Your user name and password are not defined. Ask your database "
                                         "administrator to set up a Firebird login.");
    // isc_login with SQLSTATE 28000 is a refused login, which is no refused row.
    EXPECT_EQ(e.ErrorCode(), isc_login);
    EXPECT_EQ(e.SqlState(), "28000");
    EXPECT_FALSE(TSQLConnection::IsRowRefusal(e));
    EXPECT_EQ(conn.ConnectionState(), TSQLConnection::csClosed);
    EXPECT_EQ(conn.Params.Entries, before);
    // A failed Open reports csConnecting and then csClosed, never csOpen.
    EXPECT_EQ(seen, (QList<TSQLConnection::State>{TSQLConnection::csConnecting, TSQLConnection::csClosed}));

    // the same connection logs in once the password is right
    conn.Params.SetValue("Password", server.password);
    conn.Open();
    EXPECT_TRUE(conn.Connected());
}

TEST_F(ServerDb, MissingFileOnTheServerFailsInTheConnectShape) {
    // none.fdb is never created, so the server fails to open it.
    conn.Params.SetValue("Database", server.Database(dir.File("none.fdb")));
    const EDatabaseError e = CatchDbError([&] { conn.Open(); });
    EXPECT_TRUE(e.Message().startsWith(kConnFailed + "I/O error during \"open\" operation for file \"" +
                                    dir.File("none.fdb") + "\"\n"))
        << e.what();
    EXPECT_EQ(conn.ConnectionState(), TSQLConnection::csClosed);
}

// An attachment ended by an administrator, and the database shut down by gfix, while the
// connection is open: failures of the exchange, never a refused row. Closing the broken
// connection raises nothing, and it connects again once the database is back.
TEST_F(ServerDb, AnAttachmentEndedOrADatabaseShutDownIsNoRefusedRow) {
    // Each case ends the connection's attachment in a different way; the loop opens `conn` afresh
    // before each.
    const struct {
        const char* what;
        std::function<void()> end;
        QString text;
    } cases[] = {
        {"attachment deleted from MON$ATTACHMENTS",
         [&] { testdb::EndAttachmentOf(conn); },
         "connection shutdown"},
        {"gfix -shut full -force 0",
         [&] {
             QProcess gfix;
             gfix.setProcessChannelMode(QProcess::MergedChannels);
             gfix.start("gfix", {"-shut", "full", "-force", "0", "-user", server.user, "-password", server.password,
                                 server.Database(path)});
             // gfix gets up to a minute to finish. Exit code 0 means the server took the shutdown,
             // and the merged channels put gfix's whole output into the failure message.
             ASSERT_TRUE(gfix.waitForFinished(60000));
             ASSERT_EQ(gfix.exitCode(), 0) << gfix.readAll().toStdString();
         },
         "shutdown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        conn.Open();
        c.end();
        // The insert is the first call after the end, so its error comes from the broken exchange.
        const EDatabaseError e = CatchDbError([&] { conn.Execute("INSERT INTO T (A) VALUES (5)"); });
        EXPECT_TRUE(e.Message().contains(c.text)) << e.what();
        EXPECT_FALSE(TSQLConnection::IsRowRefusal(e)) << e.ErrorCode() << " " << e.what();
        // Close on the broken connection must not throw, and it leaves the connection closed.
        conn.Close();
        EXPECT_EQ(conn.ConnectionState(), TSQLConnection::csClosed);
    }
    // The second case left the database shut down; gfix -online brings it back, and the query then
    // reconnects `conn` by itself.
    QProcess online;
    online.start("gfix", {"-online", "-user", server.user, "-password", server.password, server.Database(path)});
    ASSERT_TRUE(online.waitForFinished(60000));
    EXPECT_NO_THROW(conn.Query("SELECT * FROM T"));
}

TEST(Server, TestLoginMayCreateDatabases) {
    const testdb::ServerLogin server = testdb::Server();
    if (!server.available) GTEST_SKIP() << server.why;
    testdb::TempDbDir dir;
    ASSERT_TRUE(dir.IsValid());
    QString output;
    // CREATE DATABASE is run by isql with the test user's login, so it succeeds only if that user
    // may create databases.
    const int rc = testdb::RunIsql(QString("CREATE DATABASE '%1' USER '%2' PASSWORD '%3';\n"
                                           "CREATE TABLE X (A INTEGER);\nCOMMIT;\n")
                                       .arg(server.Database(dir.File("made.fdb")), server.user, server.password),
                                   &output);
    EXPECT_EQ(rc, 0) << output.toStdString();
    TSQLConnection conn(nullptr);
    conn.Params.SetValue("Database", server.Database(dir.File("made.fdb")));
    conn.Params.SetValue("User_Name", server.user);
    conn.Params.SetValue("Password", server.password);
    // A COUNT(*) of 0, as qlonglong, shows the table was created and committed.
    EXPECT_EQ(conn.Query("SELECT COUNT(*) FROM X").rows[0][0], QVariant(qlonglong(0)));
}

// No server needed: the host name cannot be resolved.
TEST(NetworkFailure, UnknownHostFailsInTheConnectShape) {
    TSQLConnection conn(nullptr);
    // Names under .invalid never resolve, so the failure comes before any server is reached.
    conn.Params.SetValue("Database", "nohost.invalid/3050:/tmp/x.fdb");
    conn.Params.SetValue("User_Name", "someone");
    conn.Params.SetValue("Password", "something");
    const EDatabaseError e = CatchDbError([&] { conn.Open(); });
    EXPECT_TRUE(e.Message().startsWith(kConnFailed + "Unable to complete network request to host \"nohost.invalid\".\n"))
        << e.what();
    // Two line breaks after the prefix mean three lines of server text, with none trailing.
    EXPECT_EQ(e.Message().mid(kConnFailed.size()).count('\n'), 2) << "three lines of server text: " << e.what();
    EXPECT_FALSE(TSQLConnection::IsRowRefusal(e));
    EXPECT_EQ(conn.ConnectionState(), TSQLConnection::csClosed);
}
