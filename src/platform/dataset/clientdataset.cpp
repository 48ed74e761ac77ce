#include "platform/dataset/clientdataset.h"

#include <QCollator>
#include <QRegularExpression>
#include <algorithm>
#include <numeric>
#include <vector>

#include "platform/ansitext.h"
#include "platform/firebird/blobspill.h"
#include "platform/firebird/sqlconnection.h"

// ---------------------------------------------------------------- data modules

namespace {

QList<QPointer<QObject>>& Modules() {
    static QList<QPointer<QObject>> modules;
    return modules;
}

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Runs a call into the provider: what it raises reaches the client as EOleException, as it
// would through the application server. The silent abort stays silent.
template <typename F>
auto CallProvider(F&& f) -> decltype(f()) {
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

}  // namespace

void RegisterDataModule(QObject* module) {
    if (!module) return;
    auto& m = Modules();
    m.removeIf([](const QPointer<QObject>& p) { return p.isNull(); });
    if (!m.contains(module)) m.append(module);
}

void UnregisterDataModule(QObject* module) {
    Modules().removeIf([module](const QPointer<QObject>& p) { return p.isNull() || p == module; });
}

QObject* FindDataModule(const QString& name) {
    for (const QPointer<QObject>& p : std::as_const(Modules()))
        if (p && SameName(p->objectName(), name)) return p;
    return nullptr;
}

QString TrimProviderMessage(const QString& message) {
    qsizetype n = message.size();
    while (n > 0 && (message.at(n - 1) == QLatin1Char('.') || message.at(n - 1).unicode() <= 32)) --n;
    return message.left(n);
}

// ---------------------------------------------------------------- provider

TDataSetProvider::TDataSetProvider(QObject* owner, const QString& name) : TBaseProvider(owner, name) {}

TDataSetProvider::~TDataSetProvider() = default;

void TDataSetProvider::SetDataSet(TSQLQuery* q) { dataset_ = q; }

TSQLQuery* TDataSetProvider::DataSet() const {
    if (dataset_) return dataset_;
    // Resolved afresh each time: the module may come (or go) after the form is built.
    const qsizetype dot = DataSetName.indexOf(QLatin1Char('.'));
    QObject* scope = dot >= 0 ? FindDataModule(DataSetName.left(dot)) : parent();
    const QString component = dot >= 0 ? DataSetName.mid(dot + 1) : DataSetName;
    if (!scope || component.isEmpty()) return nullptr;
    for (QObject* child : scope->children()) {
        auto* q = qobject_cast<TSQLQuery*>(child);
        if (q && SameName(q->objectName(), component)) return q;
    }
    return nullptr;
}

TSQLQuery* TDataSetProvider::requireDataSet() const {
    TSQLQuery* q = DataSet();
    if (!q) throw EDatabaseError(QStringLiteral("Missing DataSet property"));
    return q;
}

void TDataSetProvider::prepare(TSQLQuery* q, const QString& commandText, const TParams& params) {
    q->Close();
    if ((Options & poAllowCommandText) && !commandText.isEmpty()) {
        q->SQL = commandText;
        if (params.Count() > 0) q->Params = params;
        return;
    }
    // The stored statement: the client's values go to the query's parameters of the same name.
    for (const TParam& p : params.items) {
        if (TParam* qp = q->Params.FindParam(p.Name)) {
            qp->Value = p.Value;
            if (p.DataType != ftUnknown) qp->DataType = p.DataType;
        }
    }
}

void TDataSetProvider::GetRecords(TCustomClientDataSet*, const QString& commandText, const TParams& params,
                                  QList<FieldDesc>* fields, QList<Row>* rows) {
    TSQLQuery* q = requireDataSet();
    prepare(q, commandText, params);
    q->Open();
    *fields = q->Fields();
    *rows = q->Rows();  // shared, and the query lets go of them when it closes
    q->Close();
}

TParams TDataSetProvider::GetParams() { return requireDataSet()->Params; }

int TDataSetProvider::Execute(const QString& commandText, const TParams& params) {
    TSQLQuery* q = requireDataSet();
    prepare(q, commandText, params);
    return q->ExecSQL();
}

namespace {

QString UpdateTable(const QList<FieldDesc>& fields) {
    for (const FieldDesc& f : fields)
        if (!f.relation.isEmpty() && !f.origin.isEmpty()) return f.relation;
    return {};
}

}  // namespace

bool TDataSetProvider::applyOne(TSQLQuery* q, const QString& table, const QList<FieldDesc>& fields,
                                const Change& change, QString* error, int* errorCode) {
    TSQLConnection* conn = q->SQLConnection();
    // Dialect 1 knows no quoted names; elsewhere quoting keeps any column name safe.
    const bool quote = conn->Dialect() != 1;
    auto name = [quote](QString id) {
        return quote ? QLatin1Char('"') + id.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"') : id;
    };
    auto ofTable = [&](int i) {
        return !fields[i].origin.isEmpty() && SameName(fields[i].relation, table);
    };

    QString sql;
    QVector<QVariant> values;
    auto appendWhere = [&]() {
        QStringList conds;
        for (int i = 0; i < fields.size(); ++i) {
            if (!ofTable(i) || fields[i].kind == ftBlob) continue;
            const QVariant& old = change.oldValues.value(i);
            if (!old.isValid()) {
                conds << name(fields[i].origin) + QLatin1String(" IS NULL");
            } else {
                conds << name(fields[i].origin) + QLatin1String(" = ?");
                values << old;
            }
        }
        if (!conds.isEmpty()) sql += QLatin1String(" WHERE ") + conds.join(QLatin1String(" AND "));
    };

    switch (change.kind) {
    case ukInsert: {
        QStringList cols, marks;
        for (int i = 0; i < fields.size(); ++i) {
            if (!ofTable(i) || !change.changed.value(i)) continue;
            cols << name(fields[i].origin);
            marks << QStringLiteral("?");
            values << change.newValues.value(i);
        }
        sql = QLatin1String("INSERT INTO ") + name(table) +
              (cols.isEmpty() ? QStringLiteral(" DEFAULT VALUES")
                              : QLatin1String(" (") + cols.join(QLatin1String(", ")) + QLatin1String(") VALUES (") +
                                    marks.join(QLatin1String(", ")) + QLatin1Char(')'));
        break;
    }
    case ukModify: {
        QStringList sets;
        for (int i = 0; i < fields.size(); ++i) {
            if (!ofTable(i) || !change.changed.value(i)) continue;
            sets << name(fields[i].origin) + QLatin1String(" = ?");
            values << change.newValues.value(i);
        }
        if (sets.isEmpty()) return true;  // nothing of this table changed
        sql = QLatin1String("UPDATE ") + name(table) + QLatin1String(" SET ") + sets.join(QLatin1String(", "));
        appendWhere();
        break;
    }
    case ukDelete:
        sql = QLatin1String("DELETE FROM ") + name(table);
        appendWhere();
        break;
    }

    try {
        // An insert either stores its row or fails, so only updates and deletes ask for the
        // count: through a server it is a round trip of its own.
        const bool mustFindRow = change.kind != ukInsert;
        const int affected =
            conn->Execute(sql, values, mustFindRow ? TSQLConnection::Count::Rows : TSQLConnection::Count::None);
        if (mustFindRow && affected == 0) {
            *error = QStringLiteral("Record not found or changed by another user");
            *errorCode = 0;
            return false;
        }
        return true;
    } catch (const EDatabaseError& e) {
        // Only the row's own refusal is counted; any other failure ends the batch.
        if (!TSQLConnection::IsRowRefusal(e)) throw;
        *error = e.Message();
        *errorCode = e.ErrorCode();
        return false;
    }
}

int TDataSetProvider::ApplyUpdates(TCustomClientDataSet*, const QList<FieldDesc>& fields, const QList<Change>& changes,
                                   int maxErrors, QVector<bool>* applied) {
    applied->fill(false, changes.size());
    RefusedMessages.clear();
    if (changes.isEmpty()) return 0;
    TSQLQuery* q = requireDataSet();
    if (!q->SQLConnection()) throw EDatabaseError(QStringLiteral("Missing SQLConnection property"));
    const QString table = UpdateTable(fields);
    if (table.isEmpty()) throw EDatabaseError(QStringLiteral("Unable to find the table to update"));

    int errors = 0;
    std::unique_ptr<TPacketDataSet> delta;  // made for the handler on the first refusal
    for (int i = 0; i < changes.size(); ++i) {
        QString message;
        int code = 0;
        if (applyOne(q, table, fields, changes[i], &message, &code)) {
            (*applied)[i] = true;
            continue;
        }
        TResolverResponse response = (maxErrors == -1 || errors < maxErrors) ? rrSkip : rrAbort;
        if (OnUpdateError) {
            if (!delta) {
                delta = std::make_unique<TPacketDataSet>();
                delta->Load(fields, changes);
            }
            delta->SetRecNo(i + 1);
            EUpdateError e(message, code);
            OnUpdateError(this, delta.get(), e, changes[i].kind, response);
        }
        // rrIgnore: no error is recorded; the change is not applied either and stays logged.
        // rrMerge and rrApply are not supported here and count as rrSkip.
        if (response == rrIgnore) continue;
        ++errors;
        RefusedMessages.append(message);
        if (response == rrAbort || (maxErrors != -1 && errors > maxErrors)) break;
    }
    return errors;
}

// ---------------------------------------------------------------- client dataset

namespace {

struct Rec {
    Row values;
    Row old;                // as read, once the row has a change
    QVector<bool> changed;  // columns set since read
    quint64 id = 0;         // read order
    quint64 seq = 0;        // order of the change; 0 when unchanged
    TUpdateKind kind = ukModify;
};

const QVariant kNull;
const Row kNoRow;

int Family(TFieldType t) {
    switch (t) {
    case ftString: case ftFixedChar: return 1;
    case ftSmallint: case ftInteger: case ftLargeint: return 2;
    case ftFMTBcd: return 3;
    case ftFloat: return 4;
    case ftDate: return 5;
    case ftTime: return 6;
    case ftDateTime: return 7;
    case ftBlob: return 8;
    case ftBoolean: return 9;
    case ftUnknown: break;
    }
    return 0;
}

}  // namespace

struct TCustomClientDataSet::Impl {
    QList<Rec> rows;
    QList<Rec> deleted;
    int cur = -1;
    bool bof = true, eof = true;
    Rec buf;  // the record being edited or inserted
    bool modified = false;
    int insertPos = 0;
    int savedCur = -1;
    QList<TField*> persistent;
    QList<TField*> defaults;
    quint64 nextId = 1, nextSeq = 1;
    QList<TSortKey> sortKeys;
    QStringList applyErrors;  // of the last ApplyUpdates
    mutable QPointer<TCustomProvider> provider;
};

TCustomClientDataSet::TCustomClientDataSet(QObject* owner, const QString& name) : QObject(owner), d(new Impl) {
    setObjectName(name);
}

TCustomClientDataSet::~TCustomClientDataSet() {
    freeDefaultFields();
    for (TField* f : std::as_const(d->persistent)) {
        f->dataset_ = nullptr;
        f->index_ = -1;
    }
}

TCustomProvider* TCustomClientDataSet::Provider() const {
    if (ProviderName.isEmpty()) throw EDatabaseError(QStringLiteral("Missing data provider or data packet"));
    if (d->provider && d->provider->parent() == parent() && SameName(d->provider->objectName(), ProviderName))
        return d->provider;
    if (QObject* owner = parent()) {
        for (QObject* child : owner->children()) {
            auto* p = qobject_cast<TCustomProvider*>(child);
            if (p && SameName(p->objectName(), ProviderName)) {
                d->provider = p;
                return p;
            }
        }
    }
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

void TCustomClientDataSet::checkBrowseMode() {
    checkActive();
    if (state_ == dsEdit || state_ == dsInsert) {
        if (d->modified) Post();
        else Cancel();
    }
}

// ---- opening and closing

void TCustomClientDataSet::Open() {
    if (Active()) return;
    TCustomProvider* p = Provider();
    QList<FieldDesc> fields;
    QList<Row> rows;
    CallProvider([&] { p->GetRecords(this, CommandText, Params, &fields, &rows); });
    load(std::move(fields), std::move(rows));
}

void TCustomClientDataSet::CreateDataSet(const QList<FieldDesc>& fields, QList<Row> rows) {
    Close();
    load(fields, std::move(rows));
}

void TCustomClientDataSet::load(QList<FieldDesc> fields, QList<Row> rows) {
    descs_ = std::move(fields);
    d->rows.clear();
    d->rows.reserve(rows.size());
    for (Row& r : rows) {
        Rec rec;
        r.resize(descs_.size());
        rec.values = std::move(r);
        rec.id = d->nextId++;
        d->rows.append(std::move(rec));
    }
    try {
        bindFields();
    } catch (...) {
        for (TField* f : std::as_const(d->persistent)) f->index_ = -1;
        descs_.clear();
        d->rows.clear();
        throw;
    }
    d->cur = d->rows.isEmpty() ? -1 : 0;
    d->bof = true;
    d->eof = d->rows.isEmpty();
    setState(dsBrowse);
    emit DataChanged();
    emit RecordMoved();
}

void TCustomClientDataSet::bindFields() {
    if (!d->persistent.isEmpty()) {
        for (TField* f : std::as_const(d->persistent)) {
            const int col = ColumnIndex(f->FieldName);
            if (col < 0) throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(f->FieldName));
            const TFieldType actual = descs_[col].kind;
            if (Family(f->DataType) != Family(actual))
                throw EDatabaseError(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                                         .arg(f->FieldName, TField::TypeName(f->DataType), TField::TypeName(actual)));
            f->index_ = col;
        }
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
    const QList<TField*> fields = std::exchange(d->defaults, {});
    for (TField* f : fields) {
        f->dataset_ = nullptr;
        delete f;
    }
}

void TCustomClientDataSet::Close() {
    if (!Active()) return;
    if (state_ == dsEdit || state_ == dsInsert) {
        d->buf = Rec{};
        d->modified = false;
    }
    freeDefaultFields();
    for (TField* f : std::as_const(d->persistent)) f->index_ = -1;
    d->rows.clear();
    d->deleted.clear();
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
    const bool moved = index != d->cur;
    d->cur = index;
    if (moved) emit RecordMoved();
}

void TCustomClientDataSet::First() {
    checkBrowseMode();
    d->bof = true;
    d->eof = d->rows.isEmpty();
    moveTo(d->rows.isEmpty() ? -1 : 0);
}

void TCustomClientDataSet::Last() {
    checkBrowseMode();
    d->eof = true;
    d->bof = d->rows.isEmpty();
    moveTo(int(d->rows.size()) - 1);
}

void TCustomClientDataSet::Next() {
    checkBrowseMode();
    if (d->cur + 1 < d->rows.size()) {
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

bool TCustomClientDataSet::Eof() const { return !Active() || d->eof; }
bool TCustomClientDataSet::Bof() const { return !Active() || d->bof; }
bool TCustomClientDataSet::IsEmpty() const { return d->rows.isEmpty() && state_ != dsInsert; }
int TCustomClientDataSet::RecordCount() const { return int(d->rows.size()); }
int TCustomClientDataSet::RecNo() const { return state_ == dsInsert ? d->insertPos + 1 : d->cur + 1; }

void TCustomClientDataSet::SetRecNo(int recNo) {
    checkBrowseMode();
    if (recNo < 1 || recNo > d->rows.size()) return;
    d->bof = d->eof = false;
    moveTo(recNo - 1);
}

// ---- editing

void TCustomClientDataSet::withErrorEvent(const TDataSetErrorEvent& event, const std::function<void()>& op) {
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
    return col >= 0 && col < r.size() ? r.at(col) : kNull;
}

void TCustomClientDataSet::setFieldValue(int col, const QVariant& v) {
    if (state_ != dsEdit && state_ != dsInsert)
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    if (col < 0 || col >= d->buf.values.size()) return;
    d->buf.values[col] = v;
    d->buf.changed[col] = true;
    d->modified = true;
}

const Row& TCustomClientDataSet::CurrentRow() const {
    if (state_ == dsEdit || state_ == dsInsert) return d->buf.values;
    if (d->cur >= 0 && d->cur < d->rows.size()) return d->rows.at(d->cur).values;
    return kNoRow;
}

bool TCustomClientDataSet::Modified() const { return (state_ == dsEdit || state_ == dsInsert) && d->modified; }

void TCustomClientDataSet::Insert() {
    checkBrowseMode();
    startInsert(d->cur < 0 ? 0 : d->cur);
}

void TCustomClientDataSet::Append() {
    checkBrowseMode();
    startInsert(int(d->rows.size()));
}

void TCustomClientDataSet::startInsert(int pos) {
    d->buf = Rec{};
    d->buf.values = Row(descs_.size());
    d->buf.changed = QVector<bool>(descs_.size(), false);
    d->modified = false;
    d->savedCur = d->cur;
    d->insertPos = pos;
    setState(dsInsert);
    emit RecordMoved();
}

void TCustomClientDataSet::Edit() { withErrorEvent(OnEditError, [this] { doEdit(); }); }

void TCustomClientDataSet::doEdit() {
    if (state_ == dsEdit || state_ == dsInsert) return;
    checkActive();
    if (d->rows.isEmpty()) {
        Insert();
        return;
    }
    d->buf = Rec{};
    d->buf.values = d->rows.at(d->cur).values;
    d->buf.changed = QVector<bool>(descs_.size(), false);
    d->modified = false;
    setState(dsEdit);
}

void TCustomClientDataSet::Post() {
    if (state_ != dsEdit && state_ != dsInsert) return;
    withErrorEvent(OnPostError, [this] { doPost(); });
}

void TCustomClientDataSet::doPost() {
    if (state_ != dsEdit && state_ != dsInsert) return;
    for (TField* f : Fields())
        if (f->Required && f->index_ >= 0 && !d->buf.values.at(f->index_).isValid())
            throw EDatabaseError(QStringLiteral("Field '%1' must have a value").arg(f->FieldName));

    if (state_ == dsInsert) {
        Rec r = std::move(d->buf);
        r.id = d->nextId++;
        r.kind = ukInsert;
        r.seq = d->nextSeq++;
        const int pos = d->insertPos;
        d->rows.insert(pos, std::move(r));
        d->cur = pos;
        d->bof = d->eof = false;
        d->buf = Rec{};
        d->modified = false;
        setState(dsBrowse);
        emit RowInserted(pos);
        emit RecordMoved();
        return;
    }
    const bool modified = d->modified;
    if (modified) {
        Rec& r = d->rows[d->cur];
        if (r.seq == 0) {
            r.old = r.values;
            r.kind = ukModify;
            r.seq = d->nextSeq++;
            r.changed = d->buf.changed;
        } else {
            for (int i = 0; i < r.changed.size(); ++i) r.changed[i] = r.changed[i] || d->buf.changed.value(i);
        }
        r.values = std::move(d->buf.values);
    }
    d->buf = Rec{};
    d->modified = false;
    setState(dsBrowse);
    if (modified) emit RowChanged(d->cur);
}

void TCustomClientDataSet::Cancel() {
    if (state_ != dsEdit && state_ != dsInsert) return;
    const bool inserting = state_ == dsInsert;
    d->buf = Rec{};
    d->modified = false;
    if (inserting) d->cur = d->savedCur;
    setState(dsBrowse);
    emit RecordMoved();
}

void TCustomClientDataSet::Delete() { withErrorEvent(OnDeleteError, [this] { doDelete(); }); }

void TCustomClientDataSet::doDelete() {
    checkActive();
    if (state_ == dsInsert) {
        Cancel();
        return;
    }
    if (state_ == dsEdit) Cancel();
    if (d->rows.isEmpty()) throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    const int pos = d->cur;
    Rec r = d->rows.takeAt(pos);
    if (!(r.seq != 0 && r.kind == ukInsert)) {  // a row never applied just goes
        if (r.seq == 0) r.old = std::move(r.values);
        r.values.clear();
        r.kind = ukDelete;
        r.seq = d->nextSeq++;
        d->deleted.append(std::move(r));
    }
    d->cur = qMin(pos, int(d->rows.size()) - 1);
    d->bof = d->eof = d->rows.isEmpty();
    emit RowRemoved(pos);
    emit RecordMoved();
}

int TCustomClientDataSet::ChangeCount() const {
    int n = int(d->deleted.size());
    for (const Rec& r : d->rows)
        if (r.seq != 0) ++n;
    return n;
}

QStringList TCustomClientDataSet::LastApplyErrors() const { return d->applyErrors; }

int TCustomClientDataSet::ApplyUpdates(int maxErrors) {
    checkBrowseMode();
    d->applyErrors.clear();
    struct Ref {
        quint64 seq;
        quint64 id;
        bool deleted;
    };
    std::vector<Ref> refs;
    for (const Rec& r : std::as_const(d->rows))
        if (r.seq != 0) refs.push_back({r.seq, r.id, false});
    for (const Rec& r : std::as_const(d->deleted)) refs.push_back({r.seq, r.id, true});
    if (refs.empty()) return 0;
    std::sort(refs.begin(), refs.end(), [](const Ref& a, const Ref& b) { return a.seq < b.seq; });

    QHash<quint64, int> rowOf, deletedOf;
    auto index = [this, &rowOf, &deletedOf] {
        rowOf.clear();
        deletedOf.clear();
        for (int i = 0; i < d->rows.size(); ++i) rowOf.insert(d->rows[i].id, i);
        for (int i = 0; i < d->deleted.size(); ++i) deletedOf.insert(d->deleted[i].id, i);
    };
    index();
    QList<TCustomProvider::Change> changes;
    changes.reserve(qsizetype(refs.size()));
    for (const Ref& ref : refs) {
        const Rec& r = ref.deleted ? d->deleted[deletedOf.value(ref.id)] : d->rows[rowOf.value(ref.id)];
        changes.append({r.kind, r.old, r.values, r.changed});
    }

    TCustomProvider* p = Provider();
    QVector<bool> applied;
    p->RefusedMessages.clear();
    const int errors = CallProvider([&] { return p->ApplyUpdates(this, descs_, changes, maxErrors, &applied); });
    d->applyErrors = p->RefusedMessages;

    // A handler may have run a message loop meanwhile: find the rows again by identity.
    index();
    QList<quint64> gone;
    for (size_t i = 0; i < refs.size(); ++i) {
        if (!applied.value(qsizetype(i))) continue;
        if (refs[i].deleted) {
            gone.append(refs[i].id);
        } else if (rowOf.contains(refs[i].id)) {
            Rec& r = d->rows[rowOf.value(refs[i].id)];
            r.seq = 0;
            r.old.clear();
            r.changed.clear();
        }
    }
    if (!gone.isEmpty()) d->deleted.removeIf([&gone](const Rec& r) { return gone.contains(r.id); });
    return errors;
}

// ---- fields

QList<TField*> TCustomClientDataSet::Fields() const { return d->persistent.isEmpty() ? d->defaults : d->persistent; }

bool TCustomClientDataSet::HasPersistentFields() const { return !d->persistent.isEmpty(); }

TField* TCustomClientDataSet::FindField(const QString& name) const {
    const QList<TField*>& list = d->persistent.isEmpty() ? d->defaults : d->persistent;
    for (TField* f : list)
        if (SameName(f->FieldName, name)) return f;
    return nullptr;
}

TField* TCustomClientDataSet::FieldByName(const QString& name) const {
    if (TField* f = FindField(name)) return f;
    throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
}

int TCustomClientDataSet::ColumnIndex(const QString& name) const {
    for (int i = 0; i < descs_.size(); ++i)
        if (SameName(descs_[i].name, name)) return i;
    return -1;
}

void TCustomClientDataSet::addPersistent(TField* f) {
    d->persistent.append(f);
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
    if (row < 0 || row >= d->rows.size()) return {};
    const Row& r = (row == d->cur && state_ == dsEdit) ? d->buf.values : d->rows.at(row).values;
    return r.value(col);
}

void TCustomClientDataSet::SetCellValue(int row, int col, const QVariant& v) {
    checkBrowseMode();
    if (row < 0 || row >= d->rows.size() || col < 0 || col >= descs_.size()) return;
    Rec& r = d->rows[row];
    if (r.seq == 0) {
        r.old = r.values;
        r.kind = ukModify;
        r.seq = d->nextSeq++;
        r.changed = QVector<bool>(descs_.size(), false);
    }
    r.values[col] = v;
    r.changed[col] = true;
    emit RowChanged(row);
}

// ---- sorting

namespace {

// One sort key's values, made comparable once before sorting.
struct KeyColumn {
    enum Kind { Int, Real, Text, Bytes } kind = Int;
    bool ascending = true;
    std::vector<char> null;
    std::vector<qint64> ints;
    std::vector<double> reals;
    std::vector<QCollatorSortKey> texts;
    std::vector<QByteArray> bytes;

    int compare(int a, int b) const {
        if (null[a] || null[b]) return int(!null[a]) - int(!null[b]);
        switch (kind) {
        case Int: return ints[a] < ints[b] ? -1 : ints[a] > ints[b];
        case Real: return reals[a] < reals[b] ? -1 : reals[a] > reals[b];
        case Text: return texts[a].compare(texts[b]);
        case Bytes: return bytes[a] < bytes[b] ? -1 : bytes[a] > bytes[b];
        }
        return 0;
    }
};

qint64 TimeKey(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::QDate: return v.toDate().toJulianDay() * 86400000LL;
    case QMetaType::QTime: return v.toTime().msecsSinceStartOfDay();
    default: {
        const QDateTime dt = v.toDateTime();
        return dt.date().toJulianDay() * 86400000LL + dt.time().msecsSinceStartOfDay();
    }
    }
}

}  // namespace

const QList<TSortKey>& TCustomClientDataSet::SortKeys() const { return d->sortKeys; }

void TCustomClientDataSet::SortBy(const QList<TSortKey>& keys) {
    if (!Active()) return;
    checkBrowseMode();
    const int n = int(d->rows.size());
    std::vector<KeyColumn> cols;
    QCollator collator;
    for (const TSortKey& key : keys) {
        TField* f = FindField(key.field);
        const int col = f ? f->index_ : ColumnIndex(key.field);
        if (col < 0) throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(key.field));
        KeyColumn kc;
        kc.ascending = key.ascending;
        switch (descs_[col].kind) {
        case ftString: case ftFixedChar: kc.kind = KeyColumn::Text; break;
        case ftBlob: kc.kind = KeyColumn::Bytes; break;
        case ftFMTBcd: case ftFloat: kc.kind = KeyColumn::Real; break;
        default: kc.kind = KeyColumn::Int; break;
        }
        kc.null.resize(n);
        if (kc.kind == KeyColumn::Text) kc.texts.reserve(n);
        for (int i = 0; i < n; ++i) {
            const QVariant& v = d->rows[i].values.at(col);
            kc.null[i] = !v.isValid();
            switch (kc.kind) {
            case KeyColumn::Text:
                // Folded first: the C locale's collator compares code points, letter case included.
                kc.texts.push_back(collator.sortKey(ShowBytes(v.toByteArray()).toCaseFolded()));
                break;
            case KeyColumn::Bytes: kc.bytes.push_back(InMemory(v).toByteArray()); break;
            case KeyColumn::Real: kc.reals.push_back(v.typeId() == QMetaType::QString ? v.toString().toDouble() : v.toDouble()); break;
            case KeyColumn::Int: {
                const int t = v.typeId();
                kc.ints.push_back(t == QMetaType::QDate || t == QMetaType::QTime || t == QMetaType::QDateTime ? TimeKey(v)
                                                                                                           : v.toLongLong());
                break;
            }
            }
        }
        cols.push_back(std::move(kc));
    }

    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    if (cols.empty()) {
        std::stable_sort(order.begin(), order.end(), [this](int a, int b) { return d->rows[a].id < d->rows[b].id; });
    } else {
        std::stable_sort(order.begin(), order.end(), [&cols](int a, int b) {
            for (const KeyColumn& kc : cols) {
                const int c = kc.compare(a, b);
                if (c != 0) return kc.ascending ? c < 0 : c > 0;
            }
            return false;
        });
    }
    const quint64 current = d->cur >= 0 ? d->rows[d->cur].id : 0;
    QList<Rec> sorted;
    sorted.reserve(n);
    int newCur = -1;
    for (int i : order) {
        if (d->rows[i].id == current) newCur = int(sorted.size());
        sorted.append(std::move(d->rows[i]));
    }
    d->rows = std::move(sorted);
    d->sortKeys = keys;
    d->cur = newCur;
    emit DataChanged();
    emit RecordMoved();
}

// ---------------------------------------------------------------- packet dataset

void TPacketDataSet::Load(const QList<FieldDesc>& fields, const QList<TCustomProvider::Change>& changes) {
    changes_ = changes;
    QList<Row> rows;
    rows.reserve(changes.size());
    for (const auto& c : changes) rows.append(c.kind == ukDelete ? c.oldValues : c.newValues);
    CreateDataSet(fields, std::move(rows));
}

TUpdateKind TPacketDataSet::UpdateKind() const {
    const int i = RecNo() - 1;
    return i >= 0 && i < changes_.size() ? changes_[i].kind : ukModify;
}

QVariant TPacketDataSet::OldValue(const QString& fieldName) const {
    const int i = RecNo() - 1;
    const int col = ColumnIndex(fieldName);
    if (i < 0 || i >= changes_.size() || col < 0) return {};
    return changes_[i].oldValues.value(col);
}

// ---------------------------------------------------------------- data source

TDataSource::TDataSource(QObject* owner, const QString& name) : QObject(owner) { setObjectName(name); }

void TDataSource::SetDataSet(TCustomClientDataSet* ds) {
    if (ds == dataset_) return;
    if (dataset_) disconnect(dataset_, nullptr, this, nullptr);
    dataset_ = ds;
    if (ds) {
        connect(ds, &TCustomClientDataSet::DataChanged, this, &TDataSource::DataChanged);
        connect(ds, &TCustomClientDataSet::RowChanged, this, &TDataSource::RowChanged);
        connect(ds, &TCustomClientDataSet::RowInserted, this, &TDataSource::RowInserted);
        connect(ds, &TCustomClientDataSet::RowRemoved, this, &TDataSource::RowRemoved);
        connect(ds, &TCustomClientDataSet::RecordMoved, this, &TDataSource::RecordMoved);
        connect(ds, &TCustomClientDataSet::StateChanged, this, &TDataSource::StateChanged);
        connect(ds, &QObject::destroyed, this, [this] { emit DataSetChanged(); });
    }
    emit DataSetChanged();
}
