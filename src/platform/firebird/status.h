#pragma once
// The status object of the client's interface calls. The interfaces' own wrappers clear it
// before every call and check it right after, so a failed call raises EDatabaseError at once,
// with the first code of the status vector, the SQLSTATE and the server's text as
// IUtil::formatStatus gives it, after "SQL Server Error: ". Warnings alone raise nothing.
//
//   fb::Status st(client);
//   IAttachment* att = provider->attachDatabase(&st, ...);  // raises when it fails
//
// A Quiet status raises nothing: for the closing calls of destructors, which ask Failed().

#include <QString>
#include <utility>

#include "platform/exceptions.h"
#include <firebird/Interface.h>

#include "platform/firebird/client.h"

namespace fb {

class Status : public Firebird::BaseStatusWrapper<Status> {
public:
    enum Mode { Raising, Quiet };
    explicit Status(const Client& c, Mode mode = Raising)
        : BaseStatusWrapper(c.master->getStatus()), client_(c), mode_(mode) {}
    ~Status() { dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    // Called by the interfaces' wrappers after every call.
    static void checkException(Status* s) {
        if (s->mode_ == Raising && s->Failed()) throw s->Error();
    }

    bool Failed() const { return (getState() & Firebird::IStatus::STATE_ERRORS) != 0; }
    // The server's text as IUtil::formatStatus gives it, less a trailing line break.
    QString Text() const;
    // "SQL Server Error: " and Text(), the first code of the status vector and the SQLSTATE.
    EDatabaseError Error() const;

private:
    const Client& client_;
    Mode mode_;
};

// Ends an interface with its closing call (close, free, detach, commit, rollback), which
// releases it when it succeeds; when the call fails the interface is released all the same and
// the failure raised. The owner's pointer is emptied first, so that nothing is ended twice.
//   fb::End(client, rs_, [](auto* rs, Status* st) { rs->close(st); });
template <class T, class Call>
void End(const Client& c, T*& owned, Call call) {
    T* obj = std::exchange(owned, nullptr);
    if (!obj) return;
    try {
        Status st(c);
        call(obj, &st);
    } catch (...) {
        obj->release();
        throw;
    }
}

// The same for destructors and for cleaning up after another failure: nothing is raised.
template <class T, class Call>
void EndQuietly(const Client& c, T*& owned, Call call) noexcept {
    T* obj = std::exchange(owned, nullptr);
    if (!obj) return;
    Status st(c, Status::Quiet);
    call(obj, &st);
    if (st.Failed()) obj->release();
}

}  // namespace fb
