// The database layer over embedded database files made per test.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRandomGenerator>

#include <firebird/Interface.h>

#include "platform/exceptions.h"
#include "platform/firebird/sqlconnection.h"
#include "support/checks.h"
#include "support/testdb.h"
#include "fixture.h"

namespace {

// The opening of every statement error's message, as kConnFailed opens connect errors.
const QString kStatementPrefix = QStringLiteral("SQL Server Error: ");

}  // namespace

// ----------------------------------------------------------------------------------------------
// The parameter list

TEST(ConnectionParams, HoldsThirteenEntriesInStoredOrder) {
    // A null owner; the constructor fills Params with its defaults.
    TSQLConnection c(nullptr);
    // The keys in the order the constructor stores them; each must sit at the index that
    // IndexOfName reports.
    const QStringList keys{"BlobSize", "CommitRetain", "Database", "DriverName", "ErrorResourceFile",
                           "LocaleCode", "Password", "RoleName", "ServerCharSet", "SQLDialect",
                           "Interbase TransIsolation", "User_Name", "WaitOnLocks"};
    ASSERT_EQ(c.Params.Count(), 13);
    for (int i = 0; i < keys.size(); ++i) {
        EXPECT_TRUE(c.Params.Entries[i].startsWith(keys[i] + "=")) << c.Params.Entries[i].toStdString();
        EXPECT_EQ(c.Params.IndexOfName(keys[i]), i);
    }
    // The default value of RoleName is its own key name.
    EXPECT_EQ(c.Params.Value("RoleName"), "RoleName");
    EXPECT_EQ(c.Params.Value("SQLDialect"), "3");
    // The stored value keeps this spelling, and the isolation setting is read under this same key
    // later on.
    EXPECT_EQ(c.Params.Value("Interbase TransIsolation"), "ReadCommited");
    EXPECT_EQ(c.Params.Value("WaitOnLocks"), "True");
    EXPECT_EQ(c.Params.Value("Password"), "");
    EXPECT_EQ(c.ConnectionState(), TSQLConnection::csClosed);
}

TEST(ConnectionParams, SetValueRules) {
    struct Case {
        const char* what;
        QStringList before;
        QString key, value;
        QStringList after;
    };
    // Three entries that each case starts from; every case gets its own copy in a new
    // TConnectionParams.
    const QStringList base{"Database=a", "Password=", "User_Name=sysdba"};
    // Each row gives the entries before, the key and value passed to SetValue, and the entries
    // expected after. The last row shows that "Data=x" is not taken for DATABASE, since the whole
    // text before '=' is compared.
    const Case cases[] = {
        {"other case replaces in place, entry takes the caller's key", base, "password", "secret",
         {"Database=a", "password=secret", "User_Name=sysdba"}},
        {"same case replaces in place", base, "Database", "b", {"Database=b", "Password=", "User_Name=sysdba"}},
        {"empty value removes", base, "USER_NAME", "", {"Database=a", "Password="}},
        {"empty value on a missing key changes nothing", base, "RoleName", "", base},
        {"missing key appends", base, "RoleName", "R", {"Database=a", "Password=", "User_Name=sysdba", "RoleName=R"}},
        {"a key is the text before '='", {"Data=x", "Database=a"}, "DATABASE", "c", {"Data=x", "DATABASE=c"}},
    };
    for (const Case& c : cases) {
        TConnectionParams p;
        p.Entries = c.before;
        p.SetValue(c.key, c.value);
        EXPECT_EQ(p.Entries, c.after) << c.what;
    }
    // Stored settings keep an empty value where the entry stands.
    const Case stored[] = {
        {"empty value kept in place", base, "DATABASE", "", {"DATABASE=", "Password=", "User_Name=sysdba"}},
        {"value replaced in place", base, "password", "x", {"Database=a", "password=x", "User_Name=sysdba"}},
        {"missing key appended, empty or not", base, "RoleName", "", {"Database=a", "Password=", "User_Name=sysdba", "RoleName="}},
    };
    // Store differs from SetValue on empty values: it writes "KEY=" where SetValue would remove
    // the entry.
    for (const Case& c : stored) {
        TConnectionParams p;
        p.Entries = c.before;
        p.Store(c.key, c.value);
        EXPECT_EQ(p.Entries, c.after) << c.what;
    }
    TConnectionParams p;
    p.Entries = base;
    // Value ignores case and gives an empty string for a missing key; IndexOfName gives -1 for
    // one.
    EXPECT_EQ(p.Value("DATABASE"), "a");
    EXPECT_EQ(p.Value("nothing"), "");
    EXPECT_EQ(p.IndexOfName("user_name"), 2);
    EXPECT_EQ(p.IndexOfName("nothing"), -1);
}

// ----------------------------------------------------------------------------------------------
// Loading the client library

