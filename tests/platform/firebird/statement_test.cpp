// The prepared statement's owner.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/firebird/status.h"
#include "support/checks.h"
#include "fixture.h"

TEST_F(FbDb, PreparesKnowsItsKindAndRuns) {
    Make("CREATE TABLE T (A INTEGER NOT NULL, B VARCHAR(10));");
    fb::Attachment att = Attach();
    fb::Transaction tra(att);
    // Each case gives the statement kind that Type should report and the input and output counts
    // from the metadata. INSERT ... RETURNING reports as exec_procedure and is not a select.
    struct Case {
        const char* sql;
        unsigned type;
        unsigned inputs, outputs;
    } cases[] = {
        {"SELECT A, B FROM T WHERE A = ?", isc_info_sql_stmt_select, 1, 2},
        {"INSERT INTO T VALUES (?, ?)", isc_info_sql_stmt_insert, 2, 0},
        {"INSERT INTO T VALUES (1, 'x') RETURNING A", isc_info_sql_stmt_exec_procedure, 0, 1},
        {"UPDATE T SET B = ?", isc_info_sql_stmt_update, 1, 0},
        {"DELETE FROM T", isc_info_sql_stmt_delete, 0, 0},
        {"CREATE TABLE U (A INTEGER)", isc_info_sql_stmt_ddl, 0, 0},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE tags any failure inside the loop with the SQL text of that case.
        SCOPED_TRACE(c.sql);
        fb::Statement s(att, tra, c.sql);
        EXPECT_EQ(s.Type(), c.type);
        EXPECT_EQ(s.IsSelect(), c.type == isc_info_sql_stmt_select);
        fb::Status st(att.client());
        EXPECT_EQ(s.InputMetadata()->getCount(&st), c.inputs);
        EXPECT_EQ(s.OutputMetadata()->getCount(&st), c.outputs);
    }

    // Output of an execution, and the rows it touched.
    fb::Statement returning(att, tra, "INSERT INTO T VALUES (7, 'x') RETURNING A");
    // Output::Of derives the buffer length and each column's offset from the output metadata. The
    // memcpy below reads A as a 32-bit integer at column 0's offset.
    const fb::Output layout = fb::Output::Of(att.client(), returning.OutputMetadata());
    std::vector<unsigned char> out(layout.length);
    // Execute writes the returned row into out, so 7 appears at A's offset.
    returning.Execute(tra, nullptr, nullptr, out.data());
    qint32 a = 0;
    std::memcpy(&a, out.data() + layout.columns[0].offset, sizeof a);
    EXPECT_EQ(a, 7);
    fb::Statement update(att, tra, "UPDATE T SET B = 'y'");
    update.Execute(tra, nullptr, nullptr);
    // T holds only the row inserted with 7, because the loop prepared its INSERTs without running
    // them. So the UPDATE touches exactly 1 row.
    EXPECT_EQ(update.AffectedRows(), 1u);
}

TEST_F(FbDb, AStatementThatDoesNotPrepareRaisesTheServersError) {
    Make("");
    fb::Attachment att = Attach();
    fb::Transaction tra(att);
    // A statement that fails to prepare throws the server's error, with code isc_dsql_error,
    // SQLSTATE 42S02 and the server's text lines joined by a newline.
    const EDatabaseError e = CatchDbError([&] { fb::Statement(att, tra, "SELECT * FROM NOPE"); });
    EXPECT_EQ(e.ErrorCode(), isc_dsql_error);
    EXPECT_EQ(e.SqlState(), "42S02");
    EXPECT_TRUE(e.Message().contains("Table unknown\n-NOPE")) << e.what();
}

// Freed or dropped, the statement goes from the attachment; a free that fails lets it go too.
TEST_F(FbDb, FreedOrDroppedTheStatementGoes) {
    Make("CREATE TABLE T (A INTEGER);");
    fb::Attachment att = Attach();
    fb::Transaction tra(att);
    // The count covers statements of other user attachments whose text starts with 'SELECT A FROM
    // T'. Both prepared texts match, and the checking connection is excluded.
    const char* const count = "SELECT COUNT(*) FROM MON$STATEMENTS S JOIN MON$ATTACHMENTS A "
                              "ON A.MON$ATTACHMENT_ID = S.MON$ATTACHMENT_ID "
                              "WHERE A.MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND A.MON$SYSTEM_FLAG = 0 "
                              "AND S.MON$SQL_TEXT STARTING WITH 'SELECT A FROM T'";
    {
        fb::Statement dropped(att, tra, "SELECT A FROM T");
        // After the move only one object owns the first statement, so the count is 2 (moved plus
        // freed), not 3.
        fb::Statement moved(std::move(dropped));
        fb::Statement freed(att, tra, "SELECT A FROM T WHERE A = 1");
        EXPECT_EQ(Scalar(count), QVariant(qlonglong(2)));
        freed.Free();
        EXPECT_EQ(Scalar(count), QVariant(qlonglong(1)));
        // A second Free on an already freed statement does nothing and does not throw.
        freed.Free();  // nothing left
    }
    // Leaving the scope destroys moved, which drops its statement, so the count falls to 0.
    EXPECT_EQ(Scalar(count), QVariant(qlonglong(0)));

    fb::Statement failing(att, tra, "SELECT A FROM T");
    fb::Statement dropped(att, tra, "SELECT A FROM T");
    Kill(att);
    // After Kill the server-side free fails and throws, but the statement is released anyway, so
    // the next Free has nothing to do.
    EXPECT_THROW(failing.Free(), EDatabaseError);
    EXPECT_NO_THROW(failing.Free()) << "gone: nothing left to free";
}
