// The upload run when something goes wrong: values the catalogue refuses, names that would
// leave the picture folder, a missing, planted or full picture folder, a full catalogue disk, no
// ServerAddress, an error log that is no regular file, an ERP that cannot be reached. Each time
// the tests look at what was uploaded and written, what was left alone, and what the operator
// was told.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <algorithm>
#include <functional>
#include <optional>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "forms/accesoze.h"
#include "forms/actarticulos.h"
#include "forms/upload_fixture.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/timeedit.h"
#include "support/dialogrecorder.h"
#include "support/files.h"
#include "support/smalldisk.h"
#include "support/world.h"

namespace {

using namespace upload;

TEST_F(UploadTest, CategoryOutOfRangeStopsTheRunAtThatArticle) {
    w.AddArticle({"A1", "Limites", "UN", 32767, -32768, "1.00", std::nullopt, "2020-05-01 00:00:00"});
    w.AddArticle(Article("A2", Picture("JPG"), 40000));
    w.AddArticle(Article("A3", Picture("JPG")));
    const Row companyBefore = Company();
    const QString message =
        QStringLiteral("40000 is not a valid value for field 'CATE_ID'. The allowed range is -32768 to 32767");

    Connected();
    Export([&](Tfactarticulos* form) {
        EXPECT_TRUE(form->Panel2->isVisible());
        EXPECT_EQ(form->Panel2->text(), QStringLiteral("Actualizando articulo A2..."));
        EXPECT_EQ(form->DBGridEh2->Model()->rowCount(), 3) << "the grid holds every row read";
        EXPECT_EQ(form->CArticulos->RecNo(), 2) << "stopped at the failing article";
    });

    ASSERT_EQ(dialogs.shown.size(), 1) << dialogs.Texts().join(u'\n').toStdString();
    EXPECT_EQ(dialogs.shown[0].kind, Dialogs::Kind::Error);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Se presento el siguiente error: ") + message);
    EXPECT_EQ(dialogs.beeps, 1);
    const QList<QByteArray> log = LogRecords();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(message.toLatin1())) << log[0].toStdString();

    const QList<Row> rows = Articles();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value(0).toByteArray(), QByteArray("A1"));
    EXPECT_EQ(rows[0].value(3), QVariant(32767LL));
    EXPECT_EQ(rows[0].value(4), QVariant(-32768LL));
    EXPECT_EQ(Company(), companyBefore);
    EXPECT_TRUE(RawNames(w.ImageFolder()).isEmpty());
}

TEST_F(UploadTest, NamesThatWouldLeaveTheImageFolderWriteNoFile) {
    // Codes that climb, start again at a root or name a drive; the last one is ordinary.
    const QByteArray codes[] = {"..\\..\\x1", "../x2", "\\..\\..\\x3", "/tmp/x4", "C:\\x5", "C:x6", "a/b", "..", "N1"};
    for (const QByteArray& code : codes) w.AddArticle(Article(code, Picture("JPG")));
    const QSet<QString> before = FilesBelow(w.Root());

    Connected();
    Export();

    for (const QByteArray& code : codes) {
        const std::optional<Row> row = ArticleIn(code);
        ASSERT_TRUE(row) << code.constData();
        EXPECT_EQ(row->value(5).toByteArray(), kUrl.toLatin1() + "3-" + code + ".jpg") << code.constData();
    }
    QSet<QString> added = FilesBelow(w.Root()) - before;
    added.remove(QStringLiteral("c/ERRORES.TXT"));
    EXPECT_EQ(added, (QSet<QString>{QStringLiteral("c/wamp/www/tivora/imgarti/3-N1.jpg"),
                                   QStringLiteral("c/wamp/www/tivora/imgarti/3-...jpg")}));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.Texts().join(u'\n').toStdString();
    EXPECT_EQ(Company().value(1).toByteArray(), QByteArray("10:30:00"));
}

