#pragma once
// The locales that the tool's users have, for tables of cases that depend on the regional
// settings. Qt takes its formats from its own data, so no system locale is needed.
//
//   for (const char* name : kLocales) { LocaleGuard locale(name); ... }
//
// LocaleGuard makes a locale Qt's default (QLocale(), which the tool reads) while it lives
// and puts the earlier default back.

#include <QLocale>
#include <QString>

inline constexpr const char* kLocales[] = {"C", "es_ES", "en_US", "en_GB", "de_DE"};

class LocaleGuard {
public:
    explicit LocaleGuard(const char* name) : previous_(QLocale()) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
    ~LocaleGuard() { QLocale::setDefault(previous_); }
    LocaleGuard(const LocaleGuard&) = delete;
    LocaleGuard& operator=(const LocaleGuard&) = delete;

private:
    QLocale previous_;
};

// The order of day, month and year in the locale's short date format: "DMY", "MDY" or "YMD",
// as the test ERP's table FORMATO_FECHA takes it.
inline QString DateOrder(const QLocale& locale = QLocale()) {
    const QString f = locale.dateFormat(QLocale::ShortFormat);
    const qsizetype d = f.indexOf(u'd'), m = f.indexOf(u'M'), y = f.indexOf(u'y');
    if (y < m && y < d) return QStringLiteral("YMD");
    return m < d ? QStringLiteral("MDY") : QStringLiteral("DMY");
}