TEST(ClientLibrary, MissingLibraryIsUnableToLoad) {
    TSQLConnection c(nullptr);
    // VendorLib names the library that Open loads for this connection.
    c.VendorLib = "libnothere.so.9";
    QList<TSQLConnection::State> seen;
    c.OnStateChange = [&](TSQLConnection::State s) { seen << s; };
    const EDatabaseError e = CatchDbError([&] { c.Open(); });
    EXPECT_EQ(e.Message(), "Unable to Load libnothere.so.9");
    EXPECT_EQ(c.ConnectionState(), TSQLConnection::csClosed);
    // A failed load is still framed by csConnecting and csClosed.
    EXPECT_EQ(seen, (QList<TSQLConnection::State>{TSQLConnection::csConnecting, TSQLConnection::csClosed}));
}

TEST(ClientLibrary, LibraryWithoutEntryIsUnableToFindProcedure) {
    TSQLConnection c(nullptr);
    c.VendorLib = "libc.so.6";
    const EDatabaseError e = CatchDbError([&] { c.Open(); });
    EXPECT_EQ(e.Message(), "Unable to Find Procedure fb_get_master_interface");
    EXPECT_EQ(c.ConnectionState(), TSQLConnection::csClosed);
}

// ----------------------------------------------------------------------------------------------
// Connecting

TEST_F(EmbeddedDb, OpensAndCloses) {
    Make("CREATE TABLE T (A INTEGER);");
    QList<TSQLConnection::State> seen;
    bool busyWhileConnecting = false;
    // The check runs inside the csConnecting callback, the moment the busy pointer must be up.
    conn.OnStateChange = [&](TSQLConnection::State s) {
        seen << s;
        if (s == TSQLConnection::csConnecting)
            busyWhileConnecting = QGuiApplication::overrideCursor() &&
                                  QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
    };
    conn.Open();
    EXPECT_TRUE(conn.Connected());
    EXPECT_EQ(conn.ConnectionState(), TSQLConnection::csOpen);
    EXPECT_TRUE(busyWhileConnecting);
    // After a successful Open the pointer is restored, leaving no override.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    conn.Open();  // open already: nothing happens
    conn.Close();
    conn.Close();  // closed already: nothing happens
    EXPECT_EQ(conn.ConnectionState(), TSQLConnection::csClosed);
    // Repeated Open and Close report nothing, so the list holds one connect and one close.
    EXPECT_EQ(seen, (QList<TSQLConnection::State>{TSQLConnection::csConnecting, TSQLConnection::csOpen,
                                                   TSQLConnection::csClosed}));
    // SetConnected(true) opens the closed connection, as Open does.
    conn.SetConnected(true);
    EXPECT_TRUE(conn.Connected());
}

// The application object shows the busy pointer through the hook; the layer itself knows
// nothing of pointers.
TEST_F(EmbeddedDb, TheBusyHookFramesEveryConnectAttempt) {
    Make("");
    // OnBusy is static and shared by every connection, so it is saved here and put back at the
    // end.
    const auto saved = TSQLConnection::OnBusy;
    QStringList seen;
    TSQLConnection::OnBusy = [&](bool busy) { seen << (busy ? "busy" : "idle"); };
    conn.OnStateChange = [&](TSQLConnection::State s) { seen << QString::number(s); };
    conn.Open();
    conn.Open();  // open already: no attempt
    conn.Close();
    conn.Params.SetValue("Database", dir.File("missing.fdb"));
    EXPECT_THROW(conn.Open(), EDatabaseError);
    TSQLConnection::OnBusy = nullptr;
    conn.Params.SetValue("Database", path);
    conn.Open();
    TSQLConnection::OnBusy = saved;
    // The states print as numbers: 0 closed, 1 open, 2 connecting. The first Open gives busy, 2,
    // idle, 1, and Close gives 0. The failed Open gives busy, 2, idle, 0, and with the hook null
    // the last Open gives only 2, 1. So busy comes before csConnecting, and idle comes before the
    // final state.
    EXPECT_EQ(seen, (QStringList{"busy", "2", "idle", "1", "0", "busy", "2", "idle", "0", "2", "1"}));
}

