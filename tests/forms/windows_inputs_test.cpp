// The access form and the upload on the inputs a Windows installation hands over: a regedit
// export from 64-bit Windows, folders whose letter case differs from the paths that name them,
// server lines that are drive paths, 8-bit and byte-order-mark bytes in the server list and on
// the command line. Everything runs on the embedded catalogue of the World.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>

#include <sys/stat.h>

#include "forms/accesoze_fixture.h"
#include "platform/windows/cmdline.h"
#include "platform/widgets/speedbutton.h"
#include "support/checks.h"
#include "support/files.h"

namespace {

using acceso::CompanyFixture;
using testfiles::Utf16File;

QStringList Items(QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
}

class WindowsInputs : public CompanyFixture {
protected:
    void SetUp() override {
        CompanyFixture::SetUp();
        if (HasFatalFailure()) return;
        c = QFile::encodeName(world.DriveC());
    }
    void TearDown() override {
        Free();
        static char program[] = "articulosqor";
        static char* none[] = {program, nullptr};
        InitCommandLine(1, none);
    }
    // Builds and shows the forms as start-up does.
    void Start() {
        Build();
        ASSERT_TRUE(Show());
    }
    QByteArray Database() const { return module->Tolvane->Params.Bytes(QStringLiteral("Database")); }
    // Moves the catalogue into the folder of drive C named by these bytes.
    void MoveCatalogueTo(const QByteArray& folder) {
        ASSERT_EQ(::mkdir((c + '/' + folder).constData(), 0700), 0);
        ASSERT_EQ(std::rename(QFile::encodeName(world.CatalogueFile()).constData(),
                              (c + '/' + folder + "/tolvane.fdb").constData()),
                  0);
    }

    QByteArray c;  // drive C's folder
};

TEST_F(WindowsInputs, RegeditExportFrom64BitWindowsWithAFolderOfAnotherCase) {
    // The key where a 32-bit program's key lies on 64-bit Windows, the folder in capitals
    // (on disk it is c/tivora), and an unreadable line under another key.
    world.WriteRegistry(Utf16File(QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                                                 "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Otro]\r\n"
                                                 "\"X\"=foo:12\r\n\r\n"
                                                 "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\VKT\\Tivora]\r\n"
                                                 "\"Directorio\"=\"C:\\\\TIVORA\"\r\n\r\n")));
    world.WriteServerList("C:\\TIVORA\r\nsrv/3050:C:\\TIVORA\r\n");
    Start();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << acceso::S(dialogs.Texts().join(u'|'));
    EXPECT_EQ(form->Servidores, (QByteArrayList{"C:\\TIVORA", "srv/3050:C:\\TIVORA"}));
    EXPECT_EQ(form->diraplicacion(), QStringLiteral("C:\\TIVORA"));

    // The drive path reaches the catalogue in c/tivora.
    Connect();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << acceso::S(dialogs.Texts().join(u'|'));
    EXPECT_TRUE(module->Tolvane->Connected());
    EXPECT_EQ(Database(), QFile::encodeName(world.CatalogueFile()));
    EXPECT_EQ(form->EFecIni->date(), QDate(2020, 4, 20));
}

class DrivePathLines : public WindowsInputs, public ::testing::WithParamInterface<const char*> {};

TEST_P(DrivePathLines, ReachTheCatalogueOnDriveC) {
    world.WriteServerList(QByteArray(GetParam()) + "\r\n");
    Start();
    Connect();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << acceso::S(dialogs.Texts().join(u'|'));
    EXPECT_TRUE(module->Tolvane->Connected());
    EXPECT_EQ(Database(), QFile::encodeName(world.CatalogueFile()));
    EXPECT_TRUE(form->SpeedButton1->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(WindowsInputs, DrivePathLines,
                         ::testing::Values("C:\\tivora", "C:\\TIVORA", "c:\\Tivora\\", "c:/tivora", "c:\\x\\..\\TIVORA"));

TEST_F(WindowsInputs, DesignEntryIsAFolderOfDriveCAndAMissingFileIsNamed) {
    // A value of the wrong type keeps the design entry c:\dalmero; c/dalmero exists (the ERP's
    // folder) but holds no catalogue.
    world.WriteRegistry("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\VKT\\Tivora]\r\n"
                        "\"Directorio\"=dword:0000000a\r\n");
    Start();
    ASSERT_EQ(Items(form->Servidor), QStringList{"c:\\dalmero"});
    dialogs.Clear();
    Connect();
    const QByteArray expected = c + "/dalmero/tolvane.fdb";
    EXPECT_EQ(Database(), expected);
    EXPECT_FALSE(module->Tolvane->Connected());
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("No se encontró el archivo o la ruta ") + QFile::decodeName(expected));
}

// Lines written in the Windows code page (é is the byte E9) for a folder that this machine
// names in UTF-8 (café): a drive path is found on the drive; any other line reaches the
// database client unchanged, which reads it in the code page as the Windows client does.
TEST_F(WindowsInputs, EightBitLinesReachTheirFolder) {
    MoveCatalogueTo("caf\xC3\xA9");
    world.WriteServerList("c:\\CAF\xC9\r\n" + c + "/caf\xE9\r\n" + "c:\\caf\xC3\xA9\r\n");
    Start();
    // Kept as the file's bytes; shown in the code page unless they are UTF-8.
    EXPECT_EQ(form->Servidores, (QByteArrayList{"c:\\CAF\xC9", c + "/caf\xE9", "c:\\caf\xC3\xA9"}));
    EXPECT_EQ(Items(form->Servidor), (QStringList{QStringLiteral("c:\\CAFÉ"), world.DriveC() + QStringLiteral("/café"),
                                                  QStringLiteral("c:\\café")}));
    const QByteArray expected[] = {c + "/caf\xC3\xA9/tolvane.fdb", c + "/caf\xE9/tolvane.fdb",
                                   c + "/caf\xC3\xA9/tolvane.fdb"};
    for (int entry : {0, 1, 2}) {
        SCOPED_TRACE(entry);
        form->Servidor->setCurrentIndex(entry);
        Connect();
        EXPECT_TRUE(dialogs.shown.isEmpty()) << acceso::S(dialogs.Texts().join(u'|'));
        dialogs.Clear();
        EXPECT_TRUE(module->Tolvane->Connected());
        EXPECT_EQ(Database(), expected[entry]);
        EXPECT_EQ(form->EFecIni->date(), QDate(2020, 4, 20));
    }
}

TEST_F(WindowsInputs, ByteOrderMarkBeginsTheFirstEntryAndReachesTheLocation) {
    const QByteArray folder = QFile::encodeName(world.CatalogueFolder());
    world.WriteServerList("\xEF\xBB\xBF" + folder + "\r\n" + folder + "\r\n");
    Start();
    EXPECT_EQ(form->Servidores, (QByteArrayList{"\xEF\xBB\xBF" + folder, folder}));
    EXPECT_EQ(form->Servidor->currentData().toByteArray(), "\xEF\xBB\xBF" + folder);
    Connect();
    EXPECT_EQ(Database(), "\xEF\xBB\xBF" + folder + "/tolvane.fdb");
    EXPECT_FALSE(module->Tolvane->Connected());  // no folder has that name
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(QStringLiteral("No se encontró el archivo o la ruta ")))
        << acceso::S(dialogs.shown[0].text);
}

