#pragma once
// Dates and times as the operator's regional settings write them: Qt's default locale, which
// is the system's (LC_ALL, LANG) unless a program or a test sets another.
//
// Two differences from Qt's own formats, both as the desktop the tool was made for writes:
// the short date always has a four-digit year (Qt's have two in most locales: es_ES "d/M/yy",
// which makes 1970 and 2070 the same text and loses any year before 1900), and the long time
// has no time zone, nor the brackets, comma or blanks that joined it to the time (es_ES
// "H:mm:ss (t)" is "H:mm:ss").

#include <QDate>
#include <QString>
#include <QTime>

// es_ES "d/M/yyyy", en_US "M/d/yyyy", de_DE "dd.MM.yyyy", C "d MMM yyyy".
QString ShortDateFormat();
QString ShortDateText(const QDate& date);

// es_ES "H:mm:ss", en_US "h:mm:ss AP", C "HH:mm:ss".
QString LongTimeFormat();
QString LongTimeText(const QTime& time);

// A date written in the short date format, with a four-digit year or the locale's own, or as
// yyyy-MM-dd; a time may follow it. Invalid when the text reads as none of these.
QDate ReadShortDate(const QString& text);

// The same formats for a given locale's own ones.
QString FourDigitYears(const QString& dateFormat);
QString WithoutTimeZone(const QString& timeFormat);
