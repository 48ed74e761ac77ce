// The connect step CiaExit against real databases: the catalogue database of the
// World opened embedded, and the login cases through the Firebird server when one is named.
// Failures are reported once, through the application case of the error routine, and the
// dialog recorder notes the box.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include "forms/accesoze_fixture.h"
#include "platform/regional.h"
#include "platform/widgets/speedbutton.h"
#include "platform/widgets/timeedit.h"
#include "support/checks.h"
#include "support/locales.h"
#include "support/testdb.h"

namespace {

using acceso::AccesoFixture;
using acceso::UploadWatch;
using State = TSQLConnection::State;

// The error routine puts this prefix before conversion and database messages in the dialog text;
// the login and unknown-host cases show their own Spanish text without it.
const QString kLead = QStringLiteral("Se presento el siguiente error: ");

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // Watching through an event filter leaves the widget's own painting untouched; the filter is
    // never removed, so the fixture keeps the counter alive for the whole test.
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        // Returning false lets every event, paints included, reach the panel, so counting never
        // changes what is drawn.
        return false;
    }
};

// Fixture for the connect step: every state change of the catalogue connection is recorded with
// the status panel's text and paint count at that moment, so a test can tell whether the status
// was visible and painted before connecting began.
class AccesoConnect : public acceso::CompanyFixture {
protected:
    // Builds the form and the data module as start-up does, shows the form and notes each
    // state of the catalogue connection with what the status panel showed then.
    void Start() {
        Build();
        ASSERT_TRUE(Show());
        // Created after Show, so the count covers only paints the panel receives after the form's
        // first display; a positive count at csConnecting means it was repainted before the
        // attempt.
        paintCounter = std::make_unique<PaintCounter>(form->Panel5);
        // Each call appends one entry to each of the three lists, so they keep the same length and
        // index i of panelAt and paintsAt describes states[i]; a hidden panel is recorded as an
        // empty text.
        module->Tolvane->OnStateChange = [this](State s) {
            states.append(s);
            panelAt.append(form->Panel5->isVisible() ? form->Panel5->text() : QString());
            paintsAt.append(paintCounter->paints);
        };
        // The parameter list before any pass, compared by position after a successful connect and
        // compared whole after a guarded attempt that must leave it untouched.
        storedParams = module->Tolvane->Params.Entries;
    }
    // The Database value expected when the selected server entry is the World's catalogue folder:
    // the folder followed by the file name.
    QString Database() const { return world.CatalogueFolder() + QStringLiteral("/tolvane.fdb"); }
    // The records of the error log: each begins, on a line of its own, with today's date and a
    // comma (a message of two parts continues on a second line that does not).
    int LogRecords() const {
        // Today's date in the short regional layout, the layout each log record starts with.
        const QString date = ShortDateText(QDate::currentDate());
        const QString log = QString::fromLocal8Bit(world.ReadErrorLog());
        // Counts the date plus comma at the start of the log or right after a CRLF; a message of
        // two lines still counts once, because its second line does not start with the date.
        return int(log.count(QRegularExpression(QStringLiteral("(^|\r\n)") + QRegularExpression::escape(date + u','))));
    }
    // The state after a successful pass: connection open, date and time loaded from the company
    // row, export enabled, status hidden, CBorrar closed again after the read, focus on the start
    // date.
    void ExpectConnectedState(const QDate& date, const QString& time) {
        EXPECT_TRUE(module->Tolvane->Connected());
        EXPECT_TRUE(form->EFecIni->isEnabled());
        EXPECT_EQ(form->EFecIni->date(), date);
        EXPECT_EQ(form->EHora->Text(), time);
        EXPECT_TRUE(form->SpeedButton1->isEnabled());
        EXPECT_FALSE(form->Panel5->isVisible());
        EXPECT_FALSE(form->CBorrar->Active());
        EXPECT_EQ(Focus(), form->EFecIni);
    }

    // One entry per state change, in order; tests clear it when only a later pass matters.
    QList<State> states;
    // Panel text at each state change, empty when the panel was hidden at that moment.
    QStringList panelAt;
    // Paint events the panel had received by each state change.
    QList<int> paintsAt;
    QStringList storedParams;
    std::unique_ptr<PaintCounter> paintCounter;
};

// ---------------------------------------------------------------- a normal end

