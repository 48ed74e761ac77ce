#include "platform/firebird/sqlconnection.h"

#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>

#include <cstring>
#include <optional>
#include <vector>

#include "platform/ansitext.h"
#include "platform/firebird/blobspill.h"
#include "platform/exceptions.h"
#include "platform/firebird/fbclient.h"

using namespace Firebird;
using fbclient::Client;
using fbclient::Ref;
using fbclient::Status;

namespace {

const QString kConnectFailed =
    QStringLiteral("dbExpress Error: [0x0015]: Connection failed\r\nSQL Server Error: ");
constexpr size_t kStatementCacheSize = 64;

// Owner of an open result set or blob: closes it when dropped, releases it when closing fails.
template <class T>
struct Closing {
    const Client& client;
    Ref<T> ref;
    ~Closing() {
        if (!ref) return;
        Status st(client);
        ref->close(st.get());
        if (!st.Failed()) ref.Forget();
    }
    void Close(Status& st) {
        ref->close(st.get());
        st.Check();
        ref.Forget();
    }
};

void FreeStatement(const Client& c, Ref<IStatement>& s) {
    if (!s) return;
    Status st(c);
    s->free(st.get());
    if (st.Failed()) s.Reset();
    else s.Forget();
}

// One transaction of the connection; rolled back when dropped without a commit.
class Transaction {
public:
    Transaction(const Client& c, IAttachment* att, const QByteArray& tpb) : client_(c) {
        Status st(c);
        tra_.Reset(att->startTransaction(st.get(), unsigned(tpb.size()),
                                         reinterpret_cast<const unsigned char*>(tpb.constData())));
        st.Check();
    }
    ~Transaction() {
        if (!tra_) return;
        Status st(client_);
        tra_->rollback(st.get());
        if (!st.Failed()) tra_.Forget();
    }
    ITransaction* get() const { return tra_.get(); }
    void Commit() {
        Status st(client_);
        tra_->commit(st.get());
        st.Check();
        tra_.Forget();
    }

private:
    const Client& client_;
    Ref<ITransaction> tra_;
};

int BytesPerChar(unsigned charset) {
    switch (charset & 0xFF) {
    case 3: return 3;                               // UNICODE_FSS
    case 4: case 69: return 4;                      // UTF8, GB18030
    case 5: case 6: case 44: case 56: case 57: case 67: case 68: return 2;  // Asian multi-byte
    default: return 1;
    }
}

// An integer with `scale` implied decimal places as exact decimal text ("12.50").
QString ScaledText(qint64 value, int scale) {
    const bool negative = value < 0;
    quint64 magnitude = negative ? quint64(0) - quint64(value) : quint64(value);
    QString digits = QString::number(magnitude);
    if (scale <= 0) return (negative ? QStringLiteral("-") : QString()) + digits;
    if (digits.size() <= scale) digits = QString(scale + 1 - digits.size(), QLatin1Char('0')) + digits;
    digits.insert(digits.size() - scale, QLatin1Char('.'));
    return (negative ? QStringLiteral("-") : QString()) + digits;
}

template <class T>
T ReadAt(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T>
void WriteAt(unsigned char* p, const T& v) {
    std::memcpy(p, &v, sizeof v);
}

QList<FieldDesc> DescribeColumns(Status& st, IMessageMetadata* meta) {
    QList<FieldDesc> fields;
    const unsigned n = meta->getCount(st.get());
    st.Check();
    for (unsigned i = 0; i < n; ++i) {
        FieldDesc f;
        f.name = QString::fromLocal8Bit(meta->getAlias(st.get(), i));
        f.relation = QString::fromLocal8Bit(meta->getRelation(st.get(), i));
        f.origin = QString::fromLocal8Bit(meta->getField(st.get(), i));
        const unsigned type = meta->getType(st.get(), i) & ~1u;
        const int scale = -meta->getScale(st.get(), i);
        const unsigned length = meta->getLength(st.get(), i);
        const unsigned charset = meta->getCharSet(st.get(), i);
        const int subType = meta->getSubType(st.get(), i);
        f.required = !meta->isNullable(st.get(), i);
        st.Check();
        auto integer = [&](TFieldType plain, int precision) {
            if (scale > 0) {
                f.kind = ftFMTBcd;
                f.precision = precision;
                f.scale = scale;
            } else {
                f.kind = plain;
            }
        };
        switch (type) {
        case SQL_TEXT: f.kind = ftFixedChar; f.size = int(length) / BytesPerChar(charset); break;
        case SQL_VARYING: f.kind = ftString; f.size = int(length) / BytesPerChar(charset); break;
        case SQL_SHORT: integer(ftSmallint, 4); break;
        case SQL_LONG: integer(ftInteger, 9); break;
        case SQL_INT64: integer(ftLargeint, 18); break;
        case SQL_FLOAT: case SQL_DOUBLE: case SQL_D_FLOAT: f.kind = ftFloat; break;
        case SQL_TYPE_DATE: f.kind = ftDate; break;
        case SQL_TYPE_TIME: f.kind = ftTime; break;
        case SQL_TIMESTAMP: f.kind = ftDateTime; break;
        case SQL_BLOB: f.kind = ftBlob; f.blobSubType = subType; break;
        case SQL_BOOLEAN: f.kind = ftBoolean; break;
        default: f.kind = ftString; break;
        }
        fields.append(f);
    }
    return fields;
}

// Where the large blobs of one result go: a file of their own, made when the first one comes.
struct Spill {
    bool on = false;
    QExplicitlySharedDataPointer<BlobSpill> file;
};

QVariant ReadBlob(const Client& c, Status& st, IAttachment* att, ITransaction* tra, ISC_QUAD id, Spill* spill) {
    Closing<IBlob> blob{c, Ref<IBlob>(att->openBlob(st.get(), tra, &id, 0, nullptr))};
    st.Check();
    // No length asked first (through the server, one round trip more per blob), and one
    // buffer for every read: a fresh zero-filled one of 64 KB per blob cost more than
    // reading a picture of 20 KB.
    thread_local std::vector<char> chunk(65535);
    QByteArray data;
    qint64 spilledAt = -1;  // where the value begins in the spill file, once it goes there
    for (;;) {
        unsigned got = 0;
        const int rc = blob.ref->getSegment(st.get(), unsigned(chunk.size()), chunk.data(), &got);
        st.Check();
        if (rc != IStatus::RESULT_OK && rc != IStatus::RESULT_SEGMENT) break;
        // A long value goes to the file segment by segment, so that not even one is held whole.
        if (spilledAt < 0 && spill->on && data.size() + qsizetype(got) > BlobSpill::kAbove) {
            if (!spill->file) spill->file = BlobSpill::Create();
            spilledAt = spill->file->End();
            spill->file->Append(data.constData(), data.size());
            data = QByteArray();
        }
        if (spilledAt >= 0) spill->file->Append(chunk.data(), qsizetype(got));
        // The first segment (most often the whole picture) gets a value of its own size: an
        // append would reserve room to grow that every value held in memory would carry.
        else if (data.isNull()) data = QByteArray(chunk.data(), qsizetype(got));
        else data.append(chunk.data(), got);
    }
    blob.Close(st);
    if (spilledAt >= 0)
        return QVariant::fromValue(SpilledBlob(spill->file.data(), spilledAt, spill->file->End() - spilledAt));
    if (data.capacity() - data.size() > 4096) data.squeeze();
    return data;
}

ISC_QUAD WriteBlob(const Client& c, Status& st, IAttachment* att, ITransaction* tra, const QByteArray& bytes) {
    ISC_QUAD id{};
    Closing<IBlob> blob{c, Ref<IBlob>(att->createBlob(st.get(), tra, &id, 0, nullptr))};
    st.Check();
    constexpr qsizetype kSegment = 32768;
    for (qsizetype pos = 0; pos < bytes.size(); pos += kSegment) {
        const qsizetype n = qMin(kSegment, bytes.size() - pos);
        blob.ref->putSegment(st.get(), unsigned(n), bytes.constData() + pos);
        st.Check();
    }
    blob.Close(st);
    return id;
}

Row ReadRow(const Client& c, Status& st, IAttachment* att, ITransaction* tra, IMessageMetadata* meta,
            const unsigned char* buf, Spill* spill) {
    const unsigned n = meta->getCount(st.get());
    st.Check();
    Row row;
    row.reserve(int(n));
    for (unsigned i = 0; i < n; ++i) {
        const unsigned type = meta->getType(st.get(), i) & ~1u;
        const int scale = -meta->getScale(st.get(), i);
        const unsigned length = meta->getLength(st.get(), i);
        const unsigned offset = meta->getOffset(st.get(), i);
        const unsigned nullOffset = meta->getNullOffset(st.get(), i);
        st.Check();
        if (ReadAt<short>(buf + nullOffset)) {
            row.append(QVariant());
            continue;
        }
        const unsigned char* p = buf + offset;
        auto integer = [&](qint64 v) { return scale > 0 ? QVariant(ScaledText(v, scale)) : QVariant(qlonglong(v)); };
        switch (type) {
        case SQL_TEXT: row.append(QByteArray(reinterpret_cast<const char*>(p), int(length))); break;
        case SQL_VARYING: {
            const unsigned short len = ReadAt<unsigned short>(p);
            row.append(QByteArray(reinterpret_cast<const char*>(p + 2), len));
            break;
        }
        case SQL_SHORT: row.append(integer(ReadAt<qint16>(p))); break;
        case SQL_LONG: row.append(integer(ReadAt<qint32>(p))); break;
        case SQL_INT64: row.append(integer(ReadAt<qint64>(p))); break;
        case SQL_FLOAT: row.append(double(ReadAt<float>(p))); break;
        case SQL_DOUBLE: case SQL_D_FLOAT: row.append(ReadAt<double>(p)); break;
        case SQL_TYPE_DATE: {
            unsigned y = 0, m = 0, d = 0;
            c.util->decodeDate(ReadAt<ISC_DATE>(p), &y, &m, &d);
            row.append(QDate(int(y), int(m), int(d)));
            break;
        }
        case SQL_TYPE_TIME: {
            unsigned h = 0, mi = 0, s = 0, fr = 0;
            c.util->decodeTime(ReadAt<ISC_TIME>(p), &h, &mi, &s, &fr);
            row.append(QTime(int(h), int(mi), int(s), int(fr / 10)));
            break;
        }
        case SQL_TIMESTAMP: {
            const auto ts = ReadAt<ISC_TIMESTAMP>(p);
            unsigned y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0, fr = 0;
            c.util->decodeDate(ts.timestamp_date, &y, &m, &d);
            c.util->decodeTime(ts.timestamp_time, &h, &mi, &s, &fr);
            row.append(QDateTime(QDate(int(y), int(m), int(d)), QTime(int(h), int(mi), int(s), int(fr / 10))));
            break;
        }
        case SQL_BLOB: row.append(ReadBlob(c, st, att, tra, ReadAt<ISC_QUAD>(p), spill)); break;
        case SQL_BOOLEAN: row.append(bool(ReadAt<FB_BOOLEAN>(p))); break;
        default: row.append(QVariant()); break;
        }
    }
    return row;
}

bool IsNullValue(const QVariant& v) { return !v.isValid() || v.isNull(); }

QByteArray TextBytes(const QVariant& v) {
    if (v.typeId() == QMetaType::QByteArray) return v.toByteArray();
    return v.toString().toLocal8Bit();
}

// The input message of one execution: metadata coerced to the values' own types, and the
// buffer that holds them.
struct InputMessage {
    Ref<IMessageMetadata> meta;
    std::vector<unsigned char> buffer;
    IMessageMetadata* Meta() const { return meta.get(); }
    unsigned char* Data() { return buffer.empty() ? nullptr : buffer.data(); }
};

void BindParams(const Client& c, Status& st, IAttachment* att, ITransaction* tra, IStatement* stmt,
                const QVector<QVariant>& params, InputMessage& msg) {
    Ref<IMessageMetadata> declared(stmt->getInputMetadata(st.get()));
    st.Check();
    const unsigned n = declared->getCount(st.get());
    st.Check();
    if (n != unsigned(params.size()))
        throw EDatabaseError(QStringLiteral("The statement takes %1 parameters; %2 were given")
                                 .arg(n)
                                 .arg(params.size()));
    if (n == 0) return;

    Ref<IMetadataBuilder> builder(declared->getBuilder(st.get()));
    st.Check();
    std::vector<QByteArray> texts(n);
    std::vector<bool> asBlob(n, false);
    for (unsigned i = 0; i < n; ++i) {
        const QVariant& v = params[int(i)];
        if (IsNullValue(v)) continue;  // the declared type, with the null flag set below
        const unsigned declaredType = declared->getType(st.get(), i) & ~1u;
        st.Check();
        auto set = [&](unsigned type, unsigned length) {
            builder->setType(st.get(), i, type);
            st.Check();
            builder->setLength(st.get(), i, length);
            st.Check();
            builder->setScale(st.get(), i, 0);
            st.Check();
        };
        switch (v.typeId()) {
        case QMetaType::Bool: set(SQL_BOOLEAN, sizeof(FB_BOOLEAN)); break;
        case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
        case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
            set(SQL_INT64, sizeof(ISC_INT64));
            break;
        case QMetaType::Double: case QMetaType::Float: set(SQL_DOUBLE, sizeof(double)); break;
        case QMetaType::QDate: set(SQL_TYPE_DATE, sizeof(ISC_DATE)); break;
        case QMetaType::QTime: set(SQL_TYPE_TIME, sizeof(ISC_TIME)); break;
        case QMetaType::QDateTime: set(SQL_TIMESTAMP, sizeof(ISC_TIMESTAMP)); break;
        default:
            texts[i] = TextBytes(v);
            // A short blob travels as text, which the server turns into the blob: making it
            // here took three more round trips through the server.
            if (declaredType == SQL_BLOB && texts[i].size() > 32765) {
                asBlob[i] = true;  // keeps the declared blob type: a blob is made from the bytes
            } else {
                if (texts[i].size() > 32765)
                    throw EDatabaseError(QStringLiteral("Parameter %1: text of %2 bytes is too long")
                                             .arg(i + 1)
                                             .arg(texts[i].size()));
                set(SQL_VARYING, unsigned(qMax<qsizetype>(1, texts[i].size())));
                builder->setCharSet(st.get(), i, 0);  // NONE: the server converts the text
                st.Check();
            }
            break;
        }
    }
    msg.meta.Reset(builder->getMetadata(st.get()));
    st.Check();
    IMessageMetadata* meta = msg.meta.get();
    const unsigned length = meta->getMessageLength(st.get());
    st.Check();
    msg.buffer.assign(length, 0);
    unsigned char* buf = msg.buffer.data();

    for (unsigned i = 0; i < n; ++i) {
        const QVariant& v = params[int(i)];
        const unsigned offset = meta->getOffset(st.get(), i);
        const unsigned nullOffset = meta->getNullOffset(st.get(), i);
        const unsigned type = meta->getType(st.get(), i) & ~1u;
        st.Check();
        if (IsNullValue(v)) {
            WriteAt<short>(buf + nullOffset, -1);
            continue;
        }
        WriteAt<short>(buf + nullOffset, 0);
        unsigned char* p = buf + offset;
        if (asBlob[i]) {
            WriteAt(p, WriteBlob(c, st, att, tra, texts[i]));
            continue;
        }
        switch (type) {
        case SQL_BOOLEAN: WriteAt<FB_BOOLEAN>(p, v.toBool() ? 1 : 0); break;
        case SQL_INT64: WriteAt<ISC_INT64>(p, v.toLongLong()); break;
        case SQL_DOUBLE: WriteAt<double>(p, v.toDouble()); break;
        case SQL_TYPE_DATE: {
            const QDate d = v.toDate();
            WriteAt<ISC_DATE>(p, c.util->encodeDate(unsigned(d.year()), unsigned(d.month()), unsigned(d.day())));
            break;
        }
        case SQL_TYPE_TIME: {
            const QTime t = v.toTime();
            WriteAt<ISC_TIME>(p, c.util->encodeTime(unsigned(t.hour()), unsigned(t.minute()), unsigned(t.second()),
                                                    unsigned(t.msec()) * 10));
            break;
        }
        case SQL_TIMESTAMP: {
            const QDateTime dt = v.toDateTime();
            const QDate d = dt.date();
            const QTime t = dt.time();
            ISC_TIMESTAMP ts;
            ts.timestamp_date = c.util->encodeDate(unsigned(d.year()), unsigned(d.month()), unsigned(d.day()));
            ts.timestamp_time = c.util->encodeTime(unsigned(t.hour()), unsigned(t.minute()), unsigned(t.second()),
                                                   unsigned(t.msec()) * 10);
            WriteAt(p, ts);
            break;
        }
        case SQL_VARYING: {
            WriteAt<unsigned short>(p, static_cast<unsigned short>(texts[i].size()));
            if (!texts[i].isEmpty()) std::memcpy(p + 2, texts[i].constData(), size_t(texts[i].size()));
            break;
        }
        default: break;
        }
    }
}

bool Cacheable(unsigned type) {
    switch (type) {
    case isc_info_sql_stmt_select: case isc_info_sql_stmt_insert: case isc_info_sql_stmt_update:
    case isc_info_sql_stmt_delete: case isc_info_sql_stmt_exec_procedure: case isc_info_sql_stmt_select_for_upd:
        return true;
    default:
        return false;
    }
}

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
    const int i = IndexOfName(key);
    if (value.isEmpty()) {
        if (i >= 0) Entries.removeAt(i);
    } else if (i >= 0) {
        Entries[i] = key + QLatin1Char('=') + value;
    } else {
        Entries.append(key + QLatin1Char('=') + value);
    }
}

namespace {

// Length of the valid UTF-8 sequence at bytes[i], 0 when there is none (overlong forms,
// surrogates and code points beyond U+10FFFF are not valid).

}  // namespace

// ---------------------------------------------------------------------------------------------
// TSQLConnection

struct TSQLConnection::Impl {
    const Client* client = nullptr;
    Ref<IAttachment> att;
    QByteArray tpb;
    unsigned dialect = 3;

