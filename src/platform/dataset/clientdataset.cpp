/*
 * Implements the in-memory client dataset. Open asks the provider for column descriptions and
 * rows; load puts the rows into a ChangeLog and binds the field objects to columns. Navigation
 * moves the index d->cur and the bof and eof flags. Edit and Insert copy a record into an
 * EditBuffer, and Post writes the buffer into the log. ApplyUpdates sends the log's pending batch
 * to the provider and settles whatever reached the database. Every provider call goes through
 * CallProvider. The DataChanged and RecordMoved signals tell views to reread.
 */
#include "platform/dataset/clientdataset.h"

#include <algorithm>

#include "platform/dataset/datamodules.h"
#include "platform/dataset/fieldtype.h"
#include "platform/dataset/provider.h"

namespace {

// Runs a call into the provider: what it raises reaches the client as EOleException, as it
// would through the application server. The silent abort stays silent.
template <typename F>
auto CallProvider(F&& f) -> decltype(f()) {
    // EAbort is caught ahead of the other clauses, so it passes through unchanged instead of being
    // wrapped. Exceptions from outside the platform have their what() text decoded from the local
    // 8-bit encoding.
    try {
        return f();
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        throw EOleException(TrimProviderMessage(e.Message()));
    } catch (const std::exception& e) {
        throw EOleException(TrimProviderMessage(QString::fromLocal8Bit(e.what())));
    }
}

// These are returned by reference when there is no value or no row, so they must outlive any call.
const QVariant kNull;
const Row kNoRow;

// The record being edited or inserted, and the columns set in it.
struct EditBuffer {
    Row values;
    QVector<bool> changed;

    // A column counts as set even when the value written equals the old one.
    bool Modified() const { return changed.contains(true); }
};

}  // namespace

// cur is an index into the visible rows, or -1 when there are none. insertPos is where Post puts
// an inserted row. Fields() uses the persistent list whenever it is non-empty; otherwise it uses
// the defaults.
struct TCustomClientDataSet::Impl {
    ChangeLog rows;
    int cur = -1;
    bool bof = true, eof = true;
    EditBuffer buf;
    int insertPos = 0;
    QList<TField*> persistent;
    QList<TField*> defaults;
    QList<TSortKey> sortKeys;
    ApplyResult lastApply;
};

TCustomClientDataSet::TCustomClientDataSet(QObject* owner, const QString& name) : QObject(owner), d(new Impl) {
    setObjectName(name);
}

// Persistent fields are not deleted here. They are only detached, so they no longer point at this
// dataset.
TCustomClientDataSet::~TCustomClientDataSet() {
    freeDefaultFields();
    for (TField* f : std::as_const(d->persistent)) {
        f->dataset_ = nullptr;
        f->index_ = -1;
    }
}

TCustomProvider* TCustomClientDataSet::Provider() const {
    if (ProviderName.isEmpty()) throw EDatabaseError(QStringLiteral("Missing data provider or data packet"));
    // The provider is looked up by name among the children of this dataset's owner, that is, among
    // its siblings.
    if (auto* p = FindNamedChild<TCustomProvider>(parent(), ProviderName)) return p;
    throw EDatabaseError(QStringLiteral("Provider '%1' not found").arg(ProviderName));
}

void TCustomClientDataSet::setState(TDataSetState s) {
    if (state_ == s) return;
    state_ = s;
    emit StateChanged();
}

