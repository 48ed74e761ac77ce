#include "platform/regional.h"

#include <QLocale>
#include <QRegularExpression>

namespace {

// Whether the character at i of a format lies outside quoted text ('...', '' for a quote).
QList<bool> Unquoted(const QString& format) {
    QList<bool> out(format.size(), true);
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] == u'\'') {
            quoted = !quoted;
            out[i] = false;
        } else {
            out[i] = !quoted;
        }
    }
    return out;
}

bool IsBlank(QChar c) { return c.isSpace(); }

}  // namespace

QString FourDigitYears(const QString& dateFormat) {
    const QList<bool> free = Unquoted(dateFormat);
    QString out;
    for (qsizetype i = 0; i < dateFormat.size();) {
        if (free[i] && dateFormat[i] == u'y') {
            while (i < dateFormat.size() && free[i] && dateFormat[i] == u'y') ++i;
            out += QStringLiteral("yyyy");
        } else {
            out += dateFormat[i++];
        }
    }
    return out;
}

QString WithoutTimeZone(const QString& timeFormat) {
    const QList<bool> free = Unquoted(timeFormat);
    const qsizetype n = timeFormat.size();
    qsizetype start = 0;
    while (start < n && !(free[start] && timeFormat[start] == u't')) ++start;
    if (start == n) return timeFormat;
    qsizetype end = start;  // one past the zone
    while (end < n && free[end] && timeFormat[end] == u't') ++end;

    // The brackets around the zone go with it: "(t)", "[t]".
    qsizetype l = start, r = end;
    while (l > 0 && IsBlank(timeFormat[l - 1])) --l;
    while (r < n && IsBlank(timeFormat[r])) ++r;
    if (l > 0 && r < n && free[l - 1] && free[r] &&
        ((timeFormat[l - 1] == u'(' && timeFormat[r] == u')') || (timeFormat[l - 1] == u'[' && timeFormat[r] == u']'))) {
        start = l - 1;
        end = r + 1;
    }
    // So do the blanks and the comma that joined it to the time: before it, or after it when
    // it stands first.
    while (start > 0 && free[start - 1] && (IsBlank(timeFormat[start - 1]) || timeFormat[start - 1] == u',')) --start;
    if (start == 0)
        while (end < n && free[end] && (IsBlank(timeFormat[end]) || timeFormat[end] == u',')) ++end;
    return timeFormat.left(start) + timeFormat.mid(end);
}

QString ShortDateFormat() { return FourDigitYears(QLocale().dateFormat(QLocale::ShortFormat)); }

QString ShortDateText(const QDate& date) { return QLocale().toString(date, ShortDateFormat()); }

QString LongTimeFormat() { return WithoutTimeZone(QLocale().timeFormat(QLocale::LongFormat)); }

QString LongTimeText(const QTime& time) { return QLocale().toString(time, LongTimeFormat()); }

QDate ReadShortDate(const QString& text) {
    const QLocale locale;
    auto read = [&](const QString& t) {
        QDate d = locale.toDate(t, ShortDateFormat());
        if (!d.isValid()) d = locale.toDate(t, locale.dateFormat(QLocale::ShortFormat));
        if (!d.isValid()) d = QDate::fromString(t, Qt::ISODate);
        return d;
    };
    const QString t = text.trimmed();
    QDate d = read(t);
    if (!d.isValid()) {
        // A time after the date: hours and minutes, perhaps seconds and AM/PM or the like.
        static const QRegularExpression time(QStringLiteral("\\s+\\d{1,2}[:.]\\d{1,2}([:.]\\d{1,2})?(\\s*\\S{1,4})?$"));
        QString dateOnly = t;
        dateOnly.remove(time);
        if (dateOnly != t) d = read(dateOnly.trimmed());
    }
    return d;
}