TEST_F(AccesoConnect, SuccessShowsTheCompanysDateAndTime) {
    Start();
    Connect();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << acceso::S(dialogs.Texts().join(u'|'));
    ExpectConnectedState(QDate(2020, 4, 20), QStringLiteral("10:30:00"));

    // The status text was on screen, painted, before the connection was attempted.
    ASSERT_EQ(states, (QList<State>{TSQLConnection::csConnecting, TSQLConnection::csOpen}));
    // Index 0 is the csConnecting entry, so this is the panel as it stood when the attempt began.
    EXPECT_EQ(panelAt.value(0), QStringLiteral("Conectando a la base de datos Tivora ..."));
    // More than zero means the panel actually received a paint before the connect, not merely that
    // its text had been set.
    EXPECT_GT(paintsAt.value(0), 0);
    // After success the panel is hidden, not cleared: it still holds the connecting text.
    EXPECT_EQ(form->Panel5->text(), QStringLiteral("Conectando a la base de datos Tivora ..."));

    // The three settings replace their stored entries where they stand; the rest stays.
    QStringList expected = storedParams;
    // Comparing the whole list by position shows the Database, password and User_Name entries were
    // overwritten in place and nothing was appended, removed or moved.
    expected[2] = QStringLiteral("Database=") + Database();
    expected[6] = QStringLiteral("password=clave");
    expected[11] = QStringLiteral("User_Name=SYSDBA");
    EXPECT_EQ(module->Tolvane->Params.Entries, expected);

    // Wired, and the company number went as a parameter, not as part of the statement.
    EXPECT_TRUE(bool(form->PBorrar->OnUpdateError));
    // 1000 shows the wiring was done; an attempt stopped by the guard leaves the unwired value,
    // -1.
    EXPECT_EQ(form->CBorrar->PacketRecords, 1000);
    EXPECT_TRUE(form->CBorrar->CommandText.contains(QStringLiteral("COMPANIA")));
    // No digit 3 anywhere in the statement shows the company number was not spliced into the text.
    EXPECT_FALSE(form->CBorrar->CommandText.contains(u'3'));
    // A successful pass writes nothing to the error log.
    EXPECT_TRUE(world.ReadErrorLog().isEmpty());
}

TEST_F(AccesoConnect, CompanyWithoutARowGivesDayZeroAndNoTime) {
    Start();
    // Company 7 has no row: the pass still succeeds with no box, the date field gets day zero,
    // 1899-12-30, and the time field is emptied.
    Connect(QStringLiteral("7"));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << acceso::S(dialogs.Texts().join(u'|'));
    ExpectConnectedState(QDate(1899, 12, 30), QString());
}

TEST_F(AccesoConnect, NullDateAndTime) {
    // The time argument is an SQL literal (hence the quotes in the other calls), so NULL stores a
    // null column rather than a text.
    world.SetCompany(4, QStringLiteral("NULL"), QStringLiteral("NULL"));
    world.SetCompany(5, QStringLiteral("2019-02-03"), QStringLiteral("NULL"));
    world.SetCompany(6, QStringLiteral("NULL"), QStringLiteral("'23:59:58'"));
    Start();
    // Each Connect is a new pass on the same form, so each result comes from that company alone: a
    // null date and a null time are handled independently of each other.
    Connect(QStringLiteral("4"));
    ExpectConnectedState(QDate(1899, 12, 30), QString());
    Connect(QStringLiteral("5"));
    ExpectConnectedState(QDate(2019, 2, 3), QString());
    Connect(QStringLiteral("6"));
    ExpectConnectedState(QDate(1899, 12, 30), QStringLiteral("23:59:58"));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << acceso::S(dialogs.Texts().join(u'|'));
}

TEST_F(AccesoConnect, StoredTimeOutsideTheLayoutIsRefused) {
    // The stored time '14:30' lacks the seconds the time field's layout requires.
    world.SetCompany(5, QStringLiteral("2020-04-21"), QStringLiteral("'14:30'"));
    Start();
    // A known value beforehand shows that the refused time leaves the field as it was.
    form->EHora->SetText(QStringLiteral("08:00:00"));
    Connect(QStringLiteral("5"));

    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].kind, Dialogs::Kind::Error);
    // The message quotes the stored text without its SQL quotes.
    EXPECT_EQ(dialogs.shown[0].text, kLead + QStringLiteral("Invalid datetime: \"14:30\""));
    EXPECT_EQ(dialogs.beeps, 1);
    EXPECT_EQ(LogRecords(), 1);
    // The message is the last field of the record, after an empty field, and the record ends with
    // CRLF.
    EXPECT_TRUE(world.ReadErrorLog().endsWith(",,Invalid datetime: \"14:30\"\r\n")) << world.ReadErrorLog().constData();

    // State for step 9: connection open and wired, status still shown, the date loaded, the
    // time unchanged, the export still disabled on a first attempt, CBorrar left open.
    EXPECT_TRUE(module->Tolvane->Connected());
    EXPECT_EQ(form->CBorrar->PacketRecords, 1000);
    EXPECT_TRUE(form->Panel5->isVisible());
    EXPECT_TRUE(form->EFecIni->isEnabled());
    // The date is loaded before the time is read, so the refused time does not stop the new date
    // from being shown.
    EXPECT_EQ(form->EFecIni->date(), QDate(2020, 4, 21));
    EXPECT_EQ(form->EHora->Text(), QStringLiteral("08:00:00"));
    // Still disabled because no pass has succeeded yet in this test.
    EXPECT_FALSE(form->SpeedButton1->isEnabled());
    // The read left CBorrar active on this error; the next pass must close it before it can run
    // the query again.
    EXPECT_TRUE(form->CBorrar->Active());

    // The stored time corrected, the next pass goes through (CBorrar closed first).
    world.ExecCatalogue(QStringLiteral("UPDATE COMPANIA SET COMP_HORACT = '14:30:00' WHERE COMP_ID = 5"));
    // Cleared so the next check sees only the boxes of this pass.
    dialogs.Clear();
    Connect(QStringLiteral("5"));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << acceso::S(dialogs.Texts().join(u'|'));
    ExpectConnectedState(QDate(2020, 4, 21), QStringLiteral("14:30:00"));
}

