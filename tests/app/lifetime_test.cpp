// The built program in a real window under Xvfb with a window manager: how it ends, the box
// of a missing registry key before the form, and a failed automatic connect that is reported
// once and leaves the form waiting for the operator. Then, offscreen, stop signals at the
// forms and in the middle of an upload.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>

#include "app/xsession.h"
#include "support/world.h"

namespace {

using xtest::Tool;
using xtest::XSession;

const QString kAccessForm = QStringLiteral("^Actualizar articulos$");
const QString kErrorBox = QStringLiteral("^Error$");
// The application's title: the program file's name, first letter as written, the rest lower case.
const QString kTitleBox = QStringLiteral("^Articulosqor$");

class Lifetime : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.Ok());
        if (!x.Ok()) GTEST_SKIP() << x.Why();
    }
    // Waits for the end and checks that it was a normal one.
    void ExpectNormalEnd(Tool& tool) {
        ASSERT_TRUE(tool.WaitForEnd()) << "the program did not end";
        EXPECT_EQ(tool.ExitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tool.ExitCode(), 0) << tool.Output().toStdString();
    }
    World world;
    XSession x;
};

enum class Closing { Esc, CloseBox, CancelButton };

void PrintTo(Closing c, std::ostream* os) { *os << int(c); }

class EndOfTheProgram : public Lifetime, public ::testing::WithParamInterface<Closing> {};

TEST_P(EndOfTheProgram, ClosingTheAccessFormEndsWithCodeZero) {
    Tool tool(x, world.DriveC(), {});
    const QString form = x.WaitForWindow(tool.Pid(), kAccessForm);
    ASSERT_FALSE(form.isEmpty()) << "the access form did not show: " << tool.Output().toStdString();
    switch (GetParam()) {
    case Closing::Esc: ASSERT_TRUE(x.Key(form, QStringLiteral("Escape"))); break;
    case Closing::CloseBox: ASSERT_TRUE(x.Key(form, QStringLiteral("alt+F4"))); break;  // the window manager's close
    case Closing::CancelButton: {
        // "Esc: Cancelar" sits at the right end of the bottom panel.
        const QSize size = x.Size(form);
        ASSERT_GT(size.width(), 100);
        ASSERT_TRUE(x.Click(form, size.width() - 35, size.height() - 27));
        break;
    }
    }
    ExpectNormalEnd(tool);
    EXPECT_TRUE(world.ReadErrorLog().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Program, EndOfTheProgram,
                         ::testing::Values(Closing::Esc, Closing::CloseBox, Closing::CancelButton),
                         [](const auto& info) {
                             switch (info.param) {
                             case Closing::Esc: return "Esc";
                             case Closing::CloseBox: return "CloseBox";
                             case Closing::CancelButton: return "CancelButton";
                             }
                             return "";
                         });

TEST(Program, TheAccessFormHasItsOuterSizeWithOrWithoutAFrame) {
    World world;
    ASSERT_TRUE(world.Ok());
    for (const auto wm : {XSession::kOpenbox, XSession::kBare}) {
        XSession x(wm);
        if (!x.Ok()) GTEST_SKIP() << x.Why();
        Tool tool(x, world.DriveC(), {});
        const QString form = x.WaitForWindow(tool.Pid(), kAccessForm);
        ASSERT_FALSE(form.isEmpty()) << "the access form did not show: " << tool.Output().toStdString();
        // The frame openbox adds is taken from the client area; without a frame the stored client area stays.
        const QSize expected = wm == XSession::kBare ? QSize(347, 323) : QSize(363, 362);
        EXPECT_EQ(x.WaitForOuterSize(form, expected), expected) << (wm == XSession::kBare ? "bare X" : "openbox");
        ASSERT_TRUE(x.Key(form, QStringLiteral("Escape")));
        ASSERT_TRUE(tool.WaitForEnd());
        EXPECT_EQ(tool.ExitCode(), 0);
    }
}

TEST_F(Lifetime, MissingRegistryKeyShowsItsBoxBeforeTheForm) {
    world.WriteRegistry("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n");
    Tool tool(x, world.DriveC(), {});
    const QString box = x.WaitForWindow(tool.Pid(), kTitleBox);
    ASSERT_FALSE(box.isEmpty()) << "no box: " << tool.Output().toStdString();
    // The box waits for the operator, and the form is not shown behind it yet.
    QThread::msleep(500);
    EXPECT_TRUE(x.Windows(tool.Pid(), kAccessForm).isEmpty());
    ASSERT_TRUE(x.Key(box, QStringLiteral("Return")));

    const QString form = x.WaitForWindow(tool.Pid(), kAccessForm);
    ASSERT_FALSE(form.isEmpty()) << "the form did not show after the box";
    EXPECT_TRUE(x.Windows(tool.Pid(), kTitleBox).isEmpty());
    ASSERT_TRUE(x.Key(form, QStringLiteral("Escape")));
    ExpectNormalEnd(tool);
}

TEST_F(Lifetime, FailedAutomaticConnectIsReportedOnceAndTheFormWaits) {
    // Eleven parameters, but no catalogue database in that folder.
    Tool tool(x, world.DriveC(),
              {world.DriveC() + QStringLiteral("/sin-base"), QStringLiteral("SYSDBA"), QStringLiteral("clave"),
               QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"),
               QStringLiteral("9"), QStringLiteral("S"), QStringLiteral("S")});
    const QString box = x.WaitForWindow(tool.Pid(), kErrorBox);
    ASSERT_FALSE(box.isEmpty()) << "no error box: " << tool.Output().toStdString();
    const QByteArray log = world.ReadErrorLog();
    EXPECT_FALSE(log.isEmpty());
    ASSERT_TRUE(x.Key(box, QStringLiteral("Return")));

    // The focus is back on the access form; its activation must not try again.
    const QString form = x.WaitForWindow(tool.Pid(), kAccessForm);
    ASSERT_FALSE(form.isEmpty());
    QThread::msleep(1500);
    EXPECT_TRUE(x.Windows(tool.Pid(), kErrorBox).isEmpty()) << "the automatic connect ran again";
    EXPECT_TRUE(x.Windows(tool.Pid(), QStringLiteral("^Productos actualizados$")).isEmpty());
    EXPECT_EQ(world.ReadErrorLog(), log);
    EXPECT_TRUE(tool.Running());

    ASSERT_TRUE(x.Key(form, QStringLiteral("Escape")));
    ExpectNormalEnd(tool);
    EXPECT_EQ(world.ReadErrorLog(), log);
}

// ---------------------------------------------------------------- asked to stop from outside

// Whether the process has the file open (the database client attached to it, say).
bool HoldsFile(qint64 pid, const QString& path) {
    const QString target = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System))
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == target) return true;
    return false;
}

