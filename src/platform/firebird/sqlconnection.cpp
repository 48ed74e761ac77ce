#include "platform/firebird/sqlconnection.h"

#include <firebird/Interface.h>

#include <list>
#include <optional>

#include "platform/ansitext.h"
#include "platform/exceptions.h"
#include "platform/firebird/attachment.h"
#include "platform/firebird/messages.h"
#include "platform/firebird/statement.h"
#include "platform/firebird/transaction.h"

namespace {

const QString kConnectFailed = QStringLiteral("dbExpress Error: [0x0015]: Connection failed\r\n");
constexpr size_t kStatementCacheSize = 64;

bool Cacheable(unsigned type) {
    switch (type) {
    case isc_info_sql_stmt_select: case isc_info_sql_stmt_insert: case isc_info_sql_stmt_update:
    case isc_info_sql_stmt_delete: case isc_info_sql_stmt_exec_procedure: case isc_info_sql_stmt_select_for_upd:
        return true;
    default:
        return false;
    }
}

// A prepared statement and its output, described once.
struct Prepared {
    fb::Statement stmt;
    fb::Output output;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// TConnectionParams

int TConnectionParams::IndexOfName(const QString& key) const {
    for (int i = 0; i < Entries.size(); ++i) {
        const QString& e = Entries[i];
        const int eq = e.indexOf(QLatin1Char('='));
        if (eq >= 0 && QStringView(e).left(eq).compare(key, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

QString TConnectionParams::Value(const QString& key) const {
    const int i = IndexOfName(key);
    if (i < 0) return {};
    const QString& e = Entries[i];
    return e.mid(e.indexOf(QLatin1Char('=')) + 1);
}

void TConnectionParams::SetValue(const QString& key, const QString& value) {
    if (value.isEmpty()) {
        if (const int i = IndexOfName(key); i >= 0) Entries.removeAt(i);
    } else {
        Store(key, value);
    }
}

void TConnectionParams::Store(const QString& key, const QString& value) {
    const int i = IndexOfName(key);
    if (i >= 0) Entries[i] = key + QLatin1Char('=') + value;
    else Entries.append(key + QLatin1Char('=') + value);
}

// ---------------------------------------------------------------------------------------------
// TSQLConnection

struct TSQLConnection::Impl {
    std::optional<fb::Attachment> att;
    unsigned dialect = 3;
    fb::TransactionOptions writing;  // a statement's transaction of its own

    // Under read committed, SELECTs share one read-only transaction kept open with the
    // attachment. It sees each commit as it happens, and the engine counts it committed from
    // its start, so it holds back no garbage collection. What it saves: every transaction
    // start rewrites the header page, a synchronous write with forced writes on, which made
    // each article's lookup cost as much disk time as its apply. Under snapshot isolation
    // each statement keeps its own transaction.
    bool SharedReads() const { return writing.isolation != fb::TransactionOptions::Snapshot; }
    std::optional<fb::Transaction> readTra;

    fb::Transaction& ReadTransaction() {
        if (!readTra) {
            fb::TransactionOptions reading = writing;
            reading.readOnly = true;
            readTra.emplace(*att, reading);
        }
        return *readTra;
    }
    void EndReadTransaction() {
        if (!readTra) return;
        try {
            readTra->Commit();
        } catch (const EDatabaseError&) {
            // a lost connection: the transaction goes all the same
        }
        readTra.reset();
    }

    // Prepared statements kept for the life of the attachment, keyed by their text.
    struct Kept {
        QString sql;
        Prepared prepared;
        quint64 lastUse = 0;
    };
    std::list<Kept> cache;
    quint64 uses = 0;

    // The prepared statement for `sql`: from the cache, or prepared now in `tra`. A statement
    // that is not kept (DDL and the like) is handed over in `once`.
    Prepared& Statement(const QString& sql, fb::Transaction& tra, std::optional<Prepared>* once) {
        for (Kept& k : cache) {
            if (k.sql == sql) {
                k.lastUse = ++uses;
                return k.prepared;
            }
        }
        fb::Statement stmt(*att, tra, sql.toLocal8Bit(), dialect);
        fb::Output output = fb::Output::Of(att->client(), stmt.OutputMetadata());
        if (!Cacheable(stmt.Type())) {
            // DDL may change what the kept statements use; let them go before it runs.
            if (stmt.Type() == isc_info_sql_stmt_ddl) cache.clear();
            return once->emplace(Prepared{std::move(stmt), std::move(output)});
        }
        if (cache.size() >= kStatementCacheSize) {
            auto oldest = cache.begin();
            for (auto it = cache.begin(); it != cache.end(); ++it)
                if (it->lastUse < oldest->lastUse) oldest = it;
            cache.erase(oldest);
        }
        cache.push_back(Kept{sql, Prepared{std::move(stmt), std::move(output)}, ++uses});
        return cache.back().prepared;
    }

    template <class Work>
    void RunInItsTransaction(const QString& sql, Work&& work);
};

// The transaction policy, in one place: which transaction runs the statement `sql`, handed
// to `work` with the statement prepared.
// - Snapshot isolation: a transaction of its own, as every statement.
// - Read committed: a SELECT runs in the shared read-only transaction, except on the
//   monitoring tables, which hold still for the life of the transaction that first reads
//   them. A SELECT that the read-only transaction refuses (a selectable procedure that
//   writes) runs once more in a transaction of its own.
//   DDL ends the shared transaction first: nothing of ours stays open across it.
// - Everything else: a transaction of its own.
// A transaction of its own is committed when `work` succeeds and rolled back when it fails.
template <class Work>
void TSQLConnection::Impl::RunInItsTransaction(const QString& sql, Work&& work) {
    std::optional<Prepared> once;
    if (!SharedReads()) {
        fb::Transaction own(*att, writing);
        work(Statement(sql, own, &once), own);
        own.Commit();
        return;
    }
    Prepared& p = Statement(sql, ReadTransaction(), &once);
    if (p.stmt.Type() == isc_info_sql_stmt_ddl) EndReadTransaction();
    const bool monitoring = sql.contains(QLatin1String("MON$"), Qt::CaseInsensitive);
    if (p.stmt.Type() == isc_info_sql_stmt_select && !monitoring) {
        try {
            work(p, ReadTransaction());
            return;
        } catch (const EDatabaseError& e) {
            if (e.ErrorCode() != isc_read_only_trans) throw;
        }
    }
    fb::Transaction own(*att, writing);
    work(p, own);
    own.Commit();
}

QStringList TSQLConnection::DriverParams() {
    return QStringList{
        QStringLiteral("BlobSize=-1"),
        QStringLiteral("CommitRetain=False"),
        QStringLiteral("Database="),
        QStringLiteral("DriverName=Interbase"),
        QStringLiteral("ErrorResourceFile="),
        QStringLiteral("LocaleCode=0000"),
        QStringLiteral("Password="),
        QStringLiteral("RoleName=RoleName"),
        QStringLiteral("ServerCharSet="),
        QStringLiteral("SQLDialect=3"),
        QStringLiteral("Interbase TransIsolation=ReadCommited"),
        QStringLiteral("User_Name=sysdba"),
        QStringLiteral("WaitOnLocks=True"),
    };
}

TSQLConnection::TSQLConnection(QObject* owner, const QString& name) : QObject(owner), d(new Impl) {
    setObjectName(name);
    Params.Entries = DriverParams();
}

TSQLConnection::~TSQLConnection() {
    OnStateChange = nullptr;
    Close();
    for (TSQLQuery* q : std::as_const(queries_)) q->conn_ = nullptr;
}

void TSQLConnection::setState(State s) {
    if (state_ == s) return;
    state_ = s;
    if (OnStateChange) OnStateChange(s);
}

void TSQLConnection::registerQuery(TSQLQuery* q) {
    if (!queries_.contains(q)) queries_.append(q);
}

void TSQLConnection::unregisterQuery(TSQLQuery* q) { queries_.removeAll(q); }

void TSQLConnection::Open() {
    if (state_ != csClosed) return;
    const std::function<void(bool)> busy = OnBusy;
    if (busy) busy(true);
    setState(csConnecting);
    try {
        // Everything is read from the parameter list now, when connecting.
        // The client library here takes a file name as UTF-8 and refuses other bytes; the one of
        // Windows takes it in the ANSI code page and converts it. A location that is not UTF-8
        // is converted as there, from the code page of the settings.
        QByteArray database = Params.Bytes(QStringLiteral("Database")).trimmed();
        if (!IsUtf8(database)) database = ShowBytes(database).toUtf8();
        fb::AttachOptions options;
        options.user = Params.Value(QStringLiteral("User_Name"));
        options.password = Params.Value(QStringLiteral("Password"));
        options.role = Params.Value(QStringLiteral("RoleName"));
        options.charset = Params.Value(QStringLiteral("ServerCharSet"));
        bool ok = false;
        options.dialect = Params.Value(QStringLiteral("SQLDialect")).trimmed().toInt(&ok);
        if (!ok || options.dialect < 1 || options.dialect > 3) options.dialect = 3;
        // CommitRetain: every statement runs in a transaction of its own, ended by a plain
        // commit, so there is no context to retain. BlobSize: blobs are always read whole.
        const QString isolation = Params.Value(DriverName + QStringLiteral(" TransIsolation")).toLower();
        fb::TransactionOptions writing;
        writing.wait = Params.Value(QStringLiteral("WaitOnLocks")).trimmed().toUpper() == QStringLiteral("TRUE");
        if (isolation == QStringLiteral("repeatableread")) writing.isolation = fb::TransactionOptions::Snapshot;
        else if (isolation == QStringLiteral("dirtyread"))
            writing.isolation = fb::TransactionOptions::ReadCommittedRecordVersion;

        const fb::Client& client = fb::Client::Load(VendorLib, GetDriverFunc);
        try {
            d->att.emplace(client, database, options);
        } catch (const EDatabaseError& e) {
            throw EDatabaseError(kConnectFailed + e.Message(), e.ErrorCode(), e.SqlState());
        }
        d->dialect = unsigned(options.dialect);
        d->writing = writing;
    } catch (...) {
        if (busy) busy(false);
        setState(csClosed);
        throw;
    }
    if (busy) busy(false);
    setState(csOpen);
}

unsigned TSQLConnection::Dialect() const { return state_ == csOpen ? d->dialect : 3; }

void TSQLConnection::Close() {
    if (state_ != csOpen) return;
    for (TSQLQuery* q : QList<TSQLQuery*>(queries_))
        if (q->Active()) q->Close();
    d->cache.clear();
    d->EndReadTransaction();
    d->att.reset();  // detaches quietly: a lost connection's attachment goes all the same
    setState(csClosed);
}

TSQLConnection::Result TSQLConnection::Query(const QString& sql, const QVector<QVariant>& params, Blobs blobs) {
    Open();
    const QVector<QVariant> values = InMemory(params);
    Result r;
    d->RunInItsTransaction(sql, [&](Prepared& p, fb::Transaction& tra) {
        fb::Input in = fb::Input::Bind(*d->att, tra, p.stmt.InputMetadata(), values);
        fb::Spill spill{blobs == Blobs::Spilled, {}};
        std::vector<unsigned char> out(qMax(p.output.length, 1u), 0);
        r = Result{p.output.fields, {}};
        if (p.stmt.IsSelect()) {
            fb::Cursor cursor = p.stmt.Open(tra, in.Meta(), in.Data());
            while (cursor.Fetch(out.data())) r.rows.append(fb::ReadRow(*d->att, tra, p.output, out.data(), &spill));
            cursor.Close();
        } else {
            const bool hasOutput = !r.fields.isEmpty();
            p.stmt.Execute(tra, in.Meta(), in.Data(), hasOutput ? out.data() : nullptr);
            if (hasOutput) r.rows.append(fb::ReadRow(*d->att, tra, p.output, out.data(), &spill));
        }
    });
    return r;
}

int TSQLConnection::Execute(const QString& sql, const QVector<QVariant>& params, Count count) {
    Open();
    const QVector<QVariant> values = InMemory(params);
    int affected = -1;
    d->RunInItsTransaction(sql, [&](Prepared& p, fb::Transaction& tra) {
        fb::Input in = fb::Input::Bind(*d->att, tra, p.stmt.InputMetadata(), values);
        if (p.stmt.IsSelect()) {
            p.stmt.Open(tra, in.Meta(), in.Data()).Close();
            return;
        }
        const bool hasOutput = !p.output.fields.isEmpty();
        std::vector<unsigned char> out(hasOutput ? p.output.length : 0);
        p.stmt.Execute(tra, in.Meta(), in.Data(), hasOutput ? out.data() : nullptr);
        if (count == Count::Rows) affected = int(p.stmt.AffectedRows());
    });
    return affected;
}

bool TSQLConnection::IsRowRefusal(const EDatabaseError& e) {
    // By the first code of the status vector, which names what failed; the SQLSTATE alone
    // would not do: it is taken from the first code that has a specific one, so a generic
    // failure followed by a constraint's code would read as the constraint.
    switch (e.ErrorCode()) {
    // integrity of the row
    case isc_check_constraint: case isc_unique_key_violation: case isc_no_dup: case isc_foreign_key:
    case isc_not_valid: case isc_not_valid_for: case isc_integ_fail:
    // a trigger's exception for the row
    case isc_except: case isc_except2:
    // a value of the row, or one computed from it, that cannot be stored
    case isc_arith_except: case isc_convert_error: case isc_string_truncation: case isc_numeric_out_of_range:
    case isc_transliteration_failed: case isc_malformed_string:
    // another transaction holds or has changed the row, as when the update finds it changed
    case isc_deadlock: case isc_update_conflict: case isc_lock_conflict: case isc_lock_timeout:
        return true;
    case isc_dsql_error:
        // The SQL layer's wrapper: a parameter's value that the column cannot take carries a
        // data exception (22) or a constraint (23); anything else is the statement's own fault.
        return e.SqlState().startsWith(QLatin1String("22")) || e.SqlState().startsWith(QLatin1String("23"));
    default:
        return false;
    }
}
