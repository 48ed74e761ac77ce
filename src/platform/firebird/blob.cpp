/*
 * Wraps one Firebird blob interface. Create and Open obtain it from an attachment within a
 * transaction, and Read and Write move its segments. Close or the destructor ends it through End
 * or EndQuietly, with CloseBlob as the closing call. Store chains Create, Write and Close to turn
 * bytes into a stored blob id.
 */
#include "platform/firebird/blob.h"

#include "platform/firebird/status.h"

namespace fb {

Blob Blob::Create(Attachment& att, Transaction& tra, ISC_QUAD* id) {
    Status st(att.client());
    return Blob(att.client(), att->createBlob(&st, tra.get(), id, 0, nullptr));
}

Blob Blob::Open(Attachment& att, Transaction& tra, ISC_QUAD id) {
    Status st(att.client());
    return Blob(att.client(), att->openBlob(&st, tra.get(), &id, 0, nullptr));
}

namespace {
void CloseBlob(Firebird::IBlob* blob, Status* st) { blob->close(st); }
}  // namespace

Blob::~Blob() {
    EndQuietly(*c_, blob_, CloseBlob);
}

bool Blob::Read(char* buffer, unsigned size, unsigned* got) {
    Status st(*c_);
    *got = 0;
    const int rc = blob_->getSegment(&st, size, buffer, got);
    // RESULT_SEGMENT means the buffer took only part of a segment; both results count as data, and
    // any other result counts as the end.
    return rc == Firebird::IStatus::RESULT_OK || rc == Firebird::IStatus::RESULT_SEGMENT;
}

void Blob::Write(const char* data, qsizetype size) {
    // Each putSegment gets at most this many bytes, so 70000 bytes go as 32768, 32768 and 4464; a
    // size of 0 puts no segment at all.
    constexpr qsizetype kSegment = 32768;
    Status st(*c_);
    for (qsizetype pos = 0; pos < size; pos += kSegment)
        blob_->putSegment(&st, unsigned(qMin(kSegment, size - pos)), data + pos);
}

void Blob::Close() {
    End(*c_, blob_, CloseBlob);
}

ISC_QUAD Blob::Store(Attachment& att, Transaction& tra, const QByteArray& bytes) {
    ISC_QUAD id{};
    Blob blob = Create(att, tra, &id);
    blob.Write(bytes.constData(), bytes.size());
    blob.Close();
    return id;
}

}  // namespace fb
