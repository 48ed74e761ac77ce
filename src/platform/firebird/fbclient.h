#pragma once
// The Firebird client library, loaded at run time, and small owners for its object interfaces.
// Internal to the database layer (sqlconnection.cpp); nothing outside src/platform needs it.

#include <firebird/Interface.h>

#include <QString>

#include "platform/exceptions.h"

namespace fbclient {

// One loaded client library. Libraries stay loaded for the life of the process.
struct Client {
    void* handle = nullptr;
    Firebird::IMaster* master = nullptr;
    Firebird::IUtil* util = nullptr;
    void (*sqlState)(char*, const intptr_t*) = nullptr;  // fb_sqlstate, when the library has it
};

// Loads `library` and looks up `entry` (the master interface's getter). Raises
// EDatabaseError "Unable to Load <library>" or "Unable to Find Procedure <entry>".
const Client& Load(const QString& library, const QString& entry);

// A status object for a sequence of calls. Each interface call clears it first, so one
// Status serves one operation; check() right after every call.
class Status {
public:
    explicit Status(const Client& c) : client_(c), wrapper_(c.master->getStatus()) {}
    ~Status() { wrapper_.dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    Firebird::CheckStatusWrapper* get() { return &wrapper_; }
    bool Failed() const { return (wrapper_.getState() & Firebird::IStatus::STATE_ERRORS) != 0; }
    // The server's text as IUtil::formatStatus gives it, less a trailing line break.
    QString Text() const;
    // EDatabaseError with `prefix` followed by Text(), the first gds code and the SQLSTATE.
    EDatabaseError Error(const QString& prefix) const;
    // Raises Error(prefix) when the last call failed.
    void Check(const QString& prefix = QStringLiteral("SQL Server Error: ")) const {
        if (Failed()) throw Error(prefix);
    }

private:
    const Client& client_;
    mutable Firebird::CheckStatusWrapper wrapper_;
};

// Owner of one reference to an interface. The destructor releases what is still held; the
// closing calls (close, free, commit, rollback, detach) release the interface themselves on
// success, so after one of them succeeds call Forget().
template <class T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* p) : p_(p) {}
    ~Ref() { Reset(); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    Ref& operator=(Ref&& o) noexcept {
        if (this != &o) {
            Reset();
            p_ = o.p_;
            o.p_ = nullptr;
        }
        return *this;
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void Reset(T* p = nullptr) {
        if (p_) p_->release();
        p_ = p;
    }
    void Forget() { p_ = nullptr; }

private:
    T* p_ = nullptr;
};

}  // namespace fbclient
