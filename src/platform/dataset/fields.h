#pragma once
// Field objects: the typed view of one column of a client dataset's current record.
//
// A field holds no value itself: it reads and writes the column of the record that its
// dataset has current (the edit buffer while the dataset edits or inserts). Values follow
// the conventions of dbtypes.h (text as the bytes stored, integers as qlonglong...).
//
// Persistent fields are made by a form, owned by the form, and given to their dataset with
// SetDataSet(); on Open they bind to the result column of the same name. Without persistent
// fields the dataset makes default ones, owned by itself, for every column while it is open.

#include <QDateTime>
#include <QObject>
#include <QVariant>

#include "platform/dataset/fieldtype.h"
#include "platform/exceptions.h"
#include "platform/firebird/dbtypes.h"

class TCustomClientDataSet;

class TField : public QObject {
    Q_OBJECT
public:
    TField(QObject* owner, const QString& fieldName, TFieldType type, int size = 0, const QString& name = {});
    ~TField() override;

    QString FieldName;
    TFieldType DataType;
    int Size;                 // text: characters (bytes of the 8-bit text); blob: stored size, no limit on content
    bool Required = false;    // posting a record with this field null fails
    int Precision = 0, Scale = 0;

    TCustomClientDataSet* DataSet() const { return dataset_; }
    // Makes this a persistent field of `ds` (nullptr detaches). Not while `ds` is open.
    void SetDataSet(TCustomClientDataSet* ds);
    int FieldNo() const { return index_ + 1; }  // column of the dataset's rows, 1-based; 0 when unbound

    // Reading. A field without an open dataset, or on an empty one, reads null. A blob kept in
    // the dataset's temporary file (blobspill.h) is read back here; IsNull() does not read it.
    // A time with tenths of a millisecond reads to the millisecond (the dataset keeps it whole).
    bool IsNull() const;
    QVariant Value() const;
    QByteArray AsBytes() const;     // text and blob bytes as stored; other kinds as their text
    QString AsString() const;       // null reads empty; text as shown (ansitext.h), dates and times as
                                    // the regional settings write them (regional.h)
    qint64 AsInteger() const;       // null reads 0
    bool AsBoolean() const;         // null reads false; text as SetAsString reads it for a boolean
    QString DisplayText() const;    // what a grid shows: AsString, "(BLOB)"/"(blob)" for blobs
    // The same conversions applied to any value of this field's kind (for the grid's rows).
    QString TextOf(const QVariant& v) const;
    QString DisplayTextOf(const QVariant& v) const;

    // Writing, only while the dataset edits or inserts ("Dataset not in edit or insert mode").
    // Every check runs before anything is written: a refused value leaves the record as it was.
    void SetValue(const QVariant& v);      // null clears; otherwise as the setter for the value's type
    void SetAsBytes(const QByteArray& b);  // text is cut to Size bytes; blobs take any size
    void SetAsString(const QString& s);    // text is cut to Size characters of the 8-bit text
    void SetAsInteger(qint64 v);           // integer kinds check their range
    void SetAsFloat(double v);
    void SetAsBoolean(bool v);
    void SetAsDateTime(const QDateTime& v);
    void Clear();

    bool IsBlob() const { return IsBlobType(DataType); }
    bool IsText() const { return IsTextType(DataType); }

    // The default field object for a result column, owned by `owner`.
    static TField* CreateDefault(QObject* owner, const FieldDesc& desc);
    static QString TypeName(TFieldType type);

private:
    friend class TCustomClientDataSet;
    QVariant fromInteger(qint64 v) const;
    QVariant fromString(const QString& s) const;
    QVariant fromFloat(double v) const;
    QVariant fromDateTime(const QDateTime& v) const;
    QVariant fromBytes(const QByteArray& b) const;
    void store(const QVariant& v);
    QByteArray cutText(const QByteArray& bytes, bool fromLocalText) const;

    TCustomClientDataSet* dataset_ = nullptr;
    int index_ = -1;
};

// Typed fields: the kind is fixed by the class; the behaviour lives in TField.
class TStringField : public TField {
    Q_OBJECT
public:
    TStringField(QObject* owner, const QString& fieldName, int size = 20, const QString& name = {})
        : TField(owner, fieldName, ftString, size, name) {}
};

class TSmallintField : public TField {  // -32768..32767
    Q_OBJECT
public:
    TSmallintField(QObject* owner, const QString& fieldName, const QString& name = {})
        : TField(owner, fieldName, ftSmallint, 0, name) {}
};

class TIntegerField : public TField {  // 32-bit
    Q_OBJECT
public:
    TIntegerField(QObject* owner, const QString& fieldName, const QString& name = {})
        : TField(owner, fieldName, ftInteger, 0, name) {}
};

class TLargeintField : public TField {
    Q_OBJECT
public:
    TLargeintField(QObject* owner, const QString& fieldName, const QString& name = {})
        : TField(owner, fieldName, ftLargeint, 0, name) {}
};

class TFMTBCDField : public TField {  // exact decimal, held as its text ("12.50")
    Q_OBJECT
public:
    TFMTBCDField(QObject* owner, const QString& fieldName, int precision = 15, int scale = 2, const QString& name = {})
        : TField(owner, fieldName, ftFMTBcd, 0, name) {
        Precision = precision;
        Scale = scale;
    }
};

class TFloatField : public TField {
    Q_OBJECT
public:
    TFloatField(QObject* owner, const QString& fieldName, const QString& name = {})
        : TField(owner, fieldName, ftFloat, 0, name) {}
};

class TDateField : public TField {
    Q_OBJECT
public:
    TDateField(QObject* owner, const QString& fieldName, const QString& name = {})
        : TField(owner, fieldName, ftDate, 0, name) {}
};

class TTimeField : public TField {
    Q_OBJECT
public:
    TTimeField(QObject* owner, const QString& fieldName, const QString& name = {})
        : TField(owner, fieldName, ftTime, 0, name) {}
};

class TDateTimeField : public TField {
    Q_OBJECT
public:
    TDateTimeField(QObject* owner, const QString& fieldName, const QString& name = {})
        : TField(owner, fieldName, ftDateTime, 0, name) {}
};

class TBooleanField : public TField {
    Q_OBJECT
public:
    TBooleanField(QObject* owner, const QString& fieldName, const QString& name = {})
        : TField(owner, fieldName, ftBoolean, 0, name) {}
};

class TBlobField : public TField {  // raw bytes of any size
    Q_OBJECT
public:
    TBlobField(QObject* owner, const QString& fieldName, int size = 1, const QString& name = {})
        : TField(owner, fieldName, ftBlob, size, name) {}
};