void TCustomClientDataSet::checkActive() const {
    if (!Active()) throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

// Leaving edit or insert mode posts when any column was set and cancels otherwise, so moving off
// an untouched insert drops it. If the Post raises, the caller's step does not happen.
void TCustomClientDataSet::checkBrowseMode() {
    checkActive();
    if (state_ == dsEdit || state_ == dsInsert) {
        if (d->buf.Modified()) Post();
        else Cancel();
    }
}

// ---- opening and closing

void TCustomClientDataSet::Open() {
    // Opening an open dataset does nothing. Anything the provider raises arrives as EOleException,
    // and the dataset stays closed.
    if (Active()) return;
    TCustomProvider* p = Provider();
    QList<FieldDesc> fields;
    QList<Row> rows;
    CallProvider([&] { p->GetRecords(CommandText, Params, &fields, &rows); });
    load(std::move(fields), std::move(rows));
}

void TCustomClientDataSet::CreateDataSet(const QList<FieldDesc>& fields, QList<Row> rows) {
    Close();
    load(fields, std::move(rows));
}

// descs_ is set before the rows are loaded because the log needs the column count. If binding
// fails, everything is rolled back: the state never reaches dsBrowse and the persistent fields are
// left unbound.
void TCustomClientDataSet::load(QList<FieldDesc> fields, QList<Row> rows) {
    descs_ = std::move(fields);
    d->rows.Load(std::move(rows), int(descs_.size()));
    try {
        bindFields();
    } catch (...) {
        for (TField* f : std::as_const(d->persistent)) f->index_ = -1;
        descs_.clear();
        d->rows.Clear();
        throw;
    }
    // The cursor starts on the first row with bof set. eof is set only when there are no rows.
    d->cur = d->rows.IsEmpty() ? -1 : 0;
    d->bof = true;
    d->eof = d->rows.IsEmpty();
    setState(dsBrowse);
    emit DataChanged();
    emit RecordMoved();
}

// Each persistent field must find a column by name and have the same type family as that column.
// For example, a persistent integer field over a text column raises the mismatch, and the load
// then rolls back.
void TCustomClientDataSet::bindFields() {
    if (!d->persistent.isEmpty()) {
        for (TField* f : std::as_const(d->persistent)) {
            const int col = ColumnIndex(f->FieldName);
            if (col < 0) throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(f->FieldName));
            const TFieldType actual = descs_[col].kind;
            if (FamilyOf(f->DataType) != FamilyOf(actual))
                throw EDatabaseError(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                                         .arg(f->FieldName, TField::TypeName(f->DataType), TField::TypeName(actual)));
            f->index_ = col;
        }
        // With persistent fields no defaults are created; columns without a field are still kept
        // in the rows.
        return;
    }
    // Default fields are the dataset's own children, so a walk over the owner tree sees them.
    for (int i = 0; i < descs_.size(); ++i) {
        TField* f = TField::CreateDefault(this, descs_[i]);
        f->dataset_ = this;
        f->index_ = i;
        d->defaults.append(f);
    }
}

void TCustomClientDataSet::freeDefaultFields() {
    // The list is taken out before deleting, so d->defaults never holds a deleted pointer.
    const QList<TField*> fields = std::exchange(d->defaults, {});
    for (TField* f : fields) {
        f->dataset_ = nullptr;
        delete f;
    }
}

// Closing discards the edit buffer and every pending change without applying them. It also forgets
// the sort keys.
void TCustomClientDataSet::Close() {
    if (!Active()) return;
    d->buf = EditBuffer{};
    freeDefaultFields();
    for (TField* f : std::as_const(d->persistent)) f->index_ = -1;
    d->rows.Clear();
    d->sortKeys.clear();
    d->cur = -1;
    d->bof = d->eof = true;
    descs_.clear();
    setState(dsInactive);
    emit DataChanged();
    emit RecordMoved();
}

void TCustomClientDataSet::FetchParams() {
    TCustomProvider* p = Provider();
    Params = CallProvider([&] { return p->GetParams(); });
}

int TCustomClientDataSet::Execute() {
    TCustomProvider* p = Provider();
    return CallProvider([&] { return p->Execute(CommandText, Params); });
}

// ---- navigation

void TCustomClientDataSet::moveTo(int index) {
    // RecordMoved fires only when the index really changes; First on the first row emits nothing.
    const bool moved = index != d->cur;
    d->cur = index;
    if (moved) emit RecordMoved();
}

void TCustomClientDataSet::First() {
    checkBrowseMode();
    d->bof = true;
    d->eof = d->rows.IsEmpty();
    moveTo(d->rows.IsEmpty() ? -1 : 0);
}

// On an empty dataset this moves to -1, with both bof and eof set.
void TCustomClientDataSet::Last() {
    checkBrowseMode();
    d->eof = true;
    d->bof = d->rows.IsEmpty();
    moveTo(d->rows.Size() - 1);
}

// At the last row the cursor stays put and only eof is set. So a loop of the form "while not Eof,
// work, Next" visits each row once. For example, with 3 rows and cur 2, Next only sets eof.
void TCustomClientDataSet::Next() {
    checkBrowseMode();
    if (d->cur + 1 < d->rows.Size()) {
        d->bof = d->eof = false;
        moveTo(d->cur + 1);
    } else {
        d->eof = true;
    }
}

void TCustomClientDataSet::Prior() {
    checkBrowseMode();
    if (d->cur > 0) {
        d->bof = d->eof = false;
        moveTo(d->cur - 1);
    } else {
        d->bof = true;
    }
}

// A closed dataset reports both Bof and Eof.
bool TCustomClientDataSet::Eof() const { return !Active() || d->eof; }
bool TCustomClientDataSet::Bof() const { return !Active() || d->bof; }
// During an insert the dataset is not empty, even when no rows exist.
bool TCustomClientDataSet::IsEmpty() const { return d->rows.IsEmpty() && state_ != dsInsert; }
int TCustomClientDataSet::RecordCount() const { return d->rows.Size(); }
// During an insert this is the new row's future place. Append on 4 rows gives 5.
int TCustomClientDataSet::RecNo() const { return state_ == dsInsert ? d->insertPos + 1 : d->cur + 1; }

