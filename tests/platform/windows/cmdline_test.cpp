/*
 * Tests the command-line parameters that InitCommandLine builds from argc and argv. Empty
 * arguments and arguments made only of quotes give no parameter. Quotes inside an argument are
 * removed, while blanks and backslashes are kept. ParamStr(0) is the program path, and any index
 * out of range gives empty. BlankParamArgument overwrites the argv entry behind a parameter with
 * NULs, while the parameter keeps its value.
 */
#include "platform/windows/cmdline.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <string>
#include <vector>
#include "support/checks.h"

namespace {


// Collects parameters 1 to ParamCount, leaving out the program path at 0.
QStringList allParams() {
    QStringList list;
    for (int i = 1; i <= ParamCount(); ++i) list << ParamStr(i);
    return list;
}

struct Case {
    const char* name;
    std::vector<std::string> args;  // after the program's name
    QStringList params;
};

class CommandLineTable : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineTable, Params) {
    // The cases list only the arguments, so the program path is put in front.
    std::vector<std::string> args{"/usr/bin/articulosqor"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    FakeArgv fake(args);
    InitCommandLine(fake.argc(), fake.argv());
    EXPECT_EQ(allParams(), GetParam().params);
    EXPECT_EQ(ParamStr(0), "/usr/bin/articulosqor");
    // One past the last parameter reads as empty, not as an error.
    EXPECT_EQ(ParamStr(ParamCount() + 1), "");
}

// Each quote character is removed, so the arguments a"b c"d and "x" give "ab cd" and "x".
// Arguments made only of quotes become empty and give no parameter. In the last case twelve
// arguments give eleven parameters.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, CommandLineTable,
    ::testing::Values(
        Case{"none", {}, {}},
        Case{"plain", {"srv", "SYSDBA", "clave", "1"}, {"srv", "SYSDBA", "clave", "1"}},
        Case{"blanks_stay_in_one_parameter", {"a b", "\tc "}, {"a b", "\tc "}},
        Case{"empty_argument_gives_none", {"", "a", "", "b"}, {"a", "b"}},
        Case{"lone_quotes_give_none", {"\"\"", "a", "\"", "\"\"\"\"", "b"}, {"a", "b"}},
        Case{"quotes_inside_dropped", {"a\"b c\"d", "\"x\""}, {"ab cd", "x"}},
        Case{"backslash_is_ordinary", {"C:\\TIVORA\\", "10.0.0.5/3050:C:\\TIVORA"}, {"C:\\TIVORA\\", "10.0.0.5/3050:C:\\TIVORA"}},
        Case{"eleven_with_an_empty_one",
             {"srv", "u", "", "p", "1", "5", "6", "7", "8", "9", "auto", "export"},
             {"srv", "u", "p", "1", "5", "6", "7", "8", "9", "auto", "export"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, OutOfRangeIsEmpty) {
    FakeArgv fake({"prog", "a"});
    InitCommandLine(fake.argc(), fake.argv());
    EXPECT_EQ(ParamStr(-1), "");
    EXPECT_EQ(ParamStr(2), "");
    EXPECT_EQ(ParamStr(10), "");
}

TEST(CommandLine, BlankingWipesTheRightArgumentAndKeepsTheValue) {
    // The empty argument moves the password to parameter 2 while it sits in argv[3].
    FakeArgv fake({"prog", "user", "", "s3creta", "1"});
    InitCommandLine(fake.argc(), fake.argv());
    ASSERT_EQ(ParamStr(2), "s3creta");

    EXPECT_TRUE(BlankParamArgument(2));
    // The password's seven bytes are overwritten in place with NULs, and the length is kept.
    EXPECT_EQ(fake.raw(3), std::string(7, '\0'));
    EXPECT_EQ(fake.raw(1), "user");
    EXPECT_EQ(fake.raw(4), "1");
    // The parameter list was copied at InitCommandLine, so wiping argv does not change it or the
    // count.
    EXPECT_EQ(ParamStr(2), "s3creta");
    EXPECT_EQ(ParamCount(), 3);

    // Parameter 0, the program path, and 4, one past the three parameters, are refused.
    EXPECT_FALSE(BlankParamArgument(0));
    EXPECT_FALSE(BlankParamArgument(4));
}

}  // namespace