TEST_F(AccesoConnect, TimeTexts) {
    // The time field's reading of the stored text: blanks ignored inside a place, an empty or
    // blank text empties the field, a time out of range is refused.
    struct Case {
        // An SQL literal, quotes included, as SetCompany stores it.
        const char* stored;
        const char* shown;  // nullptr: refused
    } const cases[] = {
        {"'00:00:00'", "00:00:00"}, {"' 9: 5: 7'", "09:05:07"}, {"''", ""},
        {"'        '", ""},         {"'24:00:00'", nullptr},    {"'1a:00:00'", nullptr},
    };
    Start();
    // Each case gets its own company id from 10 upward, so no case reads a row left by an earlier
    // one.
    int id = 10;
    for (const Case& c : cases) {
        world.SetCompany(id, QStringLiteral("2020-01-02"), QString::fromLatin1(c.stored));
        dialogs.Clear();
        // A known time before each pass: an accepted case must overwrite it, a refused one must
        // leave it.
        form->EHora->SetText(QStringLiteral("01:02:03"));
        Connect(QString::number(id));
        // For example ' 9: 5: 7' is read place by place with the blanks dropped and shown as
        // 09:05:07, while '24:00:00' is out of range and refused.
        if (c.shown) {
            EXPECT_TRUE(dialogs.shown.isEmpty()) << c.stored;
            EXPECT_EQ(form->EHora->Text(), QString::fromLatin1(c.shown)) << c.stored;
        } else {
            ASSERT_EQ(dialogs.shown.size(), 1) << c.stored;
            QString text = QString::fromLatin1(c.stored);
            // Strips the SQL quotes, so for '1a:00:00' the expected message names 1a:00:00.
            text = text.mid(1, text.size() - 2);
            EXPECT_EQ(dialogs.shown[0].text, kLead + QStringLiteral("Invalid datetime: \"%1\"").arg(text));
            EXPECT_EQ(form->EHora->Text(), QStringLiteral("01:02:03"));
        }
        ++id;
    }
}

// ---------------------------------------------------------------- failures

TEST_F(AccesoConnect, CompanyTextThatTheNumberCannotTakeGivesTheDatabasesError) {
    Start();
    // abc cannot be converted for the integer parameter, so the database raises the error when the
    // query runs, after the connection is already open.
    Connect(QStringLiteral("abc"));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(kLead + QStringLiteral("SQL Server Error: ")))
        << acceso::S(dialogs.shown[0].text);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("conversion error from string \"abc\"")))
        << acceso::S(dialogs.shown[0].text);
    // One failure gives one log record.
    EXPECT_EQ(LogRecords(), 1);
    // Step 7's state: connection open, wiring done, status still shown, nothing else changed.
    EXPECT_TRUE(module->Tolvane->Connected());
    EXPECT_EQ(form->CBorrar->PacketRecords, 1000);
    EXPECT_TRUE(form->Panel5->isVisible());
    EXPECT_FALSE(form->EFecIni->isEnabled());
    // The date the field held before the pass: the failure comes before the row is read, so the
    // field stays disabled with its old value.
    EXPECT_EQ(form->EFecIni->date(), QDate(2003, 1, 20));
    EXPECT_FALSE(form->SpeedButton1->isEnabled());
    // Unlike the refused time, this error stops the query from opening, so CBorrar is not active.
    EXPECT_FALSE(form->CBorrar->Active());

    // After a success the export stays enabled and the loaded date stays.
    dialogs.Clear();
    Connect(QStringLiteral("3"));
    ExpectConnectedState(QDate(2020, 4, 20), QStringLiteral("10:30:00"));
    // A failing company after a success: the export stays enabled and the values loaded by the
    // success remain.
    Connect(QStringLiteral("x1"));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(module->Tolvane->Connected());
    EXPECT_TRUE(form->SpeedButton1->isEnabled());
    EXPECT_TRUE(form->EFecIni->isEnabled());
    EXPECT_EQ(form->EFecIni->date(), QDate(2020, 4, 20));
    EXPECT_EQ(form->EHora->Text(), QStringLiteral("10:30:00"));
    // The failing pass shows the status again and leaves it up.
    EXPECT_TRUE(form->Panel5->isVisible());
}

TEST_F(AccesoConnect, CompanyNumberIsAlwaysABoundParameter) {
    Start();
    // Were the text part of the statement, this would find company 3.
    Connect(QStringLiteral("0 OR COMP_ID = 3"));
    // A single error: the whole text goes to the integer parameter and fails to convert as one
    // value.
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("conversion error from string \"0 OR COMP_ID = 3\"")))
        << acceso::S(dialogs.shown[0].text);
    // Still disabled, so the text found no row through any condition.
    EXPECT_FALSE(form->SpeedButton1->isEnabled());
    EXPECT_FALSE(form->CBorrar->CommandText.contains(QStringLiteral("0 OR COMP_ID = 3")));
    // A quote is no problem either.
    dialogs.Clear();
    // A trailing quote would break an SQL literal if spliced into the statement; as a parameter it
    // is just another text that does not convert.
    Connect(QStringLiteral("3'"));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("conversion error from string \"3'\"")))
        << acceso::S(dialogs.shown[0].text);
}

