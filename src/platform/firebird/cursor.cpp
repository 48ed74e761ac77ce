#include "platform/firebird/cursor.h"

#include "platform/firebird/status.h"

namespace fb {

Cursor::~Cursor() {
    if (!rs_) return;
    Status st(*c_, Status::Quiet);
    rs_->close(&st);
    if (st.Failed()) rs_->release();
}

bool Cursor::Fetch(void* buffer) {
    Status st(*c_);
    return rs_->fetchNext(&st, buffer) == Firebird::IStatus::RESULT_OK;
}

void Cursor::Close() {
    if (!rs_) return;
    Firebird::IResultSet* rs = rs_;
    rs_ = nullptr;
    try {
        Status st(*c_);
        rs->close(&st);  // releases the interface when it succeeds
    } catch (...) {
        rs->release();
        throw;
    }
}

}  // namespace fb
