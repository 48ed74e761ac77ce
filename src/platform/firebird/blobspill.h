#pragma once
// Large blob values of fetched rows (the article pictures) live in a temporary file instead of
// memory, so that a dataset that holds every row of a catalogue does not hold every picture.
// The file has no name from the start (nothing is left behind, even after a crash) and is
// closed when the last value that refers to it goes.
//
// Such a value travels in a QVariant as a SpilledBlob. Whoever needs the bytes asks InMemory();
// a null test or a size needs no read.

#include <QByteArray>
#include <QMetaType>
#include <QSharedData>
#include <QString>
#include <QVariant>
#include <QVector>

class BlobSpill : public QSharedData {
public:
    // Values longer than this are kept in the file: a picture of a few KB already is.
    static constexpr qsizetype kAbove = 4096;

    // A new file without a name in the temporary folder: $TMPDIR, else /var/tmp (meant for
    // large files, and on disk where /tmp may be memory), else /tmp. Raises EFCreateError.
    static BlobSpill* Create();
    ~BlobSpill();
    BlobSpill(const BlobSpill&) = delete;
    BlobSpill& operator=(const BlobSpill&) = delete;

    qint64 End() const { return end_; }
    void Append(const char* data, qsizetype size);             // at the end; raises EWriteError
    QByteArray Read(qint64 offset, qint64 size) const;          // raises EReadError

private:
    BlobSpill(int fd, QString folder) : fd_(fd), folder_(std::move(folder)) {}
    int fd_;
    QString folder_;
    qint64 end_ = 0;
};

class SpilledBlob {
public:
    SpilledBlob() = default;
    SpilledBlob(BlobSpill* file, qint64 offset, qint64 size) : file_(file), offset_(offset), size_(size) {}
    qint64 Size() const { return size_; }
    QByteArray Bytes() const { return file_ ? file_->Read(offset_, size_) : QByteArray(); }
    bool operator==(const SpilledBlob& o) const {
        return file_ == o.file_ && offset_ == o.offset_ && size_ == o.size_;
    }

private:
    QExplicitlySharedDataPointer<BlobSpill> file_;
    qint64 offset_ = 0;
    qint64 size_ = 0;
};
Q_DECLARE_TYPEINFO(SpilledBlob, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(SpilledBlob)

inline bool IsSpilled(const QVariant& v) { return v.metaType() == QMetaType::fromType<SpilledBlob>(); }
// The value as the value conventions of dbtypes.h have it: a spilled blob read back as its
// bytes, anything else as it is. Raises EReadError.
inline QVariant InMemory(const QVariant& v) {
    return IsSpilled(v) ? QVariant(static_cast<const SpilledBlob*>(v.constData())->Bytes()) : v;
}
QVector<QVariant> InMemory(const QVector<QVariant>& values);
// The length of a blob value without reading it.
inline qint64 BlobLength(const QVariant& v) {
    return IsSpilled(v) ? static_cast<const SpilledBlob*>(v.constData())->Size() : v.toByteArray().size();
}
