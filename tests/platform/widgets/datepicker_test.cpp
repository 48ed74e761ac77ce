/*
 * Drives a shown TDateTimePicker with the keyboard, the mouse and direct calls, and checks it
 * against ShortDateText from the regional settings. Most tests run in each locale of kLocales.
 * Picker builds a focused picker with a calendar popup, and its Type selects the text and types
 * over it. The held date stays between year 1 and year 9999. Typed text changes it only when it
 * reads as a date, and text that does not is replaced by the held date when focus leaves.
 */
#include "platform/widgets/datepicker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "platform/regional.h"
#include "support/locales.h"

namespace {

// A shown picker in the short date format, with its calendar.
class Picker {
public:
    Picker() {
        // With the popup on, the picker has the drop-down button and calendar that the last test
        // opens.
        picker.setCalendarPopup(true);
        picker.resize(120, 21);
        picker.show();
        // Showing and focusing the picker lets the QTest key clicks reach it.
        picker.setFocus();
    }
    // The operator selects the text and types over it.
    void Type(const QString& text) {
        // Selecting first makes the typed text replace the whole date instead of being inserted
        // into it.
        picker.selectAll();
        QTest::keyClicks(&picker, text);
    }
    TDateTimePicker picker;
};

TEST(DatePicker, HoldsEveryDateFromYearOneToYear9999) {
    for (const char* name : kLocales) {
        LocaleGuard locale(name);
        Picker p;
        // Years 50 and 99 would be ambiguous with two digits. The text must match ShortDateText,
        // which writes them as "0050" and "0099".
        for (const QDate d : {QDate(1, 1, 1), QDate(50, 6, 15), QDate(99, 12, 31), QDate(1899, 12, 30),
                              QDate(1969, 7, 20), QDate(9999, 12, 31)}) {
            p.picker.setDate(d);
            EXPECT_EQ(p.picker.date(), d) << name;
            EXPECT_EQ(p.picker.text(), ShortDateText(d)) << name;
        }
        // Beyond the ends: the nearest end. Nothing at all: no change.
        p.picker.setDate(QDate(-5, 3, 1));
        EXPECT_EQ(p.picker.date(), QDate(1, 1, 1));
        p.picker.setDate(QDate(10000, 1, 1));
        EXPECT_EQ(p.picker.date(), QDate(9999, 12, 31));
        // An invalid date is ignored, so the date stays at the 9999-12-31 set just before.
        p.picker.setDate(QDate());
        EXPECT_EQ(p.picker.date(), QDate(9999, 12, 31));
    }
}

TEST(DatePicker, TypedDatesInEveryLocale) {
    for (const char* name : kLocales) {
        LocaleGuard locale(name);
        Picker p;
        // Starting from a date that none of the typed ones equal means each typed date counts as
        // one change, three in all.
        p.picker.setDate(QDate(2003, 1, 20));
        QSignalSpy changed(&p.picker, &TDateTimePicker::dateChanged);
        // Read as soon as the text is a date in the display format.
        for (const QDate d : {QDate(2021, 3, 15), QDate(2021, 3, 5), QDate(50, 6, 15)}) {
            p.Type(ShortDateText(d));
            EXPECT_EQ(p.picker.date(), d) << name;
        }
        EXPECT_EQ(changed.count(), 3) << name;

        // What is not a date changes nothing, and goes when the field is left.
        p.Type(QStringLiteral("31/02/2021"));
        EXPECT_EQ(p.picker.date(), QDate(50, 6, 15)) << name;
        QWidget other;
        other.show();
        other.activateWindow();
        // Moving activation to another window takes focus from the picker, and the half-typed text
        // must then give way to the held date.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        EXPECT_FALSE(p.picker.hasFocus());
        EXPECT_EQ(p.picker.text(), ShortDateText(QDate(50, 6, 15))) << name;
    }
}

// The steps start from 15 March 2021. In es_ES "15/3/2021", cursor 0 and 2 lie in the day, 4 in
// the month and 9 in the year. In en_US "3/15/2021", cursor 0 is in the month and 3 in the day. In
// C "15 Mar 2021", cursor 4 is in the month name and 11 at the end of the year.
TEST(DatePicker, UpAndDownStepTheFieldUnderTheCursor) {
    struct Step {
        const char* locale;
        int cursor;
        Qt::Key key;
        QDate after;
    };
    // From 15 March 2021: es_ES "15/3/2021", en_US "3/15/2021", C "15 Mar 2021" (a month name).
    const Step steps[] = {
        {"es_ES", 0, Qt::Key_Up, QDate(2021, 3, 16)},  {"es_ES", 2, Qt::Key_Down, QDate(2021, 3, 14)},
        {"es_ES", 4, Qt::Key_Up, QDate(2021, 4, 15)},  {"es_ES", 9, Qt::Key_Down, QDate(2020, 3, 15)},
        {"en_US", 0, Qt::Key_Up, QDate(2021, 4, 15)},  {"en_US", 3, Qt::Key_Up, QDate(2021, 3, 16)},
        {"C", 4, Qt::Key_Down, QDate(2021, 2, 15)},    {"C", 11, Qt::Key_Up, QDate(2022, 3, 15)},
    };
    for (const Step& s : steps) {
        LocaleGuard locale(s.locale);
        Picker p;
        p.picker.setDate(QDate(2021, 3, 15));
        // The cursor position alone picks the field that Up or Down steps.
        p.picker.setCursorPosition(s.cursor);
        QTest::keyClick(&p.picker, s.key);
        EXPECT_EQ(p.picker.date(), s.after) << s.locale << " at " << s.cursor;
    }
    // The ends hold.
    Picker p;
    // At the first day of year 1 there is nothing earlier, so Down on the day leaves the date
    // unchanged.
    p.picker.setDate(QDate(1, 1, 1));
    p.picker.setCursorPosition(0);
    QTest::keyClick(&p.picker, Qt::Key_Down);
    EXPECT_EQ(p.picker.date(), QDate(1, 1, 1));
}

TEST(DatePicker, CalendarDropsDownAndTakesTheDateChosen) {
    Picker p;
    p.picker.setDate(QDate(2021, 3, 15));
    // The drop-down button takes no focus, so clicking it leaves the keyboard in the text.
    EXPECT_EQ(p.picker.DropDownButton()->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(p.picker.DropDownButton()->isVisible());
    // Alt+Down opens the calendar, which starts on the current date and has the same range as the
    // picker.
    QTest::keyClick(&p.picker, Qt::Key_Down, Qt::AltModifier);
    QCalendarWidget* calendar = p.picker.Calendar();
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->selectedDate(), QDate(2021, 3, 15));
    EXPECT_EQ(calendar->minimumDate(), QDate(1, 1, 1));
    EXPECT_EQ(calendar->maximumDate(), QDate(9999, 12, 31));
    // Emitting clicked does what a click on a day would, and must set the date and close the
    // calendar. The wait allows the close to take effect.
    emit calendar->clicked(QDate(50, 6, 15));
    EXPECT_EQ(p.picker.date(), QDate(50, 6, 15));
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.picker.Calendar() == nullptr; })) << "closed";

    // Greyed: no calendar, no typing.
    p.picker.setEnabled(false);
    // Once the picker is disabled, a click on its button opens no calendar.
    p.picker.DropDownButton()->click();
    EXPECT_EQ(p.picker.Calendar(), nullptr);
}

}  // namespace
