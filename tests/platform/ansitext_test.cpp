#include "platform/ansitext.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* what;
    QByteArray bytes;
    QString codePage;
    QString shown;
};

TEST(ShowBytes, ValidUtf8AsUtf8AndOtherBytesInTheCodePage) {
    const QByteArray cp1252("\xD1\x6E\x64\x66\xFA\x20\x61\xF1\x6F");  // "Ñndfú año" in Windows-1252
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

TEST(ShowBytes, KnownCodePages) {
    EXPECT_TRUE(IsKnownCodePage(QStringLiteral("windows-1252")));
    EXPECT_TRUE(IsKnownCodePage(QStringLiteral("1252")));
    EXPECT_FALSE(IsKnownCodePage(QStringLiteral("no-such-page")));
}

}  // namespace