TEST_F(UploadTest, CompanyIdsThatWouldLeaveTheImageFolderWriteNoFile) {
    w.AddArticle(Article("A1", Picture("JPG")));
    w.AddArticle(Article("A2", Picture("JPG")));
    const QSet<QString> before = FilesBelow(w.Root());
    for (const QString& cia : {QStringLiteral("..\\..\\"), QStringLiteral("../.."), QStringLiteral("C:"),
                              QStringLiteral("\\tmp")}) {
        SCOPED_TRACE(cia.toStdString());
        Tfaccesoze* f = Connected();
        // The operator changes the company after connecting; the database cannot compare it
        // with the company number, so the company update at the end fails and says so.
        f->Cia->setText(cia);
        dialogs.Clear();
        Export();
        for (const char* code : {"A1", "A2"}) {
            const std::optional<Row> row = ArticleIn(code);
            ASSERT_TRUE(row);
            EXPECT_EQ(row->value(5).toByteArray(), kUrl.toLatin1() + cia.toLatin1() + '-' + code + ".jpg");
        }
        QSet<QString> added = FilesBelow(w.Root()) - before;
        added.remove(QStringLiteral("c/ERRORES.TXT"));
        EXPECT_TRUE(added.isEmpty()) << added.values().join(u' ').toStdString();
        EXPECT_EQ(dialogs.shown.size(), 1) << dialogs.Texts().join(u'\n').toStdString();
        Free();
    }
}

TEST(UploadStatements, PicturePathStaysAPlainNameOfTheFolder) {
    const QByteArray folder("/srv/c/wamp/www/tivora/imgarti");
    const struct {
        QByteArray name;
        bool kept;
    } cases[] = {
        {"3-A100.jpg", true},
        {"3-Caf\xe9.jpg", true},
        {"3-...jpg", true},
        {"3-..\\x.jpg", false},
        {"..\\..\\-A1.jpg", false},
        {"3-../../x.jpg", false},
        {"3-/etc/x.jpg", false},
        {"C:-A1.jpg", false},
        {"3-C:\\x.jpg", false},
        {QByteArray("3-a\0/../x.jpg", 13), false},
        {"..", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const QByteArray path = Tfactarticulos::RutaImagen(folder, c.name);
        EXPECT_EQ(path, c.kept ? folder + '/' + c.name : QByteArray()) << c.name.toHex().constData();
    }
}

TEST_F(UploadTest, MissingImageFolderStopsTheRunAtTheFirstPicture) {
    w.AddArticle(Article("A1"));
    w.AddArticle(Article("A2", Picture("JPG")));
    w.AddArticle(Article("A3", Picture("JPG")));
    ASSERT_TRUE(QDir(w.ImageFolder()).removeRecursively());
    const Row companyBefore = Company();

    Connected();
    Export([](Tfactarticulos* form) {
        EXPECT_TRUE(form->Panel2->isVisible());
        EXPECT_EQ(form->Panel2->text(), QStringLiteral("Exportando imagen articulo A2..."));
    });

    const QString message = QStringLiteral("Cannot create file \"%1\". No such file or directory").arg(Image("3-A2.jpg"));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Se presento el siguiente error: ") + message);
    ASSERT_EQ(LogRecords().size(), 1);
    EXPECT_TRUE(LogRecords()[0].contains(message.toLocal8Bit()));
    const QList<Row> rows = Articles();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_FALSE(rows[0].value(5).isValid());
    EXPECT_EQ(rows[1].value(5).toByteArray(), (kUrl + "3-A2.jpg").toLatin1()) << "uploaded with its URL";
    EXPECT_EQ(Company(), companyBefore);
    EXPECT_FALSE(QFileInfo::exists(w.ImageFolder()));
}

// A link planted under a picture's name does not carry the picture out of the folder, and a
// FIFO there does not hold the run: each is replaced by a regular file holding the picture.
TEST_F(UploadTest, PlantedLinksAndFifosAreReplacedNeverFollowed) {
    const QByteArray picture = Picture("JPG");
    for (const char* code : {"A100", "A200", "A300", "A400"}) w.AddArticle(Article(code, picture));
    const QString outside = w.Root() + QStringLiteral("/fuera.jpg");
    const QString copy = w.Root() + QStringLiteral("/copia.jpg");
    ASSERT_TRUE(testfiles::WriteFile(outside, "no tocar"));
    ASSERT_TRUE(testfiles::WriteFile(copy, picture));
    auto native = [this](const char* name) { return QFile::encodeName(Image(QLatin1String(name))); };
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), native("3-A100.jpg").constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(copy).constData(), native("3-A200.jpg").constData()), 0);
    ASSERT_EQ(::symlink("../../../../../nada.jpg", native("3-A400.jpg").constData()), 0);
    FifoUnblocker fifo(native("3-A300.jpg"));
    ASSERT_TRUE(fifo.Made());
    const QSet<QString> before = FilesBelow(w.Root());

    Connected();
    Export();

    EXPECT_FALSE(fifo.Fired()) << "the run waited on the FIFO";
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.Texts().join(u'\n').toStdString();
    for (const char* name : {"3-A100.jpg", "3-A200.jpg", "3-A300.jpg", "3-A400.jpg"}) {
        EXPECT_TRUE(IsRegularFile(Image(QLatin1String(name)))) << name;
        EXPECT_EQ(ReadFile(Image(QLatin1String(name))), picture) << name;
    }
    EXPECT_EQ(ReadFile(outside), QByteArray("no tocar"));
    EXPECT_EQ(ReadFile(copy), picture);
    EXPECT_FALSE(QFileInfo::exists(w.Root() + QStringLiteral("/nada.jpg")));
    QSet<QString> added = FilesBelow(w.Root()) - before;
    added.remove(QStringLiteral("c/wamp/www/tivora/imgarti/3-A300.jpg"));  // a FIFO before: no file to QDir
    EXPECT_TRUE(added.isEmpty()) << added.values().join(u' ').toStdString();
    EXPECT_EQ(RawNames(w.ImageFolder()).size(), 4) << "no temporary file is left";
    EXPECT_EQ(Company().value(1).toByteArray(), QByteArray("10:30:00"));
}

