/*
 * Gives benchmark loops direct use of the database client: statement preparation, buffers laid out
 * by a statement's metadata, and blob reads. A Message holds one zero-filled byte buffer for a
 * statement's input or output. Each setter clears the field's null indicator and writes the raw
 * value at the offset the metadata gives, and each getter reads those bytes back unscaled. GetBlob
 * reads a stored blob by its id into memory through a chunk buffer that the caller supplies and
 * reuses.
 */
#pragma once
// The benchmark's own use of the raw client, for the loops that bypass the tool: statements
// prepared with their text in the error, and messages laid out by their metadata.

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/exceptions.h"
#include "platform/firebird/blob.h"
#include "platform/firebird/statement.h"
#include "platform/firebird/status.h"

inline fb::Statement PrepareStatement(fb::Attachment& att, fb::Transaction& tra, const char* sql) {
    try {
        return fb::Statement(att, tra, QByteArray(sql));
    } catch (const EDatabaseError& e) {
        // The rethrown error keeps the original error code and SQLSTATE; only the message gains
        // the statement text in front.
        throw EDatabaseError(QStringLiteral("%1: ").arg(QString::fromLatin1(sql)) + e.Message(), e.ErrorCode(),
                             e.SqlState());
    }
}

// One message (input or output) laid out by its metadata, which the statement owns.
struct Message {
    Firebird::IMessageMetadata* meta = nullptr;
    // Zero-filled at construction, so every null indicator starts as 0, which means not null.
    std::vector<unsigned char> buf;
    // Every metadata call reports through this one status object.
    fb::Status st{fb::Client::Default()};
    explicit Message(Firebird::IMessageMetadata* m) : meta(m) { buf.assign(meta->getMessageLength(&st), 0); }
    unsigned char* at(unsigned i) { return buf.data() + meta->getOffset(&st, i); }
    void SetNull(unsigned i, bool null) {
        // The indicator is a short at the field's null offset: -1 marks null and 0 marks a value.
        // IsNull treats any nonzero value as null.
        const short v = null ? -1 : 0;
        std::memcpy(buf.data() + meta->getNullOffset(&st, i), &v, sizeof v);
    }
    bool IsNull(unsigned i) {
        short v = 0;
        std::memcpy(&v, buf.data() + meta->getNullOffset(&st, i), sizeof v);
        return v != 0;
    }
    void SetText(unsigned i, const QByteArray& b) {
        SetNull(i, false);
        unsigned char* p = at(i);
        const unsigned max = meta->getLength(&st, i);
        // Input longer than the declared length is cut to it. For example, max 10 with "ABC" gives
        // n = 3.
        const unsigned short n = (unsigned short)std::min<qsizetype>(b.size(), max);
        if (meta->getType(&st, i) == SQL_TEXT) {
            // A fixed-length field is blank-padded to its full length, so "ABC" in 10 bytes
            // becomes ABC followed by 7 spaces. Otherwise a two-byte length comes first and the
            // bytes follow it.
            std::memset(p, ' ', max);
            std::memcpy(p, b.constData(), n);
        } else {
            std::memcpy(p, &n, 2);
            std::memcpy(p + 2, b.constData(), n);
        }
    }
    QByteArray Text(unsigned i) {
        const unsigned char* p = at(i);
        // Clearing bit 0 drops the nullable flag from the type. A fixed-length field is returned
        // at its full declared length, trailing blanks included.
        if ((meta->getType(&st, i) & ~1u) == SQL_TEXT)
            return QByteArray(reinterpret_cast<const char*>(p), int(meta->getLength(&st, i)));
        unsigned short n = 0;
        std::memcpy(&n, p, 2);
        return QByteArray(reinterpret_cast<const char*>(p + 2), n);
    }
    void SetInt(unsigned i, qint64 v) {
        SetNull(i, false);
        unsigned char* p = at(i);
        // The width is chosen by type: SQL_SHORT stores 2 bytes, SQL_LONG stores 4, and every
        // other type stores all 8 bytes. No scale is applied, so a decimal receives its raw scaled
        // integer.
        switch (meta->getType(&st, i) & ~1u) {
        case SQL_SHORT: { const qint16 x = qint16(v); std::memcpy(p, &x, 2); break; }
        case SQL_LONG: { const qint32 x = qint32(v); std::memcpy(p, &x, 4); break; }
        default: std::memcpy(p, &v, 8); break;
        }
    }
    qint64 Int(unsigned i) {
        const unsigned char* p = at(i);
        switch (meta->getType(&st, i) & ~1u) {
        case SQL_SHORT: { qint16 x; std::memcpy(&x, p, 2); return x; }
        case SQL_LONG: { qint32 x; std::memcpy(&x, p, 4); return x; }
        default: { qint64 x; std::memcpy(&x, p, 8); return x; }
        }
    }
    void SetQuad(unsigned i, const ISC_QUAD& q) {
        SetNull(i, false);
        std::memcpy(at(i), &q, sizeof q);
    }
    ISC_QUAD Quad(unsigned i) {
        ISC_QUAD q;
        std::memcpy(&q, at(i), sizeof q);
        return q;
    }
};

inline QByteArray GetBlob(fb::Attachment& att, fb::Transaction& tra, ISC_QUAD id, std::vector<char>& chunk) {
    fb::Blob blob = fb::Blob::Open(att, tra, id);
    QByteArray data;
    unsigned got = 0;
    while (blob.Read(chunk.data(), unsigned(chunk.size()), &got)) data.append(chunk.data(), got);
    blob.Close();
    return data;
}
