/*
 * Keeps spilled blob bytes in one anonymous temporary file per BlobSpill. Create opens the file,
 * Append adds bytes at end_, and Read fetches a range back by offset, so each SpilledBlob only
 * records where its bytes lie. The vector form of InMemory turns every SpilledBlob in a row back
 * into a QByteArray.
 */
#include "platform/firebird/blobspill.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "platform/exceptions.h"
#include "platform/posixio.h"

namespace {

QString TemporaryFolder() {
    const QString fromEnvironment = qEnvironmentVariable("TMPDIR");
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    const QFileInfo varTmp(QStringLiteral("/var/tmp"));
    if (varTmp.isDir() && varTmp.isWritable()) return varTmp.filePath();
    return QStringLiteral("/tmp");
}

}  // namespace

BlobSpill* BlobSpill::Create() {
    const QString folder = TemporaryFolder();
    const QByteArray native = QFile::encodeName(folder);
    // Unnamed from the start; where the file system cannot do that, named and unlinked at once.
    int fd = ::open(native.constData(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    // O_TMPFILE is refused with one of these errors where the kernel or file system lacks it; any
    // other error goes straight to the report below.
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        QByteArray name = native + "/.tivora-XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) ::unlink(name.constData());
    }
    if (fd < 0) {
        // errno is taken before the message is built, since building the message may change errno.
        const int err = errno;
        throw EFCreateError(QStringLiteral("Cannot create a temporary file in \"") + folder + QStringLiteral("\". ") +
                            SystemText(err));
    }
    return new BlobSpill(fd, folder);
}

BlobSpill::~BlobSpill() { ::close(fd_); }

void BlobSpill::Append(const char* data, qsizetype size) {
    if (const int err = WriteAll(fd_, data, size, off_t(end_)))
        throw EWriteError(QStringLiteral("Stream write error in a temporary file in \"") + folder_ +
                          QStringLiteral("\". ") + SystemText(err));
    // end_ moves only after WriteAll reports no error, so End() does not count the bytes of a
    // failed write.
    end_ += size;
}

QByteArray BlobSpill::Read(qint64 offset, qint64 size) const {
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd_, bytes.data() + done, size_t(size - done), off_t(offset + done));
        // A read cut short by a signal is retried; a read of 0 bytes before size is reached means
        // the file ends early.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : EIO;  // shorter than written: the file was cut
            throw EReadError(QStringLiteral("Stream read error in a temporary file in \"") + folder_ +
                             QStringLiteral("\". ") + SystemText(err));
        }
        done += n;
    }
    return bytes;
}

QVector<QVariant> InMemory(const QVector<QVariant>& values) {
    QVector<QVariant> out = values;  // shared until a value has to be read back
    // Only a slot holding a SpilledBlob is assigned, so a row with none keeps sharing its data
    // with values.
    for (qsizetype i = 0; i < out.size(); ++i)
        if (IsSpilled(out.at(i))) out[i] = InMemory(out.at(i));
    return out;
}
