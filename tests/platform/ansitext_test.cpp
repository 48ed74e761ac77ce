/*
 * Checks the helpers that turn bytes into text. ShowBytes reads well-formed UTF-8 as UTF-8 and
 * reads anything else in the given code page. TextOfBytes and BytesOfText make a round trip that
 * must give back every byte; bytes that are not UTF-8 are kept apart from plain text so ShowText
 * can decode them for display. IsUtf8 accepts only well-formed sequences. Each table of cases runs
 * in a loop and tags a failure with its label or with the input as hex.
 */
#include "platform/ansitext.h"

#include <gtest/gtest.h>

#include <QList>

namespace {

// One display case: a label printed on failure, the input bytes, the code page named either by its
// name or by its bare number, and the text expected back.
struct Case {
    const char* what;
    QByteArray bytes;
    QString codePage;
    QString shown;
};

TEST(ShowBytes, ValidUtf8AsUtf8AndOtherBytesInTheCodePage) {
    const QByteArray cp1252("\xD1\x6E\x64\x66\xFA\x20\x61\xF1\x6F");  // "Ñndfú año" in Windows-1252
    // An input that is not wholly valid UTF-8 is read entirely in the code page: the cut sequence
    // "caf" plus a lone lead byte shows that byte as its Windows-1252 character. An unknown page
    // name falls back to Windows-1252.
    const Case cases[] = {
        {"ascii", "A100", QStringLiteral("windows-1252"), QStringLiteral("A100")},
        {"utf-8", "\xC3\x91" "and" "\xC3\xBA", QStringLiteral("windows-1252"), QStringLiteral("Ñandú")},
        {"windows-1252 bytes", cp1252, QStringLiteral("windows-1252"), QStringLiteral("Ñndfú año")},
        {"by number", cp1252, QStringLiteral("1252"), QStringLiteral("Ñndfú año")},
        {"euro sign of 1252", "\x80", QStringLiteral("windows-1252"), QStringLiteral("€")},
        {"ISO-8859-15", "\xA4", QStringLiteral("ISO-8859-15"), QStringLiteral("€")},
        {"DOS 850 by number", "\xA5", QStringLiteral("850"), QStringLiteral("Ñ")},
        {"unknown page is 1252", cp1252, QStringLiteral("no-such-page"), QStringLiteral("Ñndfú año")},
        {"cut utf-8 sequence", "caf\xC3", QStringLiteral("windows-1252"), QStringLiteral("cafÃ")},
        {"empty", "", QStringLiteral("windows-1252"), QString()},
    };
    for (const Case& c : cases) EXPECT_EQ(ShowBytes(c.bytes, c.codePage), c.shown) << c.what;
}

TEST(TextOfBytes, CarriesEveryByteBackExactly) {
    QList<QByteArray> cases = {
        "", "A100", "\xC3\x91" "and" "\xC3\xBA",              // ASCII, UTF-8
        "\xD1\x6E\x64\x66\xFA\x20\x61\xF1\x6F",              // Windows-1252
        "caf\xC3", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",  // cut, overlong, surrogate, beyond U+10FFFF
        "\xF0\x9F\x98\x80" "\xDC\x80",                          // a character beyond 16 bits, then a lone byte
        QByteArray("a\0b", 3),
    };
    QByteArray all;
    // Every byte value from 0 to 255 in order, so the round trip covers NUL and each byte that
    // cannot start valid UTF-8.
    for (int b = 0; b < 256; ++b) all += char(b);
    cases << all;
    for (const QByteArray& bytes : cases) {
        const QString text = TextOfBytes(bytes);
        // The input is printed as hex on failure because it is often unprintable.
        EXPECT_EQ(BytesOfText(text), bytes) << bytes.toHex().constData();
    }
    // Valid UTF-8 is plain text; other bytes stand apart from it.
    EXPECT_EQ(TextOfBytes("\xC3\x91" "and" "\xC3\xBA"), QStringLiteral("Ñandú"));
    // The lone 0xD1 is not valid UTF-8, so it stays one separate character ahead of the plain
    // "A2": one plus two gives three.
    EXPECT_EQ(TextOfBytes("\xD1" "A2").size(), 3);
    // Plain text goes back as UTF-8 and a kept byte goes back as itself, so a string mixing both
    // yields the UTF-8 bytes followed by the raw byte.
    EXPECT_EQ(BytesOfText(QStringLiteral("Ñandú ") + TextOfBytes("\xD1")), QByteArray("\xC3\x91" "and" "\xC3\xBA \xD1"));
}

TEST(TextOfBytes, ShownWithTheKeptBytesDecoded) {
    // ShowText decodes the kept bytes, here the Windows-1252 sample, and leaves the text around
    // them unchanged; text with no kept bytes passes through as it is.
    EXPECT_EQ(ShowText(QStringLiteral("Artículo ") + TextOfBytes("\xD1\x6E\x64\x66\xFA") + QStringLiteral(" no")),
              QStringLiteral("Artículo Ñndfú no"));
    EXPECT_EQ(ShowText(QStringLiteral("sin bytes")), QStringLiteral("sin bytes"));
}

// A page is known by its name or by its number alone; an unknown name is the case that ShowBytes
// replaces with Windows-1252.
TEST(ShowBytes, KnownCodePages) {
    EXPECT_TRUE(IsKnownCodePage(QStringLiteral("windows-1252")));
    EXPECT_TRUE(IsKnownCodePage(QStringLiteral("1252")));
    EXPECT_FALSE(IsKnownCodePage(QStringLiteral("no-such-page")));
}

// The byte-order mark counts as ordinary UTF-8. Overlong forms, surrogates and values beyond
// U+10FFFF are refused even though their bit patterns are shaped like sequences.
TEST(IsUtf8, OnlyWellFormedSequences) {
    const struct {
        const char* what;
        QByteArray bytes;
        bool utf8;
    } cases[] = {
        {"ascii", "C:\\TIVORA", true},
        {"two and three bytes", "caf\xC3\xA9 \xE2\x82\xAC", true},
        {"four bytes", "\xF0\x9F\x98\x80", true},
        {"byte-order mark", "\xEF\xBB\xBF" "a", true},
        {"windows-1252 byte", "caf\xE9", false},
        {"cut sequence", "caf\xC3", false},
        {"overlong slash", "\xC0\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsUtf8(c.bytes), c.utf8) << c.what;
}

}  // namespace
