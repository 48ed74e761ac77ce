// The cursor's owner.

#include <gtest/gtest.h>

#include "support/checks.h"
#include "fixture.h"

TEST_F(FbDb, FetchesEveryRowThenSaysSo) {
    Make("CREATE TABLE T (A INTEGER); INSERT INTO T VALUES (1); INSERT INTO T VALUES (2);");
    fb::Attachment att = Attach();
    fb::Transaction tra(att);
    fb::Statement stmt(att, tra, "SELECT A FROM T ORDER BY A");
    // Output::Of lays the row out from the statement's output metadata; `length` is the number of
    // bytes each Fetch writes, so the buffer is sized from it.
    const fb::Output out = fb::Output::Of(att.client(), stmt.OutputMetadata());
    std::vector<unsigned char> buffer(out.length);
    fb::Cursor cursor = stmt.Open(tra, nullptr, nullptr);
    QList<QVariant> seen;
    fb::Spill inMemory;
    while (cursor.Fetch(buffer.data())) seen << fb::ReadRow(att, tra, out, buffer.data(), &inMemory).value(0);
    EXPECT_EQ(seen, (QList<QVariant>{qlonglong(1), qlonglong(2)}));
    cursor.Close();
}

// A statement has one cursor at a time: opening it again shows whether the last one was closed.
TEST_F(FbDb, ClosedOrDroppedTheCursorLetsTheStatementOpenAgain) {
    Make("CREATE TABLE T (A INTEGER); INSERT INTO T VALUES (1);");
    fb::Attachment att = Attach();
    fb::Transaction tra(att);
    fb::Statement stmt(att, tra, "SELECT A FROM T");
    {
        fb::Cursor open = stmt.Open(tra, nullptr, nullptr);
        // While `open` holds the statement's cursor, a second Open on the same statement raises.
        EXPECT_THROW(stmt.Open(tra, nullptr, nullptr), EDatabaseError);
        // The move hands the cursor to `moved`, which the end of the scope destroys. The Open
        // after the scope works only if that destruction let the cursor go and the emptied `open`
        // did nothing more.
        fb::Cursor moved(std::move(open));
    }
    fb::Cursor again = stmt.Open(tra, nullptr, nullptr);
    again.Close();
    again.Close();  // nothing left
    // A cursor opened and closed in one expression: after the double Close above, the statement
    // still opens again.
    stmt.Open(tra, nullptr, nullptr).Close();
}

TEST_F(FbDb, ACloseThatFailsStillLetsTheCursorGo) {
    Make("CREATE TABLE T (A INTEGER); INSERT INTO T VALUES (1);");
    fb::Attachment att = Attach();
    fb::Transaction tra(att);
    fb::Statement stmt(att, tra, "SELECT A FROM T");
    // A second statement, so that two cursors are open at once on the attachment that Kill ends.
    fb::Statement other(att, tra, "SELECT A + 1 FROM T");
    fb::Cursor closed = stmt.Open(tra, nullptr, nullptr);
    // `dropped` is never closed; its destructor runs at the end of the test against the ended
    // attachment.
    fb::Cursor dropped = other.Open(tra, nullptr, nullptr);
    Kill(att);
    std::vector<unsigned char> buffer(64);
    const EDatabaseError e = CatchDbError([&] { closed.Fetch(buffer.data()); });
    // e.what() goes with the failure, so a wrong code shows the server's text.
    EXPECT_EQ(e.ErrorCode(), isc_att_shutdown) << e.what();
    EXPECT_THROW(closed.Close(), EDatabaseError);
    EXPECT_NO_THROW(closed.Close()) << "gone: nothing left to close";
}
