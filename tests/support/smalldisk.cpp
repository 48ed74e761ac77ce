/*
 * Mounts a tmpfs of a given size on a folder and fills it with one append-only file until writes
 * run out of space. That file is then truncated to leave the spare bytes asked for. Free unlinks
 * it, and the destructor detaches the mount.
 */
#include "support/smalldisk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {
const char* kFiller = "/.filler";
}

SmallDisk::SmallDisk(const QString& folder, qint64 bytes) : folder_(folder) {
    QDir().mkpath(folder);
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    // On failure why_ is set and mounted_ stays false, so Fill returns false and Free does
    // nothing.
    if (::mount("tivora-test", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) != 0) {
        why_ = "cannot mount a small tmpfs on " + folder.toStdString() + " (" + std::strerror(errno) +
               "): the test needs root to make a full disk";
        return;
    }
    mounted_ = true;
}

SmallDisk::~SmallDisk() {
    if (mounted_) ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
}

bool SmallDisk::Fill(qint64 spare) {
    if (!mounted_) return false;
    const QByteArray path = QFile::encodeName(folder_) + kFiller;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    static const QByteArray chunk(4096, 'x');
    // Counting starts at the file's present length, so a second Fill continues the first.
    off_t size = ::lseek(fd, 0, SEEK_END);
    for (;;) {
        const ssize_t n = ::write(fd, chunk.constData(), size_t(chunk.size()));
        if (n > 0) {
            size += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    // The loop ends on a zero write or on any error but EINTR; only ENOSPC counts as full.
    const bool full = errno == ENOSPC;
    // A file that reached 4194304 bytes with spare 4096 is cut to 4190208; a spare above the size
    // cuts it to 0.
    const bool ok = full && ::ftruncate(fd, size > spare ? size - spare : 0) == 0;
    ::close(fd);
    return ok;
}

void SmallDisk::Free() {
    if (mounted_) ::unlink((QFile::encodeName(folder_) + kFiller).constData());
}