    // Under read committed, SELECTs share one read-only transaction kept open with the
    // attachment. It sees each commit as it happens, and the engine counts it committed from
    // its start, so it holds back no garbage collection. What it saves: every transaction
    // start rewrites the header page, a synchronous write with forced writes on, which made
    // each article's lookup cost as much disk time as its apply. Empty readTpb: snapshot
    // isolation, where each statement keeps its own transaction.
    QByteArray readTpb;
    Ref<ITransaction> readTra;

    ITransaction* ReadTransaction(Status& st) {
        if (!readTra) {
            readTra.Reset(att->startTransaction(st.get(), unsigned(readTpb.size()),
                                                reinterpret_cast<const unsigned char*>(readTpb.constData())));
            st.Check();
        }
        return readTra.get();
    }
    void EndReadTransaction() {
        if (!readTra) return;
        Status st(*client);
        readTra->commit(st.get());
        if (st.Failed()) readTra.Reset();
        else readTra.Forget();
    }

    // Prepared statements kept for the life of the attachment, keyed by their text.
    struct Prepared {
        QString sql;
        Ref<IStatement> stmt;
        unsigned type = 0;
        quint64 lastUse = 0;
    };
    std::vector<Prepared> cache;
    quint64 uses = 0;

    void FreeStatements() {
        for (auto& p : cache) FreeStatement(*client, p.stmt);
        cache.clear();
    }

