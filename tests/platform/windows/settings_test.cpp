/*
 * Tests Settings, which reads an INI file into drive mappings, a server address and two database
 * logins. Values are taken literally, the first of two equal keys wins, and section and key names
 * ignore case. A missing User_Name defaults to sysdba. Passwords are withheld, with a message in
 * Error, when the file's mode lets others read or write it. Current keeps the first read until
 * Reload reads the file again.
 */
#include "platform/windows/settings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <optional>

#include <sys/stat.h>

#include "support/environment.h"
#include "support/files.h"

namespace {

// Covers blanks around "=" and around a drive letter, a lower-case drive letter, an "=" inside a
// value, a repeated Password key, and a section written in lower case.
const QByteArray kIni =
    "; configuración de prueba\n"
    "[Drives]\n"
    "C = /srv/tivora/c\n"
    "d=/srv/tivora/d\n"
    "\n"
    "[Tolvane]\n"
    "ServerAddress=10.0.0.5\n"
    "Database=10.0.0.5/3050:C:\\TIVORA\\TOLVANE.FDB\n"
    "User_Name=ADMIN\n"
    "Password=cl@ve=1\n"
    "Password=segunda\n"
    "[dalmero]\n"
    "database=C:\\DALMERO\\DALMERO.FDB\n"
    "password=otra\n";

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath("tivora.ini");
        // Held in an optional so it can be set once path_ is known and dropped early in TearDown.
        env_.emplace("TIVORA_SETTINGS", path_.toLocal8Bit());
    }
    void TearDown() override {
        // Drops the variable before Reload, so the cached Current no longer holds this test's file
        // for the tests after it.
        env_.reset();
        Settings::Reload();
    }
    void write(const QByteArray& bytes, mode_t mode = 0600) {
        ASSERT_TRUE(testfiles::WriteFile(path_, bytes));
        // Sets the mode explicitly, whatever mode the file was written with.
        ASSERT_EQ(::chmod(QFile::encodeName(path_).constData(), mode), 0);
    }

    QTemporaryDir dir_;
    QString path_;
    std::optional<ScopedEnv> env_;
};

TEST_F(SettingsFile, ValuesAreTakenLiterally) {
    write(kIni);
    const Settings s = Settings::Read(path_);
    EXPECT_TRUE(s.Found());
    EXPECT_EQ(s.Error(), "");
    EXPECT_EQ(s.Drives(), (QMap<QChar, QString>{{'C', "/srv/tivora/c"}, {'D', "/srv/tivora/d"}}));
    EXPECT_EQ(s.ServerAddress(), "10.0.0.5");
    const DatabaseLogin t = s.Tolvane();
    EXPECT_EQ(t.database, "10.0.0.5/3050:C:\\TIVORA\\TOLVANE.FDB");
    EXPECT_EQ(t.userName, "ADMIN");
    EXPECT_EQ(t.password, "cl@ve=1");  // the first of two equal keys
    const DatabaseLogin d = s.Dalmero();
    EXPECT_EQ(d.database, "C:\\DALMERO\\DALMERO.FDB");
    // The dalmero section has no User_Name, so the default is used.
    EXPECT_EQ(d.userName, "sysdba");
    EXPECT_EQ(d.password, "otra");
}

TEST_F(SettingsFile, MissingFileGivesDefaultsAndNoPassword) {
    const Settings s = Settings::Read(path_);
    EXPECT_FALSE(s.Found());
    EXPECT_EQ(s.Error(), "");
    EXPECT_TRUE(s.Drives().isEmpty());
    EXPECT_EQ(s.Tolvane().userName, "sysdba");
    EXPECT_EQ(s.Tolvane().password, "");
    EXPECT_EQ(s.Dalmero().password, "");
}

struct ModeCase {
    mode_t mode;
    const char* refused;  // what others may do, as the message says; nullptr: the passwords are used
};

class SettingsMode : public SettingsFile, public ::testing::WithParamInterface<ModeCase> {};