// A directory under a picture's name: the picture cannot be created, and the run stops there.
TEST_F(UploadTest, DirectoryUnderAPicturesNameStopsTheRun) {
    w.AddArticle(Article("A1", Picture("JPG")));
    w.AddArticle(Article("A2", Picture("JPG")));
    ASSERT_TRUE(QDir().mkdir(Image(QStringLiteral("3-A1.jpg"))));
    const Row companyBefore = Company();
    Connected();
    Export();
    const QString message = QStringLiteral("Cannot create file \"%1\". Is a directory").arg(Image("3-A1.jpg"));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Se presento el siguiente error: ") + message);
    EXPECT_TRUE(ArticleIn("A1").has_value());
    EXPECT_FALSE(ArticleIn("A2").has_value());
    EXPECT_EQ(Company(), companyBefore);
    EXPECT_EQ(RawNames(w.ImageFolder()), QList<QByteArray>{"3-A1.jpg"});
}

// A picture folder that runs out of room: the picture's name keeps what it held (nothing, or
// the older picture), never part of the new one; the error names the file and the reason; the
// articles before stay uploaded and the company's window is not written back.
TEST_F(UploadTest, FullPictureFolderLeavesNoPartOfAPictureAndSaysWhy) {
    const QByteArray small = Picture("JPG"), large = Noise(512 * 1024, 2);
    w.AddArticle(Article("A1", small));
    w.AddArticle(Article("A2", large));
    w.AddArticle(Article("A3", small));
    const Row companyBefore = Company();
    const struct {
        const char* name;
        qint64 room;            // size of the folder's file system
        bool filled;            // filled to the brim before the run
        const char* failing;    // the article whose picture does not fit
        QList<QByteArray> left; // what the folder holds afterwards
    } cases[] = {
        {"a full folder", 64 * 1024, true, "A1", {".filler", "3-A1.jpg"}},
        {"a picture larger than the free space", 256 * 1024, false, "A2", {"3-A1.jpg", "3-A2.jpg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmallDisk disk(w.ImageFolder(), c.room);
        if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
        // An older picture under the failing name, which must survive whole.
        const QString failingFile = Image(QStringLiteral("3-%1.jpg").arg(QLatin1String(c.failing)));
        ASSERT_TRUE(testfiles::WriteFile(failingFile, "viejo"));
        if (c.filled) {
            ASSERT_TRUE(disk.Fill());
        }
        w.ExecCatalogue(QStringLiteral("DELETE FROM ARTICULOS"));
        QFile::remove(w.ErrorLog());
        dialogs.Clear();

        Connected();
        Export();

        const QString message =
            QStringLiteral("Stream write error in file \"%1\". No space left on device").arg(failingFile);
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Se presento el siguiente error: ") + message);
        ASSERT_EQ(LogRecords().size(), 1);
        EXPECT_TRUE(LogRecords()[0].contains(message.toLocal8Bit())) << LogRecords()[0].toStdString();
        EXPECT_EQ(ReadFile(failingFile), QByteArray("viejo"));
        QList<QByteArray> names = RawNames(w.ImageFolder());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.left) << "no temporary file is left";
        if (QByteArray(c.failing) == "A2") {
            EXPECT_EQ(ReadFile(Image(QStringLiteral("3-A1.jpg"))), small);
        }
        EXPECT_TRUE(ArticleIn(c.failing).has_value()) << "stored with its URL";
        EXPECT_FALSE(ArticleIn("A3").has_value());
        EXPECT_EQ(Company(), companyBefore);
        Free();
    }
}

// Without the catalogue server's address every picture URL would lack its host: the run
// refuses to start, through the error routine, and nothing is uploaded.
TEST_F(UploadTest, MissingServerAddressUploadsNothing) {
    w.AddArticle(Article("A1", Picture("JPG")));
    const Row companyBefore = Company();
    const struct {
        const char* name;
        const char* address;  // none: no line at all
    } lines[] = {{"no line", nullptr}, {"empty", ""}, {"blanks", "   "}};
    for (const auto& line : lines) {
        SCOPED_TRACE(line.name);
        w.WriteSettings(line.address ? World::SettingsText().ServerAddress(QString::fromLatin1(line.address))
                                     : World::SettingsText().WithoutServerAddress());
        QFile::remove(w.ErrorLog());
        dialogs.Clear();

        Connected();
        Export([](Tfactarticulos* form) { EXPECT_EQ(form->DBGridEh2->Model()->rowCount(), 0); });

        const QString message =
            QStringLiteral("Falta la dirección del servidor del catálogo: indique ServerAddress en la sección [Tolvane] "
                           "de %1. Sin ella las direcciones de las imágenes quedarían incompletas; no se subió ningún "
                           "artículo.")
                .arg(w.SettingsFile());
        ASSERT_EQ(dialogs.shown.size(), 1) << dialogs.Texts().join(u'\n').toStdString();
        EXPECT_EQ(dialogs.shown[0].kind, Dialogs::Kind::Error);
        EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Se presento el siguiente error: ") + message);
        EXPECT_EQ(LogRecords().size(), 1);
        EXPECT_TRUE(Articles().isEmpty());
        EXPECT_TRUE(RawNames(w.ImageFolder()).isEmpty());
        EXPECT_EQ(Company(), companyBefore);
        Free();
    }
}

TEST_F(UploadTest, RefusedRowIsLoggedOnceAndTheRunGoesOn) {
    w.ExecCatalogue(QStringLiteral("ALTER TABLE ARTICULOS ADD CONSTRAINT DESCRIPCION_VALIDA CHECK (ARTI_DES <> 'RECHAZADA')"));
    w.AddArticle(Article("A1", Picture("JPG")));
    w.AddArticle({"A2", "RECHAZADA", "UN", 1, 1, "1.00", kNoPicture, "2020-05-01 00:00:00"});
    w.AddArticle(Article("A3"));
    w.ExecCatalogue(QStringLiteral("UPDATE COMPANIA SET COMP_HORACT = '00:00:00' WHERE COMP_ID = 3"));
    Tfaccesoze* f = Connected();
    f->EHora->SetText(QStringLiteral("10:30:00"));
    Export();

    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.Texts().join(u'\n').toStdString();
    EXPECT_EQ(dialogs.beeps, 0);
    const QList<QByteArray> log = LogRecords();
    ASSERT_EQ(log.count(), 1) << w.ReadErrorLog().toStdString();
    EXPECT_TRUE(log[0].contains("A2")) << log[0].toStdString();
    EXPECT_TRUE(log[0].contains("DESCRIPCION_VALIDA")) << log[0].toStdString();
    EXPECT_FALSE(ArticleIn("A2").has_value());
    EXPECT_TRUE(ArticleIn("A1").has_value());
    EXPECT_TRUE(ArticleIn("A3").has_value());
    EXPECT_EQ(ReadFile(Image(QStringLiteral("3-A2.jpg"))), kNoPicture) << "its picture file is still written";
    EXPECT_EQ(Company().value(1).toByteArray(), QByteArray("10:30:00"));
}

// The catalogue's disk fills up during the run. The engine's I/O error is no refused row: the
// run stops at the article whose apply failed, with the error box, and the steps after it do
// not run, so no picture is written for an article that was not stored and the company's
// window is not written back.
TEST_F(UploadTest, FullCatalogueDiskStopsTheRunAtTheArticleThatFailed) {
    constexpr int kArticles = 400;
    w.ExecErp(QStringLiteral("EXECUTE BLOCK (FOTO BLOB SUB_TYPE 0 = ?) AS DECLARE I INTEGER = 1; BEGIN "
                             "WHILE (I <= %1) DO BEGIN "
                             "INSERT INTO ARTICULO (CODIGO, DESCRIPCION, UNIDAD, CATEG, SUBCATEG, PRECIO, FOTO, "
                             "FECHA_CAMBIO) VALUES ('A' || LPAD(:I, 4, '0'), RPAD('Articulo ' || :I, 60, '.'), 'UN', 1, "
                             "2, 1.50, :FOTO, '2020-05-01 12:00:00'); I = I + 1; END END")
                  .arg(kArticles),
              {Picture("JPG")});
    auto code = [](int i) { return QByteArray("A") + QByteArray::number(i).rightJustified(4, '0'); };

    // The install folder, catalogue included, moves to a small disk of its own.
    const QString aside = w.Root() + QStringLiteral("/aparte");
    ASSERT_TRUE(QDir().rename(w.InstallFolder(), aside));
    SmallDisk disk(w.InstallFolder(), 4 << 20);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
    for (const QString& name : QDir(aside).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(aside + u'/' + name, w.InstallFolder() + u'/' + name)) << name.toStdString();
    const Row companyBefore = Company();
    ASSERT_TRUE(disk.Fill());

    int stoppedAt = 0;
    Connected();
    Export([&](Tfactarticulos* form) {
        stoppedAt = form->CArticulos->RecNo();
        EXPECT_TRUE(form->Panel2->isVisible());
        EXPECT_EQ(form->Panel2->text(), QStringLiteral("Actualizando articulo ") + code(stoppedAt) + "...");
    });
    Free();
    disk.Free();  // the space comes back: nothing more happens

    ASSERT_EQ(dialogs.shown.size(), 1) << "stopped at article " << stoppedAt;
    EXPECT_EQ(dialogs.shown[0].kind, Dialogs::Kind::Error);
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(QStringLiteral("Se presento el siguiente error: SQL Server Error: ")))
        << dialogs.shown[0].text.toStdString();
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("No space left on device")))
        << dialogs.shown[0].text.toStdString();
    const QList<QByteArray> log = LogRecords();
    ASSERT_EQ(log.size(), 1) << "the box's record alone, no refused row: " << w.ReadErrorLog().toStdString();
    EXPECT_TRUE(log[0].contains("No space left on device")) << log[0].toStdString();

    // Some articles fit; the one that did not, and every one after it, are neither stored nor
    // given a picture.
    ASSERT_GT(stoppedAt, 1);
    ASSERT_LT(stoppedAt, kArticles) << "the disk never filled";
    QList<QByteArray> stored, expected;
    for (const Row& r : Articles()) stored << r.value(0).toByteArray();
    QList<QByteArray> files = RawNames(w.ImageFolder()), expectedFiles;
    for (int i = 1; i < stoppedAt; ++i) {
        expected << code(i);
        expectedFiles << "3-" + code(i) + ".jpg";
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(files, expectedFiles);
    EXPECT_EQ(Company(), companyBefore);
}

