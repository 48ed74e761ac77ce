#pragma once
// The messages of a statement: parameters bound into its input message, and rows decoded out
// of its output message, in the value conventions of dbtypes.h.

#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QVariant>
#include <QVector>
#include <vector>

#include "platform/firebird/attachment.h"
#include "platform/firebird/blobspill.h"
#include "platform/firebird/dbtypes.h"
#include "platform/firebird/transaction.h"

namespace fb {

// The output of a statement: its columns as the datasets see them, and where each lies in
// the output message. Described once per prepared statement.
struct Output {
    struct Column {
        unsigned type = 0;  // SQL_* without the null flag
        int scale = 0;      // implied decimal places (positive)
        unsigned length = 0, offset = 0, nullOffset = 0;
    };
    QList<FieldDesc> fields;
    std::vector<Column> columns;
    unsigned length = 0;  // of the message

    // Raises EDatabaseError.
    static Output Of(const Client& c, Firebird::IMessageMetadata* meta);
};

// Where the long blob values of one result go: a file of their own, made when the first
// comes (blobspill.h). Off: every value stays in memory.
struct Spill {
    bool on = false;
    QExplicitlySharedDataPointer<BlobSpill> file;
};

// The row in `buffer`; blobs are read whole. Raises EDatabaseError.
Row ReadRow(Attachment& att, Transaction& tra, const Output& out, const unsigned char* buffer, Spill* spill);

// The input message of one execution: the declared metadata coerced to the values' own types,
// and the buffer that holds them. Each value is sent as its own type (text as bytes without a
// character set, so the server converts it; null keeps the declared type); a long value for a
// blob parameter is made into a blob first. Raises EDatabaseError, also when the number of
// values is not the statement's.
struct Input {
    Ref<Firebird::IMessageMetadata> meta;
    std::vector<unsigned char> buffer;
    Firebird::IMessageMetadata* Meta() const { return meta.get(); }
    unsigned char* Data() { return buffer.empty() ? nullptr : buffer.data(); }

    static Input Bind(Attachment& att, Transaction& tra, Firebird::IMessageMetadata* declared,
                      const QVector<QVariant>& params);
};

}  // namespace fb
