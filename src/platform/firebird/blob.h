#pragma once
// Owner of an open blob, made new or opened to read: closed when dropped.

#include <QByteArray>

#include "platform/firebird/attachment.h"
#include "platform/firebird/transaction.h"

namespace fb {

class Blob {
public:
    // A new blob; its id goes to `id`. Raises EDatabaseError.
    static Blob Create(Attachment& att, Transaction& tra, ISC_QUAD* id);
    // The blob `id`, to read. Raises EDatabaseError.
    static Blob Open(Attachment& att, Transaction& tra, ISC_QUAD id);
    Blob(Blob&& o) noexcept : c_(o.c_), blob_(o.blob_) { o.blob_ = nullptr; }
    Blob& operator=(Blob&&) = delete;
    Blob(const Blob&) = delete;
    ~Blob();

    // The next bytes, up to `size`, into `buffer`; false (and *got 0) after the last.
    // Raises EDatabaseError.
    bool Read(char* buffer, unsigned size, unsigned* got);
    // Appends `data` in segments. Raises EDatabaseError.
    void Write(const char* data, qsizetype size);
    // Closes (a new blob is then stored); the interface goes whether or not the close
    // succeeds. Raises EDatabaseError.
    void Close();

    // A new blob holding `bytes`, closed; its id.
    static ISC_QUAD Store(Attachment& att, Transaction& tra, const QByteArray& bytes);

private:
    Blob(const Client& c, Firebird::IBlob* blob) : c_(&c), blob_(blob) {}
    const Client* c_;
    Firebird::IBlob* blob_;
};

}  // namespace fb
