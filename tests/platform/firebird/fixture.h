#pragma once
// A throw-away embedded database for the tests of the client's owners, a few raw steps on it
// that the tests use to see what an owner did, and a connection on such a database.

#include <gtest/gtest.h>

#include <QString>

#include "platform/firebird/attachment.h"
#include "platform/firebird/messages.h"
#include "platform/firebird/sqlconnection.h"
#include "platform/firebird/statement.h"
#include "platform/firebird/transaction.h"
#include "support/testdb.h"

class FbDb : public ::testing::Test {
protected:
    // A database made from `sql`; the test fails when it cannot be made.
    void Make(const QString& sql) {
        ASSERT_TRUE(dir.IsValid());
        path = dir.Create(QStringLiteral("t.fdb"), sql);
        ASSERT_FALSE(path.isEmpty());
    }
    fb::Attachment Attach() const {
        fb::AttachOptions options;
        options.user = QStringLiteral("SYSDBA");
        return fb::Attachment(fb::Client::Default(), path.toLocal8Bit(), options);
    }
    // The first value of the first row of `sql`, run in a transaction of its own on `att`.
    static QVariant Scalar(fb::Attachment& att, const char* sql) {
        fb::Transaction tra(att);
        fb::Statement stmt(att, tra, sql);
        const fb::Output out = fb::Output::Of(att.client(), stmt.OutputMetadata());
        std::vector<unsigned char> buffer(out.length);
        fb::Cursor cursor = stmt.Open(tra, nullptr, nullptr);
        QVariant value;
        fb::Spill inMemory;
        if (cursor.Fetch(buffer.data())) value = fb::ReadRow(att, tra, out, buffer.data(), &inMemory).value(0);
        cursor.Close();
        tra.Commit();
        return value;
    }
    // The same through a connection of its own.
    QVariant Scalar(const QString& sql) const {
        TSQLConnection conn(nullptr);
        conn.Params.SetValue(QStringLiteral("Database"), path);
        return conn.Query(sql).rows.value(0).value(0);
    }
    // Ends `att` from another attachment, as an administrator does: every later call on it fails.
    void Kill(fb::Attachment& att) const {
        const qlonglong id = Scalar(att, "SELECT CURRENT_CONNECTION FROM RDB$DATABASE").toLongLong();
        testdb::EndAttachment({QStringLiteral("Database=") + path}, id);
    }
    // How many attachments of users the database has, besides the one that counts them.
    int Attachments() const {
        return Scalar(QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS "
                                     "WHERE MON$SYSTEM_FLAG = 0 AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION"))
            .toInt();
    }

    testdb::TempDbDir dir;
    QString path;
};

// A connection (closed) on a fresh embedded database made from `sql`.
class EmbeddedDb : public FbDb {
protected:
    void Make(const QString& sql) {
        FbDb::Make(sql);
        conn.Params.SetValue(QStringLiteral("Database"), path);
    }
    TSQLConnection conn{nullptr, QStringLiteral("Test")};
};
