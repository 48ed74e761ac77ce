#include "platform/widgets/application.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <string>

namespace {

// A scheduled job has no locale, and a Spanish one may not be installed: either way the C
// library's character set is ASCII, in which the database client cannot name a folder "café".
TEST(FileNames, CharacterSetIsUtf8WhateverTheLocale) {
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    for (const char* locale : {"C", "POSIX", "C.UTF-8"}) {
        ASSERT_NE(std::setlocale(LC_CTYPE, locale), nullptr) << locale;
        UseUtf8FileNames();
        EXPECT_STREQ(::nl_langinfo(CODESET), "UTF-8") << locale;
    }
    std::setlocale(LC_CTYPE, saved.c_str());
}

}  // namespace