TEST_F(AccesoConnect, SecondPassReconnectsAndReplacesEditedValues) {
    Start();
    Connect();
    ExpectConnectedState(QDate(2020, 4, 20), QStringLiteral("10:30:00"));
    // Edited values that the reconnect must replace with the stored ones.
    form->EFecIni->setDate(QDate(2021, 5, 6));
    form->EHora->SetText(QStringLiteral("11:12:13"));
    states.clear();
    LeaveCiaByTab();  // nothing changed
    EXPECT_TRUE(dialogs.shown.isEmpty()) << acceso::S(dialogs.Texts().join(u'|'));
    // Leaving Cia with unchanged settings still closes and reopens the connection.
    EXPECT_EQ(states, (QList<State>{TSQLConnection::csClosed, TSQLConnection::csConnecting, TSQLConnection::csOpen}));
    ExpectConnectedState(QDate(2020, 4, 20), QStringLiteral("10:30:00"));
}

TEST_F(AccesoConnect, AnotherServerClosesTheFirstAndAFailedSecondAttemptKeepsTheExport) {
    // A folder on the World's drive that holds no database, listed as the second server entry.
    const QString missing = world.DriveC() + QStringLiteral("/nada");
    // One entry per CRLF-ended line, so the combo gets two items.
    world.WriteServerList((world.CatalogueFolder() + QStringLiteral("\r\n") + missing + QStringLiteral("\r\n")).toLocal8Bit());
    Start();
    ASSERT_EQ(form->Servidor->count(), 2);
    Connect();
    ExpectConnectedState(QDate(2020, 4, 20), QStringLiteral("10:30:00"));

    states.clear();
    // The second entry names the missing folder; the open connection is closed before the new
    // attempt, as on every pass.
    form->Servidor->setCurrentIndex(1);
    LeaveCiaByTab();
    EXPECT_EQ(states, (QList<State>{TSQLConnection::csClosed, TSQLConnection::csConnecting, TSQLConnection::csClosed}));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(LogRecords(), 1);
    // The driver error and the server error sit on two lines of one record, which LogRecords
    // counts once.
    EXPECT_TRUE(world.ReadErrorLog().contains("dbExpress Error: [0x0015]: Connection failed\r\nSQL Server Error: "));
    // Step 5's state: closed with the new settings; the status shown; the rest from the first success.
    EXPECT_FALSE(module->Tolvane->Connected());
    // The settings are replaced before the attempt, so they show the failed target.
    EXPECT_EQ(module->Tolvane->Params.Value(QStringLiteral("Database")), missing + QStringLiteral("/tolvane.fdb"));
    EXPECT_TRUE(form->Panel5->isVisible());
    EXPECT_TRUE(form->EFecIni->isEnabled());
    EXPECT_EQ(form->EFecIni->date(), QDate(2020, 4, 20));
    EXPECT_EQ(form->EHora->Text(), QStringLiteral("10:30:00"));
    // Still enabled because an earlier pass in this test succeeded.
    EXPECT_TRUE(form->SpeedButton1->isEnabled());
}

TEST_F(AccesoConnect, FailedFirstAttemptLeavesTheExportDisabled) {
    // Only the missing folder is listed, so the first and only attempt fails.
    world.WriteServerList((world.DriveC() + QStringLiteral("/nada\r\n")).toLocal8Bit());
    Start();
    Connect();
    ASSERT_EQ(dialogs.shown.size(), 1);
    // No csOpen between connecting and closed.
    EXPECT_EQ(states, (QList<State>{TSQLConnection::csConnecting, TSQLConnection::csClosed}));
    EXPECT_TRUE(form->Panel5->isVisible());
    EXPECT_FALSE(form->EFecIni->isEnabled());
    EXPECT_FALSE(form->SpeedButton1->isEnabled());
    // Nothing was loaded, so the time field keeps its empty start.
    EXPECT_TRUE(form->EHora->Text().isEmpty());
}

TEST_F(AccesoConnect, NoServerSelectedTriesTheFileNameAlone) {
    // An empty list leaves the combo with no current item, index -1.
    world.WriteServerList("");
    Start();
    ASSERT_EQ(form->Servidor->currentIndex(), -1);
    Connect();
    // With no server text the Database parameter is the file name alone, leading slash included.
    EXPECT_EQ(module->Tolvane->Params.Value(QStringLiteral("Database")), QStringLiteral("/tolvane.fdb"));
    EXPECT_EQ(states, (QList<State>{TSQLConnection::csConnecting, TSQLConnection::csClosed}));
    EXPECT_EQ(dialogs.shown.size(), 1);
}

