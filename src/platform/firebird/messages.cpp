/*
 * Converts between Firebird message buffers and QVariant rows. Output::Of reads a statement's
 * output metadata into one FieldDesc and one Column layout (type, scale, offsets) per column, in
 * the same order. ReadRow then decodes one fetched buffer by that layout, opening blobs through
 * Blob and moving long ones into a BlobSpill. Input::Bind goes the other way in two passes: it
 * first sets a type per given value on a builder made from the declared metadata, then takes
 * offsets from the built metadata and writes the values into a zero-filled buffer.
 */
#include "platform/firebird/messages.h"

#include <QDateTime>

#include <cstring>

#include "platform/exceptions.h"
#include "platform/firebird/blob.h"
#include "platform/firebird/status.h"

using namespace Firebird;

namespace fb {

namespace {

int BytesPerChar(unsigned charset) {
    // The low byte of the value is the character set. Output::Of divides a text column's byte
    // length by this result, so 40 bytes at 4 bytes per character give a size of 10.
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
    // Subtracting in unsigned arithmetic gives the magnitude even of the smallest qint64, whose
    // negation would overflow.
    quint64 magnitude = negative ? quint64(0) - quint64(value) : quint64(value);
    QString digits = QString::number(magnitude);
    if (scale <= 0) return (negative ? QStringLiteral("-") : QString()) + digits;
    // Digits are padded so that at least one stays before the point: 5 at scale 2 becomes "005"
    // and then "0.05", while -1250 at scale 2 gives "-12.50".
    if (digits.size() <= scale) digits = QString(scale + 1 - digits.size(), QLatin1Char('0')) + digits;
    digits.insert(digits.size() - scale, QLatin1Char('.'));
    return (negative ? QStringLiteral("-") : QString()) + digits;
}

template <class T>
T ReadAt(const unsigned char* p) {
    T v;
    // memcpy reads a value at any offset of the byte buffer without assuming alignment or breaking
    // aliasing rules.
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T>
void WriteAt(unsigned char* p, const T& v) {
    std::memcpy(p, &v, sizeof v);
}

QVariant ReadBlob(Attachment& att, Transaction& tra, ISC_QUAD id, Spill* spill) {
    Blob blob = Blob::Open(att, tra, id);
    // No length asked first (through the server, one round trip more per blob), and one
    // buffer for every read: a fresh zero-filled one of 64 KB per blob cost more than
    // reading a picture of 20 KB.
    thread_local std::vector<char> chunk(65535);
    QByteArray data;
    qint64 spilledAt = -1;  // where the value begins in the spill file, once it goes there
    unsigned got = 0;
    while (blob.Read(chunk.data(), unsigned(chunk.size()), &got)) {
        // A long value goes to the file segment by segment, so that not even one is held whole.
        if (spilledAt < 0 && spill->on && data.size() + qsizetype(got) > BlobSpill::kAbove) {
            // For example, a first read of 3000 bytes stays in data. A second read of 2000 brings
            // the total to 5000, above kAbove, so the 3000 go to the file at spilledAt and the
            // 2000 follow, giving a SpilledBlob of size 5000. With spill->on false, every read
            // stays in memory.
            if (!spill->file) spill->file = BlobSpill::Create();
            // The value begins at the file's current end, since the file may already hold earlier
            // values.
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
    // The blob is closed before the value is built, so a failing close raises instead of returning
    // data.
    blob.Close();
    if (spilledAt >= 0)
        return QVariant::fromValue(SpilledBlob(spill->file.data(), spilledAt, spill->file->End() - spilledAt));
    // Spare room over 4096 bytes is given back, so a value that grew by appends does not carry it.
    if (data.capacity() - data.size() > 4096) data.squeeze();
    return data;
}

// A TIME or TIMESTAMP as the value conventions have it: fine only with tenths of a millisecond.
QVariant TimeValue(const FineTime& f) {
    const QVariant fine = QVariant::fromValue(f);
    // A last digit of 0 loses nothing in milliseconds: 123450 ticks become a plain QTime of 12345
    // ms, while 123457 stays a FineTime.
    return f.ticks % 10 ? fine : Coarse(fine);
}

// Both an invalid QVariant and a typed null count as SQL null.
bool IsNullValue(const QVariant& v) { return !v.isValid() || v.isNull(); }

// A QByteArray goes as its bytes; any other value goes as its string in the locale's 8-bit
// encoding.
QByteArray TextBytes(const QVariant& v) {
    if (v.typeId() == QMetaType::QByteArray) return v.toByteArray();
    return v.toString().toLocal8Bit();
}

}  // namespace

Output Output::Of(const Client& c, IMessageMetadata* meta) {
    Status st(c);
    Output out;
    const unsigned n = meta->getCount(&st);
    out.length = meta->getMessageLength(&st);
    out.columns.reserve(n);
    for (unsigned i = 0; i < n; ++i) {
        FieldDesc f;
        Column col;
        f.name = QString::fromLocal8Bit(meta->getAlias(&st, i));
        f.relation = QString::fromLocal8Bit(meta->getRelation(&st, i));
        f.origin = QString::fromLocal8Bit(meta->getField(&st, i));
        // Clearing the lowest bit drops Firebird's nullable flag, leaving the base type that the
        // switches compare with.
        col.type = meta->getType(&st, i) & ~1u;
        // Firebird gives scale as a negative power of ten; it is negated so that 2 means two
        // decimal places.
        col.scale = -meta->getScale(&st, i);
        col.length = meta->getLength(&st, i);
        col.offset = meta->getOffset(&st, i);
        col.nullOffset = meta->getNullOffset(&st, i);
        const unsigned charset = meta->getCharSet(&st, i);
        const int subType = meta->getSubType(&st, i);
        f.required = !meta->isNullable(&st, i);
        // A positive scale marks NUMERIC/DECIMAL, described with the precision given for that
        // integer width; otherwise the column gets the plain integer kind.
        auto integer = [&](TFieldType plain, int precision) {
            if (col.scale > 0) {
                f.kind = ftFMTBcd;
                f.precision = precision;
                f.scale = col.scale;
            } else {
                f.kind = plain;
            }
        };
        switch (col.type) {
        case SQL_TEXT: f.kind = ftFixedChar; f.size = int(col.length) / BytesPerChar(charset); break;
        case SQL_VARYING: f.kind = ftString; f.size = int(col.length) / BytesPerChar(charset); break;
        case SQL_SHORT: integer(ftSmallint, 4); break;
        case SQL_LONG: integer(ftInteger, 9); break;
        case SQL_INT64: integer(ftLargeint, 18); break;
        case SQL_FLOAT: case SQL_DOUBLE: case SQL_D_FLOAT: f.kind = ftFloat; break;
        case SQL_TYPE_DATE: f.kind = ftDate; break;
        case SQL_TYPE_TIME: f.kind = ftTime; break;
        case SQL_TIMESTAMP: f.kind = ftDateTime; break;
        case SQL_BLOB: f.kind = ftBlob; f.blobSubType = subType; break;
        case SQL_BOOLEAN: f.kind = ftBoolean; break;
        // Types not listed are described as strings, and ReadRow gives their values as null.
        default: f.kind = ftString; break;
        }
        out.fields.append(f);
        // fields and columns grow together, so index i of each describes the same column.
        out.columns.push_back(col);
    }
    return out;
}

Row ReadRow(Attachment& att, Transaction& tra, const Output& out, const unsigned char* buf, Spill* spill) {
    Row row;
    row.reserve(qsizetype(out.columns.size()));
    for (const Output::Column& col : out.columns) {
        // A nonzero null indicator means the column is null, and its data bytes are then not read.
        if (ReadAt<short>(buf + col.nullOffset)) {
            row.append(QVariant());
            continue;
        }
        const unsigned char* p = buf + col.offset;
        auto integer = [&](qint64 v) {
            return col.scale > 0 ? QVariant(ScaledText(v, col.scale)) : QVariant(qlonglong(v));
        };
        switch (col.type) {
        // CHAR keeps its full declared length, padding included.
        case SQL_TEXT: row.append(QByteArray(reinterpret_cast<const char*>(p), int(col.length))); break;
        case SQL_VARYING: {
            // VARCHAR data begins with a 2-byte length, followed by that many bytes.
            const unsigned short len = ReadAt<unsigned short>(p);
            row.append(QByteArray(reinterpret_cast<const char*>(p + 2), len));
            break;
        }
        case SQL_SHORT: row.append(integer(ReadAt<qint16>(p))); break;
        case SQL_LONG: row.append(integer(ReadAt<qint32>(p))); break;
        case SQL_INT64: row.append(integer(ReadAt<qint64>(p))); break;
        case SQL_FLOAT: row.append(double(ReadAt<float>(p))); break;
        case SQL_DOUBLE: case SQL_D_FLOAT: row.append(ReadAt<double>(p)); break;
        case SQL_TYPE_DATE: row.append(DateOfFirebirdDay(ReadAt<ISC_DATE>(p))); break;
        case SQL_TYPE_TIME: row.append(TimeValue(FineTime{0, ReadAt<ISC_TIME>(p), true})); break;
        case SQL_TIMESTAMP: {
            const auto ts = ReadAt<ISC_TIMESTAMP>(p);
            row.append(TimeValue(FineTime{ts.timestamp_date, ts.timestamp_time, false}));
            break;
        }
        // The column holds only the blob id; the bytes are read in the same attachment and
        // transaction.
        case SQL_BLOB: row.append(ReadBlob(att, tra, ReadAt<ISC_QUAD>(p), spill)); break;
        case SQL_BOOLEAN: row.append(bool(ReadAt<FB_BOOLEAN>(p))); break;
        default: row.append(QVariant()); break;
        }
    }
    return row;
}

Input Input::Bind(Attachment& att, Transaction& tra, IMessageMetadata* declared, const QVector<QVariant>& given) {
    const Client& c = att.client();
    // Times are written as Firebird keeps them, the same way they are read.
    QVector<QVariant> params(given);
    // QTime and QDateTime become FineTime here, so the second pass writes ticks exactly as they
    // are read back.
    for (QVariant& v : params)
        if ((v.typeId() == QMetaType::QTime || v.typeId() == QMetaType::QDateTime) && !IsNullValue(v))
            v = QVariant::fromValue(FineOf(v));
    Status st(c);
    Input msg;
    const unsigned n = declared->getCount(&st);
    // Counts are compared before any builder work, so a mismatch raises before any metadata is
    // built.
    if (n != unsigned(params.size()))
        throw EDatabaseError(QStringLiteral("The statement takes %1 parameters; %2 were given")
                                 .arg(n)
                                 .arg(params.size()));
    // With no parameters, the message keeps no metadata and an empty buffer.
    if (n == 0) return msg;

    Ref<IMetadataBuilder> builder(declared->getBuilder(&st));
    std::vector<QByteArray> texts(n);
    std::vector<bool> asBlob(n, false);
    for (unsigned i = 0; i < n; ++i) {
        const QVariant& v = params[int(i)];
        if (IsNullValue(v)) continue;  // the declared type, with the null flag set below
        const unsigned declaredType = declared->getType(&st, i) & ~1u;
        // Each non-null value is described by its own type and length with scale 0, not by the
        // declared type.
        auto set = [&](unsigned type, unsigned length) {
            builder->setType(&st, i, type);
            builder->setLength(&st, i, length);
            builder->setScale(&st, i, 0);
        };
        if (IsFine(v)) {
            const bool timeOnly = static_cast<const FineTime*>(v.constData())->timeOnly;
            timeOnly ? set(SQL_TYPE_TIME, sizeof(ISC_TIME)) : set(SQL_TIMESTAMP, sizeof(ISC_TIMESTAMP));
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::Bool: set(SQL_BOOLEAN, sizeof(FB_BOOLEAN)); break;
        case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
        case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
            set(SQL_INT64, sizeof(ISC_INT64));
            break;
        case QMetaType::Double: case QMetaType::Float: set(SQL_DOUBLE, sizeof(double)); break;
        case QMetaType::QDate: set(SQL_TYPE_DATE, sizeof(ISC_DATE)); break;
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
                builder->setCharSet(&st, i, 0);  // NONE: the server converts the text
            }
            break;
        }
    }
    // From here on, offsets and lengths are taken from the built metadata, since the types set
    // above change the layout.
    msg.meta.Reset(builder->getMetadata(&st));
    IMessageMetadata* meta = msg.meta.get();
    msg.buffer.assign(meta->getMessageLength(&st), 0);
    unsigned char* buf = msg.buffer.data();

    for (unsigned i = 0; i < n; ++i) {
        const QVariant& v = params[int(i)];
        const unsigned offset = meta->getOffset(&st, i);
        const unsigned nullOffset = meta->getNullOffset(&st, i);
        const unsigned type = meta->getType(&st, i) & ~1u;
        if (IsNullValue(v)) {
            // -1 marks the parameter null, and 0 marks it present.
            WriteAt<short>(buf + nullOffset, -1);
            continue;
        }
        WriteAt<short>(buf + nullOffset, 0);
        unsigned char* p = buf + offset;
        if (asBlob[i]) {
            // The long text is stored as a new blob in the same transaction, and its id is written
            // in place of the text.
            WriteAt(p, Blob::Store(att, tra, texts[i]));
            continue;
        }
        if (IsFine(v)) {  // as read: nothing to encode
            const FineTime& f = *static_cast<const FineTime*>(v.constData());
            if (f.timeOnly) WriteAt<ISC_TIME>(p, f.ticks);
            else WriteAt(p, ISC_TIMESTAMP{f.date, f.ticks});
            continue;
        }
        switch (type) {
        case SQL_BOOLEAN: WriteAt<FB_BOOLEAN>(p, v.toBool() ? 1 : 0); break;
        case SQL_INT64: WriteAt<ISC_INT64>(p, v.toLongLong()); break;
        case SQL_DOUBLE: WriteAt<double>(p, v.toDouble()); break;
        case SQL_TYPE_DATE: WriteAt<ISC_DATE>(p, FirebirdDayOf(v.toDate())); break;
        case SQL_VARYING: {
            // The 2-byte length comes first, then the bytes; an empty text copies nothing.
            WriteAt<unsigned short>(p, static_cast<unsigned short>(texts[i].size()));
            if (!texts[i].isEmpty()) std::memcpy(p + 2, texts[i].constData(), size_t(texts[i].size()));
            break;
        }
        default: break;
        }
    }
    return msg;
}

}  // namespace fb