TEST_F(WindowsInputs, EightBitServerOnTheCommandLineReachesItsFolder) {
    MoveCatalogueTo("caf\xC3\xA9");
    FakeArgv argv({"articulosqor", "c:\\caf\xE9", "SYSDBA", "clave", "3", "p5", "p6", "p7", "p8", "p9", "S"});
    InitCommandLine(argv.argc(), argv.argv());
    Start();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << acceso::S(dialogs.Texts().join(u'|'));
    EXPECT_EQ(Items(form->Servidor), QStringList{QStringLiteral("c:\\café")});
    EXPECT_EQ(form->Servidor->currentData().toByteArray(), "c:\\caf\xE9");
    EXPECT_TRUE(module->Tolvane->Connected());
    EXPECT_EQ(Database(), c + "/caf\xC3\xA9/tolvane.fdb");
}

TEST_F(WindowsInputs, PictureFolderOfAnotherCaseGetsThePicturesAndNothingLeavesIt) {
    // c:\wamp\www\tivora\imgarti on disk as c/WAMP/www/Tivora/IMGARTI.
    QDir drive(world.DriveC());
    ASSERT_TRUE(drive.rename(QStringLiteral("wamp"), QStringLiteral("WAMP")));
    ASSERT_TRUE(drive.rename(QStringLiteral("WAMP/www/tivora"), QStringLiteral("WAMP/www/Tivora")));
    ASSERT_TRUE(drive.rename(QStringLiteral("WAMP/www/Tivora/imgarti"), QStringLiteral("WAMP/www/Tivora/IMGARTI")));
    const QByteArray picture("\xFF\xD8\xFF\xE0-foto-\xFF\xD9");
    for (const QByteArray& code : {QByteArray("A1"), QByteArray("../x2"), QByteArray("..\\x3")})
        world.AddArticle({code, "Desc", "UN", 1, 2, QStringLiteral("1.00"), picture, QStringLiteral("2024-01-01 00:00:00")});
    auto files = [this] {
        QStringList list;
        QDirIterator it(world.Root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) list << QDir(world.Root()).relativeFilePath(it.next());
        list.removeAll(QStringLiteral("c/ERRORES.TXT"));
        list.sort();
        return list;
    };
    const QStringList before = files();

    Start();
    Connect();
    ASSERT_TRUE(form->SpeedButton1->isEnabled()) << acceso::S(dialogs.Texts().join(u'|'));
    // Closes the upload form once its activation, the upload, has run.
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (factarticulos && factarticulos->isVisible() && TForm::ActiveForm() == factarticulos) factarticulos->Close();
    });
    closer.start();
    QPointer<Tfaccesoze> guard(form);
    form->SpeedButton1Click(form->SpeedButton1);
    closer.stop();

    QStringList added = files();
    for (const QString& f : before) added.removeAll(f);
    EXPECT_EQ(added, QStringList{QStringLiteral("c/WAMP/www/Tivora/IMGARTI/3-A1.jpg")});
    EXPECT_EQ(testfiles::ReadFile(world.DriveC() + QStringLiteral("/WAMP/www/Tivora/IMGARTI/3-A1.jpg")), picture);
    EXPECT_FALSE(QFileInfo::exists(world.DriveC() + QStringLiteral("/wamp")));
    if (!guard) form = nullptr;  // the program's end freed it
}

}  // namespace