// The error log's name taken by a link or a FIFO: the report loses its record and the box
// shows at once; nothing is written through the link, and the FIFO is not waited on.
TEST_F(UploadTest, ALogThatIsNoRegularFileLosesTheRecordAndTheBoxShowsAtOnce) {
    w.AddArticle(Article("A1", Picture("JPG"), 40000));  // the run stops with the range error
    const QByteArray log = QFile::encodeName(w.ErrorLog());
    const QString outside = w.Root() + QStringLiteral("/fuera.txt");
    const QByteArray outsideBytes = "lo que habia\n";
    // Should the report wait on the FIFO after all, it is opened from here after a while, so
    // that the test fails instead of hanging: what comes through was written to the FIFO, which
    // only a report that waited for it can have done.
    std::optional<FifoUnblocker> fifo;
    const struct {
        const char* what;
        std::function<bool()> make;
        bool outsideFile;  // the file outside the drive exists, and must stay as it is
    } cases[] = {
        {"link to a file outside the drive",
         [&] {
             return testfiles::WriteFile(outside, outsideBytes) &&
                    ::symlink(QFile::encodeName(outside).constData(), log.constData()) == 0;
         },
         true},
        {"dangling link", [&] { return ::symlink(QFile::encodeName(outside).constData(), log.constData()) == 0; }, false},
        {"FIFO", [&] { return fifo.emplace(log, 10).Made(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(log.constData());
        QFile::remove(outside);
        ASSERT_TRUE(c.make()) << std::strerror(errno);
        struct stat before {};
        ASSERT_EQ(::lstat(log.constData(), &before), 0);

        Connected();
        Export();
        const QByteArray throughFifo = fifo ? fifo->Through() : QByteArray();
        fifo.reset();
        Free();

        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].text,
                  QStringLiteral("Se presento el siguiente error: 40000 is not a valid value for field 'CATE_ID'. "
                                 "The allowed range is -32768 to 32767"));
        EXPECT_TRUE(throughFifo.isEmpty()) << "the report waited: " << throughFifo.constData();
        struct stat after {};
        ASSERT_EQ(::lstat(log.constData(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode) << "the name is left as it was";
        EXPECT_EQ(after.st_ino, before.st_ino);
        if (c.outsideFile) EXPECT_EQ(ReadFile(outside).toStdString(), outsideBytes.toStdString()) << "appended to";
        else EXPECT_FALSE(QFileInfo::exists(outside)) << "created";
        dialogs.Clear();
    }
}

TEST_F(UploadTest, RefusedRowIsLoggedWithTheDatabasesBytes) {
    // The catalogue takes a description once; the second article with it is refused, and the
    // server's message quotes the value. Both reach the log as stored, in Windows-1252.
    w.ExecCatalogue(QStringLiteral("ALTER TABLE ARTICULOS ADD CONSTRAINT DESCRIPCION_UNICA UNIQUE (ARTI_DES)"));
    const QByteArray description("\xd1\x6e\x64\x66\xfa");
    w.AddArticle({"A1", description, "UN", 1, 1, "1.00", std::nullopt, "2020-05-01 00:00:00"});
    w.AddArticle({"\xd1" "A2", description, "UN", 1, 1, "1.00", std::nullopt, "2020-05-01 00:00:00"});
    Connected();
    Export();

    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.Texts().join(u'\n').toStdString();
    const QList<QByteArray> log = LogRecords();
    ASSERT_EQ(log.size(), 1) << w.ReadErrorLog().toStdString();
    EXPECT_TRUE(log[0].contains(",,Articulo \xd1" "A2 no actualizado: ")) << log[0].toHex().constData();
    EXPECT_TRUE(log[0].contains("'" + description + "'")) << log[0].toHex().constData();
    EXPECT_FALSE(log[0].contains("\xef\xbf\xbd")) << "no replacement characters";
}

TEST_F(UploadTest, UnreachableErpReportsAndWritesNothing) {
    w.AddArticle(Article("A1", Picture("JPG")));
    const QString missing = w.DriveC() + QStringLiteral("/dalmero/xuv/perdida.fdb");
    w.WriteSettings(World::SettingsText().ErpDatabase(missing));
    const Row companyBefore = Company();
    const QSet<QString> before = FilesBelow(w.Root());

    Connected();
    Export([](Tfactarticulos* form) {
        EXPECT_TRUE(form->Panel2->isVisible());
        EXPECT_EQ(form->Panel2->text(), QStringLiteral("Subiendo articulo ..."));
        EXPECT_EQ(form->DBGridEh2->Model()->rowCount(), 0);
        EXPECT_FALSE(form->CArticulos->Active());
    });

    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].kind, Dialogs::Kind::Error);
    const QList<QByteArray> log = LogRecords();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(w.ReadErrorLog().contains("perdida.fdb")) << w.ReadErrorLog().toStdString();
    EXPECT_TRUE(Articles().isEmpty());
    EXPECT_EQ(Company(), companyBefore);
    QSet<QString> added = FilesBelow(w.Root()) - before;
    added.remove(QStringLiteral("c/ERRORES.TXT"));
    EXPECT_TRUE(added.isEmpty()) << added.values().join(u' ').toStdString();
}

}  // namespace