QStringList Parameters(const World& world, int count) {
    QStringList all{world.CatalogueFolder(), QStringLiteral("SYSDBA"), QStringLiteral("clave"), QStringLiteral("1"),
                    QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"),
                    QStringLiteral("9"), QStringLiteral("S"), QStringLiteral("S")};
    return all.mid(0, count);
}

struct StopCase {
    const char* name;
    int signal;
    int code;             // 128 + the signal's number
    bool connected;       // false: the box of a missing registry key waits, nothing is loaded yet
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopAtTheForms : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopAtTheForms, EndsAsClosingTheMainFormDoesWithTheSignalsCode) {
    // Offscreen: nobody could close anything, which is the point.
    World world;
    ASSERT_TRUE(world.Ok());
    world.SetCompany(1, QStringLiteral("2021-03-15"), QStringLiteral("'08:00:00'"));
    if (!GetParam().connected)
        world.WriteRegistry("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n");
    // Ten parameters: connected at once, then the form waits for the operator.
    Tool tool(QString(), world.DriveC(), GetParam().connected ? Parameters(world, 10) : QStringList());
    ASSERT_TRUE(tool.WaitForStopSignalsHeld()) << tool.Output().toStdString();
    QDeadlineTimer deadline(30000);
    if (GetParam().connected) {
        // The database client is loaded and holds the catalogue.
        while (!HoldsFile(tool.Pid(), world.CatalogueFile()) && tool.Running() && !deadline.hasExpired())
            QThread::msleep(20);
        ASSERT_TRUE(HoldsFile(tool.Pid(), world.CatalogueFile())) << tool.Output().toStdString();
    }
    QThread::msleep(500);
    ASSERT_TRUE(tool.Running()) << "ended before it was asked to: " << tool.Output().toStdString();

    tool.Signal(GetParam().signal);
    ASSERT_TRUE(tool.WaitForEnd(15000)) << "the program did not stop";
    EXPECT_EQ(tool.ExitStatus(), QProcess::NormalExit) << "killed by the signal rather than ended by it";
    EXPECT_EQ(tool.ExitCode(), GetParam().code) << tool.Output().toStdString();
    // The connections were closed on the way out: the catalogue opens again, untouched.
    const auto company = world.Catalogue(QStringLiteral("SELECT COMP_FECACT FROM COMPANIA WHERE COMP_ID = 1"));
    ASSERT_EQ(company.size(), 1);
    EXPECT_EQ(company[0].value(0).toDate(), QDate(2021, 3, 15));
    EXPECT_TRUE(world.ReadErrorLog().isEmpty()) << world.ReadErrorLog().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Program, StopAtTheForms,
                         ::testing::Values(StopCase{"term_while_connected", SIGTERM, 143, true},
                                           StopCase{"int_while_connected", SIGINT, 130, true},
                                           StopCase{"hup_while_connected", SIGHUP, 129, true},
                                           StopCase{"term_while_the_registry_box_waits", SIGTERM, 143, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Program, StopSignalDuringTheUploadEndsItBetweenTwoArticles) {
    World world;
    ASSERT_TRUE(world.Ok());
    world.SetCompany(1, QStringLiteral("2021-03-15"), QStringLiteral("'08:00:00'"));
    // Enough articles, each with a picture of its own, that the upload is still going when asked to stop.
    const int n = 3000;
    world.ExecErp(QStringLiteral(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
        "INSERT INTO ARTICULO (CODIGO, DESCRIPCION, UNIDAD, CATEG, SUBCATEG, PRECIO, FOTO, ACTIVO, FECHA_CAMBIO) "
        "VALUES ('A' || LPAD(:I, 5, '0'), 'Articulo ' || :I, 'UN', 1, 2, 1.5, "
        "CAST('picture of A' || LPAD(:I, 5, '0') AS BLOB SUB_TYPE 0), 'S', TIMESTAMP '2024-01-01 00:00:00'); "
        "I = I + 1; END END").arg(n));

    Tool tool(QString(), world.DriveC(), Parameters(world, 11));
    ASSERT_TRUE(tool.Running());
    const QDir images(world.ImageFolder());
    QDeadlineTimer deadline(60000);
    while (images.entryList(QDir::Files).size() < 20 && tool.Running() && !deadline.hasExpired()) QThread::msleep(5);
    ASSERT_TRUE(tool.Running()) << tool.Output().toStdString();
    tool.Signal(SIGTERM);
    ASSERT_TRUE(tool.WaitForEnd(30000)) << "the program did not stop";
    EXPECT_EQ(tool.ExitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.ExitCode(), 143) << tool.Output().toStdString();

    // The catalogue holds the first articles, in the order of the source, each with its
    // picture; the article under way when the signal came was finished, the next never begun.
    const auto rows = world.Catalogue(QStringLiteral("SELECT ARTI_COD, ARTI_FOTO FROM ARTICULOS ORDER BY ARTI_COD"));
    ASSERT_GE(rows.size(), 20);
    EXPECT_LT(rows.size(), n) << "the upload ran to its end: the test proves nothing";
    QStringList files = images.entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), rows.size()) << "an article without its picture, or a picture without its article";
    for (int i = 0; i < rows.size(); ++i) {
        const QByteArray code = QByteArray("A") + QByteArray::number(i + 1).rightJustified(5, '0');
        ASSERT_EQ(rows[i].value(0).toByteArray(), code);
        EXPECT_EQ(rows[i].value(1).toByteArray(), "http://localhost/tivora/imgarti/1-" + code + ".jpg");
        QFile picture(images.filePath(QStringLiteral("1-%1.jpg").arg(QString::fromLatin1(code))));
        ASSERT_TRUE(picture.open(QIODevice::ReadOnly)) << code.constData();
        EXPECT_EQ(picture.readAll(), "picture of " + code);
    }
    // The window's start is not written back: the next run takes up the same articles again.
    const auto company = world.Catalogue(QStringLiteral("SELECT COMP_FECACT, COMP_HORACT FROM COMPANIA WHERE COMP_ID = 1"));
    ASSERT_EQ(company.size(), 1);
    EXPECT_EQ(company[0].value(0).toDate(), QDate(2021, 3, 15));
    EXPECT_EQ(company[0].value(1).toByteArray(), "08:00:00");
    EXPECT_TRUE(world.ReadErrorLog().isEmpty()) << world.ReadErrorLog().toStdString();
}

