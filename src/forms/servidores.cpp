#include "forms/servidores.h"

#include "platform/posixio.h"
#include "platform/windows/settings.h"
#include "platform/windows/winpath.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The reading of the lines, fed with the file's bytes in pieces of any size.
class LineReader {
public:
    void Feed(const char* bytes, qsizetype length) {
        for (qsizetype i = 0; i < length; ++i) {
            const char byte = bytes[i];
            if (skipNext_) {  // the byte after a CR belongs to the line end, whatever it is
                skipNext_ = false;
                continue;
            }
            if (byte == '\r' || byte == '\n') {
                entries_.append(QByteArray(line_, qsizetype(std::strlen(line_))));
                stored_ = 0;
                line_[0] = '\0';
                skipNext_ = byte == '\r';
                continue;
            }
            // Beyond 255 bytes the rest of the line is dropped.
            if (stored_ < kBuffer - 1) {
                line_[stored_++] = byte;
                line_[stored_] = '\0';
            }
        }
    }
    QByteArrayList Entries() const { return entries_; }

private:
    static constexpr qsizetype kBuffer = 256;  // 255 bytes of a line and its NUL
    char line_[kBuffer] = {};
    qsizetype stored_ = 0;
    bool skipNext_ = false;
    QByteArrayList entries_;
};

}  // namespace

QByteArrayList LeerServidores(const QByteArray& fileBytes) {
    LineReader reader;
    reader.Feed(fileBytes.constData(), fileBytes.size());
    return reader.Entries();
}

QByteArrayList LeerArchivoServidores(const QByteArray& nativePath) {
    // Anything but a regular file is left unopened: opening a device can do things of its own.
    struct stat st;
    if (::stat(nativePath.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    const Descriptor file{::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0) return {};
    // The name may have been replaced between the two looks.
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return {};

    // The length is taken once; what is added to the file meanwhile is not read.
    LineReader reader;
    char chunk[65536];
    off_t left = st.st_size;
    while (left > 0) {
        const ssize_t n = ::read(file.fd, chunk, size_t(std::min<off_t>(left, off_t(sizeof chunk))));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {};
        if (n == 0) break;  // shortened meanwhile
        reader.Feed(chunk, qsizetype(n));
        left -= n;
    }
    return reader.Entries();
}

bool EsRutaDeUnidad(const QByteArray& entry) {
    // The connection drops blanks at both ends of its database text.
    return IsDrivePath(entry.trimmed());
}

QByteArray BaseDeDatosDelServidor(const QByteArray& entry, const QMap<QChar, QString>& drives,
                                  const QString& currentFolder) {
    const QByteArray database = entry + "/tolvane.fdb";
    if (!EsRutaDeUnidad(entry)) return database;
    return NativePathBytes(database.trimmed(), drives, currentFolder);
}

QByteArray BaseDeDatosDelServidor(const QByteArray& entry) {
    return BaseDeDatosDelServidor(entry, Settings::Current().Drives(), QDir::currentPath());
}