// Whoever else may read the file learns its passwords; whoever else may write it can point the
// drives or the databases at a server of their own and collect them.
TEST_P(SettingsMode, PasswordOnlyFromAFileNoOtherMayReadOrWrite) {
    write(kIni, GetParam().mode);
    const Settings s = Settings::Read(path_);
    // Everything but the passwords is used either way.
    EXPECT_EQ(s.Tolvane().database, "10.0.0.5/3050:C:\\TIVORA\\TOLVANE.FDB");
    EXPECT_EQ(s.Tolvane().userName, "ADMIN");
    EXPECT_EQ(s.Drives().size(), 2);
    if (!GetParam().refused) {
        EXPECT_EQ(s.Tolvane().password, "cl@ve=1");
        EXPECT_EQ(s.Error(), "");
    } else {
        EXPECT_EQ(s.Tolvane().password, "");
        EXPECT_EQ(s.Dalmero().password, "");
        EXPECT_EQ(s.Value("Tolvane", "Password"), "");
        const QString may = GetParam().refused;
        // The advice in the message follows from what was refused: reading, modifying, or both.
        const QString allow = may == "leído" ? "leerlo" : may == "modificado" ? "modificarlo" : "leerlo y modificarlo";
        EXPECT_EQ(s.Error(), "El archivo de configuración " + path_ + " puede ser " + may +
                                 " por otros usuarios; no se usa la clave que contiene. Permita " + allow +
                                 " sólo a su dueño (chmod 600).");
        // The withheld password must not leak through the message.
        EXPECT_FALSE(s.Error().contains("cl@ve"));
    }
}

// Any group or other read bit (040, 004) refuses the password as readable by others. Any write bit
// (020, 002) refuses it as modifiable, and both kinds refuse it for both. Execute bits, as in
// 0711, don't matter, and 0400 is accepted.
INSTANTIATE_TEST_SUITE_P(Settings, SettingsMode,
                         ::testing::Values(ModeCase{0600, nullptr}, ModeCase{0400, nullptr}, ModeCase{0711, nullptr},
                                           ModeCase{0640, "leído"}, ModeCase{0604, "leído"}, ModeCase{0644, "leído"},
                                           ModeCase{0620, "modificado"}, ModeCase{0602, "modificado"},
                                           ModeCase{0660, "leído y modificado"}, ModeCase{0606, "leído y modificado"},
                                           ModeCase{0666, "leído y modificado"}));

TEST_F(SettingsFile, OpenFileWithoutPasswordsIsNoError) {
    for (mode_t mode : {0644, 0666}) {
        // With an empty password nothing is withheld, so an open mode raises no error.
        write("[Tolvane]\nDatabase=x\nPassword=\n", mode);
        // Prints the failing mode in octal.
        EXPECT_EQ(Settings::Read(path_).Error(), "") << std::oct << mode;
    }
}

TEST_F(SettingsFile, ReadOnceUntilReloaded) {
    write("[Tolvane]\nServerAddress=uno\n");
    EXPECT_EQ(Settings::Reload().ServerAddress(), "uno");
    write("[Tolvane]\nServerAddress=dos\n");
    // The file has changed, but Current still gives the first read.
    EXPECT_EQ(Settings::Current().ServerAddress(), "uno");
    EXPECT_EQ(Settings::Reload().ServerAddress(), "dos");
    EXPECT_EQ(Settings::Current().Path(), path_);
}

TEST_F(SettingsFile, ByteOrderMarkAndCrLfAreNoPartOfNames) {
    // The UTF-8 byte-order mark and the CR of each CRLF must be stripped, or the section would not
    // match Drives and the value would end in CR.
    write("\xEF\xBB\xBF[Drives]\r\nC=/c\r\n");
    EXPECT_EQ(Settings::Read(path_).Drives().value('C'), "/c");
}

TEST(SettingsDefaults, PathFallsBackToEtc) {
    const ScopedEnv unset("TIVORA_SETTINGS", std::nullopt);
    EXPECT_EQ(Settings::DefaultPath(), "/etc/tivora/tivora.ini");
}

}  // namespace
