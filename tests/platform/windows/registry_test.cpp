/*
 * Tests TRegistry over a registry read from a registry-editor export (.reg) file.
 * RegistryData::Parse turns the file's bytes into keys and values and keeps one message per
 * unreadable line in Errors(). TRegistry wraps that data and is driven the way the access form
 * does it: SetRootKey, OpenKey on the install key, then ReadString. The tables cover value and
 * file encodings, exports from 32-bit and 64-bit Windows, and the WOW6432Node view. They also
 * cover wrong value types, files that are not exports, malformed and removal lines, and the file
 * named by TIVORA_REGISTRY.
 */
#include "platform/windows/registry.h"

#include "platform/exceptions.h"
#include "support/environment.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <optional>

#include <unistd.h>

namespace {

// The version 5 header and its blank line. A file without a recognised header yields no keys, so
// most cases start with this.
const QByteArray kHeader = "Windows Registry Editor Version 5.00\r\n\r\n";
// The key the install folder is read from. Its path without the root is what OpenKey is given.
const QByteArray kKey = "[HKEY_LOCAL_MACHINE\\Software\\VKT\\Tivora]\r\n";

// UTF-16LE bytes as the editor writes them in hex(2) lists: "43,00,3a,00,...".
QByteArray hexList(const QString& text, bool nul = true) {
    // Registry strings carry a closing NUL; nul = false leaves it out, to test text without one.
    const QString all = nul ? text + QChar(0) : text;
    QStringEncoder utf16(QStringEncoder::Utf16LE);
    const QByteArray bytes = utf16.encode(all);
    // For example, "C:" with its NUL gives 43,00,3a,00,00,00.
    return bytes.toHex(',');
}

using testfiles::Utf16File;

// The reading of the installation folder, as the access form does it.
struct Read {
    // opened false means ReadString was never tried; error holds the exception's message when
    // ReadString threw.
    bool opened = false;
    QString text;
    std::optional<QString> error;
};

Read readDirectorio(const QByteArray& file, const QString& name = "Directorio") {
    Read r;
    TRegistry reg(RegistryData::Parse(file));
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // The leading backslash makes the path absolute from the root key. false means open only,
    // never create.
    r.opened = reg.OpenKey("\\Software\\VKT\\Tivora", false);
    if (!r.opened) return r;
    try {
        r.text = reg.ReadString(name);
    } catch (const ERegistryException& e) {
        r.error = e.Message();
    }
    return r;
}

struct ValueCase {
    const char* name;
    QByteArray file;
    QString text;
};

class RegistryValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(RegistryValues, ReadStringGivesText) {
    const Read r = readDirectorio(GetParam().file);
    ASSERT_TRUE(r.opened);
    EXPECT_FALSE(r.error.has_value()) << r.error->toStdString();
    EXPECT_EQ(r.text, GetParam().text);
}

// Quoted text takes backslash escapes. Root, key and value names match without regard to case.
// hex(2) values decode from UTF-16LE with variables left unexpanded and may go on over lines
// ending in a backslash. Text stops at its first NUL; hex(1) text without one reads whole. A
// missing value, or a binary one with no bytes, reads as empty, and a later line for the same
// value replaces an earlier one. For example, 43,00,3a,00,5c,00,54,00,00,00 decodes to C:\T;
// REGEDIT4 files use one byte per character.
INSTANTIATE_TEST_SUITE_P(
    Registry, RegistryValues,
    ::testing::Values(
        ValueCase{"text_with_escapes", kHeader + kKey + "\"Directorio\"=\"C:\\\\Archivos \\\"VKT\\\"\\\\Tivora\"\r\n",
                  "C:\\Archivos \"VKT\"\\Tivora"},
        ValueCase{"names_without_case", kHeader + "[hkey_local_machine\\SOFTWARE\\vkt\\TIVORA]\r\n\"DIRECTORIO\"=\"x\"\r\n", "x"},
        ValueCase{"expandable_kept_unexpanded",
                  kHeader + kKey + "\"Directorio\"=hex(2):" + hexList("%ProgramFiles%\\Tivora") + "\r\n",
                  "%ProgramFiles%\\Tivora"},
        ValueCase{"expandable_over_continued_lines",
                  kHeader + kKey + "\"Directorio\"=hex(2):43,00,3a,00,5c,00,\\\r\n  54,00,00,00\r\n", "C:\\T"},
        ValueCase{"text_ends_at_first_nul", kHeader + kKey + "\"Directorio\"=hex(2):61,00,62,00,00,00,63,00,00,00\r\n", "ab"},
        ValueCase{"text_without_nul", kHeader + kKey + "\"Directorio\"=hex(1):" + hexList("abc", false) + "\r\n", "abc"},
        ValueCase{"absent_is_empty", kHeader + kKey + "\"Otro\"=\"x\"\r\n", ""},
        ValueCase{"empty_text", kHeader + kKey + "\"Directorio\"=\"\"\r\n", ""},
        ValueCase{"binary_without_data_is_empty", kHeader + kKey + "\"Directorio\"=hex:\r\n", ""},
        ValueCase{"utf8_file_accents", kHeader + kKey + "\"Directorio\"=\"C:\\\\Compañía\"\n", QString::fromUtf8("C:\\Compañía")},
        ValueCase{"utf16_file_as_the_editor_writes",
                  Utf16File(QString::fromUtf8("Windows Registry Editor Version 5.00\r\n\r\n"
                                              "[HKEY_LOCAL_MACHINE\\Software\\VKT\\Tivora]\r\n"
                                              "\"Directorio\"=\"D:\\\\Compañía\"\r\n")),
                  QString::fromUtf8("D:\\Compañía")},
        ValueCase{"regedit4_8bit_expandable", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\VKT\\Tivora]\n\"Directorio\"=hex(2):43,3a,5c,54,00\n",
                  "C:\\T"},
        ValueCase{"later_line_replaces", kHeader + kKey + "\"Directorio\"=\"a\"\r\n" + kKey + "\"directorio\"=\"b\"\r\n", "b"},
        ValueCase{"comments_and_blank_lines", kHeader + "; nota\r\n" + kKey + "\r\n; otra\r\n\"Directorio\"=\"x\"\r\n", "x"}),
    [](const auto& info) { return std::string(info.param.name); });

