/*
 * Tests a picture widget bound to the FOTO blob of a client dataset through a data source, over
 * three rows: a real JPEG, bytes that are no picture, and a null. The widget takes the current
 * row's bytes on each move and decodes them only when it paints. SaveToFile writes exactly those
 * bytes, leaves a file that already holds them untouched, and replaces links or FIFOs under the
 * name with a regular file. It keeps a replaced file's permissions, writes nothing when no picture
 * is loaded, and raises EFCreateError naming the full path.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dataset/datasource.h"
#include "platform/widgets/dbimage.h"
#include "support/files.h"

namespace {

// Encodes a 16x12 solid image in memory. The bytes depend on Qt's JPEG writer, so the tests
// compare against this value, never a literal. An empty result, as when no JPEG writer is
// available, stops SetUp.
QByteArray jpeg() {
    QImage img(16, 12, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG");
    return bytes;
}

// Bytes that are no picture, with a zero byte early on.
const QByteArray kNoPicture = QByteArray("\x01\x00\xFF\xD8garbage\x00\r\n\x1A", 14);

// The marker stands for a file that cannot be read, so a missing file never matches the empty
// bytes expected for a null picture.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

class ImageTest : public ::testing::Test {
protected:
    // The widget is bound to the source and field before CreateDataSet opens the dataset, so the
    // opening itself loads row 1's picture. The widget is hidden so nothing is painted or decoded.
    // Row values follow the fields: CODIGO, FOTO (index 1), ACTIVO.
    void SetUp() override {
        ASSERT_FALSE(picture.isEmpty());
        FieldDesc cod{QStringLiteral("CODIGO"), {}, {}, ftString, 15};
        FieldDesc foto{QStringLiteral("FOTO"), {}, {}, ftBlob};
        FieldDesc activo{QStringLiteral("ACTIVO"), {}, {}, ftSmallint};
        fields = {cod, foto, activo};
        ds = new TClientDataSet(&form);
        source = new TDataSource(&form);
        source->SetDataSet(ds);
        image = new TEDBImage(&form, QStringLiteral("EDBImage1"));
        image->SetDataSource(source);
        image->SetDataField(QStringLiteral("FOTO"));
        image->setVisible(false);
        ds->CreateDataSet(fields, {{QByteArray("A1"), picture, qlonglong(1)},
                                   {QByteArray("A2"), kNoPicture, qlonglong(1)},
                                   {QByteArray("A3"), QVariant(), qlonglong(0)}});
        ASSERT_TRUE(dir.isValid());
    }

    QWidget form;
    QList<FieldDesc> fields;
    QByteArray picture = jpeg();
    TClientDataSet* ds = nullptr;
    TDataSource* source = nullptr;
    TEDBImage* image = nullptr;
    QTemporaryDir dir;
};

TEST_F(ImageTest, FollowsTheCurrentRowWithoutDecodingWhileHidden) {
    ASSERT_TRUE(image->PictureLoaded());
    EXPECT_EQ(image->PictureBytes(), picture);
    ds->Next();
    EXPECT_EQ(image->PictureBytes(), kNoPicture);
    // A reference to the row's bytes, not a copy of them.
    EXPECT_EQ(image->PictureBytes().constData(), ds->CurrentRow().at(1).toByteArray().constData());
    ds->Next();
    EXPECT_TRUE(image->PictureLoaded());
    // A null blob still counts as loaded, with empty bytes.
    EXPECT_TRUE(image->PictureBytes().isEmpty());
    ds->First();
    EXPECT_EQ(image->PictureBytes(), picture);
    // Three moves while hidden, and no decoding.
    EXPECT_FALSE(image->Decoded());
    ds->Close();
    EXPECT_FALSE(image->PictureLoaded());
    EXPECT_TRUE(image->PictureBytes().isEmpty());
}

// grab() renders the widget, which runs its paint and so the decoding. The second grab paints
// bytes that are no picture and must neither throw nor change the held bytes.
TEST_F(ImageTest, DecodesOnlyToPaintAndNeverFailsOnBytesThatAreNoPicture) {
    image->setVisible(true);
    image->resize(40, 40);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    image->grab();
    EXPECT_TRUE(image->Decoded());
    ds->Next();
    EXPECT_FALSE(image->Decoded());  // a new record drops the old picture
    image->grab();
    EXPECT_EQ(image->PictureBytes(), kNoPicture);
}

TEST_F(ImageTest, SaveToFileWritesTheBytesExactlyOverAnyOldFile) {
    struct Case {
        const char* name;
        int recNo;
        QByteArray expected;
    };
    const QList<Case> cases = {
        {"a JPEG", 1, picture}, {"bytes that are no picture", 2, kNoPicture}, {"a null picture", 3, QByteArray()}};
    const QString path = dir.filePath(QStringLiteral("A.jpg"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 200000 filler bytes outlast any picture, so a write that does not truncate would
        // leave trailing 'x' bytes. For the null record, the file must end up existing and empty.
        ASSERT_TRUE(testfiles::WriteFile(path, QByteArray(200000, 'x')));  // longer than any picture: must be cut
        ds->SetRecNo(c.recNo);
        image->SaveToFile(path);
        EXPECT_EQ(readFile(path), c.expected);
    }
}

// A file that already holds the picture is left alone; any other old file is rewritten.
TEST_F(ImageTest, SaveToFileLeavesAFileThatHoldsThePictureAlready) {
    // Same length, only the last byte differs, so the file can be told apart from the picture only
    // by comparing its contents.
    QByteArray flipped = picture;
    flipped[flipped.size() - 1] = char(~flipped.at(flipped.size() - 1));
    struct Case {
        const char* name;
        QByteArray old;
        bool rewritten;
    };
    const QList<Case> cases = {{"the same bytes", picture, false},
                               {"as long, last byte differs", flipped, true},
                               {"the picture followed by more", picture + "x", true},
                               {"the picture cut short", picture.left(picture.size() - 1), true},
                               {"empty", QByteArray(), true}};
    const QString path = dir.filePath(QStringLiteral("A1.jpg"));
    // Every old file is backdated three days; a modification time still equal to it means the file
    // was not rewritten.
    const QDateTime past = QDateTime::currentDateTime().addDays(-3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write(c.old);
        old.flush();
        ASSERT_TRUE(old.setFileTime(past, QFileDevice::FileModificationTime));
        old.close();
        image->SaveToFile(path);
        EXPECT_EQ(readFile(path), picture);
        EXPECT_EQ(QFileInfo(path).lastModified() != past, c.rewritten);
    }
}

// What stands under the picture's name is replaced by a regular file holding the picture; a
// link is never followed and a FIFO never opened, and nothing outside the folder changes.
TEST_F(ImageTest, SaveToFileReplacesLinksAndFifosWithoutFollowingThem) {
    // A second temporary folder holds the links' targets. It is snapshotted as name-to-contents
    // before and compared after each case.
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString secret = outside.filePath(QStringLiteral("secreto.jpg"));
    const QString copy = outside.filePath(QStringLiteral("copia.jpg"));
    ASSERT_TRUE(testfiles::WriteFile(secret, "no tocar"));
    ASSERT_TRUE(testfiles::WriteFile(copy, picture));
    auto outsideNow = [&] {
        std::map<QString, QByteArray> files;
        for (const QString& name : QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            files[name] = readFile(outside.filePath(name));
        return files;
    };
    const auto before = outsideNow();

    const QString path = dir.filePath(QStringLiteral("3-A1.jpg"));
    const QByteArray native = QFile::encodeName(path);
    // The inner lambda copies target because the outer lambda's parameter is gone when the case's
    // plant runs later.
    auto link = [&](const QString& target) { return [&, target] { return ::symlink(QFile::encodeName(target), native) == 0; }; };
    struct Case {
        const char* name;
        std::function<bool()> plant;
    };
    // Kept alive across SaveToFile and reset only afterwards, so the FIFO's helper exists during
    // the save.
    std::unique_ptr<FifoUnblocker> fifo;
    const QList<Case> cases = {
        {"a link to a file outside", link(secret)},
        {"a link to a file outside that holds the picture", link(copy)},
        {"a dangling link", link(outside.filePath(QStringLiteral("nada.jpg")))},
        {"a link to a folder outside", link(outside.path())},
        {"a FIFO", [&] {
             fifo = std::make_unique<FifoUnblocker>(native);
             return fifo->Made();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(native.constData());
        ASSERT_TRUE(c.plant());
        image->SaveToFile(path);
        fifo.reset();
        struct stat st{};
        // lstat describes the entry itself, so a link left in place would show as a link, not as
        // its target.
        ASSERT_EQ(::lstat(native.constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(readFile(path), picture);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{QStringLiteral("3-A1.jpg")})
            << "no temporary file is left";
        EXPECT_EQ(outsideNow(), before);
    }
}

// A replaced file keeps its permissions, as it did when it was written in place.
TEST_F(ImageTest, SaveToFileKeepsTheReplacedFilesPermissions) {
    const QString path = dir.filePath(QStringLiteral("A1.jpg"));
    ASSERT_TRUE(testfiles::WriteFile(path, "viejo"));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    image->SaveToFile(path);
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(readFile(path), picture);
}

// Each case asks for no exception and no file created.
TEST_F(ImageTest, SaveToFileWritesNothingWithoutTheCurrentPicture) {
    const QString path = dir.filePath(QStringLiteral("none.jpg"));
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const QList<Case> cases = {
        {"not loaded since the last move", [&] {
             // With AutoDisplay off, Next does not load the new row, so no current picture is
             // held.
             image->SetAutoDisplay(false);
             ds->Next();
         }},
        {"a field that is no blob", [&] { image->SetDataField(QStringLiteral("CODIGO")); }},
        {"an unknown field", [&] { image->SetDataField(QStringLiteral("NADA")); }},
        {"an empty dataset", [&] { ds->CreateDataSet(fields, {}); }},
        {"a closed dataset", [&] { ds->Close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs SetUp again so each case starts from a fresh dataset, source and widget. The
        // earlier ones remain children of form until the fixture ends.
        SetUp();
        c.arrange();
        EXPECT_NO_THROW(image->SaveToFile(path));
        EXPECT_FALSE(QFile::exists(path));
    }
    // Turning AutoDisplay back on loads the current row again.
    SetUp();
    image->SetAutoDisplay(false);
    ds->First();
    image->SetAutoDisplay(true);
    EXPECT_EQ(image->PictureBytes(), picture);
}

// The working folder is set to the temporary one so the relative case resolves there. The message
// must still give the absolute path. The reasons are the system texts for a missing parent folder
// and for a path that is a folder.
TEST_F(ImageTest, FileThatCannotBeCreatedRaisesWithTheFullPath) {
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    struct Case {
        QString given;
        QString full;
        QString reason;
    };
    const QList<Case> cases = {
        {dir.filePath("falta/A1.jpg"), dir.filePath("falta/A1.jpg"), "No such file or directory"},
        {"falta/A1.jpg", dir.filePath("falta/A1.jpg"), "No such file or directory"},
        {dir.path(), dir.path(), "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        try {
            image->SaveToFile(c.given);
            ADD_FAILURE() << "no exception";
        } catch (const EFCreateError& e) {
            EXPECT_EQ(e.Message(), "Cannot create file \"" + c.full + "\". " + c.reason);
        }
    }
    QDir::setCurrent(previous);
    // The failed saves must not create the missing parent folder.
    EXPECT_FALSE(QDir(dir.filePath("falta")).exists());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        << "no temporary file is left";
}

}  // namespace
