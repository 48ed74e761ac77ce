// The automatic mode through the real access form offscreen: the process's command line is
// replaced by a fake one, the forms are built as start-up builds them, and the form's first
// activation does what the parameters ask (connect, export) against a world's databases.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "data/dqor.h"
#include "forms/accesoze.h"
#include "forms/actarticulos.h"
#include "platform/windows/cmdline.h"
#include "platform/widgets/speedbutton.h"
#include "platform/widgets/timeedit.h"
#include "support/dialogrecorder.h"
#include "support/testdb.h"
#include "support/world.h"
#include "support/checks.h"

namespace {

QStringList Items(QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
}

const char kPictureBytes[] = "\xFF\xD8\xFF\xE0-picture-\x00\x01\x02-\xFF\xD9";
const QByteArray kPicture(kPictureBytes, sizeof kPictureBytes - 1);

// What the test saw while the modal upload form was shown.
struct UploadSeen {
    int shown = 0;
    bool accessFormDisabled = false;
    bool uploadHadRun = false;  // the upload form's activation had ended
    QDate lowerBound;
};

class CommandLineForm : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.Ok());
        world.SetCompany(1, QStringLiteral("2021-03-15"), QStringLiteral("'08:00:00'"));
        world.AddArticle({"CAFE01", "Café molido", "PAQ", 1, 2, "4.75", kPicture, "2024-05-02 10:15:00"});
        world.AddArticle({"VIEJO", "Sin cambios", "UN", 1, 1, "1.00", std::nullopt, "2020-01-01 00:00:00"});
    }

    void TearDown() override {
        closer_.stop();
        delete fdqor;
        delete form.data();
        static char program[] = "articulosqor";
        static char* none[] = {program, nullptr};
        InitCommandLine(1, none);
    }

    // The command line after the program's name, as the process would get it.
    std::vector<std::string> Eleven(const std::string& company = "1") const {
        return {Folder(), "SYSDBA", "clave secreta", company, "p5", "p6", "p7", "p8", "p9", "S", "S"};
    }
    std::vector<std::string> Ten() const {
        auto args = Eleven();
        args.pop_back();
        return args;
    }
    std::string Folder() const { return world.CatalogueFolder().toStdString(); }

    // Builds the forms in the order of start-up with this command line, shows the access
    // form and returns once its first activation has ended. A modal upload form is closed
    // as soon as its own activation (the upload) has run.
    void Start(std::vector<std::string> args) {
        args.insert(args.begin(), "articulosqor");
        argv_ = std::make_unique<FakeArgv>(std::move(args));
        InitCommandLine(argv_->argc(), argv_->argv());
        form = new Tfaccesoze();
        new Tfdqor(nullptr);

        closer_.setInterval(5);
        QObject::connect(&closer_, &QTimer::timeout, [this] {
            if (!factarticulos || !factarticulos->isVisible() || !factarticulos->Modal()) return;
            if (TForm::ActiveForm() != factarticulos) return;  // not activated yet
            ++seen.shown;
            seen.accessFormDisabled = form && !form->isEnabled();
            seen.uploadHadRun = QFile::exists(world.ImageFolder() + QStringLiteral("/1-CAFE01.jpg")) ||
                                QFile::exists(world.ImageFolder() + QStringLiteral("/7-CAFE01.jpg"));
            seen.lowerBound = form ? form->EFecIni->date() : QDate();
            factarticulos->Close();
        });
        closer_.start();

        form->show();
        // The activation handler runs inside the processing of the activation event, so once
        // the form has been activated the handler (and any modal form it opened) is over.
        ASSERT_TRUE(QTest::qWaitFor([] { return TForm::ActiveForm() != nullptr; }, 10000));
        QApplication::processEvents();
    }

    World world;
    DialogRecorder dialogs;
    QPointer<Tfaccesoze> form;
    UploadSeen seen;

