#include "support/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QStringEncoder>
#include <chrono>

namespace testfiles {

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray Utf16File(const QString& text) {
    QStringEncoder encoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    return encoder.encode(text);
}

}  // namespace testfiles

FifoUnblocker::FifoUnblocker(const QByteArray& path, int seconds) : path_(path) {
    made_ = ::mkfifo(path.constData(), 0666) == 0;
    if (!made_) return;
    thread_ = std::thread([this, seconds] {
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) return;
        // Both ends at once: frees whoever waits to open it for reading or for writing. Held
        // open a moment, so that a writer so freed can write what it waited to write.
        fired_ = true;
        const int fd = ::open(path_.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        char buf[4096];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) through_.append(buf, qsizetype(n));
        ::close(fd);
    });
}

FifoUnblocker::~FifoUnblocker() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    wake_.notify_all();
    thread_.join();
}