    // The prepared statement for `sql`: from the cache, or prepared now. A statement that is
    // not kept (DDL and the like) is handed over in `own`.
    IStatement* Statement(Status& st, ITransaction* tra, const QString& sql, unsigned* type,
                          Ref<IStatement>* own) {
        for (auto& p : cache) {
            if (p.sql == sql) {
                p.lastUse = ++uses;
                *type = p.type;
                return p.stmt.get();
            }
        }
        const QByteArray text = sql.toLocal8Bit();
        Ref<IStatement> stmt(att->prepare(st.get(), tra, unsigned(text.size()), text.constData(), dialect,
                                          IStatement::PREPARE_PREFETCH_METADATA));
        st.Check();
        *type = stmt->getType(st.get());
        st.Check();
        if (!Cacheable(*type)) {
            // DDL may change what the kept statements use; let them go before it runs.
            if (*type == isc_info_sql_stmt_ddl) FreeStatements();
            *own = std::move(stmt);
            return own->get();
        }
        if (cache.size() >= kStatementCacheSize) {
            auto oldest = cache.begin();
            for (auto it = cache.begin(); it != cache.end(); ++it)
                if (it->lastUse < oldest->lastUse) oldest = it;
            FreeStatement(*client, oldest->stmt);
            cache.erase(oldest);
        }
        cache.push_back(Prepared{sql, std::move(stmt), *type, ++uses});
        return cache.back().stmt.get();
    }
};

TSQLConnection::TSQLConnection(QObject* owner, const QString& name) : QObject(owner), d(new Impl) {
    setObjectName(name);
    Params.Entries = QStringList{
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

Firebird::IMaster* TSQLConnection::Master(const QString& vendorLib, const QString& entry) {
    return fbclient::Load(vendorLib, entry).master;
}

void TSQLConnection::Open() {
    if (state_ != csClosed) return;
    const bool busyPointer = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    if (busyPointer) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    setState(csConnecting);
    try {
        // Everything is read from the parameter list now, when connecting.
        // The client library here takes a file name as UTF-8 and refuses other bytes; the one of
        // Windows takes it in the ANSI code page and converts it. A location that is not UTF-8
        // is converted as there, from the code page of the settings.
        QByteArray database = Params.Bytes(QStringLiteral("Database")).trimmed();
        if (!IsUtf8(database)) database = ShowBytes(database).toUtf8();
        const QString user = Params.Value(QStringLiteral("User_Name"));
        const QString password = Params.Value(QStringLiteral("Password"));
        const QString role = Params.Value(QStringLiteral("RoleName"));
        const QString charset = Params.Value(QStringLiteral("ServerCharSet"));
        const QString isolation = Params.Value(DriverName + QStringLiteral(" TransIsolation")).toLower();
        const bool wait = Params.Value(QStringLiteral("WaitOnLocks")).trimmed().toUpper() == QStringLiteral("TRUE");
        bool ok = false;
        int dialect = Params.Value(QStringLiteral("SQLDialect")).trimmed().toInt(&ok);
        if (!ok || dialect < 1 || dialect > 3) dialect = 3;
        // CommitRetain: every statement runs in a transaction of its own, ended by a plain
        // commit, so there is no context to retain. BlobSize: blobs are always read whole.

        const Client& c = fbclient::Load(VendorLib, GetDriverFunc);
        Status st(c);
        IXpbBuilder* dpb = c.util->getXpbBuilder(st.get(), IXpbBuilder::DPB, nullptr, 0);
        st.Check(kConnectFailed);
        struct Dispose {
            IXpbBuilder* b;
            ~Dispose() { b->dispose(); }
        } disposeDpb{dpb};
        auto putString = [&](unsigned char tag, const QString& value) {
            dpb->insertString(st.get(), tag, value.toLocal8Bit().constData());
            st.Check(kConnectFailed);
        };
        dpb->insertInt(st.get(), isc_dpb_sql_dialect, dialect);
        st.Check(kConnectFailed);
        if (!user.isEmpty()) putString(isc_dpb_user_name, user);
        if (!password.isEmpty()) putString(isc_dpb_password, password);
        if (!role.isEmpty()) putString(isc_dpb_sql_role_name, role);
        if (!charset.isEmpty()) putString(isc_dpb_lc_ctype, charset);
        const unsigned dpbLength = dpb->getBufferLength(st.get());
        st.Check(kConnectFailed);
        const unsigned char* dpbBuffer = dpb->getBuffer(st.get());
        st.Check(kConnectFailed);

        Ref<IProvider> provider(c.master->getDispatcher());
        Ref<IAttachment> att(
            provider->attachDatabase(st.get(), database.constData(), dpbLength, dpbBuffer));
        st.Check(kConnectFailed);

        QByteArray tpb;
        tpb.append(char(isc_tpb_version3)).append(char(isc_tpb_write));
        if (isolation == QStringLiteral("repeatableread")) {
            tpb.append(char(isc_tpb_concurrency));
        } else if (isolation == QStringLiteral("dirtyread")) {
            tpb.append(char(isc_tpb_read_committed)).append(char(isc_tpb_rec_version));
        } else {
            tpb.append(char(isc_tpb_read_committed)).append(char(isc_tpb_no_rec_version));
        }
        tpb.append(char(wait ? isc_tpb_wait : isc_tpb_nowait));

        QByteArray readTpb;
        if (isolation != QStringLiteral("repeatableread")) {
            readTpb = tpb;
            readTpb[1] = char(isc_tpb_read);
        }

        d->client = &c;
        d->att = std::move(att);
        d->tpb = tpb;
        d->readTpb = readTpb;
        d->dialect = unsigned(dialect);
    } catch (...) {
        if (busyPointer) QGuiApplication::restoreOverrideCursor();
        setState(csClosed);
        throw;
    }
    if (busyPointer) QGuiApplication::restoreOverrideCursor();
    setState(csOpen);
}

unsigned TSQLConnection::Dialect() const { return state_ == csOpen ? d->dialect : 3; }

void TSQLConnection::Close() {
    if (state_ != csOpen) return;
    for (TSQLQuery* q : QList<TSQLQuery*>(queries_))
        if (q->Active()) q->Close();
    d->FreeStatements();
    d->EndReadTransaction();
    if (d->att) {
        Status st(*d->client);
        d->att->detach(st.get());
        if (st.Failed()) d->att.Reset();  // a lost connection: let the interface go all the same
        else d->att.Forget();
    }
    setState(csClosed);
}

TSQLConnection::Result TSQLConnection::Run(const QString& sql, const QVector<QVariant>& params, bool fetchRows,
                                           bool countRows, bool spillBlobs) {
    Open();
    const Client& c = *d->client;
    IAttachment* att = d->att.get();
    Status st(c);

    // The statement first: its kind says which transaction runs it.
    unsigned type = 0;
    Ref<IStatement> own;
    std::optional<Transaction> tra;
    IStatement* stmt = nullptr;
    if (d->readTpb.isEmpty()) {
        tra.emplace(c, att, d->tpb);
        stmt = d->Statement(st, tra->get(), sql, &type, &own);
    } else {
        stmt = d->Statement(st, d->ReadTransaction(st), sql, &type, &own);
        if (type == isc_info_sql_stmt_ddl) d->EndReadTransaction();  // nothing of ours stays open across DDL
    }
    struct FreeOwn {
        const Client& c;
        Ref<IStatement>& s;
        ~FreeOwn() { FreeStatement(c, s); }
    } freeOwn{c, own};

    auto execute = [&](ITransaction* t) {
        InputMessage in;
        BindParams(c, st, att, t, stmt, InMemory(params), in);
        Spill spill{spillBlobs, {}};

        Ref<IMessageMetadata> outMeta(stmt->getOutputMetadata(st.get()));
        st.Check();
        Result r;
        r.fields = DescribeColumns(st, outMeta.get());
        const unsigned outLength = outMeta->getMessageLength(st.get());
        st.Check();
        std::vector<unsigned char> out(qMax(outLength, 1u), 0);

        if (type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd) {
            Closing<IResultSet> cursor{
                c, Ref<IResultSet>(stmt->openCursor(st.get(), t, in.Meta(), in.Data(), outMeta.get(), 0))};
            st.Check();
            while (fetchRows) {
                const int rc = cursor.ref->fetchNext(st.get(), out.data());
                st.Check();
                if (rc != IStatus::RESULT_OK) break;
                r.rows.append(ReadRow(c, st, att, t, outMeta.get(), out.data(), &spill));
            }
            cursor.Close(st);
        } else {
            const bool hasOutput = !r.fields.isEmpty();
            stmt->execute(st.get(), t, in.Meta(), in.Data(), hasOutput ? outMeta.get() : nullptr,
                          hasOutput ? out.data() : nullptr);
            st.Check();
            if (hasOutput && fetchRows) r.rows.append(ReadRow(c, st, att, t, outMeta.get(), out.data(), &spill));
            if (countRows) {
                const ISC_UINT64 affected = stmt->getAffectedRecords(st.get());
                if (!st.Failed()) r.rowsAffected = int(affected);
            }
        }
        return r;
    };

    // The monitoring tables hold still for the life of the transaction that first reads them.
    const bool monitoring = sql.contains(QLatin1String("MON$"), Qt::CaseInsensitive);
    if (!tra && type == isc_info_sql_stmt_select && !monitoring) {
        try {
            return execute(d->ReadTransaction(st));
        } catch (const EDatabaseError& e) {
            // A selectable procedure that writes (or a blob parameter, which is written first):
            // once more in a transaction of its own that may write, as every statement used to.
            if (e.ErrorCode() != isc_read_only_trans) throw;
        }
    }
    if (!tra) tra.emplace(c, att, d->tpb);
    Result r = execute(tra->get());
    tra->Commit();
    return r;
}

QList<FieldDesc> TSQLConnection::Describe(const QString& sql) {
    Open();
    const Client& c = *d->client;
    Status st(c);
    Transaction tra(c, d->att.get(), d->tpb);
    unsigned type = 0;
    Ref<IStatement> own;
    IStatement* stmt = d->Statement(st, tra.get(), sql, &type, &own);
    Ref<IMessageMetadata> outMeta(stmt->getOutputMetadata(st.get()));
    st.Check();
    QList<FieldDesc> fields = DescribeColumns(st, outMeta.get());
    FreeStatement(c, own);
    tra.Commit();
    return fields;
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

// ---------------------------------------------------------------------------------------------
// TSQLQuery

TSQLQuery::TSQLQuery(QObject* owner, const QString& name) : QObject(owner) { setObjectName(name); }

TSQLQuery::~TSQLQuery() {
    if (conn_) conn_->unregisterQuery(this);
}

void TSQLQuery::SetSQLConnection(TSQLConnection* c) {
    if (c == conn_) return;
    Close();
    if (conn_) conn_->unregisterQuery(this);
    conn_ = c;
    if (conn_) conn_->registerQuery(this);
}

QVector<QVariant> TSQLQuery::boundValues(QStringList* names) const {
    QVector<QVariant> values;
    for (const QString& name : std::as_const(*names))
        values.append(const_cast<TParams&>(Params).ParamByName(name).Value);
    return values;
}

void TSQLQuery::Open() {
    if (active_) return;
    if (!conn_) throw EDatabaseError(QStringLiteral("Missing SQLConnection property"));
    QStringList names;
    const QString sql = ToPositional(SQL, &names);
    TSQLConnection::Result r = conn_->Run(sql, boundValues(&names), true, true, true);
    fields_ = std::move(r.fields);
    rows_ = std::move(r.rows);
    active_ = true;
}

void TSQLQuery::Close() {
    active_ = false;
    rows_.clear();
}

int TSQLQuery::ExecSQL() {
    if (!conn_) throw EDatabaseError(QStringLiteral("Missing SQLConnection property"));
    QStringList names;
    const QString sql = ToPositional(SQL, &names);
    return conn_->Run(sql, boundValues(&names), false).rowsAffected;
}

QString TSQLQuery::ToPositional(const QString& sql, QStringList* names) {
    auto nameStart = [](QChar ch) { return ch.isLetter() || ch == QLatin1Char('_'); };
    auto nameChar = [](QChar ch) { return ch.isLetterOrNumber() || ch == QLatin1Char('_') || ch == QLatin1Char('$'); };
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar ch = sql[i];
        if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            // A quoted text or name, copied whole; a doubled quote inside it stays in it.
            qsizetype j = i + 1;
            while (j < n && sql[j] != ch) ++j;
            j = qMin(j + 1, n);
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (ch == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
            if (j < 0) j = n;
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (ch == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            qsizetype j = sql.indexOf(QStringLiteral("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (ch == QLatin1Char(':') && i + 1 < n && nameStart(sql[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && nameChar(sql[j])) ++j;
            if (names) names->append(sql.mid(i + 1, j - i - 1));
            out += QLatin1Char('?');
            i = j;
        } else if (ch == QLatin1Char(':') && i + 1 < n && sql[i + 1] == QLatin1Char('"')) {
            const qsizetype close = sql.indexOf(QLatin1Char('"'), i + 2);
            if (close < 0) {
                out += ch;
                ++i;
                continue;
            }
            if (names) names->append(sql.mid(i + 2, close - i - 2));
            out += QLatin1Char('?');
            i = close + 1;
        } else {
            out += ch;
            ++i;
        }
    }
    return out;
}
