/*
 * Keeps the visible rows as Records plus a separate list of deleted ones. Each record gets an id
 * when it is read or inserted. It gets a sequence number when it first becomes pending. Pending
 * collects every pending record, sorts them by that number, and returns a Batch that remembers
 * their ids. After the provider has run, Settle must be given that same Batch, with one applied
 * flag per change. It finds the rows by id, not by position.
 */
#include "platform/dataset/changelog.h"

#include <QSet>
#include <algorithm>

// Load also drops the deleted rows. Ids keep counting from nextId_, so they are never reused
// across loads. Loaded rows keep seq_ 0. Each row is resized to `columns`: a short row is padded
// with null values and a long one is cut.
void ChangeLog::Load(QList<Row> rows, int columns) {
    rows_.clear();
    deleted_.clear();
    rows_.reserve(rows.size());
    for (Row& values : rows) {
        Record r;
        values.resize(columns);
        r.values_ = std::move(values);
        r.id_ = nextId_++;
        rows_.append(std::move(r));
    }
}

void ChangeLog::Clear() {
    rows_.clear();
    deleted_.clear();
}

void ChangeLog::Insert(int pos, Row values, QVector<bool> changed) {
    Record r;
    r.values_ = std::move(values);
    r.changed_ = std::move(changed);
    r.id_ = nextId_++;
    // A fresh sequence number places this insert after every change made before it.
    r.seq_ = nextSeq_++;
    r.state_ = RowState::Inserted;
    rows_.insert(pos, std::move(r));
}

void ChangeLog::Modify(int pos, Row values, const QVector<bool>& changed) {
    Record& r = rows_[pos];
    // The first modification saves the values as read and takes a sequence number. Later
    // modifications keep both and OR the new flags into the old ones. So setting column 1 and then
    // column 3 leaves both marked, and the change keeps its first place in the order. An inserted
    // row keeps an empty original_ and stays Inserted.
    if (r.state_ == RowState::Unchanged) {
        r.original_ = r.values_;
        r.changed_ = changed;
        r.seq_ = nextSeq_++;
        r.state_ = RowState::Modified;
    } else {
        for (int i = 0; i < r.changed_.size(); ++i) r.changed_[i] = r.changed_[i] || changed.value(i);
    }
    r.values_ = std::move(values);
}

void ChangeLog::Delete(int pos) {
    Record r = rows_.takeAt(pos);
    if (r.state_ == RowState::Inserted) return;  // never reached the database: nothing to undo there
    // A modified row already holds its values as read in original_. The delete takes a new
    // sequence number, so a modify followed by a delete goes out as a single delete, placed when
    // the delete happened.
    if (r.state_ == RowState::Unchanged) r.original_ = std::move(r.values_);
    r.values_.clear();
    r.seq_ = nextSeq_++;
    r.state_ = RowState::Deleted;
    deleted_.append(std::move(r));
}

// `order` must name every present position once. For example {2,0,1} moves the present third row
// to the front.
void ChangeLog::Reorder(const std::vector<int>& order) {
    QList<Record> sorted;
    sorted.reserve(rows_.size());
    for (int i : order) sorted.append(std::move(rows_[i]));
    rows_ = std::move(sorted);
}

// Counts each deleted row and each visible row that is not unchanged. A row modified several times
// counts once.
int ChangeLog::PendingCount() const {
    int n = int(deleted_.size());
    for (const Record& r : rows_)
        if (r.state_ != RowState::Unchanged) ++n;
    return n;
}

ChangeLog::Batch ChangeLog::Pending() const {
    std::vector<const Record*> pending;
    for (const Record& r : rows_)
        if (r.state_ != RowState::Unchanged) pending.push_back(&r);
    for (const Record& r : deleted_) pending.push_back(&r);
    // Sorting by sequence number merges the two lists back into the order the changes were made.
    std::sort(pending.begin(), pending.end(), [](const Record* a, const Record* b) { return a->seq_ < b->seq_; });

    Batch batch;
    batch.changes.reserve(qsizetype(pending.size()));
    batch.ids_.reserve(pending.size());
    for (const Record* r : pending) {
        const TUpdateKind kind = r->state_ == RowState::Inserted ? ukInsert
                                 : r->state_ == RowState::Deleted ? ukDelete
                                                                  : ukModify;
        // An insert carries an empty oldValues, and a delete carries an empty newValues.
        batch.changes.append({kind, r->original_, r->values_, r->changed_});
        batch.ids_.push_back(r->id_);
    }
    return batch;
}

// `applied` is indexed like batch.changes. A missing entry reads false and counts as not applied.
// Deletes and the other kinds are collected apart because they are settled in different lists.
void ChangeLog::Settle(const Batch& batch, const QVector<bool>& applied) {
    QSet<quint64> written, deleted;
    for (size_t i = 0; i < batch.ids_.size(); ++i) {
        if (!applied.value(qsizetype(i))) continue;
        (batch.changes[qsizetype(i)].kind == ukDelete ? deleted : written).insert(batch.ids_[i]);
    }
    if (!written.isEmpty()) {
        for (Record& r : rows_) {
            // Refused changes keep their state, original values and sequence number, so the next
            // Pending sends them again.
            if (r.state_ == RowState::Unchanged || !written.contains(r.id_)) continue;
            r.original_.clear();
            r.changed_.clear();
            r.seq_ = 0;
            r.state_ = RowState::Unchanged;
        }
    }
    // Only applied deletes leave deleted_; refused ones stay and keep counting in PendingCount.
    if (!deleted.isEmpty()) deleted_.removeIf([&deleted](const Record& r) { return deleted.contains(r.id_); });
}