// ---------------------------------------------------------------- parameters never read

TEST(Program, UnreadParametersThatLookLikeToolkitOptionsChangeNothing) {
    // Parameters 5 to 9 are never read, whatever they look like: the upload runs as usual.
    World world;
    ASSERT_TRUE(world.Ok());
    world.SetCompany(1, QStringLiteral("2021-03-15"), QStringLiteral("'08:00:00'"));
    world.AddArticle({"CAFE01", "Cafe", "PAQ", 1, 2, "4.75", QByteArray("\xFF\xD8\xFF\xD9", 4), "2024-05-02 10:15:00"});
    const QStringList args{world.CatalogueFolder(), QStringLiteral("SYSDBA"), QStringLiteral("clave"),
                           QStringLiteral("1"), QStringLiteral("-platform"), QStringLiteral("nada"),
                           QStringLiteral("-display"), QStringLiteral("nada:0"), QStringLiteral("-reverse"),
                           QStringLiteral("S"), QStringLiteral("S")};
    Tool tool(QString(), world.DriveC(), args);
    ASSERT_TRUE(tool.Running());
    const QString picture = world.ImageFolder() + QStringLiteral("/1-CAFE01.jpg");
    QDeadlineTimer deadline(30000);
    while (!QFile::exists(picture) && !deadline.hasExpired() && tool.Running()) QThread::msleep(50);
    EXPECT_TRUE(QFile::exists(picture)) << tool.Output().toStdString();
    EXPECT_TRUE(tool.Running()) << "the upload form should wait for the operator";
    tool.Signal(SIGKILL);
    ASSERT_TRUE(tool.WaitForEnd(15000));
    EXPECT_EQ(world.Catalogue(QStringLiteral("SELECT ARTI_COD FROM ARTICULOS")).size(), 1);
}

}  // namespace
