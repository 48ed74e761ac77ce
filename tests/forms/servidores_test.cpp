#include "forms/servidores.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

struct Case {
    const char* name;
    QByteArray bytes;
    QStringList entries;
};

QByteArray bytes(std::initializer_list<char> list) { return QByteArray(list.begin(), qsizetype(list.size())); }

std::vector<Case> cases() {
    const QByteArray line255(255, 'x');
    const QByteArray line300 = QByteArray(255, 'y') + QByteArray(45, 'z');
    return {
        {"crlf", "a\r\nb\r\n", {"a", "b"}},
        {"lf", "a\nb\n", {"a", "b"}},
        {"lone_cr_eats_next_byte", "ab\rcd\ref\r", {"ab", "d", "f"}},
        {"cr_cr_lf", "a\r\r\n", {"a", ""}},
        {"last_line_without_end_dropped", "a\r\nb", {"a"}},
        {"one_line_without_end", "solo", {}},
        {"empty_file", "", {}},
        {"ends_with_lone_cr", "a\r\nb\r", {"a", "b"}},
        {"line_end_first", "\r\na\r\n", {"", "a"}},
        {"nul_ends_text", bytes({'a', 'b', '\0', 'c', 'd', '\r', '\n'}), {"ab"}},
        {"nul_first", bytes({'\0', 'x', '\n'}), {""}},
        {"line_of_255", line255 + "\r\n", {QString::fromLatin1(line255)}},
        {"line_of_300_keeps_255", line300 + "\r\nok\r\n", {QString(255, QLatin1Char('y')), "ok"}},
        {"blanks_and_tabs_kept", " a \t\r\n\tb \n", {" a \t", "\tb "}},
        {"duplicates_kept_in_order", "s\r\ns\r\nt\r\n", {"s", "s", "t"}},
        {"server_entry", "10.0.0.5/3050:C:\\TIVORA\r\nc:\\dalmero\r\n", {"10.0.0.5/3050:C:\\TIVORA", "c:\\dalmero"}},
        {"utf8_bom_begins_first_entry", "\xEF\xBB\xBF" "a\r\n", {QString::fromLocal8Bit("\xEF\xBB\xBF" "a")}},
    };
}

class LeerServidoresTable : public ::testing::TestWithParam<Case> {};

TEST_P(LeerServidoresTable, Entries) {
    EXPECT_EQ(LeerServidores(GetParam().bytes), GetParam().entries);
}

INSTANTIATE_TEST_SUITE_P(Servidores, LeerServidoresTable, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LeerServidores, VeryLongLineNeverOverflows) {
    const QByteArray huge = QByteArray(100000, 'q') + "\n";
    const QStringList entries = LeerServidores(huge);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].size(), 255);
}

TEST(LeerArchivoServidores, ReadsFileAndGivesNothingWhenItCannot) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("SERVIDORES.cfg");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("uno\r\ndos\r\ntres");
    file.close();

    EXPECT_EQ(LeerArchivoServidores(path), (QStringList{"uno", "dos"}));
    EXPECT_TRUE(LeerArchivoServidores(dir.filePath("falta.cfg")).isEmpty());
    EXPECT_TRUE(LeerArchivoServidores(dir.path()).isEmpty());  // a folder is no file

    if (::geteuid() != 0) {  // root reads whatever the mode says
        file.setPermissions(QFileDevice::WriteOwner);
        EXPECT_TRUE(LeerArchivoServidores(path).isEmpty());
    }
}

}  // namespace
