#pragma once
// Owner of an open cursor (a statement's result set): closed when dropped.

#include <firebird/Interface.h>

#include "platform/firebird/client.h"

namespace fb {

class Cursor {
public:
    Cursor(const Client& c, Firebird::IResultSet* rs) : c_(&c), rs_(rs) {}  // takes `rs` over
    Cursor(Cursor&& o) noexcept : c_(o.c_), rs_(o.rs_) { o.rs_ = nullptr; }
    Cursor& operator=(Cursor&&) = delete;
    Cursor(const Cursor&) = delete;
    ~Cursor();

    // The next row into `buffer` (laid out by the output metadata); false after the last.
    // Raises EDatabaseError.
    bool Fetch(void* buffer);
    // Closes; the interface goes whether or not the close succeeds. Raises EDatabaseError.
    void Close();

private:
    const Client* c_;
    Firebird::IResultSet* rs_;
};

}  // namespace fb