// Exports as Windows hands them over: regedit on 32-bit and 64-bit Windows, version 5 in
// UTF-16LE with its byte-order mark, REGEDIT4 in the 8-bit code page (Windows-1252 here).
struct ExportCase {
    const char* name;
    QByteArray file;
    QString text;
};

class RegistryExports : public ::testing::TestWithParam<ExportCase> {};

TEST_P(RegistryExports, FindTheInstallFolder) {
    const RegistryData data = RegistryData::Parse(GetParam().file);
    // Real exports must parse without a single error, not merely yield the value.
    EXPECT_TRUE(data.Errors().isEmpty()) << data.Errors().join(u'|').toStdString();
    const Read r = readDirectorio(GetParam().file);
    ASSERT_TRUE(r.opened);
    EXPECT_FALSE(r.error.has_value());
    EXPECT_EQ(r.text, GetParam().text);
}

// The expected text of every accented case, whatever encoding the file uses.
const QString kCompania = QString::fromUtf8("C:\\Compañía\\Tivora");

// A key under SOFTWARE\WOW6432Node is found by opening the plain Software path. When both exist,
// the plain key wins. Version 5 files are UTF-16LE and are still recognised with the two mark
// bytes cut off by mid(2). REGEDIT4 bytes are read in the 8-bit code page. Values of other types
// under other keys, and a default value @, do not disturb the parse.
INSTANTIATE_TEST_SUITE_P(
    Registry, RegistryExports,
    ::testing::Values(
        ExportCase{"win32_version5_utf16",
                   Utf16File("Windows Registry Editor Version 5.00\r\n\r\n"
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\VKT\\Tivora]\r\n"
                             "\"Directorio\"=\"C:\\\\Archivos de programa\\\\Tivora\"\r\n\r\n"),
                   "C:\\Archivos de programa\\Tivora"},
        ExportCase{"win64_version5_utf16_wow6432node",
                   Utf16File("Windows Registry Editor Version 5.00\r\n\r\n"
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\VKT\\Tivora]\r\n"
                             "\"Directorio\"=\"C:\\\\Program Files (x86)\\\\Tivora\"\r\n\r\n"),
                   "C:\\Program Files (x86)\\Tivora"},
        ExportCase{"win64_export_of_the_whole_software_key",
                   Utf16File("Windows Registry Editor Version 5.00\r\n\r\n"
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\r\n"
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Otro64]\r\n"
                             "\"Ruta\"=hex(2):43,00,3a,00,5c,00,58,00,00,00\r\n"
                             "\"Lista\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
                             "\"Numero\"=dword:00000001\r\n\r\n"
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node]\r\n\r\n"
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\VKT]\r\n\r\n"
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\VKT\\Tivora]\r\n"
                             "@=\"\"\r\n"
                             "\"Directorio\"=hex(2):44,00,3a,00,5c,00,54,00,69,00,76,00,6f,00,72,00,61,00,\\\r\n"
                             "  00,00\r\n"
                             "\"Version\"=dword:00000003\r\n\r\n"),
                   "D:\\Tivora"},
        ExportCase{"win64_version5_accents",
                   Utf16File(QString::fromUtf8("Windows Registry Editor Version 5.00\r\n\r\n"
                                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\VKT\\Tivora]\r\n"
                                               "\"Directorio\"=\"C:\\\\Compañía\\\\Tivora\"\r\n")),
                   kCompania},
        ExportCase{"regedit4_windows_1252",
                   "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\VKT\\Tivora]\r\n"
                   "\"Directorio\"=\"C:\\\\Compa\xF1\xED" "a\\\\Tivora\"\r\n\r\n",
                   kCompania},
        ExportCase{"regedit4_windows_1252_expandable",
                   "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\VKT\\Tivora]\r\n"
                   "\"Directorio\"=hex(2):43,3a,5c,43,6f,6d,70,61,f1,ed,61,5c,54,69,76,6f,72,61,00\r\n\r\n",
                   kCompania},
        ExportCase{"version5_utf16_without_mark",
                   Utf16File("Windows Registry Editor Version 5.00\r\n\r\n"
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\VKT\\Tivora]\r\n"
                             "\"Directorio\"=\"E:\\\\T\"\r\n").mid(2),
                   "E:\\T"},
        ExportCase{"both_views_the_named_key_first",
                   kHeader + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\VKT\\Tivora]\r\n\"Directorio\"=\"wow\"\r\n" +
                       kKey + "\"Directorio\"=\"named\"\r\n",
                   "named"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Registry, OnlyLocalMachineSoftwareIsSeenThroughTheView) {
    const QByteArray file = kHeader + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\VKT\\Tivora]\r\n" +
                            "[HKEY_CURRENT_USER\\Software\\WOW6432Node\\VKT\\Tivora]\r\n" +
                            "[HKEY_LOCAL_MACHINE\\SYSTEM\\WOW6432Node\\X]\r\n";
    TRegistry reg(RegistryData::Parse(file));
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(reg.OpenKey("\\Software\\VKT\\Tivora", false));
    EXPECT_TRUE(reg.OpenKey("\\Software\\WOW6432Node\\VKT\\Tivora", false));
    EXPECT_FALSE(reg.OpenKey("\\SYSTEM\\X", false));
    // Software is not written in the file; it exists as an ancestor of the imported key.
    ASSERT_TRUE(reg.OpenKey("\\Software", false));
    ASSERT_TRUE(reg.OpenKey("VKT\\Tivora", false));  // below the open key too
    // CurrentPath reports the key actually opened, the WOW6432Node one, without a leading
    // backslash.
    EXPECT_EQ(reg.CurrentPath(), "Software\\WOW6432Node\\VKT\\Tivora");
    reg.SetRootKey(HKEY_CURRENT_USER);
    EXPECT_FALSE(reg.OpenKey("\\Software\\VKT\\Tivora", false));
}

