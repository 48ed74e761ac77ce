#include "platform/widgets/dbimage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/firebird/blobspill.h"
#include "platform/dataset/datasource.h"
#include "platform/dataset/fieldtype.h"
#include "platform/exceptions.h"
#include "platform/posixio.h"

TEDBImage::TEDBImage(QWidget* owner, const QString& name) : QFrame(owner) {
    setObjectName(name);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
}

void TEDBImage::SetDataSource(TDataSource* source) {
    for (const auto& c : sourceConnections_) disconnect(c);
    sourceConnections_.clear();
    source_ = source;
    if (source) {
        // Whatever may change the current record or its bytes.
        sourceConnections_ << connect(source, &TDataSource::DataSetChanged, this, &TEDBImage::DataChange)
                           << connect(source, &TDataSource::DataChanged, this, &TEDBImage::DataChange)
                           << connect(source, &TDataSource::RecordMoved, this, &TEDBImage::DataChange)
                           << connect(source, &TDataSource::RowInserted, this, &TEDBImage::DataChange)
                           << connect(source, &TDataSource::RowRemoved, this, &TEDBImage::DataChange)
                           << connect(source, &TDataSource::RowChanged, this, [this](int row) {
                                  TCustomClientDataSet* ds = source_ ? source_->DataSet() : nullptr;
                                  if (ds && ds->RecNo() == row + 1) DataChange();
                              });
    }
    DataChange();
}

void TEDBImage::SetDataField(const QString& fieldName) {
    dataField_ = fieldName;
    DataChange();
}

void TEDBImage::SetAutoDisplay(bool on) {
    if (autoDisplay_ == on) return;
    autoDisplay_ = on;
    if (on) LoadPicture();
}

void TEDBImage::Drop() {
    loaded_ = false;
    isBlob_ = false;
    bytes_ = QByteArray();
    loadError_.clear();
    decoded_ = false;
    image_ = QImage();
}

// The current record changed (open, close, any move, rows replaced).
void TEDBImage::DataChange() {
    Drop();
    if (autoDisplay_) LoadPicture();
    update();
}

void TEDBImage::LoadPicture() {
    Drop();
    TCustomClientDataSet* ds = source_ ? source_->DataSet() : nullptr;
    const int col = ds && ds->Active() && !ds->IsEmpty() && !dataField_.isEmpty() ? ds->ColumnIndex(dataField_) : -1;
    if (col >= 0) {
        const Row& row = ds->CurrentRow();
        // A value held in memory is shared, not copied; a long one is read back from the
        // dataset's temporary file. A failed read is raised when the picture is written: a
        // move of the dataset is no place to raise it.
        try {
            if (col < row.size()) bytes_ = InMemory(row.at(col)).toByteArray();
        } catch (const EReadError& e) {
            loadError_ = e.Message();
        }
        isBlob_ = IsBlobType(ds->FieldDescs().at(col).kind);
        loaded_ = true;
    }
    update();
}

void TEDBImage::SaveToFile(const QString& nativePath) const { SaveToFile(QFile::encodeName(nativePath)); }