TEST_F(AccesoConnect, BlanksOnlyEntriesPassTheGuard) {
    Start();
    // A user and a password of blanks: used as typed; the embedded catalogue lets the user in,
    // and then refuses it the table (the user exists for it, with no rights).
    Fill(QStringLiteral(" "), QStringLiteral("  "), QStringLiteral("3"));
    LeaveCiaByTab();
    // Neither the user nor the password is trimmed.
    EXPECT_EQ(module->Tolvane->Params.Value(QStringLiteral("User_Name")), QStringLiteral(" "));
    EXPECT_EQ(module->Tolvane->Params.Value(QStringLiteral("password")), QStringLiteral("  "));
    EXPECT_TRUE(module->Tolvane->Connected());
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("no permission for SELECT access to TABLE COMPANIA")))
        << acceso::S(dialogs.shown[0].text);

    // A company of blanks: used as typed, and refused by the database.
    dialogs.Clear();
    Fill(QStringLiteral("SYSDBA"), QStringLiteral("  "), QStringLiteral("   "));
    LeaveCiaByTab();
    EXPECT_TRUE(module->Tolvane->Connected());
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("conversion error from string \"   \"")))
        << acceso::S(dialogs.shown[0].text);
    // Still disabled: no pass has succeeded yet in this test.
    EXPECT_FALSE(form->SpeedButton1->isEnabled());

    // A company with blanks around the number finds its row.
    dialogs.Clear();
    // Only Cia changes; the user and password from the previous Fill stay.
    form->Cia->setText(QStringLiteral(" 3 "));
    LeaveCiaByTab();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << acceso::S(dialogs.Texts().join(u'|'));
    // Blanks around a number are accepted by the conversion, while blanks alone are refused.
    ExpectConnectedState(QDate(2020, 4, 20), QStringLiteral("10:30:00"));
}

// One combination of entries in which at least one of user, password or company is empty; the name
// labels the instance.
struct GuardCase {
    const char* name;
    const char* user;
    const char* password;
    const char* company;
};

// Makes gtest print a case by its name in failure messages.
void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.name; }

class AccesoGuard : public AccesoConnect, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(AccesoGuard, AnEmptyEntryDoesNothingAtAll) {
    Start();
    const GuardCase& c = GetParam();
    Fill(QString::fromUtf8(c.user), QString::fromUtf8(c.password), QString::fromUtf8(c.company));
    // Both keys are tried in turn from Cia; each must move focus on to Ubicacion without starting
    // a pass.
    for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Return}) {
        FocusOn(form->Cia);
        Press(key);
        EXPECT_EQ(Focus(), form->Ubicacion);
    }
    // Nothing the step would touch has changed: no state change, the parameters as stored, the
    // panel hidden, no wiring, no box, beep or log record.
    EXPECT_TRUE(states.isEmpty());
    EXPECT_EQ(module->Tolvane->ConnectionState(), TSQLConnection::csClosed);
    EXPECT_EQ(module->Tolvane->Params.Entries, storedParams);
    EXPECT_FALSE(form->Panel5->isVisible());
    // The panel keeps its original text and is never given the connecting text.
    EXPECT_EQ(form->Panel5->text(), QStringLiteral("Generando informe. espere un momento..."));
    EXPECT_FALSE(form->EFecIni->isEnabled());
    EXPECT_FALSE(form->SpeedButton1->isEnabled());
    // -1 means the wiring never happened.
    EXPECT_EQ(form->CBorrar->PacketRecords, -1);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(dialogs.beeps, 0);
    EXPECT_TRUE(world.ReadErrorLog().isEmpty());
}

