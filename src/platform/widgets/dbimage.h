#pragma once
// The data-aware picture control. With AutoDisplay on it follows the current record of its data
// source: at every move it drops what it held and takes the current row's field bytes. The
// bytes are kept as they are (shared, not copied; a long value read back from the dataset's
// temporary file); they are decoded only to be painted.

#include <QByteArray>
#include <QFrame>
#include <QImage>
#include <QPointer>

class TDataSource;
class TCustomClientDataSet;

class TEDBImage : public QFrame {
    Q_OBJECT
public:
    explicit TEDBImage(QWidget* owner = nullptr, const QString& name = {});

    void SetDataSource(TDataSource* source);
    TDataSource* DataSource() const { return source_; }
    void SetDataField(const QString& fieldName);
    QString DataField() const { return dataField_; }
    void SetAutoDisplay(bool on);
    bool AutoDisplay() const { return autoDisplay_; }

    // Takes the current row's field bytes now (what AutoDisplay does at every move).
    void LoadPicture();
    bool PictureLoaded() const { return loaded_; }
    const QByteArray& PictureBytes() const { return bytes_; }
    // Whether the bytes were decoded for showing (only ever when painted).
    bool Decoded() const { return decoded_; }

    // Writes the current record's field bytes to the file exactly as stored, creating or
    // replacing it: written whole under a temporary name in the same folder, flushed, then
    // renamed over the name, so the name never holds part of a picture; a link, FIFO or other
    // entry under the name is replaced, never followed. A regular file that already holds
    // these bytes is left as it is. Writes nothing when the current row's picture is not
    // loaded or the field is no blob field. Raises EFCreateError when the file cannot be
    // created (a directory under the name included), EWriteError when writing it fails (a
    // full disk); both name the full path and the system's reason, and leave no temporary file.
    void SaveToFile(const QString& nativePath) const;
    // The same with the path as the file system's bytes, for names that are no valid text in
    // the locale's encoding (an 8-bit article code kept as stored).
    void SaveToFile(const QByteArray& nativePath) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void DataChange();
    void Drop();

    QPointer<TDataSource> source_;
    QString dataField_;
    bool autoDisplay_ = true;
    bool loaded_ = false;
    bool isBlob_ = false;
    QByteArray bytes_;
    QString loadError_;  // why the current row's bytes could not be read back
    bool decoded_ = false;
    QImage image_;
    QList<QMetaObject::Connection> sourceConnections_;
};
