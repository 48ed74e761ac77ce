/*
 * Checks that NativePath turns Windows paths into native ones from a map of drive letters to
 * folders and a current folder. The first table is pure text, with no disk involved. The second
 * builds a drive C in a temporary folder and checks that names are found whatever their case,
 * through both the byte form and the text form. The last test leaves out drives and current
 * folder, so NativePath takes them from the settings World writes.
 */
#include "platform/windows/winpath.h"

#include "support/world.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

using Drives = QMap<QChar, QString>;

// One translation: the Windows path, the drives and current folder given to NativePath, and the
// path it must return; name becomes the test's suffix.
struct PathCase {
    const char* name;
    QString windows;
    Drives drives;
    QString current;
    QString native;
};

class NativePathTable : public ::testing::TestWithParam<PathCase> {};

TEST_P(NativePathTable, Translates) {
    const PathCase& c = GetParam();
    EXPECT_EQ(NativePath(c.windows, c.drives, c.current), c.native);
}

// Traced by the cases: a leading separator means the root of the drive whose folder holds the
// current folder. With C=/srv and D=/srv/d and current /srv/d/e, "\x" becomes /srv/d/x, so the
// longest match wins. /srv/cc is not below /srv/c, so there "\x" becomes /x. An unmapped drive
// letter, as D in drive_not_given, falls back to the native root.
INSTANTIATE_TEST_SUITE_P(
    WinPath, NativePathTable,
    ::testing::Values(
        PathCase{"root_no_drives", "\\ERRORES.TXT", {}, "/home/op", "/ERRORES.TXT"},
        PathCase{"root_on_current_drive", "\\ERRORES.TXT", {{'C', "/srv/c"}}, "/srv/c/bin", "/srv/c/ERRORES.TXT"},
        PathCase{"current_folder_is_the_drive", "\\SERVIDORES.cfg", {{'C', "/srv/c"}}, "/srv/c", "/srv/c/SERVIDORES.cfg"},
        PathCase{"current_folder_off_every_drive", "\\ERRORES.TXT", {{'C', "/srv/c"}}, "/home/op", "/ERRORES.TXT"},
        PathCase{"longest_drive_folder_wins", "\\x", {{'C', "/srv"}, {'D', "/srv/d"}}, "/srv/d/e", "/srv/d/x"},
        PathCase{"drive_folder_is_a_whole_component", "\\x", {{'C', "/srv/c"}}, "/srv/cc", "/x"},
        PathCase{"slash_like_backslash", "/tmp/x", {}, "/home", "/tmp/x"},
        PathCase{"drive_letter", "c:\\wamp\\www\\tivora\\imgarti\\", {{'C', "/var/c"}}, "/", "/var/c/wamp/www/tivora/imgarti/"},
        PathCase{"drive_letter_any_case", "C:\\TIVORA", {{'c', "/var/c"}}, "/", "/var/c/TIVORA"},
        PathCase{"drive_not_given", "D:\\datos\\a.jpg", {{'C', "/var/c"}}, "/var/c", "/datos/a.jpg"},
        PathCase{"drive_folder_trailing_slash", "C:\\a", {{'C', "/var/c/"}}, "/", "/var/c/a"},
        PathCase{"repeated_separators_folded", "C:\\\\a//b\\/c", {}, "/", "/a/b/c"},
        PathCase{"folder_then_file", "/opt/tivora\\SERVIDORES.cfg", {}, "/", "/opt/tivora/SERVIDORES.cfg"},
        PathCase{"relative_stays_relative", "imgs\\a.jpg", {{'C', "/var/c"}}, "/var/c", "imgs/a.jpg"}),
    [](const auto& info) { return std::string(info.param.name); });

// Names found as Windows finds them, on a drive C laid out as:
//   Tivora/servidores.CFG   dup/AB  dup/Ab  dup/aB   caf\xE9/ (Windows-1252)   ERRORES.txt
struct CaseCase {
    // Each case builds the layout in a fresh temporary folder, so no case sees another's files.
    const char* name;
    QByteArray windows;
    const char* current;  // below drive C
    // In else_first_in_byte_order, "ab" matches none of AB, Ab and aB exactly, and AB comes first
    // because 'A' (0x41) sorts below 'a' (0x61) and 'B' below 'b'.
    QByteArray native;    // "<C>" stands for drive C's folder
    bool text = false;    // through the text form instead of the bytes
};

