#pragma once
// Files for the tests: any file as bytes, a text as regedit writes it, and a FIFO that cannot
// hang a test.
//
//   testfiles::WriteFile(path, bytes);         // false if it could not be written whole
//   testfiles::ReadFile(path);                 // a file that cannot be read reads empty
//   testfiles::Utf16File(text);                // UTF-16LE behind its byte-order mark
//   FifoUnblocker guard(path);   // a FIFO at path; if the test still waits on it after a
//                                // while, it is opened from here, so the test fails, not hangs;
//                                // what was written through it then is guard.Through()

#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace testfiles {

bool WriteFile(const QString& path, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);
// A text as regedit's version 5 export writes it: UTF-16LE behind its byte-order mark.
QByteArray Utf16File(const QString& text);

}  // namespace testfiles

class FifoUnblocker {
public:
    explicit FifoUnblocker(const QByteArray& path, int seconds = 20);
    ~FifoUnblocker();
    bool Made() const { return made_; }
    bool Fired() const { return fired_; }  // the test had to be freed
    // What came through the FIFO while it was held open, once fired (waits for that to end).
    QByteArray Through() const {
        std::lock_guard lock(mutex_);
        return through_;
    }

private:
    QByteArray path_;
    bool made_ = false;
    std::atomic<bool> fired_ = false;
    bool done_ = false;
    QByteArray through_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
};
