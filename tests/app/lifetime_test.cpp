// The built program in a real window under Xvfb with a window manager: how it ends, the box
// of a missing registry key before the form, and a failed automatic connect that is reported
// once and leaves the form waiting for the operator. Then, offscreen, a stop signal.

#include <gtest/gtest.h>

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
