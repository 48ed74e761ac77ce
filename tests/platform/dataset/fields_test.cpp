// Field objects: which columns a persistent field binds to, and booleans written as text.

#include <gtest/gtest.h>

#include <QObject>

#include "platform/dataset/clientdataset.h"
#include "support/checks.h"
#include "support/columns.h"

using testcols::Col;

// A field binds to a column of its own family of types, whatever the width.
TEST(Fields, APersistentFieldBindsOnlyToAColumnOfItsFamily) {
    // Widths do not matter: smallint binds to largeint, and string binds to fixed char. Date and
    // DateTime, Integer and FMTBcd, and FMTBcd and Float are different families. The message names
    // the field's type first, then the column's.
    struct Case {
        TFieldType field, column;
        const char* error;  // nullptr: binds
    } cases[] = {
        {ftString, ftFixedChar, nullptr},
        {ftSmallint, ftLargeint, nullptr},
        {ftDateTime, ftDateTime, nullptr},
        {ftInteger, ftFMTBcd, "Type mismatch for field 'F', expecting: Integer actual: FMTBcd"},
        {ftFMTBcd, ftFloat, "Type mismatch for field 'F', expecting: FMTBcd actual: Float"},
        {ftDate, ftDateTime, "Type mismatch for field 'F', expecting: Date actual: DateTime"},
        {ftString, ftBlob, "Type mismatch for field 'F', expecting: String actual: Blob"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.field << " on " << c.column);
        QObject form;
        TClientDataSet ds(&form);
        (new TField(&form, "F", c.field))->SetDataSet(&ds);
        if (!c.error) {
            ds.CreateDataSet({Col("F", c.column)});
            EXPECT_TRUE(ds.Active());
            continue;
        }
        EXPECT_EQ(MessageOf<EDatabaseError>([&] { ds.CreateDataSet({Col("F", c.column)}); }), QString::fromLatin1(c.error));
        // A failed binding leaves the dataset closed.
        EXPECT_FALSE(ds.Active());
    }
}

// Writing text into a boolean field and reading a text field as a boolean read the text alike.
TEST(Fields, BooleansAsTextAreReadAlikeWhenWrittenAndWhenRead) {
    // Accepted texts ignore case and surrounding spaces: " S " is true. Only a whole word or its
    // first letter, or 1 or 0, is accepted, so "si", "2" and an empty text are refused.
    struct Case {
        const char* text;
        int value;  // 1 true, 0 false, -1 refused
    } cases[] = {
        {"True", 1}, {"t", 1}, {" S ", 1}, {"y", 1}, {"1", 1},
        {"FALSE", 0}, {"f", 0}, {"n", 0}, {"0", 0},
        {"", -1}, {"si", -1}, {"2", -1}, {"verdadero", -1},
    };
    QObject form;
    TClientDataSet ds(&form);
    ds.CreateDataSet({Col("B", ftBoolean), Col("T", ftString, 12)}, {Row{true, QVariant()}});
    TField* b = ds.FieldByName("B");
    TField* t = ds.FieldByName("T");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromLatin1(c.text);
        ds.Edit();
        // B is reset to true and T is given the text on every pass, so a refused write can be seen
        // to leave B true. The Cancel at the end of the loop discards both.
        b->SetAsBoolean(true);
        t->SetAsString(text);
        if (c.value < 0) {
            const QString refused = "'" + text + "' is not a valid boolean value";
            EXPECT_EQ(MessageOf<EConvertError>([&] { b->SetAsString(text); }), refused);
            EXPECT_TRUE(b->AsBoolean()) << "a refused text leaves the field as it was";
            // Reading T as a boolean refuses the same texts, with the same message as writing to
            // B.
            EXPECT_EQ(MessageOf<EConvertError>([&] { t->AsBoolean(); }), refused);
        } else {
            b->SetAsString(text);
            EXPECT_EQ(b->AsBoolean(), c.value == 1);
            EXPECT_EQ(t->AsBoolean(), c.value == 1);
        }
        ds.Cancel();
    }
    // After the last Cancel, T is back to the row's null, which reads false instead of raising.
    EXPECT_FALSE(t->AsBoolean()) << "null reads false";
}