struct TypeCase {
    const char* name;
    QByteArray line;
};

class RegistryWrongType : public ::testing::TestWithParam<TypeCase> {};

// ReadString reads only string types: dword, binary with bytes, multi-string and qword all throw.
TEST_P(RegistryWrongType, ThrowsNamingTheValue) {
    const Read r = readDirectorio(kHeader + kKey + GetParam().line + "\r\n");
    ASSERT_TRUE(r.opened);
    ASSERT_TRUE(r.error.has_value());
    EXPECT_EQ(*r.error, "Invalid data type for 'Directorio'");
}

INSTANTIATE_TEST_SUITE_P(Registry, RegistryWrongType,
                         ::testing::Values(TypeCase{"dword", "\"Directorio\"=dword:0000000a"},
                                           TypeCase{"binary", "\"Directorio\"=hex:43,00"},
                                           TypeCase{"multi_text", "\"Directorio\"=hex(7):61,00,00,00,00,00"},
                                           TypeCase{"qword", "\"Directorio\"=hex(b):01,00,00,00,00,00,00,00"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Registry, ErrorNamesTheValueAsAsked) {
    // The lookup ignores case, but the message quotes the name exactly as ReadString was given it.
    const Read r = readDirectorio(kHeader + kKey + "\"Directorio\"=dword:1\r\n", "DIRECTORIO");
    ASSERT_TRUE(r.error.has_value());
    EXPECT_EQ(*r.error, "Invalid data type for 'DIRECTORIO'");
}

struct NotAnExportCase {
    const char* name;
    QByteArray file;
};

class RegistryNotAnExport : public ::testing::TestWithParam<NotAnExportCase> {};

// A file with no header, or with an unknown one, is refused as a whole: no keys and one error,
// which starts with "línea ".
TEST_P(RegistryNotAnExport, HasNoKeysAndSaysWhy) {
    const RegistryData data = RegistryData::Parse(GetParam().file);
    EXPECT_TRUE(data.IsEmpty());
    ASSERT_EQ(data.Errors().size(), 1);
    EXPECT_TRUE(data.Errors()[0].startsWith("línea ")) << data.Errors()[0].toStdString();
    EXPECT_FALSE(readDirectorio(GetParam().file).opened);
}

INSTANTIATE_TEST_SUITE_P(
    Registry, RegistryNotAnExport,
    ::testing::Values(NotAnExportCase{"empty", ""},
                      NotAnExportCase{"no_header", kKey + "\"Directorio\"=\"x\"\r\n"},
                      NotAnExportCase{"other_header", "Windows Registry Editor Version 6.00\r\n" + kKey}),
    [](const auto& info) { return std::string(info.param.name); });

// A line that cannot be read, with the valid Tivora key after it: the key is read all the same,
// and the reason names the line.
struct MalformedCase {
    const char* name;
    // badLine counts from 1, so the first of these lines is 3.
    QByteArray lines;  // lines 3 and on (after the header and its blank line)
    int badLine;
};

class RegistryMalformedLine : public ::testing::TestWithParam<MalformedCase> {};

// A bad line adds one error and is skipped. Parsing goes on, so the Tivora key written after it
// still reads.
TEST_P(RegistryMalformedLine, SpoilsOnlyItself) {
    const QByteArray file = kHeader + GetParam().lines + kKey + "\"Directorio\"=\"c:\\\\tivora\"\r\n";
    const RegistryData data = RegistryData::Parse(file);
    ASSERT_EQ(data.Errors().size(), 1) << data.Errors().join(u'|').toStdString();
    EXPECT_TRUE(data.Errors()[0].startsWith(QStringLiteral("línea %1: ").arg(GetParam().badLine)))
        << data.Errors()[0].toStdString();
    const Read r = readDirectorio(file);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.text, "c:\\tivora");
}

INSTANTIATE_TEST_SUITE_P(
    Registry, RegistryMalformedLine,
    ::testing::Values(
        MalformedCase{"unknown_type_under_another_key", "[HKEY_LOCAL_MACHINE\\Software\\Otro]\r\n\"X\"=foo:12\r\n", 4},
        MalformedCase{"value_outside_key", "\"Directorio\"=\"x\"\r\n", 3},
        MalformedCase{"unknown_root_drops_its_values", "[HKEY_NOWHERE\\Software]\r\n\"Y\"=\"y\"\r\n", 3},
        MalformedCase{"unclosed_key", "[HKEY_LOCAL_MACHINE\\Software\r\n", 3},
        MalformedCase{"unclosed_text", "[HKEY_LOCAL_MACHINE\\Software\\Otro]\r\n\"X\"=\"x\r\n", 4},
        MalformedCase{"text_after_value", "[HKEY_LOCAL_MACHINE\\Software\\Otro]\r\n\"X\"=\"x\" y\r\n", 4},
        MalformedCase{"bad_hex_byte", "[HKEY_LOCAL_MACHINE\\Software\\Otro]\r\n\"X\"=hex(2):4g,00\r\n", 4},
        MalformedCase{"hex_byte_too_long", "[HKEY_LOCAL_MACHINE\\Software\\Otro]\r\n\"X\"=hex:123\r\n", 4},
        MalformedCase{"bad_dword", "[HKEY_LOCAL_MACHINE\\Software\\Otro]\r\n\"X\"=dword:123456789\r\n", 4},
        MalformedCase{"garbage_line", "[HKEY_LOCAL_MACHINE\\Software\\Otro]\r\nX=x\r\n", 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Registry, MalformedLineInTheKeySpoilsOnlyItsValue) {
    // The same key: the line before it and the one after it are read.
    const QByteArray file =
        kHeader + kKey + "\"Antes\"=\"a\"\r\n\"Directorio\"=\"x\r\n\"Despues\"=\"d\"\r\n";
    const RegistryData data = RegistryData::Parse(file);
    EXPECT_EQ(data.Errors(), QStringList{QStringLiteral("línea 5: texto sin cerrar")});
    TRegistry reg(RegistryData::Parse(file));
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("\\Software\\VKT\\Tivora", false));
    EXPECT_EQ(reg.ReadString("Antes"), "a");
    // The broken value is left out altogether rather than kept cut short.
    EXPECT_EQ(data.FindValue(HKEY_LOCAL_MACHINE, "Software\\VKT\\Tivora", "Directorio"), nullptr);
    EXPECT_EQ(reg.ReadString("Despues"), "d");
}

TEST(Registry, MissingKeyDoesNotOpen) {
    const QByteArray file = kHeader + "[HKEY_LOCAL_MACHINE\\Software\\VKT\\Otro]\r\n\"Directorio\"=\"x\"\r\n";
    EXPECT_FALSE(readDirectorio(file).opened);
    // Same path under another root is another key.
    EXPECT_FALSE(readDirectorio(kHeader + "[HKEY_CURRENT_USER\\Software\\VKT\\Tivora]\r\n").opened);
}

TEST(Registry, KeysAboveAnImportedKeyExistAndRelativePathsFollowTheOpenKey) {
    TRegistry reg(RegistryData::Parse(kHeader + kKey + "\"Directorio\"=\"x\"\r\n@=\"por defecto\"\r\n"));
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("\\Software", false));
    ASSERT_TRUE(reg.OpenKey("VKT\\Tivora", false));
    EXPECT_EQ(reg.ReadString("Directorio"), "x");
    // The empty name reads the key's default value, written @ in the file.
    EXPECT_EQ(reg.ReadString(""), "por defecto");
    EXPECT_FALSE(reg.OpenKey("Nueva", true));  // nothing is ever created
    // With no key open, ReadString gives empty instead of throwing.
    reg.CloseKey();
    EXPECT_EQ(reg.ReadString("Directorio"), "");
}

TEST(Registry, RemovalLinesDropKeysAndValues) {
    // "Otro"=- drops a value set earlier. A key line starting [- removes that key, and the value Z
    // written after it does not bring the key back.
    const QByteArray file = kHeader + kKey + "\"Directorio\"=\"x\"\r\n\"Otro\"=\"y\"\r\n" + kKey +
                            "\"Otro\"=-\r\n[-HKEY_LOCAL_MACHINE\\Software\\VKT\\Viejo]\r\n\"Z\"=\"z\"\r\n";
    const RegistryData data = RegistryData::Parse(file);
    EXPECT_NE(data.FindValue(HKEY_LOCAL_MACHINE, "Software\\VKT\\Tivora", "Directorio"), nullptr);
    EXPECT_EQ(data.FindValue(HKEY_LOCAL_MACHINE, "Software\\VKT\\Tivora", "Otro"), nullptr);
    EXPECT_FALSE(data.HasKey(HKEY_LOCAL_MACHINE, "Software\\VKT\\Viejo"));
    EXPECT_TRUE(data.HasKey(HKEY_LOCAL_MACHINE, "Software\\VKT\\Tivora"));
}

class RegistryFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    void write(const QByteArray& bytes) { ASSERT_TRUE(testfiles::WriteFile(path_, bytes)); }
    bool openTivora() {
        // Built with KEY_READ, so the data comes from the file named by TIVORA_REGISTRY, not from
        // parsed bytes.
        TRegistry reg(KEY_READ);
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        return reg.OpenKey("\\Software\\VKT\\Tivora", false);
    }

    QTemporaryDir dir_;
    // Order matters: path_ is built from dir_, and env_ from path_, as members initialise in
    // declaration order.
    QString path_ = dir_.filePath("registry.reg");
    ScopedEnv env_{"TIVORA_REGISTRY", path_.toLocal8Bit()};
};

TEST_F(RegistryFile, ReadsTheFileNamedByTheEnvironment) {
    EXPECT_FALSE(openTivora());  // missing file: no keys
    write(kHeader + kKey + "\"Directorio\"=\"/opt/tivora\"\r\n");
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("\\Software\\VKT\\Tivora", false));
    EXPECT_EQ(reg.ReadString("Directorio"), "/opt/tivora");
}

TEST_F(RegistryFile, UnreadableFileHasNoKeys) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads files whatever their mode";
    write(kHeader + kKey);
    // Write-only for the owner, so the file cannot be read and the registry has no keys.
    QFile::setPermissions(path_, QFileDevice::WriteOwner);
    EXPECT_FALSE(openTivora());
}

TEST(RegistryDefaults, PathFallsBackToEtc) {
    // With the variable unset, DefaultPath falls back to the fixed path.
    const ScopedEnv unset("TIVORA_REGISTRY", std::nullopt);
    EXPECT_EQ(RegistryData::DefaultPath(), "/etc/tivora/registry.reg");
}

}  // namespace