void TCustomClientDataSet::SetRecNo(int recNo) {
    checkBrowseMode();
    // A number out of range is ignored, with no move and no error.
    if (recNo < 1 || recNo > d->rows.Size()) return;
    d->bof = d->eof = false;
    moveTo(recNo - 1);
}

// ---- editing

void TCustomClientDataSet::withErrorEvent(const TDataSetErrorEvent& event, const std::function<void()>& op) {
    // Only EDatabaseError reaches the handler, which starts with daFail. daAbort becomes the
    // silent EAbort. daRetry runs the operation again, for as long as the handler answers that
    // way.
    for (;;) {
        try {
            op();
            return;
        } catch (EDatabaseError& e) {
            if (!event) throw;
            TDataAction action = daFail;
            event(this, e, action);
            if (action == daFail) throw;
            if (action == daAbort) throw EAbort(QStringLiteral("Operation aborted"));
            // daRetry: once more
        }
    }
}

const QVariant& TCustomClientDataSet::fieldValue(int col) const {
    const Row& r = CurrentRow();
    // A column outside the current row reads as null.
    return col >= 0 && col < r.size() ? r.at(col) : kNull;
}

void TCustomClientDataSet::setFieldValue(int col, const QVariant& v) {
    if (state_ != dsEdit && state_ != dsInsert)
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    // A column outside the buffer is ignored. A valid one is marked set whatever value it gets.
    if (col < 0 || col >= d->buf.values.size()) return;
    d->buf.values[col] = v;
    d->buf.changed[col] = true;
}

const Row& TCustomClientDataSet::CurrentRow() const {
    // While editing or inserting, reads come from the buffer, not from the stored row.
    if (state_ == dsEdit || state_ == dsInsert) return d->buf.values;
    if (d->cur >= 0 && d->cur < d->rows.Size()) return d->rows.At(d->cur).Values();
    return kNoRow;
}

void TCustomClientDataSet::Insert() {
    checkBrowseMode();
    // Insert puts the new row before the current one, at 0 when there are no rows; Append puts it
    // after the last.
    startInsert(d->cur < 0 ? 0 : d->cur);
}

void TCustomClientDataSet::Append() {
    checkBrowseMode();
    startInsert(d->rows.Size());
}

void TCustomClientDataSet::startInsert(int pos) {
    // The new buffer is all null, with no column marked set.
    d->buf.values = Row(descs_.size());
    d->buf.changed = QVector<bool>(descs_.size(), false);
    d->insertPos = pos;
    setState(dsInsert);
    emit RecordMoved();
}

void TCustomClientDataSet::Edit() { withErrorEvent(OnEditError, [this] { doEdit(); }); }

void TCustomClientDataSet::doEdit() {
    // Editing while already editing or inserting does nothing. Edit on an empty dataset becomes an
    // Insert.
    if (state_ == dsEdit || state_ == dsInsert) return;
    checkActive();
    if (d->rows.IsEmpty()) {
        Insert();
        return;
    }
    d->buf.values = d->rows.At(d->cur).Values();
    d->buf.changed = QVector<bool>(descs_.size(), false);
    setState(dsEdit);
}

void TCustomClientDataSet::Post() {
    if (state_ != dsEdit && state_ != dsInsert) return;
    withErrorEvent(OnPostError, [this] { doPost(); });
}

void TCustomClientDataSet::doPost() {
    if (state_ != dsEdit && state_ != dsInsert) return;
    // Only fields bound to a column are checked. Null here is an invalid QVariant.
    for (TField* f : Fields())
        if (f->Required && f->index_ >= 0 && !d->buf.values.at(f->index_).isValid())
            throw EDatabaseError(QStringLiteral("Field '%1' must have a value").arg(f->FieldName));

    if (state_ == dsInsert) {
        const int pos = d->insertPos;
        // The row enters the log as an insert at insertPos, and the cursor lands on it.
        d->rows.Insert(pos, std::move(d->buf.values), std::move(d->buf.changed));
        d->cur = pos;
        d->bof = d->eof = false;
        d->buf = EditBuffer{};
        setState(dsBrowse);
        emit RowInserted(pos);
        emit RecordMoved();
        return;
    }
    // An edit that set no column leaves the logged row untouched and sends no RowChanged. It still
    // returns to browse mode.
    const bool modified = d->buf.Modified();
    if (modified) d->rows.Modify(d->cur, std::move(d->buf.values), d->buf.changed);
    d->buf = EditBuffer{};
    setState(dsBrowse);
    if (modified) emit RowChanged(d->cur);
}