// Each entry left empty on its own, then all three; the name function gives each instance a
// readable suffix.
INSTANTIATE_TEST_SUITE_P(Guard, AccesoGuard,
                         ::testing::Values(GuardCase{"no_company", "SYSDBA", "clave", ""},
                                           GuardCase{"no_user", "", "clave", "3"},
                                           GuardCase{"no_password", "SYSDBA", "", "3"},
                                           GuardCase{"nothing", "", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- what runs the step

TEST_F(AccesoConnect, FocusMovingToAnotherWindowDoesNotRunTheStep) {
    Start();
    Fill(QStringLiteral("SYSDBA"), QStringLiteral("clave"), QStringLiteral("3"));
    FocusOn(form->Cia);
    // A second top-level window takes activation while Cia holds the focus.
    QWidget other;
    other.setWindowTitle(QStringLiteral("otra ventana"));
    auto* edit = new QLineEdit(&other);
    edit->setFocus();
    other.show();
    other.activateWindow();
    // Waiting for activation means Cia's loss of focus has already been delivered when the checks
    // run.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_TRUE(states.isEmpty());
    EXPECT_FALSE(form->Panel5->isVisible());
    other.hide();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    // Returning to the form gives the focus back to Cia, and still no pass has run.
    EXPECT_EQ(Focus(), form->Cia);
    EXPECT_TRUE(states.isEmpty());
    // Leaving Cia now runs it.
    Press(Qt::Key_Tab);
    ExpectConnectedState(QDate(2020, 4, 20), QStringLiteral("10:30:00"));
}

TEST_F(AccesoConnect, ClickOnALabelOrAButtonKeepsTheFocusInCia) {
    Start();
    Fill(QStringLiteral("SYSDBA"), QStringLiteral("clave"), QStringLiteral("3"));
    FocusOn(form->Cia);
    // Labels and a disabled button do not take the focus, so Cia is never left.
    QTest::mouseClick(form->Label6, Qt::LeftButton);
    QTest::mouseClick(form->Label10, Qt::LeftButton);
    QTest::mouseClick(form->SpeedButton1, Qt::LeftButton);  // disabled
    EXPECT_EQ(Focus(), form->Cia);
    EXPECT_TRUE(states.isEmpty());
}

// A named way of moving the focus out of Cia; leave gets the form so the click cases can reach its
// controls.
struct LeaveCase {
    const char* name;
    std::function<void(Tfaccesoze*)> leave;
};

void PrintTo(const LeaveCase& c, std::ostream* os) { *os << c.name; }

class AccesoLeave : public AccesoConnect, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(AccesoLeave, LeavingCiaRunsTheStep) {
    Start();
    Fill(QStringLiteral("SYSDBA"), QStringLiteral("clave"), QStringLiteral("3"));
    FocusOn(form->Cia);
    ASSERT_TRUE(states.isEmpty());
    GetParam().leave(form);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << acceso::S(dialogs.Texts().join(u'|'));
    ExpectConnectedState(QDate(2020, 4, 20), QStringLiteral("10:30:00"));
    // Exactly one pass per way of leaving.
    EXPECT_EQ(states, (QList<State>{TSQLConnection::csConnecting, TSQLConnection::csOpen}));
}

// Five ways by key and three by clicking another control that takes the focus.
INSTANTIATE_TEST_SUITE_P(
    Ways, AccesoLeave,
    ::testing::Values(LeaveCase{"tab", [](Tfaccesoze*) { AccesoFixture::Press(Qt::Key_Tab); }},
                      LeaveCase{"shift_tab", [](Tfaccesoze*) { AccesoFixture::Press(Qt::Key_Tab, Qt::ShiftModifier); }},
                      LeaveCase{"backtab", [](Tfaccesoze*) { AccesoFixture::Press(Qt::Key_Backtab, Qt::ShiftModifier); }},
                      LeaveCase{"enter", [](Tfaccesoze*) { AccesoFixture::Press(Qt::Key_Return); }},
                      LeaveCase{"keypad_enter", [](Tfaccesoze*) { AccesoFixture::Press(Qt::Key_Enter, Qt::KeypadModifier); }},
                      LeaveCase{"click_user", [](Tfaccesoze* f) { QTest::mouseClick(f->Tusua, Qt::LeftButton); }},
                      LeaveCase{"click_time", [](Tfaccesoze* f) { QTest::mouseClick(f->EHora, Qt::LeftButton); }},
                      LeaveCase{"click_folder", [](Tfaccesoze* f) { QTest::mouseClick(f->Ubicacion, Qt::LeftButton); }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- F5 and Esc after connecting

TEST_F(AccesoConnect, F5OpensTheUploadFormFromAnyControlWithoutLeavingCia) {
    Start();
    Connect();
    ExpectConnectedState(QDate(2020, 4, 20), QStringLiteral("10:30:00"));

    // Shift, Ctrl or Alt: nothing.
    QString companySeen;
    // Records what Cia held when the watch fired, showing which company text the export saw.
    UploadWatch watchObject([&](Tfactarticulos*) { companySeen = faccesoze->Cia->text(); });
    UploadWatch* watch = &watchObject;
    FocusOn(form->Cia);
    // F5 with Shift, Ctrl or Alt must neither open the upload form nor hide the access form.
    for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::ShiftModifier), Qt::KeyboardModifiers(Qt::ControlModifier),
                                       Qt::KeyboardModifiers(Qt::AltModifier)}) {
        Press(Qt::Key_F5, mods);
        EXPECT_EQ(watch->shown, 0);
        EXPECT_TRUE(form->isVisible());
    }

    // The company changed in Cia and F5 at once: no new pass, the export runs modally.
    states.clear();
    // Cia keeps the focus, so a changed company with F5 runs no pass and the export sees the new
    // text 9.
    form->Cia->setText(QStringLiteral("9"));
    Press(Qt::Key_F5);
    EXPECT_EQ(watch->shown, 1);
    EXPECT_EQ(companySeen, QStringLiteral("9"));
    EXPECT_TRUE(states.isEmpty());
    ASSERT_NE(UploadForm(), nullptr);
    // The upload form is created as a child of the access form.
    EXPECT_EQ(UploadForm()->parent(), form);
    // When the upload form has closed, the access form closes (hidden here: not the main form).
    EXPECT_FALSE(form->isVisible());
}

TEST_F(AccesoConnect, ClickOnTheExportButtonDoesNotLeaveCia) {
    Start();
    Connect();
    ExpectConnectedState(QDate(2020, 4, 20), QStringLiteral("10:30:00"));
    FocusOn(form->Cia);
    states.clear();
    QString companySeen;
    UploadWatch watch([&](Tfactarticulos*) { companySeen = faccesoze->Cia->text(); });
    form->Cia->setText(QStringLiteral("8"));
    // The click opens the export without Cia losing the focus first, so no pass runs and the
    // export sees 8.
    QTest::mouseClick(form->SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(watch.shown, 1);
    EXPECT_EQ(companySeen, QStringLiteral("8"));
    EXPECT_TRUE(states.isEmpty());
    EXPECT_TRUE(dialogs.shown.isEmpty()) << acceso::S(dialogs.Texts().join(u'|'));
}

// Parameterised over the object names of the form's controls.
class AccesoF5 : public AccesoConnect, public ::testing::WithParamInterface<const char*> {};

TEST_P(AccesoF5, OpensTheUploadFormFromThisControl) {
    Start();
    Connect();
    ExpectConnectedState(QDate(2020, 4, 20), QStringLiteral("10:30:00"));
    // Looked up by object name, so each listed name must match a child of the form.
    auto* control = form->findChild<QWidget*>(QString::fromLatin1(GetParam()));
    ASSERT_NE(control, nullptr);
    FocusOn(control);
    ASSERT_EQ(Focus(), control);
    UploadWatch watch;
    Press(Qt::Key_F5);
    EXPECT_EQ(watch.shown, 1);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << acceso::S(dialogs.Texts().join(u'|'));
}

INSTANTIATE_TEST_SUITE_P(Controls, AccesoF5,
                         ::testing::Values("Servidor", "Tusua", "TClave", "Cia", "EFecIni", "Ubicacion", "EHora"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(AccesoConnect, TypedTimeTheFieldCannotReadIsRefusedBeforeTheExport) {
    // An ERP article, so an export that ran would write rows to ARTICULOS.
    world.AddArticle({"A1", "Uno", "UN", 1, 1, "1.00", std::nullopt, "2024-01-01 00:00:00"});
    Start();
    Connect();
    ExpectConnectedState(QDate(2020, 4, 20), QStringLiteral("10:30:00"));
    const QString companySql = QStringLiteral("SELECT COMP_FECACT, COMP_HORACT FROM COMPANIA WHERE COMP_ID = 3");
    // The company row before the attempts, to show that a refused export leaves it alone.
    const QList<Row> company = world.Catalogue(companySql);
    UploadWatch watch;
    // Types the digits over the field's whole text and returns what the field then shows, the text
    // the error message must name.
    auto type = [&](const char* digits) {
        FocusOn(form->EHora);
        form->EHora->selectAll();
        QTest::keyClicks(form->EHora, digits);
        return form->EHora->Text();
    };
    // F5 from the field itself (its text never left it), then the export button.
    for (const char* digits : {"256199", "1430"}) {
        for (bool button : {false, true}) {
            const QString typed = type(digits);
            dialogs.Clear();
            if (button) QTest::mouseClick(form->SpeedButton1, Qt::LeftButton);
            else Press(Qt::Key_F5);
            EXPECT_EQ(watch.shown, 0) << digits;
            ASSERT_EQ(dialogs.shown.size(), 1) << digits;
            EXPECT_EQ(dialogs.shown[0].text, kLead + QStringLiteral("Invalid datetime: \"%1\"").arg(typed));
            EXPECT_EQ(form->EHora->Text(), typed) << "left for the operator to correct";
            EXPECT_TRUE(form->isVisible());
        }
    }
    // Two texts tried two ways give four refusals, one log record each.
    EXPECT_EQ(LogRecords(), 4);
    // Nothing was exported and the company's date and time were not written.
    EXPECT_TRUE(world.Catalogue(QStringLiteral("SELECT * FROM ARTICULOS")).isEmpty());
    EXPECT_EQ(world.Catalogue(companySql), company);

    // Corrected, the export goes.
    type("235959");
    dialogs.Clear();
    Press(Qt::Key_F5);
    EXPECT_EQ(watch.shown, 1);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << acceso::S(dialogs.Texts().join(u'|'));
}

TEST(CompanyColumns, ReadAsTheFieldsShowThemInEveryLocale) {
    const struct {
        const char* locale;
        const char* date;  // 15 March 2021 as the short date with the year in full
    } cases[] = {{"C", "15 Mar 2021"}, {"es_ES", "15/3/2021"}, {"en_US", "3/15/2021"}, {"en_GB", "15/03/2021"},
                 {"de_DE", "15.03.2021"}};
    for (const auto& c : cases) {
        // The case's locale is in force for this iteration only.
        LocaleGuard locale(c.locale);
        const QDate day(2021, 3, 15);
        // Date: a date or timestamp column, a text column as written by the regional settings
        // or as the server writes a date into text (yyyy-MM-dd), with or without a time.
        EXPECT_EQ(FechaDeColumna(QVariant(day)), day) << c.locale;
        EXPECT_EQ(FechaDeColumna(QVariant(QDateTime(day, QTime(23, 6, 18)))), day) << c.locale;
        EXPECT_EQ(FechaDeColumna(QVariant(QByteArray(c.date))), day) << c.locale;
        EXPECT_EQ(FechaDeColumna(QVariant(QByteArray(c.date) + " 10:30:00")), day) << c.locale;
        EXPECT_EQ(FechaDeColumna(QVariant(QByteArray("2021-03-15"))), day) << c.locale;
        // Year 50 stays year 50 and is not moved into another century.
        EXPECT_EQ(FechaDeColumna(QVariant(QByteArray("0050-06-15"))), QDate(50, 6, 15)) << c.locale;
        // An empty variant gives day zero, 1899-12-30, the value a null date column gave the
        // field.
        EXPECT_EQ(FechaDeColumna(QVariant()), QDate(1899, 12, 30)) << c.locale;
        // A text no layout reads raises EConvertError with this message.
        EXPECT_EQ(MessageOf<EConvertError>([] { FechaDeColumna(QVariant(QByteArray("ayer"))); }),
                  QStringLiteral("'ayer' is not a valid date"));
        // Time: a time column in the field's layout whatever the locale (es_ES would write
        // 9:05:07, which the field refuses; en_US 11:06:18 PM, whose hour it would take as 11).
        EXPECT_EQ(HoraDeColumna(QVariant(QTime(9, 5, 7))), QStringLiteral("09:05:07")) << c.locale;
        EXPECT_EQ(HoraDeColumna(QVariant(QTime(23, 6, 18))), QStringLiteral("23:06:18")) << c.locale;
        EXPECT_EQ(HoraDeColumna(QVariant(QByteArray("10:30:00"))), QStringLiteral("10:30:00")) << c.locale;
        // An empty variant gives an empty text, which empties the field.
        EXPECT_EQ(HoraDeColumna(QVariant()), QString()) << c.locale;
    }
}

TEST_F(AccesoConnect, EscAfterConnectingClosesAndWritesNothing) {
    Start();
    Connect();
    ExpectConnectedState(QDate(2020, 4, 20), QStringLiteral("10:30:00"));
    // An edited date that Esc must not write back.
    form->EFecIni->setDate(QDate(2024, 1, 1));
    UploadWatch watch;
    Press(Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(watch.shown, 0);
    // The stored row keeps its values, so closing by Esc writes nothing to the company.
    const QList<Row> rows = world.Catalogue(QStringLiteral("SELECT COMP_FECACT, COMP_HORACT FROM COMPANIA WHERE COMP_ID = 3"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value(0).toDate(), QDate(2020, 4, 20));
    EXPECT_EQ(rows[0].value(1).toByteArray(), QByteArray("10:30:00"));
}

// ---------------------------------------------------------------- through the server

class AccesoServer : public AccesoConnect {
protected:
    // Skips the test when no Firebird server is available; otherwise creates a fresh tolvane.fdb
    // from the schema plus company 3 and lists it as the only server entry.
    void SetUp() override {
        AccesoConnect::SetUp();
        server = testdb::Server();
        if (!server.available) GTEST_SKIP() << server.why;
        ASSERT_TRUE(dbDir.IsValid());
        const QString file =
            dbDir.Create(QStringLiteral("tolvane.fdb"), testdb::ReadSource(QStringLiteral("sql/tolvane.sql")) +
                                                            QStringLiteral("\nINSERT INTO COMPANIA VALUES (3, 'x', '2020-04-20', '10:30:00');\n"),
                         server.user);
        ASSERT_FALSE(file.isEmpty());
        // server.Database turns the folder into the text the server list needs to reach it through
        // that server.
        world.WriteServerList((server.Database(dbDir.Path()) + QStringLiteral("\r\n")).toLocal8Bit());
    }
    testdb::ServerLogin server;
    testdb::TempDbDir dbDir;
};

TEST_F(AccesoServer, WrongPasswordIsReportedInSpanishAndLoggedOnce) {
    Start();
    // The right password with one character added.
    Fill(server.user, server.password + QStringLiteral("x"), QStringLiteral("3"));
    LeaveCiaByTab();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].kind, Dialogs::Kind::Error);
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Error"));
    // The login failure shows its own Spanish text with no lead.
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("El nombre de Usuario o la clave son incorrectas."));
    EXPECT_EQ(dialogs.beeps, 1);
    const QByteArray log = world.ReadErrorLog();
    // The record starts with two non-empty fields and an empty third before the driver message.
    EXPECT_EQ(QRegularExpression(QStringLiteral("^[^\\r\\n,]+,[^\\r\\n,]+,,dbExpress Error: ")).match(QString::fromLocal8Bit(log)).hasMatch(), true)
        << log.constData();
    EXPECT_TRUE(log.contains("Your user name and password are not defined")) << log.constData();
    // The driver error appears once in the log, not once for each place that handles it.
    EXPECT_EQ(log.count("dbExpress Error: "), 1);
    // The password itself is never logged or shown.
    EXPECT_FALSE(log.contains((server.password + QStringLiteral("x")).toLocal8Bit()));
    EXPECT_FALSE(module->Tolvane->Connected());
    EXPECT_TRUE(form->Panel5->isVisible());
    EXPECT_FALSE(form->SpeedButton1->isEnabled());
    EXPECT_FALSE(form->EFecIni->isEnabled());

    // The right password then connects through the server.
    dialogs.Clear();
    // Only the password changes; user and company stay from Fill.
    form->TClave->setText(server.password);
    LeaveCiaByTab();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << acceso::S(dialogs.Texts().join(u'|'));
    ExpectConnectedState(QDate(2020, 4, 20), QStringLiteral("10:30:00"));
    EXPECT_EQ(module->Tolvane->Params.Value(QStringLiteral("Database")),
              server.Database(dbDir.Path()) + QStringLiteral("/tolvane.fdb"));
}

TEST_F(AccesoConnect, UnknownHostNamesTheHost) {
    // A host, port and path entry whose host lies under the reserved .invalid domain, so it never
    // resolves.
    world.WriteServerList("nohost.invalid/3050:/srv/tivora\r\n");
    Start();
    Connect();
    ASSERT_EQ(dialogs.shown.size(), 1);
    // The message names the host, the part of the entry before the slash.
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("No se encontró el equipo servidor con nombre nohost.invalid"));
    EXPECT_EQ(LogRecords(), 1);
    // The driver error is logged once.
    EXPECT_EQ(world.ReadErrorLog().count("dbExpress Error: "), 1);
    EXPECT_FALSE(module->Tolvane->Connected());
    EXPECT_FALSE(form->SpeedButton1->isEnabled());
}

}  // namespace
