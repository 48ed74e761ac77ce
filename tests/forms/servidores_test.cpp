/*
 * Tests three functions on server lists: LeerServidores splits a byte buffer into entries,
 * LeerArchivoServidores reads a path and splits it the same way, and BaseDeDatosDelServidor turns
 * one entry into a database location. A table fixes the split rules: CRLF or LF ends a line, a
 * lone CR swallows the byte after it, an unended last line is dropped, a NUL ends the text, lines
 * are cut at 255 bytes, and other bytes pass unchanged. File tests check that only a regular
 * readable file yields entries and that a FIFO returns without waiting. Location tests build a
 * temporary drive tree for drive-letter entries; host and native entries only gain the file name.
 */
#include "forms/servidores.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One table row: the test-name suffix, the input bytes and the entries expected from them.
struct Case {
    const char* name;
    QByteArray bytes;
    QByteArrayList entries;
};

// Takes the length explicitly so that embedded NUL bytes stay in the array.
QByteArray bytes(std::initializer_list<char> list) { return QByteArray(list.begin(), qsizetype(list.size())); }

std::vector<Case> cases() {
    const QByteArray line255(255, 'x');
    // 300 bytes in all; only the 255 'y' bytes should survive, and the 45 'z' bytes must not start
    // a new entry.
    const QByteArray line300 = QByteArray(255, 'y') + QByteArray(45, 'z');
    // A two-byte character (é in UTF-8) across the 255th byte: the cut keeps its first byte.
    const QByteArray cutThroughCharacter = QByteArray(254, 'w') + "\xC3\xA9" + "\r\n";
    // Lone CR example: "ab\rcd\ref\r" gives "ab", then 'c' is eaten and "d" ends at the next CR,
    // then 'e' is eaten and "f" ends at the last CR.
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
        {"line_of_255", line255 + "\r\n", {line255}},
        {"line_of_300_keeps_255", line300 + "\r\nok\r\n", {QByteArray(255, 'y'), "ok"}},
        {"cut_through_a_character_keeps_255_bytes", cutThroughCharacter, {QByteArray(254, 'w') + "\xC3"}},
        {"blanks_and_tabs_kept", " a \t\r\n\tb \n", {" a \t", "\tb "}},
        {"duplicates_kept_in_order", "s\r\ns\r\nt\r\n", {"s", "s", "t"}},
        {"server_entry", "10.0.0.5/3050:C:\\TIVORA\r\nc:\\dalmero\r\n", {"10.0.0.5/3050:C:\\TIVORA", "c:\\dalmero"}},
        {"utf8_bom_begins_first_entry", "\xEF\xBB\xBF" "a\r\nb\r\n", {bytes({'\xEF', '\xBB', '\xBF', 'a'}), "b"}},
        {"windows_1252_byte_unchanged", "srv:C:\\caf\xE9\r\n", {bytes({'s', 'r', 'v', ':', 'C', ':', '\\', 'c', 'a', 'f', '\xE9'})}},
        {"utf8_unchanged", "srv:/caf\xC3\xA9\n", {"srv:/caf\xC3\xA9"}},
    };
}

class LeerServidoresTable : public ::testing::TestWithParam<Case> {};

TEST_P(LeerServidoresTable, Entries) {
    EXPECT_EQ(LeerServidores(GetParam().bytes), GetParam().entries);
}

// Each row's name becomes the test name, so names must stay letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Servidores, LeerServidoresTable, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// 100000 bytes on one line still give a single entry of exactly 255 bytes.
TEST(LeerServidores, VeryLongLineNeverOverflows) {
    const QByteArray huge = QByteArray(100000, 'q') + "\n";
    const QByteArrayList entries = LeerServidores(huge);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0], QByteArray(255, 'q'));
}