namespace {

QString FullPath(const QByteArray& nativePath) {
    return QDir::cleanPath(QFileInfo(QFile::decodeName(nativePath)).absoluteFilePath());
}

[[noreturn]] void RaiseCreate(const QByteArray& path, int err) {
    throw EFCreateError(QStringLiteral("Cannot create file \"") + FullPath(path) + QStringLiteral("\". ") + SystemText(err));
}

// The platform's text first, so that a search for it finds it, then what the operator needs.
[[noreturn]] void RaiseWrite(const QByteArray& path, int err) {
    throw EWriteError(QStringLiteral("Stream write error in file \"") + FullPath(path) + QStringLiteral("\". ") +
                      SystemText(err));
}

// Whether the folder's entry `name`, as lstat saw it, is a regular file that holds exactly
// these bytes. Uploading an unchanged picture again then costs one read instead of a new file
// written out behind the database's own synchronous writes. Nothing but a regular file is
// opened, never through a link, and never waiting on a FIFO or a device.
bool HoldsExactly(int dir, const char* name, const struct stat& seen, const QByteArray& bytes) {
    if (!S_ISREG(seen.st_mode) || seen.st_size != bytes.size()) return false;
    const Descriptor f{::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (f.fd < 0) return false;
    struct stat st{};
    bool same = ::fstat(f.fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == seen.st_dev &&
                st.st_ino == seen.st_ino && st.st_size == bytes.size();
    char chunk[16384];
    for (qsizetype at = 0; same && at < bytes.size();) {
        const ssize_t n = ::read(f.fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        same = n > 0 && n <= bytes.size() - at && std::memcmp(chunk, bytes.constData() + at, size_t(n)) == 0;
        at += n;
    }
    return same;
}

// A new file of the folder under a name of its own: created here and nowhere else, never
// through a link. The name is returned in `name`.
int CreateTemporary(int dir, QByteArray* name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = ".tivora-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
        const int fd = ::openat(dir, name->constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                                0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

// The file is written under a name of its own in the same folder, flushed, and only then
// renamed over the picture's name: that name holds a whole picture, old or new, at every
// moment (a full disk, a crash or a stop midway included), and whatever stood under it, a
// link or a FIFO included, is replaced and never followed or written through.
void TEDBImage::SaveToFile(const QByteArray& nativePath) const {
    if (!loaded_ || !isBlob_) return;
    if (!loadError_.isEmpty()) throw EReadError(loadError_);
    const qsizetype slash = nativePath.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : nativePath.left(slash);
    const QByteArray name = nativePath.mid(slash + 1);
    if (name.isEmpty()) RaiseCreate(nativePath, EISDIR);

    const Descriptor dir{::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd < 0) RaiseCreate(nativePath, errno);
    struct stat old{};
    const bool exists = ::fstatat(dir.fd, name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) RaiseCreate(nativePath, errno);
    if (exists) {
        if (S_ISDIR(old.st_mode)) RaiseCreate(nativePath, EISDIR);
        if (HoldsExactly(dir.fd, name.constData(), old, bytes_)) return;
        // A picture file that may not be written stays as it is, as it would in place.
        if (S_ISREG(old.st_mode) && ::faccessat(dir.fd, name.constData(), W_OK, AT_EACCESS) != 0)
            RaiseCreate(nativePath, errno);
    }

    QByteArray temporary;
    const int fd = CreateTemporary(dir.fd, &temporary);
    if (fd < 0) RaiseCreate(nativePath, errno);
    int err = 0;
    // A replaced picture keeps its permissions.
    if (exists && S_ISREG(old.st_mode) && ::fchmod(fd, old.st_mode & 0777) != 0) err = errno;
    if (!err) err = WriteAll(fd, bytes_.constData(), bytes_.size());
    if (!err && ::fdatasync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (err) {
        ::unlinkat(dir.fd, temporary.constData(), 0);
        RaiseWrite(nativePath, err);
    }
    if (::renameat(dir.fd, temporary.constData(), dir.fd, name.constData()) != 0) {
        err = errno;
        ::unlinkat(dir.fd, temporary.constData(), 0);
        RaiseCreate(nativePath, err);
    }
}

// Decoded only here, when the control is painted; bytes that are no picture paint nothing.
void TEDBImage::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (!loaded_ || bytes_.isEmpty()) return;
    if (!decoded_) {
        decoded_ = true;
        image_ = QImage::fromData(bytes_);
    }
    if (image_.isNull()) return;
    const QRect area = contentsRect();
    QSize size = image_.size();
    if (size.width() > area.width() || size.height() > area.height()) size.scale(area.size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), size);
    target.moveCenter(area.center());
    QPainter(this).drawImage(target, image_);
}