void TCustomClientDataSet::Cancel() {
    if (state_ != dsEdit && state_ != dsInsert) return;
    // Cancelling an insert leaves the cursor where it was before Insert.
    d->buf = EditBuffer{};
    setState(dsBrowse);
    emit RecordMoved();
}

void TCustomClientDataSet::Delete() { withErrorEvent(OnDeleteError, [this] { doDelete(); }); }

void TCustomClientDataSet::doDelete() {
    checkActive();
    // Delete during an insert only drops the insert. During an edit, the edits are discarded and
    // the stored row is then deleted.
    if (state_ == dsInsert) {
        Cancel();
        return;
    }
    if (state_ == dsEdit) Cancel();
    if (d->rows.IsEmpty()) throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    const int pos = d->cur;
    d->rows.Delete(pos);
    // The cursor keeps its index, which now holds the next row. If the last row was deleted, it
    // falls to the new last row, and to -1 when none remain. For example, deleting index 2 of 3
    // rows leaves cur at 1.
    d->cur = qMin(pos, d->rows.Size() - 1);
    d->bof = d->eof = d->rows.IsEmpty();
    emit RowRemoved(pos);
    emit RecordMoved();
}

int TCustomClientDataSet::ChangeCount() const { return d->rows.PendingCount(); }

const ApplyResult& TCustomClientDataSet::LastApply() const { return d->lastApply; }

int TCustomClientDataSet::ApplyUpdates(int maxErrors) {
    // An open edit is posted first so it joins the batch. lastApply is reset so a call with
    // nothing pending reports no refusals.
    checkBrowseMode();
    d->lastApply = {};
    const ChangeLog::Batch batch = d->rows.Pending();
    if (batch.changes.isEmpty()) return 0;
    TCustomProvider* p = Provider();
    ApplyResult result = CallProvider([&] { return p->ApplyUpdates(descs_, batch.changes, maxErrors); });
    // A handler may have run a message loop meanwhile: the log finds the rows by identity.
    d->rows.Settle(batch, result.applied);
    // Refused changes stay pending, and their messages stay readable through LastApply.
    d->lastApply = std::move(result);
    return d->lastApply.RefusedCount();
}

// ---- fields

QList<TField*> TCustomClientDataSet::Fields() const { return d->persistent.isEmpty() ? d->defaults : d->persistent; }

TField* TCustomClientDataSet::FindField(const QString& name) const {
    for (TField* f : Fields())
        if (SameName(f->FieldName, name)) return f;
    return nullptr;
}

TField* TCustomClientDataSet::FieldByName(const QString& name) const {
    if (TField* f = FindField(name)) return f;
    throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
}

int TCustomClientDataSet::ColumnIndex(const QString& name) const {
    // The first column whose name matches wins.
    for (int i = 0; i < descs_.size(); ++i)
        if (SameName(descs_[i].name, name)) return i;
    return -1;
}

void TCustomClientDataSet::addPersistent(TField* f) {
    d->persistent.append(f);
    // A newly added field stays unbound (index -1) until the next load binds it.
    f->dataset_ = this;
    f->index_ = -1;
}

void TCustomClientDataSet::removeField(TField* f) {
    d->persistent.removeAll(f);
    d->defaults.removeAll(f);
    f->dataset_ = nullptr;
    f->index_ = -1;
}

// ---- raw access

QVariant TCustomClientDataSet::CellValue(int row, int col) const {
    if (row < 0 || row >= d->rows.Size()) return {};
    // Rows out of range read null. The row being edited shows its buffer, while a row being
    // inserted is not visible here until posted.
    const Row& r = (row == d->cur && state_ == dsEdit) ? d->buf.values : d->rows.At(row).Values();
    return r.value(col);
}

// ---- sorting

const QList<TSortKey>& TCustomClientDataSet::SortKeys() const { return d->sortKeys; }

void TCustomClientDataSet::SortBy(const QList<TSortKey>& keys) {
    if (!Active()) return;
    checkBrowseMode();
    std::vector<SortColumn> columns;
    // An unknown field raises before anything is reordered.
    for (const TSortKey& key : keys) {
        const int col = ColumnIndex(key.field);
        if (col < 0) throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(key.field));
        columns.push_back({col, descs_[col].kind, key.ascending});
    }
    const std::vector<int> order = SortOrder(d->rows, columns);
    // The cursor follows its row. If the current row moves from position 1 to position 3, cur
    // becomes 3; cur -1 stays -1.
    const auto current = std::find(order.begin(), order.end(), d->cur);
    d->cur = current == order.end() ? -1 : int(current - order.begin());
    d->rows.Reorder(order);
    d->sortKeys = keys;
    emit DataChanged();
    emit RecordMoved();
}
