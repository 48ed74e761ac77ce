#pragma once
// Plain POSIX file access, where the descriptor itself matters (opened without following
// links, checked with fstat): one closed on every way out, a write that finishes, and the
// platform's text for an error.

#include <QString>
#include <QtGlobal>

#include <cerrno>
#include <cstring>
#include <unistd.h>

// Owns an open descriptor, or -1, and closes it when it goes.
struct Descriptor {
    int fd;
    explicit Descriptor(int f) : fd(f) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// Writes all `left` bytes, again after a signal, at the descriptor's position or, given one,
// at offset `at`: 0, or the error that stopped the write.
inline int WriteAll(int fd, const char* p, qsizetype left, off_t at = -1) {
    while (left > 0) {
        const ssize_t n = at < 0 ? ::write(fd, p, size_t(left)) : ::pwrite(fd, p, size_t(left), at);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;  // no progress: never spin on it
        p += n;
        left -= n;
        if (at >= 0) at += n;
    }
    return 0;
}

// The platform's own text for an error number, as the operator sees it.
inline QString SystemText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }
