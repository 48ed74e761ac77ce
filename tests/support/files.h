#pragma once
// File-system fixtures for the picture-file tests.
//
//   FifoUnblocker guard(path);   // a FIFO at path; if the test still waits on it after a
//                                // while, it is opened from here, so the test fails, not hangs
//   SmallTmpfs disk(folder, 64 * 1024);
//   if (!disk.Ok()) GTEST_SKIP() << disk.Why();   // mounting needs root
//   ... the folder is a file system of that size until `disk` goes ...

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

class SmallTmpfs {
public:
    SmallTmpfs(const QString& folder, qint64 bytes);
    ~SmallTmpfs();
    bool Ok() const { return mounted_; }
    const QString& Why() const { return why_; }

private:
    QByteArray folder_;
    bool mounted_ = false;
    QString why_;
};