TEST_F(EmbeddedDb, MissingFileFailsInTheConnectShapeAndLeavesEverythingAsItWas) {
    ASSERT_TRUE(dir.IsValid());
    const QString missing = dir.File("missing.fdb");
    // The entry keeps its blanks and only the location used to connect is trimmed, which is why
    // `before` is compared after the failure.
    conn.Params.SetValue("Database", "  " + missing + " ");  // blanks around are ignored
    const QStringList before = conn.Params.Entries;
    QList<TSQLConnection::State> seen;
    conn.OnStateChange = [&](TSQLConnection::State s) { seen << s; };
    const EDatabaseError e = CatchDbError([&] { conn.Open(); });
    EXPECT_TRUE(e.Message().startsWith(kConnFailed)) << e.what();
    EXPECT_TRUE(e.Message().contains(QString("I/O error during \"open\" operation for file \"%1\"").arg(missing)))
        << e.what();
    // The server's trailing line break is cut, while its inner ones stay.
    EXPECT_FALSE(e.Message().endsWith('\n'));
    EXPECT_TRUE(e.Message().mid(kConnFailed.size()).contains('\n')) << "keeps the server's line breaks";
    EXPECT_EQ(e.ErrorCode(), isc_io_error);
    EXPECT_FALSE(TSQLConnection::IsRowRefusal(e));
    EXPECT_EQ(conn.ConnectionState(), TSQLConnection::csClosed);
    EXPECT_EQ(conn.Params.Entries, before);
    EXPECT_EQ(seen, (QList<TSQLConnection::State>{TSQLConnection::csConnecting, TSQLConnection::csClosed}));
    // The failure leaves no override cursor behind.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The database location carried as bytes in the text list: every byte string comes back as it
// went in, and a text set as such gives its UTF-8.
TEST(ConnectionParams, LocationBytesComeBackUnchanged) {
    // Each sample is stored with SetBytes and read back with Bytes under a differently cased key.
    // None needs to be valid UTF-8, and one holds a zero byte, its length of 3 given explicitly.
    const QByteArray samples[] = {
        "localhost/3050:C:\\TIVORA/tolvane.fdb",
        "srv:/caf\xE9/tolvane.fdb",                        // Windows-1252
        "srv:/caf\xC3\xA9/tolvane.fdb",                    // UTF-8
        "\xEF\xBB\xBF/srv/tivora",                         // byte-order mark first
        "\xF0\x9F\x98\x80 \xED\xA0\x80 \xC0\xAF \xF4\x90\x80\x80 \xC3",  // four bytes, surrogate, overlong, too high, cut
        QByteArray("a\0b", 3),
        QByteArray("\x80\x81\xFE\xFF"),
    };
    for (const QByteArray& bytes : samples) {
        TConnectionParams p;
        // One entry with an empty value, so SetBytes replaces it and Count stays 1.
        p.Entries = QStringList{QStringLiteral("Database=")};
        p.SetBytes(QStringLiteral("Database"), bytes);
        EXPECT_EQ(p.Bytes(QStringLiteral("database")), bytes) << bytes.toHex().constData();
        EXPECT_EQ(p.Count(), 1);
    }
    // Valid UTF-8 reads as its text; a text set as such gives its UTF-8.
    EXPECT_EQ(TextOfBytes("caf\xC3\xA9"), QStringLiteral("café"));
    EXPECT_EQ(BytesOfText(QStringLiteral("café \U0001F600")), QByteArray("caf\xC3\xA9 \xF0\x9F\x98\x80"));
}

TEST(EmbeddedLocation, EightBitLocationIsReadInTheCodePageAsOnWindows) {
    testdb::TempDbDir dir;
    ASSERT_TRUE(dir.IsValid());
    // The folder is made under its Unicode name, while the location below spells it with a single
    // byte. Open finds the file only if the layer reads that byte in the code page.
    ASSERT_TRUE(QDir(dir.Path()).mkdir(QStringLiteral("café")));
    ASSERT_FALSE(dir.Create(QStringLiteral("café/t.fdb"), QStringLiteral("CREATE TABLE T (A INTEGER);")).isEmpty());
    TSQLConnection conn(nullptr);
    conn.Params.SetBytes(QStringLiteral("Database"), QFile::encodeName(dir.Path()) + "/caf\xE9/t.fdb");
    EXPECT_NO_THROW(conn.Open());
    EXPECT_TRUE(conn.Connected());
    // Bytes still returns the bytes as they were set, not the name they were read as.
    EXPECT_EQ(conn.Params.Bytes(QStringLiteral("Database")), QFile::encodeName(dir.Path()) + "/caf\xE9/t.fdb");
}

TEST_F(EmbeddedDb, ChangingDatabaseWhileOpenDoesNotMoveTheConnection) {
    Make("CREATE TABLE ONLY_IN_FIRST (A INTEGER);");
    conn.Open();
    // The setting changes while the connection is open; queries keep using the attachment already
    // made.
    conn.Params.SetValue("Database", dir.File("other.fdb"));
    EXPECT_NO_THROW(conn.Query("SELECT COUNT(*) FROM ONLY_IN_FIRST"));
    conn.Close();
    // other.fdb was never made, so the reconnect fails there.
    EXPECT_THROW(conn.Open(), EDatabaseError);  // the new value is read at the next connect
    EXPECT_EQ(conn.ConnectionState(), TSQLConnection::csClosed);
}

TEST_F(EmbeddedDb, OptionsOfTheParameterListAreAccepted) {
    Make("CREATE TABLE T (A INTEGER);");
    // "anything" is no known level, yet the connection opens with it.
    const char* isolations[] = {"ReadCommited", "RepeatableRead", "DirtyRead", "anything"};
    for (const char* iso : isolations) {
        // Blanks and lower case in the flag are accepted.
        for (const char* wait : {"True", " true ", "False"}) {
            conn.Params.SetValue("Interbase TransIsolation", iso);
            conn.Params.SetValue("WaitOnLocks", wait);
            // An empty value removes the entry, so the server's default character set applies.
            conn.Params.SetValue("ServerCharSet", "");
            conn.Open();
            conn.Execute("INSERT INTO T VALUES (1)");
            EXPECT_EQ(conn.Query("SELECT CURRENT_ROLE FROM RDB$DATABASE").rows.size(), 1);
            conn.Close();
        }
    }
    conn.Params.SetValue("ServerCharSet", "WIN1252");
    // SQL dialect 1 is accepted as well.
    conn.Params.SetValue("SQLDialect", "1");
    conn.Open();
    const auto r = conn.Query("SELECT TRIM(C.RDB$CHARACTER_SET_NAME), RDB$GET_CONTEXT('SYSTEM', 'ISOLATION_LEVEL') "
                            "FROM MON$ATTACHMENTS A JOIN RDB$CHARACTER_SETS C "
                            "ON C.RDB$CHARACTER_SET_ID = A.MON$CHARACTER_SET_ID "
                            "WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION");
    EXPECT_EQ(r.rows[0][0].toByteArray(), "WIN1252");
    // The last loop pass left the isolation at "anything", so an unknown name gives read
    // committed.
    EXPECT_EQ(r.rows[0][1].toByteArray(), "READ COMMITTED");
}

TEST_F(EmbeddedDb, IsolationFollowsTheDriverNamedKey) {
    Make("");
    const auto isolation = [&] {
        return conn.Query("SELECT RDB$GET_CONTEXT('SYSTEM', 'ISOLATION_LEVEL') FROM RDB$DATABASE")
            .rows[0][0]
            .toByteArray();
    };
    conn.Params.SetValue("Interbase TransIsolation", "RepeatableRead");
    // Query opens the closed connection itself, reading the isolation entry at that connect.
    EXPECT_EQ(isolation(), "SNAPSHOT");
    conn.Close();
    // With DriverName Other, the "Interbase TransIsolation" entry is no longer the one read, so
    // the level falls back to read committed.
    conn.DriverName = "Other";  // the key is formed from the DriverName setting
    EXPECT_EQ(isolation(), "READ COMMITTED");
}

// ----------------------------------------------------------------------------------------------
// Statements

TEST_F(EmbeddedDb, StatementsOpenTheConnectionAndCommitEach) {
    Make("CREATE TABLE T (A INTEGER NOT NULL PRIMARY KEY, B VARCHAR(10));");
    // Count::Rows makes Execute return the rows the statement changed; this first Execute also
    // opens the connection.
    EXPECT_EQ(conn.Execute("INSERT INTO T VALUES (?, ?)", {1, QByteArray("x")}, TSQLConnection::Count::Rows), 1);
    EXPECT_TRUE(conn.Connected());
    conn.Execute("INSERT INTO T VALUES (?, ?)", {2, QByteArray("y")});
    // Both rows are updated, so the count is 2.
    EXPECT_EQ(conn.Execute("UPDATE T SET B = 'z'", {}, TSQLConnection::Count::Rows), 2);

    // a failing statement is rolled back and raises in the statement shape
    const EDatabaseError e = CatchDbError([&] { conn.Execute("INSERT INTO T VALUES (1, 'dup')"); });
    EXPECT_TRUE(e.Message().startsWith(kStatementPrefix + "violation of PRIMARY or UNIQUE KEY constraint"))
        << e.what();
    // 23000 is the SQLSTATE class of integrity constraint violations.
    EXPECT_EQ(e.SqlState(), "23000");
    EXPECT_TRUE(TSQLConnection::IsRowRefusal(e));

    // committed: another connection sees the rows
    TSQLConnection other(nullptr);
    other.Params.SetValue("Database", path);
    const auto r = other.Query("SELECT A, B FROM T ORDER BY A");
    ASSERT_EQ(r.rows.size(), 2);
    EXPECT_EQ(r.rows[0][0], QVariant(qlonglong(1)));
    // Row 2 was inserted with "y", and the UPDATE set both rows to "z".
    EXPECT_EQ(r.rows[1][1], QVariant(QByteArray("z")));
}

TEST_F(EmbeddedDb, StatementErrorsKeepCodeAndState) {
    Make("");
    const EDatabaseError e = CatchDbError([&] { conn.Query("SELECT * FROM NOPE"); });
    EXPECT_TRUE(e.Message().startsWith(kStatementPrefix + "Dynamic SQL Error\n")) << e.what();
    EXPECT_TRUE(e.Message().contains("Table unknown\n-NOPE")) << e.what();
    // The SQLSTATE of an unknown table.
    EXPECT_EQ(e.SqlState(), "42S02");
    EXPECT_EQ(e.ErrorCode(), 335544569);  // isc_dsql_error
    // A failing statement leaves the connection open.
    EXPECT_TRUE(conn.Connected());
}

TEST_F(EmbeddedDb, TextAgainstIntegerGivesTheServersConversionError) {
    Make("CREATE TABLE T (A INTEGER);");
    const EDatabaseError e = CatchDbError([&] { conn.Query("SELECT * FROM T WHERE A = ?", {QByteArray("abc")}); });
    EXPECT_TRUE(e.Message().startsWith(kStatementPrefix)) << e.what();
    // The message is the server's own: the layer passes the text on without converting it.
    EXPECT_TRUE(e.Message().contains("conversion error from string \"abc\"")) << e.what();
    // text that the server can convert is accepted
    conn.Execute("INSERT INTO T VALUES (?)", {QString("42")});
    EXPECT_EQ(conn.Query("SELECT A FROM T WHERE A = ?", {QByteArray("42")}).rows.size(), 1);
}

TEST_F(EmbeddedDb, ValuesOfEveryKindRoundTrip) {
    Make("CREATE TABLE T (S SMALLINT NOT NULL, I INTEGER, G BIGINT, N NUMERIC(15,2), M NUMERIC(4,1), "
         "D NUMERIC(18,4), F FLOAT, DP DOUBLE PRECISION, DT DATE, TM TIME, TS TIMESTAMP, "
         "C CHAR(5), V VARCHAR(30), B BLOB SUB_TYPE TEXT, BO BOOLEAN);");
    const QDate date(2020, 4, 20);
    // 120 ms: the server keeps time to a ten-thousandth of a second, so the milliseconds come back
    // whole.
    const QTime time(13, 45, 30, 120);
    const QDateTime stamp(date, time);
    conn.Execute("INSERT INTO T VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
             {7, qlonglong(-123456), qlonglong(9007199254740993LL), QString("12.50"), QByteArray("-0.5"),
              QString("-12345678901234.5678"), 1.5, 2.25, date, time, stamp, QByteArray("ab"), QByteArray("text"),
              QByteArray("blob text"), true});
    const auto r = conn.Query("SELECT * FROM T");
    ASSERT_EQ(r.rows.size(), 1);
    const Row& row = r.rows[0];
    // Every integer kind comes back as qlonglong, SMALLINT included.
    EXPECT_EQ(row[0], QVariant(qlonglong(7)));
    EXPECT_EQ(row[1], QVariant(qlonglong(-123456)));
    EXPECT_EQ(row[2], QVariant(qlonglong(9007199254740993LL)));
    // The trailing zero of 12.50 stays, because NUMERIC comes back as text with its scale's
    // digits.
    EXPECT_EQ(row[3], QVariant(QString("12.50")));
    EXPECT_EQ(row[4], QVariant(QString("-0.5")));
    EXPECT_EQ(row[5], QVariant(QString("-12345678901234.5678")));
    // 1.5 and 2.25 are exact in binary, so FLOAT and DOUBLE PRECISION compare equal.
    EXPECT_EQ(row[6], QVariant(1.5));
    EXPECT_EQ(row[7], QVariant(2.25));
    EXPECT_EQ(row[8], QVariant(date));
    EXPECT_EQ(row[9], QVariant(time));
    EXPECT_EQ(row[10], QVariant(stamp));
    EXPECT_EQ(row[11], QVariant(QByteArray("ab   ")));  // CHAR keeps its padding
    EXPECT_EQ(row[12], QVariant(QByteArray("text")));
    EXPECT_EQ(row[13], QVariant(QByteArray("blob text")));
    EXPECT_EQ(row[14], QVariant(true));

    const QList<FieldDesc>& f = r.fields;
    ASSERT_EQ(f.size(), 15);
    EXPECT_EQ(f[0].kind, ftSmallint);
    EXPECT_TRUE(f[0].required);
    EXPECT_FALSE(f[1].required);
    EXPECT_EQ(f[1].kind, ftInteger);
    EXPECT_EQ(f[2].kind, ftLargeint);
    EXPECT_EQ(f[3].kind, ftFMTBcd);
    // The precision described is not always the declared one: NUMERIC(15,2) reads as 18, while
    // NUMERIC(4,1) keeps 4.
    EXPECT_EQ(f[3].precision, 18);
    EXPECT_EQ(f[3].scale, 2);
    EXPECT_EQ(f[4].kind, ftFMTBcd);
    EXPECT_EQ(f[4].precision, 4);
    EXPECT_EQ(f[4].scale, 1);
    EXPECT_EQ(f[6].kind, ftFloat);
    EXPECT_EQ(f[8].kind, ftDate);
    EXPECT_EQ(f[9].kind, ftTime);
    EXPECT_EQ(f[10].kind, ftDateTime);
    EXPECT_EQ(f[11].kind, ftFixedChar);
    EXPECT_EQ(f[11].size, 5);
    EXPECT_EQ(f[12].kind, ftString);
    EXPECT_EQ(f[12].size, 30);
    EXPECT_EQ(f[13].kind, ftBlob);
    // Sub-type 1 for a text blob; the binary FOTO column further down reads 0.
    EXPECT_EQ(f[13].blobSubType, 1);
    EXPECT_EQ(f[14].kind, ftBoolean);
    // For a plain column, the name, relation and origin are the column's own; with aliases they
    // differ, as shown further down.
    EXPECT_EQ(f[12].name, "V");
    EXPECT_EQ(f[12].relation, "T");
    EXPECT_EQ(f[12].origin, "V");
}

TEST_F(EmbeddedDb, NullsTravelBothWays) {
    Make("CREATE TABLE T (I INTEGER, V VARCHAR(10), B BLOB, D DATE);");
    // An invalid QVariant binds as SQL NULL for every type here, blob and date included.
    conn.Execute("INSERT INTO T VALUES (?, ?, ?, ?)", {QVariant(), QVariant(), QVariant(), QVariant()});
    const auto r = conn.Query("SELECT * FROM T");
    ASSERT_EQ(r.rows.size(), 1);
    // NULL reads back as an invalid QVariant.
    for (const QVariant& v : r.rows[0]) EXPECT_FALSE(v.isValid());
    // an empty text is not null
    conn.Execute("UPDATE T SET V = ?", {QByteArray("")});
    EXPECT_EQ(conn.Query("SELECT V FROM T").rows[0][0], QVariant(QByteArray("")));
}

TEST_F(EmbeddedDb, AliasesAndExpressionsAreDescribed) {
    Make("CREATE TABLE ARTICULOS (ARTI_COD VARCHAR(20) NOT NULL PRIMARY KEY, ARTI_DES VARCHAR(60));");
    // With an alias, `name` is the alias and `origin` is the column; an expression has no
    // relation.
    const QList<FieldDesc> f = conn.Query("SELECT ARTI_COD AS CODIGO, ARTI_DES, 1+1 AS DOS FROM ARTICULOS").fields;
    ASSERT_EQ(f.size(), 3);
    EXPECT_EQ(f[0].name, "CODIGO");
    EXPECT_EQ(f[0].relation, "ARTICULOS");
    EXPECT_EQ(f[0].origin, "ARTI_COD");
    EXPECT_TRUE(f[0].required);
    // The declared length of the VARCHAR(20) column.
    EXPECT_EQ(f[0].size, 20);
    EXPECT_EQ(f[1].name, "ARTI_DES");
    EXPECT_FALSE(f[1].required);
    EXPECT_EQ(f[2].name, "DOS");
    EXPECT_EQ(f[2].relation, "");
}

TEST_F(EmbeddedDb, AccentedTextBytesRoundTripUnchanged) {
    Make("CREATE TABLE T (V VARCHAR(40), C CHAR(10), B BLOB SUB_TYPE TEXT);");
    // Bytes above 127 in VARCHAR, CHAR and a text blob must come back byte for byte, and the WHERE
    // must match them as sent.
    const QByteArray latin1("Espa\xF1" "a \xE1\xE9\xED\xF3\xFA \xD1 \xFC \xBF?");
    conn.Execute("INSERT INTO T VALUES (?, ?, ?)", {latin1, QByteArray("\xE7\xE3o"), latin1});
    const auto r = conn.Query("SELECT V, C, B FROM T WHERE V = ?", {latin1});
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_EQ(r.rows[0][0].toByteArray(), latin1);
    // CHAR(10) pads the 3 bytes sent with 7 blanks.
    EXPECT_EQ(r.rows[0][1].toByteArray(), QByteArray("\xE7\xE3o       "));
    EXPECT_EQ(r.rows[0][2].toByteArray(), latin1);
}

TEST_F(EmbeddedDb, BlobsOfSeveralMegabytesRoundTrip) {
    Make("CREATE TABLE FOTOS (ID INTEGER, FOTO BLOB SUB_TYPE 0);");
    // 5 MiB and 123 bytes of seeded random data.
    QByteArray picture(5 * 1024 * 1024 + 123, Qt::Uninitialized);
    QRandomGenerator gen(42);
    for (char& ch : picture) ch = char(gen.generate() & 0xFF);
    conn.Execute("INSERT INTO FOTOS VALUES (1, ?)", {picture});
    // An empty array is stored as an empty blob, not NULL, and reads back as one.
    conn.Execute("INSERT INTO FOTOS VALUES (2, ?)", {QByteArray()});
    const auto r = conn.Query("SELECT ID, FOTO FROM FOTOS ORDER BY ID");
    ASSERT_EQ(r.rows.size(), 2);
    EXPECT_EQ(r.rows[0][1].toByteArray().size(), picture.size());
    EXPECT_TRUE(r.rows[0][1].toByteArray() == picture);
    EXPECT_EQ(r.rows[1][1], QVariant(QByteArray()));
    EXPECT_EQ(r.fields[1].blobSubType, 0);
}

TEST_F(EmbeddedDb, ProceduresAndReturningGiveTheirRow) {
    Make("CREATE TABLE T (A INTEGER);\n"
         "SET TERM ^ ;\n"
         "CREATE PROCEDURE P (X INTEGER) RETURNS (Y INTEGER) AS BEGIN Y = X * 2; END^\n"
         "CREATE PROCEDURE S (N INTEGER) RETURNS (I INTEGER) AS BEGIN I = 0; "
         "WHILE (I < N) DO BEGIN I = I + 1; SUSPEND; END END^\n"
         "SET TERM ; ^\n");
    // EXECUTE PROCEDURE returns its single row through Query: 21 * 2 = 42.
    auto r = conn.Query("EXECUTE PROCEDURE P(?)", {21});
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_EQ(r.rows[0][0], QVariant(qlonglong(42)));
    r = conn.Query("SELECT I FROM S(?)", {3});
    EXPECT_EQ(r.rows.size(), 3);
    // A RETURNING clause gives its row through Query too.
    r = conn.Query("INSERT INTO T VALUES (5) RETURNING A");
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_EQ(r.rows[0][0], QVariant(qlonglong(5)));
}

TEST_F(EmbeddedDb, PreparedStatementsAreKeptAndReused) {
    Make("CREATE TABLE ARTICULOS (ARTI_COD VARCHAR(20) NOT NULL PRIMARY KEY, ARTI_DES VARCHAR(60));");
    const QString lookup = "SELECT * FROM ARTICULOS WHERE ARTI_COD = ?";
    // 500 inserts and 500 lookups, all through the same two statement texts.
    for (int i = 0; i < 500; ++i) {
        conn.Execute("INSERT INTO ARTICULOS VALUES (?, ?)", {QByteArray::number(i), QByteArray("d")});
        EXPECT_EQ(conn.Query(lookup, {QByteArray::number(i)}).rows.size(), 1);
    }
    // The server lists the statements prepared on the attachment: the lookup is there once.
    const auto r = conn.Query("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION "
                            "AND MON$SQL_TEXT = ?",
                            {lookup.toLocal8Bit()});
    // One entry after 500 lookups: the lookup was prepared once and kept.
    EXPECT_EQ(r.rows[0][0], QVariant(qlonglong(1)));
    // DDL lets the kept statements go, so tables that they used can be changed
    conn.Execute("DROP TABLE ARTICULOS");
    // After the DROP the lookup is prepared afresh and fails, since ARTICULOS is gone.
    EXPECT_THROW(conn.Query(lookup, {QByteArray("1")}), EDatabaseError);
}

TEST_F(EmbeddedDb, ReadsSeeWhatIsCommittedMeanwhile) {
    Make("CREATE TABLE T (A INTEGER);");
    // Runs on the connection given, opening it when it is closed.
    const auto count = [](TSQLConnection& c) { return c.Query("SELECT COUNT(*) FROM T").rows[0][0].toLongLong(); };
    EXPECT_EQ(count(conn), 0);
    TSQLConnection other(nullptr);
    other.Params.SetValue("Database", path);
    other.Execute("INSERT INTO T VALUES (1)");
    // The other connection's insert is seen without reconnecting, since each read sees what is
    // committed when it runs.
    EXPECT_EQ(count(conn), 1);
    conn.Execute("INSERT INTO T VALUES (2)");
    EXPECT_EQ(count(conn), 2);
    EXPECT_EQ(count(other), 2);
    other.Execute("DELETE FROM T");
    EXPECT_EQ(count(conn), 0);
}

TEST_F(EmbeddedDb, SelectsFromAProcedureThatWritesStillRunAndCommit) {
    Make("CREATE TABLE T (A INTEGER);\n"
         "SET TERM ^ ;\n"
         "CREATE PROCEDURE W (X INTEGER) RETURNS (N INTEGER) AS BEGIN "
         "INSERT INTO T VALUES (:X); SELECT COUNT(*) FROM T INTO :N; SUSPEND; END^\n"
         "SET TERM ; ^\n");
    // The first call inserts 7 and counts 1 row; the second inserts 8 and counts 2.
    EXPECT_EQ(conn.Query("SELECT N FROM W(?)", {7}).rows.value(0).value(0), QVariant(qlonglong(1)));
    EXPECT_EQ(conn.Query("SELECT N FROM W(?)", {8}).rows.value(0).value(0), QVariant(qlonglong(2)));
    TSQLConnection other(nullptr);
    other.Params.SetValue("Database", path);
    // A separate connection counts 2, so the procedure's inserts were committed.
    EXPECT_EQ(other.Query("SELECT COUNT(*) FROM T").rows[0][0], QVariant(qlonglong(2)));
}

TEST_F(EmbeddedDb, ReadsStartNoTransactionEach) {
    Make("CREATE TABLE T (A INTEGER);");
    // Each transaction start costs a synchronous write of the header page with forced writes.
    const auto next = [&] {
        return conn.Query("SELECT MON$NEXT_TRANSACTION FROM MON$DATABASE").rows[0][0].toLongLong();
    };
    // A first read makes the connection, so the transactions of connecting come before `before`.
    conn.Query("SELECT COUNT(*) FROM T");
    const qlonglong before = next();
    for (int i = 0; i < 50; ++i) conn.Query("SELECT COUNT(*) FROM T WHERE A = ?", {i});
    // The monitoring read itself runs in a transaction of its own, so it sees the counter move.
    EXPECT_LE(next() - before, 2);
    conn.Execute("INSERT INTO T VALUES (1)");
    // The insert starts and commits a transaction of its own, moving the counter further.
    EXPECT_GE(next() - before, 2);
}

TEST_F(EmbeddedDb, ParameterCountMustMatch) {
    Make("CREATE TABLE T (A INTEGER);");
    // One placeholder with no values, then values with no placeholder: both raise.
    EXPECT_THROW(conn.Query("SELECT * FROM T WHERE A = ?"), EDatabaseError);
    EXPECT_THROW(conn.Query("SELECT * FROM T", {1}), EDatabaseError);
}

// ----------------------------------------------------------------------------------------------
// The test databases themselves

TEST(TestDb, SplitScriptFollowsSetTermAndLeavesOutScriptCommands) {
    const QStringList s = testdb::SplitScript(
        "/* a; header */\nSET SQL DIALECT 3;\n"
        "CREATE TABLE T (A VARCHAR(5) DEFAULT ';'); -- note; here\n"
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE P AS BEGIN INSERT INTO T VALUES ('^'); END^\n"
        "SET TERM ; ^\n"
        "COMMIT WORK;\n"
        "INSERT INTO T VALUES ('x')");
    // Three statements remain. SET SQL DIALECT, both SET TERM lines and COMMIT WORK are left out,
    // comments are dropped, and a ';' or '^' inside quotes does not split.
    ASSERT_EQ(s.size(), 3) << s.join("|").toStdString();
    EXPECT_EQ(s[0], "CREATE TABLE T (A VARCHAR(5) DEFAULT ';')");
    EXPECT_EQ(s[1], "CREATE PROCEDURE P AS BEGIN INSERT INTO T VALUES ('^'); END");  // the comment went with SET TERM
    EXPECT_EQ(s[2], "INSERT INTO T VALUES ('x')");
}

TEST(TestDb, CreatesTheProjectSchemasAndRemovesTheFolder) {
    QString folder;
    {
        testdb::TempDbDir dir;
        ASSERT_TRUE(dir.IsValid());
        folder = dir.Path();
        for (const char* schema : {"sql/erp.sql", "sql/tolvane.sql"}) {
            const QString script = testdb::ReadSource(schema);
            ASSERT_FALSE(script.isEmpty()) << schema;
            // section('/', 1) of "sql/erp.sql" is "erp.sql", so the file is named "erp.sql.fdb".
            const QString db = dir.Create(QString(schema).section('/', 1) + ".fdb", script);
            ASSERT_FALSE(db.isEmpty()) << schema;
            TSQLConnection conn(nullptr);
            conn.Params.SetValue("Database", db);
            // At least one table that is not a system table.
            EXPECT_GT(conn.Query("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0").rows[0][0].toLongLong(), 0);
            // Throw-away files: nothing waits for synchronous writes.
            EXPECT_EQ(conn.Query("SELECT MON$FORCED_WRITES FROM MON$DATABASE").rows[0][0], QVariant(qlonglong(0)));
        }
        // Create reports a bad statement as a non-fatal failure whose message quotes the
        // statement; the macro checks that it does.
        EXPECT_NONFATAL_FAILURE(dir.Create("bad.fdb", "CREATE TABLE BAD (A INTEGER); CREATE TABLE;"),
                                "in the statement:\nCREATE TABLE");
    }
    // The folder is gone once `dir` is destroyed, with its databases in it.
    EXPECT_FALSE(QFileInfo::exists(folder));
}
