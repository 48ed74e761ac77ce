// The transaction's owner and its parameter block.

#include <gtest/gtest.h>

#include "support/checks.h"
#include "fixture.h"

// The constructor arguments are read as isolation, read-only and wait. The second case's true
// gives isc_tpb_read and its false gives isc_tpb_nowait. Snapshot maps to isc_tpb_concurrency and
// carries no record-version item, so the block is one byte shorter than in the read-committed
// cases.
TEST(TransactionOptions, ParameterBlockByIsolationAccessAndWait) {
    using O = fb::TransactionOptions;
    struct Case {
        O options;
        std::vector<int> tpb;
    } cases[] = {
        {O{}, {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_no_rec_version, isc_tpb_wait}},
        {O{O::ReadCommittedRecordVersion, true, false},
         {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait}},
        {O{O::Snapshot, false, true}, {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency, isc_tpb_wait}},
    };
    for (const Case& c : cases) {
        QByteArray expected;
        // Each item code is appended as a single byte, so the check covers the order of the items
        // as well as which items are present.
        for (int b : c.tpb) expected.append(char(b));
        // Streaming the isolation level names the case that failed, since the loop has no other
        // label.
        EXPECT_EQ(c.options.ParameterBlock(), expected) << c.options.isolation;
    }
}

TEST_F(FbDb, CommittedWorkStaysAndDroppedWorkIsRolledBack) {
    Make("CREATE TABLE T (A INTEGER);");
    fb::Attachment att = Attach();
    // The statement text is built by appending the number, and each insert runs in the transaction
    // it is given, so the tests can tell whose work survived.
    auto insert = [&](fb::Transaction& tra, int a) {
        fb::Statement(att, tra, QByteArray("INSERT INTO T VALUES (") + QByteArray::number(a) + ")")
            .Execute(tra, nullptr, nullptr);
    };
    {
        // This transaction leaves scope with neither Commit nor Rollback. The later list of "2,3"
        // shows that value 1 was rolled back when it was destroyed.
        fb::Transaction dropped(att);
        insert(dropped, 1);
    }
    fb::Transaction kept(att);
    insert(kept, 2);
    // CommitRetaining makes 2 permanent but keeps the handle open, which is why get() stays
    // non-null and the insert of 3 can reuse the same transaction.
    kept.CommitRetaining();
    EXPECT_NE(kept.get(), nullptr);
    insert(kept, 3);
    // A plain Commit ends the transaction and releases its handle, so get() becomes null.
    kept.Commit();
    EXPECT_EQ(kept.get(), nullptr);
    // LIST over the ordered subquery gives a fixed text. Value 1 is absent and values 2 and 3 are
    // present.
    EXPECT_EQ(Scalar("SELECT LIST(A) FROM (SELECT A FROM T ORDER BY A)"), QVariant(QByteArray("2,3")));

    fb::Transaction undone(att);
    insert(undone, 4);
    // After Rollback the count stays at 2, so the insert of 4 is undone, and the handle is
    // released as with Commit.
    undone.Rollback();
    EXPECT_EQ(undone.get(), nullptr);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM T"), QVariant(qlonglong(2)));
}

TEST_F(FbDb, AReadOnlyTransactionRefusesWrites) {
    Make("CREATE TABLE T (A INTEGER);");
    fb::Attachment att = Attach();
    fb::TransactionOptions readOnly;
    readOnly.readOnly = true;
    fb::Transaction tra(att, readOnly);
    fb::Statement insert(att, tra, "INSERT INTO T VALUES (1)");
    // CatchDbError runs the lambda and returns the EDatabaseError it threw. Preparing the insert
    // succeeds, and only executing it in the read-only transaction is refused.
    const EDatabaseError e = CatchDbError([&] { insert.Execute(tra, nullptr, nullptr); });
    EXPECT_EQ(e.ErrorCode(), isc_read_only_trans) << e.what();
}

// Ending a transaction of an attachment that the server ended fails; the interface goes all
// the same, whether the owner is ended or dropped.
TEST_F(FbDb, AnEndThatFailsStillLetsTheTransactionGo) {
    // An empty script gives a database with no tables, which is enough to open an attachment and
    // start transactions on it.
    Make("");
    fb::Attachment att = Attach();
    fb::Transaction committed(att), rolledBack(att), dropped(att);
    // Kill ends the attachment on the server side, so every later end of its transactions reports
    // isc_att_shutdown.
    Kill(att);
    for (fb::Transaction* t : {&committed, &rolledBack}) {
        // Commit is tried on one transaction and Rollback on the other, so both ways of ending
        // meet the same error.
        const EDatabaseError e = CatchDbError([&] { t == &committed ? t->Commit() : t->Rollback(); });
        EXPECT_EQ(e.ErrorCode(), isc_att_shutdown) << e.what();
        // The handle is released even though the end threw. The third transaction, dropped, is
        // left to its destructor when the test returns.
        EXPECT_EQ(t->get(), nullptr);
    }
}
