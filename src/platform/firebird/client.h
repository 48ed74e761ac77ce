#pragma once
// The Firebird client library, loaded at run time by its file name, and the owner of one
// reference to any of its object interfaces. The rest of this folder builds on these.
// Light on purpose (the connection's header includes it): the interfaces are declared in
// <firebird/Interface.h>, which the files that call them include.

#include <QString>
#include <cstdint>

namespace Firebird { class IMaster; class IUtil; }

namespace fb {

// One loaded client library. Libraries stay loaded for the life of the process.
struct Client {
    // The library and entry this system uses unless told otherwise.
    static inline const QString kLibrary = QStringLiteral("libfbclient.so.2");
    static inline const QString kEntry = QStringLiteral("fb_get_master_interface");

    // Loads `library` and looks up `entry` (the master interface's getter). Raises
    // EDatabaseError "Unable to Load <library>" or "Unable to Find Procedure <entry>".
    static const Client& Load(const QString& library, const QString& entry);
    static const Client& Default() { return Load(kLibrary, kEntry); }
    // Shuts down every library loaded so far, the embedded engine and its threads with it,
    // closing what is still open. For the end of main, while every library is still there:
    // at exit the engine's own library is finalised before the client's clean-up calls into
    // it, which can end the process on a crash. Nothing works through a library afterwards.
    static void ShutdownAll();

    Firebird::IMaster* master = nullptr;
    Firebird::IUtil* util = nullptr;
    void (*sqlState)(char*, const intptr_t*) = nullptr;  // fb_sqlstate, when the library has it
};

// Owner of one reference to an interface: released when dropped. For the interfaces whose
// closing call (close, free, commit, rollback, detach) releases them on success, the owners of
// their own files are used instead.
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

private:
    T* p_ = nullptr;
};

}  // namespace fb
