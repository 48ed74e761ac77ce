// The change log: how a row moves between unchanged, inserted, modified and deleted, the
// pending changes it hands out, and how an apply's result settles them.

#include <gtest/gtest.h>

#include <functional>

#include "platform/dataset/changelog.h"

namespace {

Row R(const char* key, qlonglong value) { return {QByteArray(key), value}; }

// One change as text: kind, values as read, values now, columns set.
QString Show(const RowChange& c) {
    auto values = [](const Row& row) {
        QStringList out;
        for (const QVariant& v : row) out << (v.isValid() ? v.toString() : QStringLiteral("null"));
        return out.join(u',');
    };
    QString set;
    for (bool b : c.changed) set += b ? u'x' : u'.';
    const char* kind = c.kind == ukInsert ? "insert" : c.kind == ukDelete ? "delete" : "modify";
    return QString::fromLatin1(kind) + u' ' + values(c.oldValues) + u'>' + values(c.newValues) + u' ' + set;
}

QStringList Pending(const ChangeLog& log) {
    QStringList out;
    for (const RowChange& c : log.Pending().changes) out << Show(c);
    return out;
}

}  // namespace

TEST(ChangeLog, EachOperationMovesARowToItsStateAndTheChangesComeInTheOrderMade) {
    struct Case {
        const char* what;
        std::function<void(ChangeLog&)> ops;
        QStringList pending;
        QList<RowState> states;  // of the visible rows
    } cases[] = {
        {"nothing done", [](ChangeLog&) {}, {}, {RowState::Unchanged, RowState::Unchanged}},
        {"a modify keeps the values as read and gathers the columns set",
         [](ChangeLog& l) {
             l.Modify(0, R("a", 10), {false, true});
             l.Modify(0, R("z", 10), {true, false});
         },
         {"modify a,1>z,10 xx"},
         {RowState::Modified, RowState::Unchanged}},
        {"an insert stays an insert when modified",
         [](ChangeLog& l) {
             l.Insert(1, R("c", 3), {true, false});
             l.Modify(1, R("c", 4), {false, true});
         },
         {"insert >c,4 xx"},
         {RowState::Unchanged, RowState::Inserted, RowState::Unchanged}},
        {"a delete keeps the values as read, not the edited ones, and counts from when it was made",
         [](ChangeLog& l) {
             l.Modify(0, R("a", 10), {false, true});
             l.Modify(1, R("b", 20), {false, true});
             l.Delete(0);
         },
         {"modify b,2>b,20 .x", "delete a,1> .x"},
         {RowState::Modified}},
        {"a delete of an unchanged row", [](ChangeLog& l) { l.Delete(1); }, {"delete b,2> "}, {RowState::Unchanged}},
        {"an insert deleted before it was applied is forgotten",
         [](ChangeLog& l) {
             l.Insert(0, R("c", 3), {true, true});
             l.Delete(0);
         },
         {},
         {RowState::Unchanged, RowState::Unchanged}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChangeLog log;
        log.Load({R("a", 1), R("b", 2)}, 2);
        c.ops(log);
        EXPECT_EQ(Pending(log), c.pending);
        EXPECT_EQ(log.PendingCount(), c.pending.size());
        QList<RowState> states;
        for (int i = 0; i < log.Size(); ++i) states << log.At(i).State();
        EXPECT_EQ(states, c.states);
    }
}

TEST(ChangeLog, RowsAsReadAreWidenedToTheColumns) {
    ChangeLog log;
    log.Load({Row{QByteArray("a")}}, 3);
    EXPECT_EQ(log.At(0).Values(), (Row{QByteArray("a"), QVariant(), QVariant()}));
}

// The applied changes are done; a refused one stays pending as it was. The rows are found by
// identity although they were reordered, and one was deleted, while the batch was out.
TEST(ChangeLog, AnApplysResultSettlesTheChangesThatReachedTheDatabase) {
    ChangeLog log;
    log.Load({R("a", 1), R("b", 2), R("c", 3)}, 2);
    log.Modify(0, R("a", 10), {false, true});
    log.Delete(1);
    log.Insert(1, R("n", 4), {true, true});
    log.Modify(2, R("c", 30), {false, true});  // c: the insert went before it
    const ChangeLog::Batch batch = log.Pending();
    ASSERT_EQ(batch.changes.size(), 4);

    log.Reorder({2, 1, 0});  // c n a
    log.Delete(0);           // c: modified in the batch, deleted since
    log.Settle(batch, {true, false, true, true});

    EXPECT_EQ(log.Size(), 2);
    EXPECT_EQ(log.At(0).Values(), R("n", 4));
    EXPECT_EQ(log.At(0).State(), RowState::Unchanged);
    EXPECT_EQ(log.At(1).Values(), R("a", 10));
    EXPECT_EQ(log.At(1).State(), RowState::Unchanged);
    // The refused delete of b is still there, and so is the delete of c made after the batch.
    EXPECT_EQ(Pending(log), (QStringList{"delete b,2> ", "delete c,3> .x"}));
}
