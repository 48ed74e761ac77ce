// Dates and times as the regional settings write them, in the locales of the tool's users.

#include "platform/regional.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "support/locales.h"

namespace {

// The dates of the tables: day below and above 12, a year before 1970, one before 100, the ends
// of the range and day zero of the date count.
const QDate kDates[] = {QDate(2021, 3, 5), QDate(2021, 3, 15), QDate(1969, 7, 20), QDate(50, 6, 15),
                        QDate(1, 1, 1),    QDate(9999, 12, 31), QDate(1899, 12, 30)};

// Holds one row of expected text per locale, with every date in kDates and the two long times.
struct LocaleCase {
    const char* locale;
    // The array is sized from kDates, so more entries than dates fail to compile.
    const char* dates[std::size(kDates)];  // as written, in the order of kDates
    const char* times[2];                  // 23:06:18 and 09:05:07
};

// The rows are kept in the order of kLocales, and the first test checks that correspondence index
// by index.
const LocaleCase kCases[] = {
    {"C",
     {"5 Mar 2021", "15 Mar 2021", "20 Jul 1969", "15 Jun 0050", "1 Jan 0001", "31 Dec 9999", "30 Dec 1899"},
     {"23:06:18", "09:05:07"}},
    {"es_ES",
     {"5/3/2021", "15/3/2021", "20/7/1969", "15/6/0050", "1/1/0001", "31/12/9999", "30/12/1899"},
     {"23:06:18", "9:05:07"}},
    {"en_US",
     {"3/5/2021", "3/15/2021", "7/20/1969", "6/15/0050", "1/1/0001", "12/31/9999", "12/30/1899"},
     {"11:06:18 PM", "9:05:07 AM"}},
    {"en_GB",
     {"05/03/2021", "15/03/2021", "20/07/1969", "15/06/0050", "01/01/0001", "31/12/9999", "30/12/1899"},
     {"23:06:18", "09:05:07"}},
    {"de_DE",
     {"05.03.2021", "15.03.2021", "20.07.1969", "15.06.0050", "01.01.0001", "31.12.9999", "30.12.1899"},
     {"23:06:18", "09:05:07"}},
};

TEST(Regional, TheTableCoversTheUsersLocales) {
    // Asserting the sizes first stops the loop from indexing past the shorter table.
    ASSERT_EQ(std::size(kCases), std::size(kLocales));
    for (std::size_t i = 0; i < std::size(kCases); ++i) EXPECT_STREQ(kCases[i].locale, kLocales[i]);
}

// For each locale and date, the test checks four things. The date is written as in the table, that
// text reads back, the ISO form reads back, and the text followed by a time still reads as the
// date alone.
TEST(Regional, ShortDatesHaveFourDigitYearsAndReadBack) {
    for (const LocaleCase& c : kCases) {
        // The guard sets this row's locale for the iteration, so ShortDateText and ReadShortDate
        // work in it.
        LocaleGuard locale(c.locale);
        for (std::size_t i = 0; i < std::size(kDates); ++i) {
            // The trace names the locale and the ISO date, so a failure points at one cell of the
            // table.
            SCOPED_TRACE(std::string(c.locale) + " " + kDates[i].toString(Qt::ISODate).toStdString());
            EXPECT_EQ(ShortDateText(kDates[i]), QString::fromUtf8(c.dates[i]));
            EXPECT_EQ(ReadShortDate(QString::fromUtf8(c.dates[i])), kDates[i]);
            // What other tools write: yyyy-MM-dd, and a time after the date.
            EXPECT_EQ(ReadShortDate(kDates[i].toString(Qt::ISODate)), kDates[i]);
            EXPECT_EQ(ReadShortDate(QString::fromUtf8(c.dates[i]) + QStringLiteral(" 10:30:00")), kDates[i]);
        }
        // Each locale gets these three texts, including en_US where "31/02/2021" would put 31 in
        // the month. February 31 is refused in every case, as are a word and an empty string.
        EXPECT_FALSE(ReadShortDate(QStringLiteral("31/02/2021")).isValid()) << c.locale;
        EXPECT_FALSE(ReadShortDate(QStringLiteral("fecha")).isValid()) << c.locale;
        EXPECT_FALSE(ReadShortDate(QString()).isValid()) << c.locale;
    }
}

TEST(Regional, LongTimesWithoutTheZone) {
    for (const LocaleCase& c : kCases) {
        LocaleGuard locale(c.locale);
        // en_US gives a 12-hour clock with AM/PM, and es_ES drops the hour's leading zero
        // ("9:05:07"). The rest keep two digits.
        EXPECT_EQ(LongTimeText(QTime(23, 6, 18)), QString::fromUtf8(c.times[0])) << c.locale;
        EXPECT_EQ(LongTimeText(QTime(9, 5, 7)), QString::fromUtf8(c.times[1])) << c.locale;
    }
}

// Each case pairs a long time format with what WithoutTimeZone must leave. Three kinds of input
// are covered: the zone letter t with the separator, brackets or comma that joined it, quoted text
// that stays, and a four-letter zone in the middle. For example, "H:mm tttt ss" loses the zone and
// one of its blanks and becomes "H:mm ss".
TEST(Regional, ZoneAndWhatJoinedItGo) {
    const struct {
        const char* format;
        const char* without;
    } cases[] = {
        {"H:mm:ss (t)", "H:mm:ss"},                          // es_ES, ca_ES, fa
        {"HH:mm:ss t", "HH:mm:ss"},                          // de_DE
        {"h:mm:ss AP t", "h:mm:ss AP"},                      // en_US
        {"HH:mm:ss, t", "HH:mm:ss"},                         // be_BY
        {"t HH:mm:ss", "HH:mm:ss"},                          // my_MM
        {"t APh:mm:ss", "APh:mm:ss"},                        // zh_HK
        {"APh:mm:ss [t]", "APh:mm:ss"},                      // yue_HK
        {"H:mm:ss 'ч'. t", "H:mm:ss 'ч'."},                  // bg_BG
        {"H 'h' mm 'min' ss 's' t", "H 'h' mm 'min' ss 's'"},  // fr_BE
        {"HH:mm:ss 'tt' t", "HH:mm:ss 'tt'"},                // a quoted t is text
        {"HH:mm:ss", "HH:mm:ss"},
        {"H:mm tttt ss", "H:mm ss"},
    };
    // The format is streamed with each failure because the cases carry no other name.
    for (const auto& c : cases)
        EXPECT_EQ(WithoutTimeZone(QString::fromUtf8(c.format)), QString::fromUtf8(c.without)) << c.format;
}

// The test runs over every locale Qt knows, not just the users' ones, so formats absent from the
// tables above are covered too.
TEST(Regional, EveryLocaleOfQtGivesACleanTimeAndAFullYear) {
    // Unquoted: the zone letter, an empty pair of brackets, a blank or comma at either end.
    static const QRegularExpression left(QStringLiteral("^[\\s,]|[\\s,]$|\\(\\s*\\)|\\[\\s*\\]"));
    for (const QLocale& l : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
        // The long time format of each locale is passed through WithoutTimeZone before it is
        // checked.
        const QString time = WithoutTimeZone(l.timeFormat(QLocale::LongFormat));
        QString unquoted = time;
        // Quoted literals are removed before looking for t, because a quoted word may contain the
        // letter, as in the 'tt' case above.
        unquoted.remove(QRegularExpression(QStringLiteral("'[^']*'")));
        EXPECT_FALSE(unquoted.contains(u't')) << l.name().toStdString() << " " << time.toStdString();
        // The regex runs on the text with its quotes still in place, so no leading or trailing
        // blank or comma and no empty bracket pair may be left.
        EXPECT_FALSE(left.match(time).hasMatch()) << l.name().toStdString() << " " << time.toStdString();

        // The short date format is widened by FourDigitYears and its quoted text removed before
        // the year is counted.
        QString date = FourDigitYears(l.dateFormat(QLocale::ShortFormat));
        date.remove(QRegularExpression(QStringLiteral("'[^']*'")));
        EXPECT_TRUE(date.contains(QStringLiteral("yyyy"))) << l.name().toStdString() << " " << date.toStdString();
        // Removing "yyyy" must leave no other y. For example, a widened "yyyyy" would leave one
        // "y" behind and fail here.
        EXPECT_FALSE(date.remove(QStringLiteral("yyyy")).contains(u'y')) << l.name().toStdString();
    }
}

TEST(Regional, OnlyUnquotedYearsWiden) {
    // A two-digit year is widened wherever it stands, at the end or the start of the format.
    EXPECT_EQ(FourDigitYears(QStringLiteral("d/M/yy")), QStringLiteral("d/M/yyyy"));
    EXPECT_EQ(FourDigitYears(QStringLiteral("yy. M. d.")), QStringLiteral("yyyy. M. d."));
    // A year already written with four letters is left as it is.
    EXPECT_EQ(FourDigitYears(QStringLiteral("yyyy-MM-dd")), QStringLiteral("yyyy-MM-dd"));
    // The quoted 'yy' is text, so only the unquoted year becomes "yyyy".
    EXPECT_EQ(FourDigitYears(QStringLiteral("dd/MM/yy 'yy'")), QStringLiteral("dd/MM/yyyy 'yy'"));
}

}  // namespace
