#pragma once
// Values, column descriptions and parameters shared by the database layer and the datasets.
//
// Value conventions (a QVariant):
//   null                      -> QVariant() (invalid)
//   CHAR, VARCHAR, BLOB       -> QByteArray, the bytes exactly as stored (no character set is used)
//   SMALLINT, INTEGER, BIGINT -> qlonglong
//   NUMERIC/DECIMAL (scale>0) -> QString, the exact decimal text ("12.50")
//   FLOAT, DOUBLE PRECISION   -> double
//   DATE / TIME / TIMESTAMP   -> QDate / QTime / QDateTime; a TIME or TIMESTAMP with tenths of a
//                                millisecond -> FineTime (below)
//   BOOLEAN                   -> bool
// A long blob of a row fetched by a query is a SpilledBlob (blobspill.h) until it is read
// through a field or InMemory().
// A parameter may also be given as QString (sent as the locale's 8-bit bytes).

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>

// A TIME or TIMESTAMP exactly as Firebird keeps it, in tenths of a millisecond, where QTime and
// QDateTime keep milliseconds. A value read from the database takes this type only when its
// last digit is not 0 (another program wrote it; this system writes milliseconds), so that the
// value sent back to find its row (where-all) is exactly the stored one. Fields hand it out as
// Coarse() gives it.
struct FineTime {
    qint32 date = 0;      // days since 17 November 1858, Firebird's count; unused for a TIME
    quint32 ticks = 0;    // tenths of a millisecond since midnight
    bool timeOnly = false;
    bool operator==(const FineTime&) const = default;
};
Q_DECLARE_TYPEINFO(FineTime, Q_PRIMITIVE_TYPE);
Q_DECLARE_METATYPE(FineTime)

inline bool IsFine(const QVariant& v) { return v.metaType() == QMetaType::fromType<FineTime>(); }
// A FineTime as QTime / QDateTime, to the millisecond below it; any other value as it is.
QVariant Coarse(const QVariant& v);
// A date as Firebird counts it, in days since 17 November 1858, and back.
QDate DateOfFirebirdDay(qint32 day);
qint32 FirebirdDayOf(const QDate& d);
// A QTime (time only) or QDateTime as the FineTime Firebird keeps for it; a FineTime as it is.
FineTime FineOf(const QVariant& v);
// Dates and times (QDate, QTime, QDateTime, FineTime) on one scale of tenths of a millisecond,
// for ordering; a date counts from its midnight, a time alone from the day it has none of.
qint64 TimeTicks(const QVariant& v);

enum TFieldType { ftUnknown, ftString, ftFixedChar, ftSmallint, ftInteger, ftLargeint, ftFMTBcd, ftFloat, ftDate, ftTime, ftDateTime, ftBlob, ftBoolean };

struct FieldDesc {
    QString name;      // column name as the statement returns it (alias)
    QString relation;  // table the column comes from, empty for expressions
    QString origin;    // column name in that table
    TFieldType kind = ftString;
    int size = 0;      // characters for text columns
    int precision = 0; // for Numeric
    int scale = 0;     // decimal places for Numeric (positive)
    bool required = false; // NOT NULL
    int blobSubType = 0;
};

using Row = QVector<QVariant>;

enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput };

struct TParam {
    QString Name;
    TFieldType DataType = ftUnknown;
    TParamType ParamType = ptInput;
    QVariant Value;
    void setAsString(const QString& text) { DataType = ftString; Value = text.toLocal8Bit(); }
};

// Ordered parameter list; names compared without regard to case.
class TParams {
public:
    QList<TParam> items;
    int Count() const { return int(items.size()); }
    TParam* FindParam(const QString& name) {
        for (auto& p : items)
            if (p.Name.compare(name, Qt::CaseInsensitive) == 0) return &p;
        return nullptr;
    }
    TParam& ParamByName(const QString& name);  // raises EDatabaseError "Parameter '%s' not found"
    TParam& Add(const QString& name, TFieldType type = ftUnknown, TParamType kind = ptInput) {
        items.append(TParam{name, type, kind, {}});
        return items.last();
    }
    void Clear() { items.clear(); }
    QVector<QVariant> Values() const {
        QVector<QVariant> v;
        for (const auto& p : items) v.append(p.Value);
        return v;
    }
};