// Each test gets its own temporary folder; Path returns native bytes because the function under
// test takes byte paths.
class ServerListFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QByteArray Path(const char* name) const { return QFile::encodeName(dir.filePath(QString::fromLatin1(name))); }
    // The QFile closes when it leaves scope, so the bytes are on disk before the test reads them.
    void Write(const QByteArray& path, const QByteArray& bytes) {
        QFile file(QFile::decodeName(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QTemporaryDir dir;
};

TEST_F(ServerListFile, ReadsARegularFileAndNothingElse) {
    const QByteArray path = Path("SERVIDORES.cfg");
    Write(path, "uno\r\ndos\r\ntres");
    EXPECT_EQ(LeerArchivoServidores(path), (QByteArrayList{"uno", "dos"}));
    EXPECT_TRUE(LeerArchivoServidores(Path("falta.cfg")).isEmpty());
    EXPECT_TRUE(LeerArchivoServidores(QFile::encodeName(dir.path())).isEmpty());  // a folder is no file
    EXPECT_TRUE(LeerArchivoServidores("/dev/zero").isEmpty());                    // nor is a device

    // Root ignores mode bits, so the write-only check would fail only there.
    if (::geteuid() != 0) {  // root reads whatever the mode says
        ::chmod(path.constData(), S_IWUSR);
        EXPECT_TRUE(LeerArchivoServidores(path).isEmpty());
    }
}

TEST_F(ServerListFile, PipeUnderTheNameGivesNothingWithoutWaiting) {
    const QByteArray path = Path("SERVIDORES.cfg");
    // Opening a FIFO for reading normally blocks until a writer opens it.
    ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
    // Run on another thread so that a blocking open shows up as a timeout rather than a hung test.
    auto reading = std::async(std::launch::async, [&path] { return LeerArchivoServidores(path); });
    const bool done = reading.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!done) {
        // Let the blocked reader go (a writer appears and leaves) so the test can end.
        const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
    EXPECT_TRUE(done) << "opening the pipe waited for a writer";
    // get() comes after the release above, so it cannot wait forever.
    EXPECT_TRUE(reading.get().isEmpty());
}

TEST_F(ServerListFile, LineEndAcrossTheReadingChunksAndAnEightBitName) {
    // CR as the last byte of the first 64 KiB read, its LF as the first of the next: one line end.
    QByteArray bytes;
    while (bytes.size() < 65536 - 6) bytes += "a\r\n";
    // The loop stops at 65530 to 65532 bytes, and the resize pads with 'b' up to 65535, so the
    // appended CR is byte 65535, the last of the first 64 KiB, and its LF is the first byte of the
    // next read.
    bytes.resize(65535, 'b');
    bytes += "\r\nfin\r\n";
    // Raw bytes are used for the name, so it is created with POSIX calls instead of QFile.
    const QByteArray path = Path("caf") + "\xE9.cfg";  // not valid UTF-8: Qt cannot name it, bytes can
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    ::close(fd);

    const QByteArrayList entries = LeerArchivoServidores(path);
    // The in-memory split is the reference the file read must match.
    const QByteArrayList expected = LeerServidores(bytes);
    EXPECT_EQ(entries, expected);
    ASSERT_GE(expected.size(), 2);
    EXPECT_EQ(expected.last(), "fin");
    EXPECT_TRUE(expected[expected.size() - 2].startsWith("b"));
    ::unlink(path.constData());  // Qt cannot remove it
}

// ---------------------------------------------------------------- the database location of an entry

struct LocationCase {
    const char* name;
    QByteArray entry;
    QByteArray database;  // "<C>" stands for the drive C folder
};

class LocationTable : public ::testing::TestWithParam<LocationCase> {};

TEST_P(LocationTable, Maps) {
    // Each case builds a fresh tree: drive C holds tivora, Dalmero and an 8-bit caf folder, while
    // D points to a folder that is never created.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray c = QFile::encodeName(dir.path() + QStringLiteral("/c"));
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/c/tivora")));
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/c/Dalmero")));
    // mkdir takes the raw 0xE9 byte because that name is not valid UTF-8.
    ASSERT_EQ(::mkdir((c + "/caf\xE9").constData(), 0700), 0);
    const QMap<QChar, QString> drives{{QChar('C'), QFile::decodeName(c)}, {QChar('D'), dir.path() + "/d"}};

    QByteArray expected = GetParam().database;
    // The placeholders become the native paths of the mapped drive folders, so the expected values
    // do not depend on where the temporary folder is.
    expected.replace("<C>", c);
    expected.replace("<D>", QFile::encodeName(dir.path() + "/d"));
    // For example "C:\TIVORA" gives "<C>/tivora/tolvane.fdb": the existing folder's own spelling
    // wins over the entry's upper case.
    EXPECT_EQ(BaseDeDatosDelServidor(GetParam().entry, drives, QStringLiteral("/")), expected);
    ::rmdir((c + "/caf\xE9").constData());  // Qt cannot remove it
}

// An entry counts as a drive path only when a letter is followed directly by a colon, so "c/3050:"
// and "1:x" stay as written with the file name appended.
INSTANTIATE_TEST_SUITE_P(
    Servidores, LocationTable,
    ::testing::Values(
        LocationCase{"design_entry", "c:\\dalmero", "<C>/Dalmero/tolvane.fdb"},
        LocationCase{"upper_case_drive_and_folder", "C:\\TIVORA", "<C>/tivora/tolvane.fdb"},
        LocationCase{"slashes_and_trailing_separator", "c:/Tivora/", "<C>/tivora/tolvane.fdb"},
        LocationCase{"folder_that_does_not_exist_keeps_its_case", "C:\\Nuevo\\Sub", "<C>/Nuevo/Sub/tolvane.fdb"},
        LocationCase{"eight_bit_folder_by_its_bytes", "c:\\caf\xE9", "<C>/caf\xE9/tolvane.fdb"},
        LocationCase{"eight_bit_folder_written_in_utf8_upper_case", "c:\\CAF\xC3\x89", "<C>/caf\xE9/tolvane.fdb"},
        LocationCase{"never_above_the_drive", "c:\\..\\..\\tivora", "<C>/tivora/tolvane.fdb"},
        LocationCase{"drive_alone", "d:", "<D>/tolvane.fdb"},
        LocationCase{"blanks_before_a_drive_path", "  C:\\tivora", "<C>/tivora/tolvane.fdb"},
        LocationCase{"host_and_port", "localhost/3050:C:\\TIVORA", "localhost/3050:C:\\TIVORA/tolvane.fdb"},
        LocationCase{"host", "srv:/srv/tivora", "srv:/srv/tivora/tolvane.fdb"},
        LocationCase{"one_letter_host_with_port", "c/3050:/srv/tivora", "c/3050:/srv/tivora/tolvane.fdb"},
        LocationCase{"native_path", "/srv/tivora", "/srv/tivora/tolvane.fdb"},
        LocationCase{"eight_bit_host_path_unchanged", "srv:/caf\xE9", "srv:/caf\xE9/tolvane.fdb"},
        LocationCase{"digit_before_colon_is_a_host", "1:x", "1:x/tolvane.fdb"},
        LocationCase{"empty_entry", "", "/tolvane.fdb"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
