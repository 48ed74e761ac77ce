// Which failures of a statement are the row's own refusal.

#include <gtest/gtest.h>

#include <QFile>
#include <functional>
#include <optional>

#include "platform/exceptions.h"
#include "platform/firebird/attachment.h"
#include "platform/firebird/sqlconnection.h"
#include "platform/firebird/status.h"
#include "platform/firebird/transaction.h"
#include "support/checks.h"
#include "support/smalldisk.h"
#include "support/testdb.h"

// Real errors of the engine, each made on a database of its own: those about the row written
// are refusals, every other one is a failure of the exchange.
TEST(RowRefusal, TellsTheRowsOwnRefusalFromAFailureOfTheExchange) {
    // Each object serves some case below. Row 1 of T, with U = 7, makes the primary key and unique
    // inserts collide. P holds only ID 1, so F = 9 has no parent. The trigger raises the exception
    // for B = 'EXC' and divides by zero for B = 'DIV'.
    const QString schema = R"(
CREATE TABLE P (ID INTEGER NOT NULL PRIMARY KEY);
CREATE TABLE T (A INTEGER NOT NULL PRIMARY KEY, B VARCHAR(5), C SMALLINT, D CHAR(1) CHECK (D IN ('S', 'N')),
                F INTEGER REFERENCES P (ID), U INTEGER UNIQUE, G VARCHAR(5) DEFAULT 'g' NOT NULL);
CREATE EXCEPTION E_RECHAZO 'no se admite';
SET TERM ^ ;
CREATE TRIGGER T_BI FOR T BEFORE INSERT AS BEGIN
  IF (NEW.B = 'EXC') THEN EXCEPTION E_RECHAZO;
  IF (NEW.B = 'DIV') THEN NEW.C = 1 / 0;
END^
SET TERM ; ^
INSERT INTO P VALUES (1);
INSERT INTO T (A, U) VALUES (1, 7);
)";
    // One real failure: `fail` makes it on the connection to a copy of the database at `path`, and
    // `row` is the answer IsRowRefusal must give for it.
    struct Case {
        const char* what;
        std::function<void(TSQLConnection&, const QString& path)> fail;  // raises the error
        int code;           // the first code of the status vector
        const char* text;   // part of the server's message
        bool row;
        bool fullDisk = false;  // the database lies on a small disk of its own
    };
    // What "gfix -shut full -force 0" does: attach asking for the shutdown. gfix itself cannot
    // reach a file that this process holds embedded.
    auto shutDown = [](const QString& path) {
        const fb::Client& c = fb::Client::Default();
        fb::Status st(c);
        // The parameter block asks, as SYSDBA, for a forced full shutdown with no delay.
        Firebird::IXpbBuilder* dpb = c.util->getXpbBuilder(&st, Firebird::IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
        dpb->insertInt(&st, isc_dpb_shutdown, isc_dpb_shut_force | isc_dpb_shut_full);
        dpb->insertInt(&st, isc_dpb_shutdown_delay, 0);
        // The dispatcher's provider attaches straight to the file, outside TSQLConnection.
        fb::Ref<Firebird::IProvider> provider(c.master->getDispatcher());
        // A Quiet status keeps the attach's failure for the text checked below.
        fb::Status quiet(c, fb::Status::Quiet);
        fb::Ref<Firebird::IAttachment> att(provider->attachDatabase(
            &quiet, path.toLocal8Bit().constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st)));
        // The builder is disposed only after attachDatabase has read its buffer.
        dpb->dispose();
        // The attach itself then fails, the database being shut down, as gfix's does.
        EXPECT_TRUE(quiet.Text().contains("shutdown")) << quiet.Text().toStdString();
        EXPECT_FALSE(att);
    };
    // Another attachment's update of row 1, still uncommitted while `then` runs.
    auto holdingRowOne = [](const QString& path, const std::function<void()>& then) {
        fb::AttachOptions sysdba;
        sysdba.user = "SYSDBA";
        fb::Attachment att(fb::Client::Default(), path.toLocal8Bit(), sysdba);
        fb::Transaction tra(att);
        fb::Status st(att.client());
        // A length of 0 takes the statement text up to its terminating zero, and 3 is the SQL
        // dialect. Run on `att`, the update stays uncommitted until the Rollback after `then`.
        att->execute(&st, tra.get(), 0, "UPDATE T SET B = 'otro' WHERE A = 1", 3, nullptr, nullptr, nullptr, nullptr);
        then();
        // Rolling back and detaching before returning lets the row and the file go before the
        // case's own connection is closed.
        tra.Rollback();
        att.Detach();
    };
    // Made only for the full-disk case, and reset after it.
    std::optional<SmallDisk> disk;
    // Reasons for cases this machine cannot make; they are reported only at the end, so every
    // other case still runs.
    std::string unmade;  // cases that this machine cannot make

    const Case cases[] = {
        {"check constraint", [](TSQLConnection& c, const QString&) { c.Execute("INSERT INTO T (A, D) VALUES (2, 'X')"); },
         isc_check_constraint, "CHECK constraint", true},
        {"primary key", [](TSQLConnection& c, const QString&) { c.Execute("INSERT INTO T (A) VALUES (1)"); },
         isc_unique_key_violation, "violation of PRIMARY or UNIQUE KEY", true},
        {"unique", [](TSQLConnection& c, const QString&) { c.Execute("INSERT INTO T (A, U) VALUES (2, 7)"); },
         isc_unique_key_violation, "violation of PRIMARY or UNIQUE KEY", true},
        {"foreign key", [](TSQLConnection& c, const QString&) { c.Execute("INSERT INTO T (A, F) VALUES (2, 9)"); },
         isc_foreign_key, "violation of FOREIGN KEY", true},
        {"not null", [](TSQLConnection& c, const QString&) { c.Execute("INSERT INTO T (A, G) VALUES (2, ?)", {QVariant()}); },
         isc_not_valid, "validation error for column", true},
        {"user exception from a trigger",
         [](TSQLConnection& c, const QString&) { c.Execute("INSERT INTO T (A, B) VALUES (2, 'EXC')"); }, isc_except,
         "no se admite", true},
        {"division by zero in a trigger",
         [](TSQLConnection& c, const QString&) { c.Execute("INSERT INTO T (A, B) VALUES (2, 'DIV')"); }, isc_arith_except,
         "divide", true},
        {"text too long for its column",
         [](TSQLConnection& c, const QString&) { c.Execute("INSERT INTO T (A, B) VALUES (2, ?)", {QByteArray("larguisimo")}); },
         isc_dsql_error, "string right truncation", true},
        {"number out of its column's range",
         [](TSQLConnection& c, const QString&) { c.Execute("INSERT INTO T (A, C) VALUES (2, ?)", {qlonglong(40000)}); },
         isc_dsql_error, "out of range", true},
        {"text that is no number",
         [](TSQLConnection& c, const QString&) { c.Execute("INSERT INTO T (A, C) VALUES (2, ?)", {QByteArray("abc")}); },
         isc_dsql_error, "conversion error", true},
        {"row held by another transaction",
         [&](TSQLConnection& c, const QString& path) {
             // Without waiting, the update meets the other transaction's lock and fails at once. A
             // wait would never end, since that transaction is rolled back only after `then`
             // returns on this same thread.
             c.Params.SetValue("WaitOnLocks", "False");
             holdingRowOne(path, [&] { c.Execute("UPDATE T SET B = 'mio' WHERE A = 1"); });
         },
         isc_deadlock, "concurrent update", true},

        {"attachment killed", [&](TSQLConnection& c, const QString&) {
             testdb::EndAttachmentOf(c);
             c.Execute("INSERT INTO T (A) VALUES (2)");
         },
         isc_att_shutdown, "connection shutdown", false},
        {"database shut down", [&](TSQLConnection& c, const QString& path) {
             // The query opens the connection before the shutdown, so the insert fails on an open
             // attachment instead of at connect.
             c.Query("SELECT COUNT(*) FROM T");
             shutDown(path);
             c.Execute("INSERT INTO T (A) VALUES (2)");
         },
         isc_att_shutdown, "shutdown", false},
        {"database disk full", [&](TSQLConnection& c, const QString&) {
             c.Query("SELECT COUNT(*) FROM T");
             // Fill takes the disk's free space; the inserts then grow the database until a write
             // fails.
             ASSERT_TRUE(disk->Fill());
             for (int a = 2; a < 100000; ++a) c.Execute("INSERT INTO T (A) VALUES (?)", {a});
         },
         isc_io_error, "No space left on device", false, true},
        {"table missing", [](TSQLConnection& c, const QString&) { c.Execute("INSERT INTO NINGUNA (A) VALUES (2)"); },
         isc_dsql_error, "Table unknown", false},
        {"no permission", [](TSQLConnection& c, const QString&) {
             // The user is set before any statement, so the connection first opens under this
             // user, who holds no grant on P.
             c.Params.SetValue("User_Name", "NADIE");
             c.Execute("INSERT INTO P (ID) VALUES (2)");
         },
         isc_no_priv, "no permission", false},
    };
    testdb::TempDbDir made;
    ASSERT_TRUE(made.IsValid());
    // The schema is made once and copied for each case. Every case starts from the same rows, and
    // a case that breaks its database harms no other.
    const QString original = made.Create("t.fdb", schema);
    ASSERT_FALSE(original.isEmpty());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A folder per case; its destruction removes the copy, whatever state the case left it in.
        testdb::TempDbDir dir;
        ASSERT_TRUE(dir.IsValid());
        QString path = dir.File("t.fdb");
        ASSERT_TRUE(QFile::copy(original, path));
        if (k.fullDisk) {
            // 4 << 20 is 4194304 bytes, 4 MiB; a second copy of the database is put on that disk
            // and used instead.
            disk.emplace(dir.File("disco"), 4 << 20);
            if (!disk->Mounted()) {
                unmade += disk->Why() + "\n";
                disk.reset();
                continue;
            }
            path = disk->Folder() + "/t.fdb";
            ASSERT_TRUE(QFile::copy(original, path));
        }
        TSQLConnection conn(nullptr);
        conn.Params.SetValue("Database", path);
        const EDatabaseError e = CatchDbError([&] { k.fail(conn, path); });
        // Space is given back before Close, and the connection closed before the disk is reset, so
        // nothing on the disk is still open when it goes.
        if (disk) disk->Free();
        conn.Close();
        disk.reset();
        EXPECT_EQ(e.ErrorCode(), k.code) << e.what();
        EXPECT_TRUE(e.Message().contains(k.text)) << e.what();
        EXPECT_EQ(TSQLConnection::IsRowRefusal(e), k.row) << e.what() << "\nSQLSTATE " << e.SqlState().toStdString();
    }
    // Codes no test can make here: the network's, and the client's own errors.
    for (int code : {0, int(isc_network_error), int(isc_net_read_err), int(isc_lost_db_connection), int(isc_shutdown)})
        EXPECT_FALSE(TSQLConnection::IsRowRefusal(EDatabaseError("x", code))) << code;
    // Skipping at the end, rather than at the case, marks the test skipped while every failure
    // above stays reported.
    if (!unmade.empty()) GTEST_SKIP() << unmade;
}

