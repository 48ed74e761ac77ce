#include "platform/firebird/dbtypes.h"

#include <QDateTime>

#include "platform/exceptions.h"

namespace {
// Firebird counts days from the modified Julian day's start; QDate from the Julian day's.
constexpr qint64 kJulianOfFirebirdDayZero = 2400001;
constexpr qint64 kTicksPerDay = 864000000;
}  // namespace

QVariant Coarse(const QVariant& v) {
    if (!IsFine(v)) return v;
    const FineTime& f = *static_cast<const FineTime*>(v.constData());
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(f.ticks / 10));
    if (f.timeOnly) return time;
    return QDateTime(DateOfFirebirdDay(f.date), time);
}

QDate DateOfFirebirdDay(qint32 day) { return QDate::fromJulianDay(day + kJulianOfFirebirdDayZero); }

qint64 TimeTicks(const QVariant& v) {
    if (IsFine(v)) {
        const FineTime& f = *static_cast<const FineTime*>(v.constData());
        return (f.timeOnly ? 0 : (f.date + kJulianOfFirebirdDayZero) * kTicksPerDay) + f.ticks;
    }
    switch (v.typeId()) {
    case QMetaType::QDate: return v.toDate().toJulianDay() * kTicksPerDay;
    case QMetaType::QTime: return qint64(v.toTime().msecsSinceStartOfDay()) * 10;
    default: {
        const QDateTime dt = v.toDateTime();
        return dt.date().toJulianDay() * kTicksPerDay + qint64(dt.time().msecsSinceStartOfDay()) * 10;
    }
    }
}

TParam& TParams::ParamByName(const QString& name) {
    if (TParam* p = FindParam(name)) return *p;
    throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
}
