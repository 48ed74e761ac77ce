#pragma once
// A FIFO that cannot hang a test.
//
//   FifoUnblocker guard(path);   // a FIFO at path; if the test still waits on it after a
//                                // while, it is opened from here, so the test fails, not hangs

#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class FifoUnblocker {
public:
    explicit FifoUnblocker(const QByteArray& path, int seconds = 20);
    ~FifoUnblocker();
    bool Made() const { return made_; }
    bool Fired() const { return fired_; }  // the test had to be freed

private:
    QByteArray path_;
    bool made_ = false;
    std::atomic<bool> fired_ = false;
    bool done_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
};
