#pragma once
// The rows of a client dataset and what has happened to each since it was read.
//
// A row is unchanged, inserted, modified or deleted; the methods below are the only way it
// moves between these states. A modified row keeps its values as read (to find it again in
// the database) and which columns were set; a deleted row leaves the visible rows and waits
// here until its delete is applied. The pending changes go to a provider in the order they
// were made, and the result that comes back settles the ones that reached the database.

#include <QList>
#include <QStringList>
#include <QVector>
#include <vector>

#include "platform/firebird/dbtypes.h"

enum TUpdateKind { ukModify, ukInsert, ukDelete };

// One pending change, as a provider applies it.
struct RowChange {
    TUpdateKind kind;
    Row oldValues;          // as read, for ukModify and ukDelete
    Row newValues;          // for ukModify and ukInsert
    QVector<bool> changed;  // columns that were set
};

// What became of a batch of changes sent to a provider.
struct ApplyResult {
    QVector<bool> applied;  // per change of the batch: it reached the database
    QStringList refused;    // the database's message for each refusal counted, in order
    int RefusedCount() const { return int(refused.size()); }
};

enum class RowState { Unchanged, Inserted, Modified, Deleted };

class ChangeLog {
public:
    class Record {
    public:
        const Row& Values() const { return values_; }
        RowState State() const { return state_; }
        quint64 Id() const { return id_; }  // grows in the order rows were read or inserted

    private:
        friend class ChangeLog;
        Row values_;
        Row original_;           // as read, while modified or deleted
        QVector<bool> changed_;  // columns set since read (or since inserted)
        quint64 id_ = 0;
        quint64 seq_ = 0;        // order of the change, while pending
        RowState state_ = RowState::Unchanged;
    };

    // The pending changes at one moment, in the order they were made.
    class Batch {
    public:
        QList<RowChange> changes;

    private:
        friend class ChangeLog;
        std::vector<quint64> ids_;  // the record of each change
    };

    // Rows as read, every one unchanged, each widened to `columns` values.
    void Load(QList<Row> rows, int columns);
    void Clear();

    // The visible rows, in their present order.
    int Size() const { return int(rows_.size()); }
    bool IsEmpty() const { return rows_.isEmpty(); }
    const Record& At(int pos) const { return rows_.at(pos); }

    // A new row at `pos`, with the columns that were set.
    void Insert(int pos, Row values, QVector<bool> changed);
    // New values for the row at `pos`; `changed` marks the columns set. An unchanged row keeps
    // its values as read; an inserted one stays an insert.
    void Modify(int pos, Row values, const QVector<bool>& changed);
    // The row at `pos` leaves the visible rows. An insert not yet applied is forgotten.
    void Delete(int pos);
    // The visible rows in a new order: order[i] is the present position of the new i-th row.
    void Reorder(const std::vector<int>& order);

    int PendingCount() const;
    Batch Pending() const;
    // The changes of `batch` that reached the database (`applied`, by index) are done: their
    // rows are unchanged again, or gone for deletes. Rows are found by identity: a handler
    // that ran meanwhile may have moved, added or removed visible rows.
    void Settle(const Batch& batch, const QVector<bool>& applied);

private:
    QList<Record> rows_;
    QList<Record> deleted_;
    quint64 nextId_ = 1;
    quint64 nextSeq_ = 1;
};
