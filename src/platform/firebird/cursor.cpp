/*
 * Wraps a result set: Fetch reads rows in order, and Close or the destructor closes it through End
 * or EndQuietly with CloseSet.
 */
#include "platform/firebird/cursor.h"

#include "platform/firebird/status.h"

namespace fb {

namespace {
void CloseSet(Firebird::IResultSet* rs, Status* st) { rs->close(st); }
}  // namespace

Cursor::~Cursor() {
    EndQuietly(*c_, rs_, CloseSet);
}

bool Cursor::Fetch(void* buffer) {
    Status st(*c_);
    return rs_->fetchNext(&st, buffer) == Firebird::IStatus::RESULT_OK;
}

void Cursor::Close() {
    End(*c_, rs_, CloseSet);
}

}  // namespace fb
