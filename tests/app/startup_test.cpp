// Start-up and lifetime in process, through the application's creation operation and run
// routine that main() uses: the order of creation, what exists while the access form's
// creation handler runs, a failed creation, and the order of freeing at the end.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "data/dqor.h"
#include "forms/accesoze.h"
#include "platform/widgets/application.h"
#include "platform/windows/cmdline.h"
#include "support/dialogrecorder.h"
#include "support/world.h"

namespace {

class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.Ok());
        static char program[] = "articulosqor";
        static char* none[] = {program, nullptr};
        InitCommandLine(1, none);
    }
    void TearDown() override {
        // Whatever a failed test left behind, in the order of the program's end.
        Application->MainForm = nullptr;
        delete fdqor;
        delete faccesoze;
    }
    World world;
    DialogRecorder dialogs;
};

TEST_F(Startup, AccessFormFirstWithoutTheDataModuleThenTheModuleBindsItsProvider) {
    // The missing registry key makes the creation handler show a box: a window into the
    // moment when the handler runs.
    world.WriteRegistry("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n");
    struct AtTheBox {
        bool seen = false;
        Tfdqor* module = nullptr;
        Tfaccesoze* form = nullptr;
        bool formVisible = true;
    } atBox;
    Dialogs::Hooks hooks = Dialogs::CurrentHooks();
    const auto record = hooks.show;
    hooks.show = [&atBox, record](const Dialogs::Shown& s) {
        if (!atBox.seen) {
            atBox = {true, fdqor, faccesoze, faccesoze && faccesoze->isVisible()};
        }
        return record(s);
    };
    Dialogs::SetHooks(hooks);

    Application->CreateForm(faccesoze);
    ASSERT_TRUE(atBox.seen);
    EXPECT_EQ(atBox.module, nullptr) << "the data module must not exist while FormCreate runs";
    EXPECT_NE(atBox.form, nullptr) << "faccesoze refers to the form from the start of its construction";
    EXPECT_FALSE(atBox.formVisible);
    EXPECT_EQ(Application->MainForm, faccesoze);
    EXPECT_EQ(faccesoze->PBorrar->DataSet(), nullptr) << "no module yet: the link is pending";

    Application->CreateForm(fdqor, Application);
    ASSERT_NE(fdqor, nullptr);
    EXPECT_EQ(Application->MainForm, faccesoze) << "the data module never becomes the main form";
    EXPECT_FALSE(faccesoze->isVisible());
    EXPECT_EQ(faccesoze->PBorrar->DataSet(), fdqor->QBorrar) << "bound before the form is first shown";
    EXPECT_FALSE(fdqor->Tolvane->Connected());
    EXPECT_FALSE(fdqor->Dalmero->Connected());
    EXPECT_TRUE(static_cast<bool>(Application->OnException));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].kind, Dialogs::Kind::Plain);
}

// A form whose building fails after it has made itself reachable, as a form does.
class Broken : public TForm {
public:
    static Broken* instance;
    Broken() {
        instance = this;
        throw ERegistryException(QStringLiteral("Invalid data type for 'Directorio'"));
    }
};
Broken* Broken::instance = nullptr;

TEST_F(Startup, FailedCreationIsFatalResetsItsReferenceAndShowsNoForm) {
    Broken* reference = nullptr;
    bool secondRan = false;
    const int code = Application->Run([&] {
        Application->CreateForm(reference);
        secondRan = true;
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(reference, nullptr);
    EXPECT_FALSE(secondRan);
    EXPECT_EQ(Application->MainForm, nullptr);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].kind, Dialogs::Kind::Fatal);
    EXPECT_EQ(dialogs.shown[0].caption, "Application Error");
    EXPECT_TRUE(dialogs.shown[0].text.contains("ERegistryException")) << dialogs.shown[0].text.toStdString();
    EXPECT_TRUE(dialogs.shown[0].text.contains("Invalid data type for 'Directorio'"));
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible()) << w->windowTitle().toStdString();
}

TEST_F(Startup, TheDataModuleFailingAfterTheFormIsFatalToo) {
    struct BrokenModule : QObject {
        explicit BrokenModule(QObject* owner) : QObject(owner) { throw std::runtime_error("sin memoria"); }
    };
    BrokenModule* module = nullptr;
    const int code = Application->Run([&] {
        Application->CreateForm(faccesoze);
        Application->CreateForm(module, Application);
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(module, nullptr);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].kind, Dialogs::Kind::Fatal);
    EXPECT_TRUE(dialogs.shown[0].text.contains("sin memoria"));
    EXPECT_FALSE(faccesoze->isVisible());
}

TEST_F(Startup, EscOnTheMainFormEndsTheLoopAndFreesTheModuleBeforeTheForm) {
    QStringList freed;
    bool aliveAfterClose = false;
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (!faccesoze || !faccesoze->isActiveWindow()) return;
        driver.stop();
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : faccesoze, Qt::Key_Escape);
        // The close handler asks for caFree, but the main form is freed by the application.
        aliveAfterClose = faccesoze != nullptr;
    });
    driver.start();
    // Never hang the test run: a loop still running after this long is a failure.
    QTimer::singleShot(15000, [] { QCoreApplication::exit(99); });

    const int code = Application->Run([&] {
        Application->CreateForm(faccesoze);
        Application->CreateForm(fdqor, Application);
        QObject::connect(faccesoze, &QObject::destroyed, [&] { freed << "faccesoze"; });
        QObject::connect(fdqor, &QObject::destroyed, [&] { freed << "fdqor"; });
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(aliveAfterClose);
    EXPECT_EQ(freed, (QStringList{"fdqor", "faccesoze"}));
    EXPECT_EQ(fdqor, nullptr);
    EXPECT_EQ(faccesoze, nullptr);
    EXPECT_EQ(Application->MainForm, nullptr);
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

}  // namespace