class CaseInsensitive : public ::testing::TestWithParam<CaseCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // Drive C's folder is kept as bytes, so that the eight-bit folder name can be joined to it
        // and compared byte for byte.
        c_ = QFile::encodeName(dir_.path()) + "/c";
        for (const char* folder : {"/Tivora", "/dup/AB", "/dup/Ab", "/dup/aB"})
            ASSERT_TRUE(QDir().mkpath(QFile::decodeName(c_ + folder)));
        // The raw bytes go straight to mkdir, bypassing Qt's file-name encoding.
        ASSERT_EQ(::mkdir((c_ + "/caf\xE9").constData(), 0700), 0);  // Qt cannot name it
        for (const QByteArray& file : {QByteArray("/Tivora/servidores.CFG"), QByteArray("/ERRORES.txt")}) {
            QFile f(QFile::decodeName(c_ + file));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    // TearDown runs before dir_ is destroyed, so the folder is already gone when the temporary
    // folder removes its contents.
    void TearDown() override { ::rmdir((c_ + "/caf\xE9").constData()); }  // Qt cannot remove it
    QTemporaryDir dir_;
    QByteArray c_;
};

TEST_P(CaseInsensitive, Resolves) {
    const CaseCase& t = GetParam();
    // Only drive C is mapped, and to the temporary layout, so a path on any other letter cannot
    // reach it.
    const Drives drives{{'C', QFile::decodeName(c_)}};
    const QString current = QFile::decodeName(c_ + "/" + t.current);
    QByteArray expected = t.native;
    expected.replace("<C>", c_);
    // The text form round-trips through UTF-8. Its last case expects the name as given rather than
    // the bytes on disk.
    if (t.text)
        EXPECT_EQ(NativePath(QString::fromUtf8(t.windows), drives, current), QString::fromUtf8(expected));
    else
        EXPECT_EQ(NativePathBytes(t.windows, drives, current), expected);
}

INSTANTIATE_TEST_SUITE_P(
    WinPath, CaseInsensitive,
    ::testing::Values(
        CaseCase{"folder_and_file_of_another_case", "C:\\TIVORA\\SERVIDORES.cfg", "", "<C>/Tivora/servidores.CFG"},
        CaseCase{"text_form_too", "c:\\tivora\\Servidores.cfg", "", "<C>/Tivora/servidores.CFG", true},
        CaseCase{"new_file_keeps_the_case_given", "c:\\tivora\\Nuevo.TXT", "", "<C>/Tivora/Nuevo.TXT"},
        CaseCase{"missing_folder_keeps_the_rest_as_given", "C:\\NoHay\\Sub\\x", "", "<C>/NoHay/Sub/x"},
        CaseCase{"exact_name_first", "C:\\DUP\\aB", "", "<C>/dup/aB"},
        CaseCase{"else_first_in_byte_order", "C:\\DUP\\ab", "", "<C>/dup/AB"},
        CaseCase{"trailing_separator_kept", "c:\\TIVORA\\", "", "<C>/Tivora/"},
        CaseCase{"dotdot_never_above_the_drive", "C:\\Tivora\\..\\..\\..\\TIVORA", "", "<C>/Tivora"},
        CaseCase{"root_of_the_current_drive", "\\errores.TXT", "Tivora", "<C>/ERRORES.txt"},
        CaseCase{"relative_to_the_current_folder", "SERVIDORES.cfg", "Tivora", "servidores.CFG"},
        CaseCase{"eight_bit_name_on_disk_by_its_bytes", "c:\\CAF\xC3\x89\\x", "", "<C>/caf\xE9/x"},
        CaseCase{"text_form_never_hands_over_a_name_qt_cannot_open", "c:\\CAF\xC3\x89\\x", "", "<C>/CAF\xC3\x89/x", true}),
    [](const auto& info) { return std::string(info.param.name); });

// With neither drives nor current folder passed, NativePath uses the drive C and current folder
// that World set up.
TEST(WinPath, UsesTheDrivesOfTheSettings) {
    World world(World::Options().WithoutDatabases());  // drive C in the settings, and the current folder
    ASSERT_TRUE(world.Ok());
    EXPECT_EQ(NativePath("C:\\TIVORA\\SERVIDORES.cfg"), world.InstallFolder() + "/SERVIDORES.cfg");
    EXPECT_EQ(NativePath("\\ERRORES.TXT"), world.ErrorLog());
}

}  // namespace
