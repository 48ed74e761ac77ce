/*
 * Converts between Firebird's day and tick counts and Qt's dates and times, and looks up
 * parameters by name.
 */
#include "platform/firebird/dbtypes.h"

#include <QDateTime>

#include "platform/exceptions.h"

namespace {
// Firebird counts days from the modified Julian day's start; QDate from the Julian day's.
constexpr qint64 kJulianOfFirebirdDayZero = 2400001;
// Tenths of a millisecond in a day: 86400000 ms times 10.
constexpr qint64 kTicksPerDay = 864000000;
}  // namespace

QVariant Coarse(const QVariant& v) {
    if (!IsFine(v)) return v;
    const FineTime& f = *static_cast<const FineTime*>(v.constData());
    // Dividing by 10 drops the last digit, so 123457 ticks give 12345 ms.
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(f.ticks / 10));
    if (f.timeOnly) return time;
    return QDateTime(DateOfFirebirdDay(f.date), time);
}

QDate DateOfFirebirdDay(qint32 day) { return QDate::fromJulianDay(day + kJulianOfFirebirdDayZero); }

qint32 FirebirdDayOf(const QDate& d) { return qint32(d.toJulianDay() - kJulianOfFirebirdDayZero); }

FineTime FineOf(const QVariant& v) {
    if (IsFine(v)) return *static_cast<const FineTime*>(v.constData());
    if (v.typeId() == QMetaType::QTime) return FineTime{0, quint32(v.toTime().msecsSinceStartOfDay()) * 10, true};
    const QDateTime dt = v.toDateTime();
    return FineTime{FirebirdDayOf(dt.date()), quint32(dt.time().msecsSinceStartOfDay()) * 10, false};
}

qint64 TimeTicks(const QVariant& v) {
    // A QDate counts from its Julian day, the same origin that FineTime dates reach by adding
    // kJulianOfFirebirdDayZero, so dates and date-times compare on one scale.
    if (v.typeId() == QMetaType::QDate) return v.toDate().toJulianDay() * kTicksPerDay;
    const FineTime f = FineOf(v);
    return (f.timeOnly ? 0 : (f.date + kJulianOfFirebirdDayZero) * kTicksPerDay) + f.ticks;
}

TParam& TParams::ParamByName(const QString& name) {
    // FindParam returns the first name that matches without regard to case.
    if (TParam* p = FindParam(name)) return *p;
    throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
}
