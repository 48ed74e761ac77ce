/*
 * Tests the time edit. A parameter table sets texts through SetText and expects each one to be
 * shown or refused. Typing over the mask and then calling ValidateEdit must give the same results
 * as SetText. The arrow keys and the two child buttons step the field under the cursor and wrap
 * without carrying. A refused text raises EConvertError, whose message quotes the text, and leaves
 * the text shown before it.
 */
#include "platform/widgets/timeedit.h"

#include "platform/exceptions.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>

#include <optional>

namespace {

// name becomes the test's suffix; shown is the text expected after SetText.
struct Case {
    const char* name;
    QString text;
    std::optional<QString> shown;  // nullopt: refused
};

class TimeEditSetText : public ::testing::TestWithParam<Case> {};

TEST_P(TimeEditSetText, ShowsOrRefuses) {
    TDBDateTimeEditEh edit;
    // A known value is set first, so a refused text can be seen to leave it untouched.
    edit.SetText("07:08:09");
    const Case& c = GetParam();
    if (c.shown) {
        EXPECT_NO_THROW(edit.SetText(c.text));
        EXPECT_EQ(edit.Text(), *c.shown);
        return;
    }
    try {
        edit.SetText(c.text);
        // FAIL returns from the test at once, so the unchanged check below runs only after a
        // throw.
        FAIL() << "accepted " << c.text.toStdString();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Invalid datetime: \"" + c.text + "\"");
    }
    EXPECT_EQ(edit.Text(), "07:08:09");  // unchanged
}

// Each of the eight places is read as written, with blanks counting as nothing. The characters at
// 2 and 5 are not checked, and anything past the eighth is ignored. A text with no digit anywhere
// empties the field. Fewer than eight characters, a sign, a letter, hour 24, or minute or second
// 60 is refused. For example, " 9: 5:7 " reads 9, 5, 7 and shows "09:05:07".
INSTANTIATE_TEST_SUITE_P(
    TimeEdit, TimeEditSetText,
    ::testing::Values(Case{"whole_time", "14:30:00", "14:30:00"},
                      Case{"limits", "23:59:59", "23:59:59"},
                      Case{"midnight", "00:00:00", "00:00:00"},
                      Case{"empty_text_empties", "", ""},
                      Case{"blank_places_empty", "  :  :  ", ""},
                      Case{"no_number_anywhere_empties", "ab:cd:ef", ""},
                      Case{"blanks_ignored_and_padded", " 9: 5:7 ", "09:05:07"},
                      Case{"separators_not_looked_at", "14.30-00", "14:30:00"},
                      Case{"beyond_eighth_not_looked_at", "14:30:00.123", "14:30:00"},
                      Case{"second_missing", "14:30", std::nullopt},
                      Case{"only_hour", "14", std::nullopt},
                      Case{"hour_24", "24:00:00", std::nullopt},
                      Case{"minute_60", "12:60:00", std::nullopt},
                      Case{"second_60", "12:00:60", std::nullopt},
                      Case{"letter_in_a_place", "1a:30:00", std::nullopt},
                      Case{"sign_in_a_place", "-1:30:00", std::nullopt},
                      Case{"short_layout", "1:30:00", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TimeEdit, StartsEmpty) {
    TDBDateTimeEditEh edit;
    EXPECT_EQ(edit.Text(), "");
    EXPECT_FALSE(edit.Time().isValid());
}

TEST(TimeEdit, OperatorTypesDigitsOverTheMask) {
    TDBDateTimeEditEh edit;
    edit.show();
    edit.setFocus();
    edit.setCursorPosition(0);
    QTest::keyClicks(&edit, "1430");
    // After four digits the seconds places are still blank, so Time() stays invalid until they are
    // typed.
    EXPECT_EQ(edit.Text(), "14:30:  ");
    EXPECT_FALSE(edit.Time().isValid());
    QTest::keyClicks(&edit, "15");
    EXPECT_EQ(edit.Text(), "14:30:15");
    EXPECT_EQ(edit.Time(), QTime(14, 30, 15));

    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_EQ(edit.Text(), "");
}

TEST(TimeEdit, WhatWasTypedIsReadAsSetTextReadsIt) {
    const struct {
        const char* typed;
        const char* shown;  // nullptr: refused, left as typed
    } cases[] = {
        {"235959", "23:59:59"}, {"000000", "00:00:00"}, {"", ""},
        {"256199", nullptr},     {"240000", nullptr},   {"1430", nullptr},
    };
    for (const auto& c : cases) {
        TDBDateTimeEditEh edit;
        edit.show();
        edit.setFocus();
        edit.setCursorPosition(0);
        QTest::keyClicks(&edit, c.typed);
        // Captured before ValidateEdit, so the message and the text after refusal can be compared
        // with what was typed.
        const QString typed = edit.Text();
        if (c.shown) {
            EXPECT_NO_THROW(edit.ValidateEdit()) << c.typed;
            EXPECT_EQ(edit.Text(), QString::fromLatin1(c.shown)) << c.typed;
            continue;
        }
        try {
            edit.ValidateEdit();
            // ADD_FAILURE does not return, so the remaining cases in the loop still run.
            ADD_FAILURE() << "accepted " << c.typed;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "Invalid datetime: \"" + typed + "\"") << c.typed;
        }
        EXPECT_EQ(edit.Text(), typed) << c.typed;
    }
}

TEST(TimeEdit, UpAndDownStepThePlaceUnderTheCursor) {
    TDBDateTimeEditEh edit;
    edit.SetText("23:59:00");
    // Position 1 is in the hour; stepping up from 23 gives 00.
    edit.setCursorPosition(1);
    QTest::keyClick(&edit, Qt::Key_Up);
    EXPECT_EQ(edit.Text(), "00:59:00");  // wraps within the hour
    edit.setCursorPosition(4);
    // Position 4 is in the minutes; 59 steps to 00 without carrying into the hour.
    edit.UpButton()->click();
    EXPECT_EQ(edit.Text(), "00:00:00");
    edit.setCursorPosition(7);
    // Position 7 is in the seconds; stepping down from 00 gives 59.
    edit.DownButton()->click();
    EXPECT_EQ(edit.Text(), "00:00:59");
}

TEST(TimeEdit, OwnsChildComponentsThatTakeNoFocus) {
    TDBDateTimeEditEh edit;
    // Direct children only, so the count is the edit's own two buttons and not any nested deeper.
    const auto buttons = edit.findChildren<QToolButton*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(buttons.size(), 2);
    for (QToolButton* b : buttons) EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
}

}  // namespace
