#pragma once
// Small helpers shared by tests.

#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

#include "platform/exceptions.h"

// How a refused connection's message begins; the server's own words follow.
inline const QString kConnFailed = QStringLiteral("dbExpress Error: [0x0015]: Connection failed\r\nSQL Server Error: ");

// The message of the exception of class E that f raises; a test failure when it raises none.
template <class E, class F>
QString MessageOf(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.Message();
    }
    ADD_FAILURE() << "nothing raised";
    return {};
}

// The database error that f raises; a test failure (and an empty error) when it raises none.
template <class F>
EDatabaseError CatchDbError(F&& f) {
    try {
        f();
    } catch (const EDatabaseError& e) {
        return e;
    }
    ADD_FAILURE() << "no EDatabaseError raised";
    return EDatabaseError(QString());
}

// A writable argv, as the process gets it.
class FakeArgv {
public:
    explicit FakeArgv(std::vector<std::string> args) : storage_(std::move(args)) {
        for (auto& s : storage_) pointers_.push_back(s.data());
        pointers_.push_back(nullptr);
    }
    int argc() const { return int(storage_.size()); }
    char** argv() { return pointers_.data(); }
    const std::string& raw(int i) const { return storage_[std::size_t(i)]; }

private:
    std::vector<std::string> storage_;
    std::vector<char*> pointers_;
};
