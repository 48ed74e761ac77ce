/*
 * A framed control that shows a picture stored in one field of a data source's current record.
 * SetDataSource wires the source's change signals to DataChange. DataChange drops what was loaded
 * and, with AutoDisplay on, reads the field's bytes again through LoadPicture. The bytes are kept
 * as read. They are decoded into an image only in paintEvent, once per load, and drawn centred and
 * scaled down to fit. SaveToFile writes the loaded bytes of a blob field to a file, skipping the
 * write when the file already holds exactly them.
 */
#include "platform/dbimage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/clientdataset.h"
#include "platform/exceptions.h"

TEDBImage::TEDBImage(QWidget* owner, const QString& name) : QFrame(owner) {
    setObjectName(name);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
}

void TEDBImage::SetDataSource(TDataSource* source) {
    // The old source's connections go first, so a source that was replaced no longer reloads this
    // control.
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
                                  // Only a change to the current row reloads. row is zero-based
                                  // and RecNo one-based, so row 4 matches RecNo 5.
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
    // Turning it off keeps what is already loaded. Turning it on loads at once.
    if (autoDisplay_ == on) return;
    autoDisplay_ = on;
    if (on) LoadPicture();
}

void TEDBImage::Drop() {
    loaded_ = false;
    isBlob_ = false;
    bytes_ = QByteArray();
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
    // col stays -1 without an active, non-empty dataset and a field name, which leaves the control
    // unloaded.
    const int col = ds && ds->Active() && !ds->IsEmpty() && !dataField_.isEmpty() ? ds->ColumnIndex(dataField_) : -1;
    if (col >= 0) {
        const Row& row = ds->CurrentRow();
        // QByteArray is shared: this keeps a reference to the row's bytes, no copy.
        if (col < row.size()) bytes_ = row.at(col).toByteArray();
        const TField* f = ds->FindField(dataField_);
        // A field object decides when one exists; otherwise the column's description does.
        isBlob_ = f ? f->IsBlob() : ds->FieldDescs().at(col).kind == FieldKind::Blob;
        loaded_ = true;
    }
    update();
}

void TEDBImage::SaveToFile(const QString& nativePath) const { SaveToFile(QFile::encodeName(nativePath)); }

namespace {

// Whether the regular file at path holds exactly these bytes. Uploading an unchanged picture
// again then costs one read instead of freeing the file's blocks, allocating new ones and
// writing them out again behind the database's own synchronous writes.
bool HoldsExactly(const char* path, const QByteArray& bytes) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st{};
    // A file that is not regular, or whose size differs, answers false without any read.
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == bytes.size();
    char chunk[16384];
    for (qsizetype at = 0; same && at < bytes.size();) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        // n <= bytes.size() - at also catches a file that grew after fstat. A read of 0 (early
        // end) or an error ends as different.
        same = n > 0 && n <= bytes.size() - at && std::memcmp(chunk, bytes.constData() + at, size_t(n)) == 0;
        at += n;
    }
    ::close(fd);
    return same;
}

}  // namespace

void TEDBImage::SaveToFile(const QByteArray& nativePath) const {
    // An unloaded control or a field that is not a blob writes nothing and leaves the file as it
    // was.
    if (!loaded_ || !isBlob_) return;
    if (HoldsExactly(nativePath.constData(), bytes_)) return;
    const int fd = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int err = errno;
        const QString full = QDir::cleanPath(QFileInfo(QFile::decodeName(nativePath)).absoluteFilePath());
        throw EFCreateError(QStringLiteral("Cannot create file \"") + full + QStringLiteral("\". ") +
                            QString::fromLocal8Bit(std::strerror(err)));
    }
    const char* p = bytes_.constData();
    qsizetype left = bytes_.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            throw EWriteError(QStringLiteral("Stream write error"));
        }
        p += n;
        left -= n;
    }
    // close can report a write that failed late, so its result counts as well.
    if (::close(fd) != 0) throw EWriteError(QStringLiteral("Stream write error"));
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
    // The image only ever shrinks. An 800x600 image in a 400x400 area becomes 400x300, and smaller
    // images keep their size.
    if (size.width() > area.width() || size.height() > area.height()) size.scale(area.size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), size);
    target.moveCenter(area.center());
    QPainter(this).drawImage(target, image_);
}