private:
    std::unique_ptr<FakeArgv> argv_;
    QTimer closer_;
};

// ---------------------------------------------------------------- the parameter table

enum class Outcome { Interactive, Waiting, Exported };

struct Case {
    const char* name;
    // Built from the world's catalogue folder "F": "F" stands for it, "\"F\"" for it quoted.
    std::vector<std::string> args;
    Outcome outcome;
    QString user = QStringLiteral("SYSDBA");
    QString password = QStringLiteral("clave secreta");
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CommandLineTable : public CommandLineForm, public ::testing::WithParamInterface<Case> {};

TEST_P(CommandLineTable, FirstActivation) {
    std::vector<std::string> args;
    for (const std::string& a : GetParam().args) {
        if (a == "F") args.push_back(Folder());
        else if (a == "\"F\"") args.push_back('"' + Folder() + '"');
        else args.push_back(a);
    }
    // A server list of its own, to see that parameter 1 replaces it.
    world.WriteServerList("uno\r\ndos\r\n");
    Start(args);
    ASSERT_TRUE(form);

    switch (GetParam().outcome) {
    case Outcome::Interactive:
        EXPECT_EQ(Items(form->Servidor), (QStringList{"uno", "dos"}));
        EXPECT_EQ(form->Tusua->text(), "");
        EXPECT_EQ(form->TClave->text(), "");
        EXPECT_EQ(form->Cia->text(), "");
        EXPECT_FALSE(form->SpeedButton1->isEnabled());
        EXPECT_FALSE(fdqor->Tolvane->Connected());
        EXPECT_EQ(seen.shown, 0);
        EXPECT_TRUE(dialogs.shown.isEmpty());
        break;
    case Outcome::Waiting:
        EXPECT_EQ(Items(form->Servidor), QStringList{world.CatalogueFolder()});
        EXPECT_EQ(form->Servidor->currentIndex(), 0);
        EXPECT_EQ(form->Servidores, (QByteArrayList{"uno", "dos"}));
        EXPECT_EQ(form->Tusua->text(), GetParam().user);
        EXPECT_EQ(form->TClave->text(), GetParam().password);
        EXPECT_EQ(form->TClave->echoMode(), QLineEdit::Password);
        EXPECT_EQ(form->Cia->text(), "1");
        EXPECT_TRUE(fdqor->Tolvane->Connected());
        EXPECT_EQ(form->EFecIni->date(), QDate(2021, 3, 15));
        EXPECT_EQ(form->EHora->Text(), "08:00:00");
        EXPECT_TRUE(form->EFecIni->isEnabled());
        EXPECT_TRUE(form->EFecIni->hasFocus());
        EXPECT_TRUE(form->SpeedButton1->isEnabled());
        EXPECT_FALSE(form->Panel5->isVisible());
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(seen.shown, 0);
        EXPECT_EQ(factarticulos, nullptr);
        EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.Texts().join(u'|').toStdString();
        EXPECT_TRUE(world.Catalogue(QStringLiteral("SELECT ARTI_COD FROM ARTICULOS")).isEmpty());
        break;
    case Outcome::Exported:
        EXPECT_EQ(seen.shown, 1);
        EXPECT_TRUE(seen.uploadHadRun) << "the upload form was shown before its upload ran";
        EXPECT_TRUE(seen.accessFormDisabled) << "the access form must wait behind the modal upload form";
        EXPECT_FALSE(form->isVisible()) << "closing the upload form closes the access form";
        EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.Texts().join(u'|').toStdString();
        {
            const auto rows = world.Catalogue(QStringLiteral("SELECT ARTI_COD FROM ARTICULOS ORDER BY ARTI_COD"));
            ASSERT_EQ(rows.size(), 1);
            EXPECT_EQ(rows[0].value(0).toByteArray(), "CAFE01");
        }
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, CommandLineTable,
    ::testing::Values(
        Case{"none", {}, Outcome::Interactive},
        Case{"nine", {"F", "SYSDBA", "clave secreta", "1", "p5", "p6", "p7", "p8", "p9"}, Outcome::Interactive},
        Case{"ten", {"F", "SYSDBA", "clave secreta", "1", "p5", "p6", "p7", "p8", "p9", "S"}, Outcome::Waiting},
        // An empty argument gives no parameter: ten arguments with one of them empty are nine.
        Case{"ten_with_one_empty_is_nine", {"F", "SYSDBA", "", "clave secreta", "1", "p6", "p7", "p8", "p9", "S"},
             Outcome::Interactive},
        Case{"lone_quotes_move_the_rest_forward",
             {"F", "\"\"", "SYSDBA", "clave secreta", "", "1", "p5", "p6", "p7", "p8", "p9", "S"}, Outcome::Waiting},
        Case{"quotes_are_dropped",
             {"\"F\"", "SYS\"DBA\"", "\"clave secreta\"", "\"1\"", "p5", "p6", "p7", "p8", "p9", "\"S\""},
             Outcome::Waiting},
        Case{"parameter_ten_only_needs_to_be_non_empty",
             {"F", "SYSDBA", "clave secreta", "1", "5", "6", "7", "8", "9", "0"}, Outcome::Waiting},
        Case{"eleven", {"F", "SYSDBA", "clave secreta", "1", "p5", "p6", "p7", "p8", "p9", "S", "S"},
             Outcome::Exported},
        Case{"twelfth_is_ignored",
             {"F", "SYSDBA", "clave secreta", "1", "p5", "p6", "p7", "p8", "p9", "S", "S", "otro"},
             Outcome::Exported}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the export

TEST_F(CommandLineForm, ElevenParametersUploadAtOnceAndWriteTheWindowBack) {
    Start(Eleven());
    ASSERT_EQ(seen.shown, 1);
    EXPECT_EQ(seen.lowerBound, QDate(2021, 3, 15));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.Texts().join(u'|').toStdString();

    QFile picture(world.ImageFolder() + QStringLiteral("/1-CAFE01.jpg"));
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
    EXPECT_EQ(picture.readAll(), kPicture);
    const auto company =
        world.Catalogue(QStringLiteral("SELECT COMP_FECACT, COMP_HORACT FROM COMPANIA WHERE COMP_ID = 1"));
    ASSERT_EQ(company.size(), 1);
    EXPECT_EQ(company[0].value(0).toDate(), QDate(2021, 3, 15));
    EXPECT_EQ(company[0].value(1).toByteArray(), "08:00:00");
    EXPECT_TRUE(world.ReadErrorLog().isEmpty()) << world.ReadErrorLog().toStdString();
}

TEST_F(CommandLineForm, CompanyWithoutRowExportsFromTheEarliestDate) {
    // Changed long ago, but after 30 December 1899.
    world.AddArticle({"ANTIGUO", "Cambiado en 1950", "UN", 2, 2, "2.00", kPicture, "1950-06-01 00:00:00"});
    Start(Eleven("7"));

    ASSERT_EQ(seen.shown, 1);
    EXPECT_EQ(seen.lowerBound, QDate(1899, 12, 30));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.Texts().join(u'|').toStdString();
    const auto rows = world.Catalogue(QStringLiteral("SELECT ARTI_COD FROM ARTICULOS ORDER BY ARTI_COD"));
    QList<QByteArray> codes;
    for (const auto& r : rows) codes << r.value(0).toByteArray();
    EXPECT_EQ(codes, (QList<QByteArray>{"ANTIGUO", "CAFE01", "VIEJO"}));
    EXPECT_TRUE(QFile::exists(world.ImageFolder() + QStringLiteral("/7-ANTIGUO.jpg")));
    // The company update at the end finds no row and adds none.
    EXPECT_EQ(world.Catalogue(QStringLiteral("SELECT COUNT(*) FROM COMPANIA WHERE COMP_ID = 7")).value(0).value(0)
                  .toLongLong(),
              0);
}

// ---------------------------------------------------------------- a failed connect

TEST_F(CommandLineForm, WrongPasswordIsReportedInSpanishAndNothingIsExported) {
    const testdb::ServerLogin server = testdb::Server();
    if (!server.available) GTEST_SKIP() << server.why;
    auto args = Eleven();
    args[0] = server.Database(world.CatalogueFolder()).toStdString();
    args[1] = server.user.toStdString();
    args[2] = "no-es-la-clave";
    Start(args);

    ASSERT_EQ(dialogs.shown.size(), 1) << dialogs.Texts().join(u'|').toStdString();
    EXPECT_EQ(dialogs.shown[0].kind, Dialogs::Kind::Error);
    EXPECT_EQ(dialogs.shown[0].text, "El nombre de Usuario o la clave son incorrectas.");
    EXPECT_EQ(dialogs.beeps, 1);
    EXPECT_EQ(seen.shown, 0);
    EXPECT_EQ(factarticulos, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->Panel5->isVisible());
    EXPECT_EQ(form->Panel5->text(), Tfaccesoze::TextoConectando());
    EXPECT_FALSE(form->SpeedButton1->isEnabled());
    EXPECT_EQ(Items(form->Servidor), QStringList{QString::fromStdString(args[0])});
    EXPECT_EQ(form->TClave->text(), "no-es-la-clave");
    // The log keeps the server's message; the password is in no record.
    const QByteArray log = world.ReadErrorLog();
    EXPECT_TRUE(log.contains("Your user name and password are not defined")) << log.toStdString();
    EXPECT_FALSE(log.contains("no-es-la-clave"));
}

TEST_F(CommandLineForm, ActivationRunsOnceEvenAfterTheErrorBoxAndAnotherWindow) {
    // A real modal box over the form, as the program shows it: closing it hands the focus
    // back to the access form, which must not run the automatic connect again.
    int activationsOfTheForm = 0;
    Dialogs::Hooks hooks = Dialogs::CurrentHooks();
    const auto record = hooks.show;
    hooks.show = [record](const Dialogs::Shown& s) {
        record(s);
        QMessageBox box(QMessageBox::Critical, s.caption, s.text, QMessageBox::Ok);
        QTimer closeWhenActive;
        closeWhenActive.setInterval(10);
        QObject::connect(&closeWhenActive, &QTimer::timeout, &box, [&box] {
            if (box.isActiveWindow()) box.accept();
        });
        closeWhenActive.start();
        box.exec();
        return true;
    };
    Dialogs::SetHooks(hooks);

    // A catalogue folder without a database: the connect step fails.
    auto args = Eleven();
    args[0] = world.DriveC().toStdString() + "/sin-base";
    Start(args);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].kind, Dialogs::Kind::Error);
    const QByteArray logAfterTheError = world.ReadErrorLog();
    EXPECT_FALSE(logAfterTheError.isEmpty());

    struct Counter : QObject {
        int* count;
        explicit Counter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::WindowActivate) ++*count;
            return false;
        }
    } counter(&activationsOfTheForm);
    form->installEventFilter(&counter);

    // The focus goes to another window that is not a form and comes back.
    QWidget other;
    other.setWindowTitle(QStringLiteral("otra"));
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.data()));
    QTest::qWait(50);
    form->removeEventFilter(&counter);

    EXPECT_GE(activationsOfTheForm, 1) << "the form was not activated again, so the test proves nothing";
    EXPECT_EQ(dialogs.shown.size(), 1) << dialogs.Texts().join(u'|').toStdString();
    EXPECT_EQ(world.ReadErrorLog(), logAfterTheError);
    EXPECT_EQ(factarticulos, nullptr);
    EXPECT_FALSE(form->SpeedButton1->isEnabled());
}

}  // namespace
