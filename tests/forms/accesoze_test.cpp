// The access form offscreen, without databases: its state at start, the tab order, Enter as
// Tab, F5 and Esc, resizing, the installation folder and server list read at creation, and
// closing.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyle>

#include "forms/accesoze_fixture.h"
#include "platform/widgets/speedbutton.h"
#include "platform/widgets/timeedit.h"
#include "support/environment.h"
#include "support/files.h"

namespace {

using acceso::AccesoFixture;
using acceso::UploadWatch;

// Each test calls Build itself rather than SetUp doing it, so a test can first rewrite the
// registry or the server list in env that the form reads while it is being created.
class AccesoForm : public ::testing::Test, public AccesoFixture {
protected:
    // A world that failed to set up stops the test here, before any form exists.
    void SetUp() override { ASSERT_TRUE(env.Ok()); }
    // Free deletes the module and then the form, and clears Application->MainForm if it points at
    // the form, so nothing refers to the form once it is deleted. It runs here, before env is
    // destroyed with the fixture's members.
    void TearDown() override { Free(); }
    // No databases: the form's layout, keys and focus.
    World env{World::Options().WithoutDatabases().ServerList("uno\r\ndos\r\n").ServerAddress(QStringLiteral("srv.example"))};
};

// Returns the combo's texts in index order, so a whole list can be compared with one expectation.
// An empty box gives an empty list.
QStringList Items(QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
}

// ---------------------------------------------------------------- state at start

TEST_F(AccesoForm, StateAtStart) {
    // No data module yet, so the state checked first is the one the form has on its own; the
    // module is created near the end of this test.
    Build(false);
    // All recorded dialog texts are joined with '|', so a failure prints every box that appeared.
    EXPECT_TRUE(dialogs.shown.isEmpty()) << acceso::S(dialogs.Texts().join(u'|'));

    EXPECT_EQ(form->windowTitle(), QStringLiteral("Actualizar articulos"));
    // With KeyPreview the form's own key handling sees a key whichever control has the focus,
    // which the Enter, F5 and Esc tests below depend on.
    EXPECT_TRUE(form->KeyPreview);
    EXPECT_EQ(form->GroupBox1->title(), QStringLiteral("Base de datos:"));
    EXPECT_EQ(form->GroupBox2->title(), QStringLiteral("Parámetros "));
    EXPECT_EQ(form->Label2->text(),
              QStringLiteral("Este programa se conecta con Dalmero para traer los datos actualizados del catálgo de "
                             "artículos incluyendo precios e imágenes"));
    EXPECT_EQ(form->Label5->text(), QStringLiteral("Servidor : "));
    EXPECT_EQ(form->Label8->text(), QStringLiteral("Usuario : "));
    EXPECT_EQ(form->Label9->text(), QStringLiteral("Clave : "));
    EXPECT_EQ(form->Label6->text(), QStringLiteral("Compañía:"));
    EXPECT_EQ(form->Label7->text(), QStringLiteral("Ubicación carpeta imágenes:"));
    EXPECT_EQ(form->Label4->text(), QStringLiteral("Subir artículos que han cambiado desde:"));
    EXPECT_EQ(form->Label10->text(), QStringLiteral("Revision: 2020/04/23"));
    EXPECT_EQ(form->SpeedButton1->text(), QStringLiteral("F5: Exportar"));
    EXPECT_EQ(form->SpeedButton2->text(), QStringLiteral("Esc: Cancelar"));

    // Servidor: a drop-down list holding the server list's entries, entry 0 selected.
    EXPECT_FALSE(form->Servidor->isEditable());
    // The server list "uno\r\ndos\r\n" gives two items in file order: the line endings are
    // stripped, and the final one adds no empty third item.
    EXPECT_EQ(Items(form->Servidor), (QStringList{"uno", "dos"}));
    EXPECT_EQ(form->Servidor->currentIndex(), 0);
    EXPECT_EQ(form->Servidor->currentText(), QStringLiteral("uno"));
    // Servidores keeps the same entries as byte arrays, apart from the combo.
    EXPECT_EQ(form->Servidores, (QByteArrayList{"uno", "dos"}));

    // User, password and company empty; the password masked with "*".
    EXPECT_TRUE(form->Tusua->text().isEmpty());
    EXPECT_TRUE(form->TClave->text().isEmpty());
    EXPECT_TRUE(form->Cia->text().isEmpty());
    EXPECT_EQ(form->TClave->echoMode(), QLineEdit::Password);
    // The mask character is the style hint compared with the code of '*'. The display text then
    // shows that three typed characters become "***"; clearing the entry restores the empty start
    // state.
    EXPECT_EQ(form->TClave->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, form->TClave), int('*'));
    form->TClave->setText(QStringLiteral("abc"));
    EXPECT_EQ(form->TClave->displayText(), QStringLiteral("***"));
    form->TClave->clear();

    // The image folder: read-only, "http://" + server address + "/tivora/imgarti".
    EXPECT_TRUE(form->Ubicacion->isReadOnly());
    // The middle part of the text is the server address given to env; the prefix and the path
    // after it are fixed.
    EXPECT_EQ(form->Ubicacion->text(), QStringLiteral("http://srv.example/tivora/imgarti"));

    // The upload window: the date greyed at 20 January 2003, the time empty and enabled.
    EXPECT_FALSE(form->EFecIni->isEnabled());
    EXPECT_EQ(form->EFecIni->date(), QDate(2003, 1, 20));
    EXPECT_TRUE(form->EHora->Text().isEmpty());
    EXPECT_TRUE(form->EHora->isEnabled());

    // The export button stays disabled until a connection is made, while the cancel button is
    // usable at once.
    EXPECT_FALSE(form->SpeedButton1->isEnabled());
    EXPECT_TRUE(form->SpeedButton2->isEnabled());
    // isVisibleTo(form) is used because the form is not shown, so isVisible would be false
    // whatever Panel5's own state is.
    EXPECT_FALSE(form->Panel5->isVisibleTo(form));
    EXPECT_EQ(form->Panel5->text(), QStringLiteral("Generando informe. espere un momento..."));

    // The provider waits for the data module; the client dataset is closed and unwired.
    EXPECT_EQ(form->PBorrar->DataSetName, QStringLiteral("fdqor.QBorrar"));
    EXPECT_EQ(form->PBorrar->Options, int(poAllowCommandText));
    // The provider names its dataset by the text "fdqor.QBorrar", and it resolves to nothing while
    // no data module exists.
    EXPECT_EQ(form->PBorrar->DataSet(), nullptr);
    EXPECT_FALSE(bool(form->PBorrar->OnUpdateError));
    EXPECT_EQ(form->CBorrar->ProviderName, QStringLiteral("PBorrar"));
    EXPECT_FALSE(form->CBorrar->Active());
    EXPECT_TRUE(form->CBorrar->CommandText.isEmpty());
    EXPECT_EQ(form->CBorrar->Params.Count(), 0);
    EXPECT_EQ(form->CBorrar->PacketRecords, -1);
    EXPECT_FALSE(bool(form->CBorrar->OnPostError) || bool(form->CBorrar->OnEditError) ||
                 bool(form->CBorrar->OnDeleteError));

    // Once the data module exists, the provider serves its query.
    module = new Tfdqor(nullptr);
    // Creating the module after the form is enough for the provider to reach the module's query,
    // and creating it opens no connection.
    EXPECT_EQ(form->PBorrar->DataSet(), module->QBorrar);
    EXPECT_EQ(module->Tolvane->ConnectionState(), TSQLConnection::csClosed);
}

TEST_F(AccesoForm, SpeedButtonCaptionsFitTheirButtons) {
    Build(false);
    for (TSpeedButton* b : {form->SpeedButton1, form->SpeedButton2}) {
        // Each button is 65 by 50 pixels with an 8-point font.
        EXPECT_EQ(b->size(), QSize(65, 50));
        const QFontInfo info(b->font());
        EXPECT_EQ(info.pointSize(), 8);
        // The caption under the picture, between the button's frame lines, uncut.
        const int room = b->width() - 2 * b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b) - 2;
        EXPECT_LE(QFontMetrics(b->font()).horizontalAdvance(b->text()), room)
            << acceso::S(b->text()) << " in " << acceso::S(info.family());
    }
}

TEST_F(AccesoForm, EmptyServerListLeavesNothingSelected) {
    // An empty server list yields no items and index -1, and it raises no dialog.
    env.WriteServerList("");
    Build(false);
    EXPECT_EQ(form->Servidor->count(), 0);
    EXPECT_EQ(form->Servidor->currentIndex(), -1);
    EXPECT_TRUE(form->Servidor->currentText().isEmpty());
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(AccesoForm, FirstActivationFocusesServidor) {
    Build();
    ASSERT_TRUE(Show());
    // On its first activation the form puts the focus on Servidor, not on whichever control Qt
    // would pick.
    EXPECT_EQ(Focus(), form->Servidor);
}

// ---------------------------------------------------------------- tab order

TEST_F(AccesoForm, TabOrderSkipsTheDisabledDateAndWraps) {
    Build();
    ASSERT_TRUE(Show());
    ASSERT_EQ(Focus(), form->Servidor);
    // The disabled date is skipped, the read-only Ubicacion still takes the focus, and after EHora
    // the order wraps round to Servidor.
    const QList<QWidget*> forward{form->Tusua, form->TClave, form->Cia, form->Ubicacion, form->EHora, form->Servidor};
    for (QWidget* expected : forward) {
        Press(Qt::Key_Tab);
        EXPECT_EQ(Focus(), expected) << (Focus() ? Focus()->objectName().toStdString() : "none") << " instead of "
                                     << expected->objectName().toStdString();
    }
    // Backwards from Servidor.
    const QList<QWidget*> backward{form->EHora, form->Ubicacion, form->Cia, form->TClave, form->Tusua, form->Servidor};
    for (QWidget* expected : backward) {
        Press(Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(Focus(), expected) << (Focus() ? Focus()->objectName().toStdString() : "none") << " instead of "
                                     << expected->objectName().toStdString();
    }
    // Nothing connected: the entries are empty.
    EXPECT_FALSE(module->Tolvane->Connected());
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(AccesoForm, TabOrderWithTheDateEnabled) {
    Build();
    ASSERT_TRUE(Show());
    // Enabling the date puts EFecIni into the order between Cia and Ubicacion.
    form->EFecIni->setEnabled(true);
    FocusOn(form->Servidor);
    const QList<QWidget*> forward{form->Tusua, form->TClave,    form->Cia,   form->EFecIni,
                                  form->Ubicacion, form->EHora, form->Servidor};
    for (QWidget* expected : forward) {
        Press(Qt::Key_Tab);
        EXPECT_EQ(Focus(), expected) << (Focus() ? Focus()->objectName().toStdString() : "none") << " instead of "
                                     << expected->objectName().toStdString();
    }
    // Reversing the forward list gives Servidor, EHora, Ubicacion, EFecIni, Cia, TClave, Tusua.
    // Dropping Servidor, where the focus already is, and appending it again gives the backward
    // walk, including its wrap.
    QList<QWidget*> backward = forward;
    std::reverse(backward.begin(), backward.end());
    backward.removeFirst();
    backward.append(form->Servidor);
    for (QWidget* expected : backward) {
        Press(Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(Focus(), expected) << (Focus() ? Focus()->objectName().toStdString() : "none") << " instead of "
                                     << expected->objectName().toStdString();
    }
}

TEST_F(AccesoForm, LabelsPanelsAndButtonsTakeNoFocus) {
    Build(false);
    // None of these take the focus, so Tab never stops on them.
    for (QWidget* w : std::initializer_list<QWidget*>{form->Panel2, form->Label2, form->GroupBox1, form->GroupBox2,
                                                      form->Panel1, form->Panel5, form->SpeedButton1,
                                                      form->SpeedButton2, form->Label4, form->Label10})
        EXPECT_EQ(w->focusPolicy(), Qt::NoFocus) << w->objectName().toStdString();
}

// ---------------------------------------------------------------- Enter as Tab

// Counts the Enter key-presses that reach a widget's parent (a control that ignores a key
// passes it on to its parent) and the Enter signals of the line edits.
class EnterProbe : public QObject {
public:
    // The filter sits on the control's parent because a key the control ignores goes on to its
    // parent. The returnPressed spy covers a line edit that handled Enter itself.
    explicit EnterProbe(QWidget* w) : w_(w) {
        w->parentWidget()->installEventFilter(this);
        QLineEdit* edit = qobject_cast<QLineEdit*>(w);
        // For a control that is not a line edit, such as the date edit, its inner line edit child
        // is spied on if there is one.
        if (!edit) edit = w->findChild<QLineEdit*>();
        if (edit) spy_ = std::make_unique<QSignalSpy>(edit, &QLineEdit::returnPressed);
    }
    // Zero means the Enter press was taken away before the control or its parent could act on it.
    int Reached() const { return parentSaw_ + (spy_ ? int(spy_->count()) : 0); }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            const int k = static_cast<QKeyEvent*>(e)->key();
            if (k == Qt::Key_Return || k == Qt::Key_Enter) ++parentSaw_;
        }
        // The filter only counts and never consumes, so it leaves the behaviour under test
        // unchanged.
        return false;
    }

private:
    QWidget* w_;
    int parentSaw_ = 0;
    std::unique_ptr<QSignalSpy> spy_;
};

TEST_F(AccesoForm, EnterMovesOnFromTheFiveControlsAndNeverReachesThem) {
    Build();
    ASSERT_TRUE(Show());
    // The date is enabled so that Cia moves on to EFecIni, letting all five controls that handle
    // Enter be checked.
    form->EFecIni->setEnabled(true);
    struct Step {
        QWidget* from;
        QWidget* to;
    };
    const Step steps[] = {{form->Servidor, form->Tusua},
                          {form->Tusua, form->TClave},
                          {form->TClave, form->Cia},
                          {form->Cia, form->EFecIni},
                          {form->EFecIni, form->Ubicacion}};
    // Both the main Return key and the keypad Enter are checked.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        for (const Step& s : steps) {
            FocusOn(s.from);
            ASSERT_EQ(Focus(), s.from);
            // The probe is made after the focus is placed, so it counts only the press that
            // follows.
            EnterProbe probe(s.from);
            Press(key);
            EXPECT_EQ(Focus(), s.to) << s.from->objectName().toStdString();
            EXPECT_EQ(probe.Reached(), 0) << s.from->objectName().toStdString();
        }
    }
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(AccesoForm, ShiftEnterMovesOnCtrlOrAltEnterDoNot) {
    // Shift+Enter still gives a carriage return; Ctrl+Enter gives a line feed and Alt+Enter a
    // system character, neither of which Enteratab looks at.
    Build();
    ASSERT_TRUE(Show());
    FocusOn(form->Tusua);
    Press(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(Focus(), form->TClave);
    // With Ctrl or Alt held, Return leaves the focus in Tusua.
    for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::KeyboardModifiers(Qt::AltModifier)}) {
        FocusOn(form->Tusua);
        Press(Qt::Key_Return, mods);
        EXPECT_EQ(Focus(), form->Tusua) << int(mods);
    }
}

TEST_F(AccesoForm, EnterInCiaGoesTowardsUbicacionWhileTheDateIsDisabled) {
    Build();
    ASSERT_TRUE(Show());
    FocusOn(form->Cia);
    Press(Qt::Key_Return);
    // While the date is disabled, Enter from Cia skips it just as Tab does.
    EXPECT_EQ(Focus(), form->Ubicacion);
    // Nothing to connect with: the entries are empty.
    EXPECT_FALSE(form->Panel5->isVisible());
    EXPECT_FALSE(module->Tolvane->Connected());
}

TEST_F(AccesoForm, EnterInUbicacionOrEHoraLeavesTheFocus) {
    Build();
    ASSERT_TRUE(Show());
    // Ubicacion and EHora are not among the five controls that handle Enter, so Enter there moves
    // nothing.
    for (QWidget* w : std::initializer_list<QWidget*>{form->Ubicacion, form->EHora}) {
        FocusOn(w);
        Press(Qt::Key_Return);
        EXPECT_EQ(Focus(), w) << w->objectName().toStdString();
    }
}

TEST_F(AccesoForm, OtherCharactersPassUnchanged) {
    Build();
    ASSERT_TRUE(Show());
    FocusOn(form->Tusua);
    // Plain characters, including the space, are typed into the entry without moving the focus.
    QTest::keyClicks(form->Tusua, QStringLiteral("ab c"));
    EXPECT_EQ(form->Tusua->text(), QStringLiteral("ab c"));
    EXPECT_EQ(Focus(), form->Tusua);
    char key = 'x';
    // Enteratab takes the character by reference. A character other than carriage return comes
    // back unchanged and the focus stays.
    form->Enteratab(form->Tusua, key);
    EXPECT_EQ(key, 'x');
    EXPECT_EQ(Focus(), form->Tusua);
    key = '\r';
    // A carriage return is replaced by '\0', so the control never receives it, and the focus moves
    // to the next control.
    form->Enteratab(form->Tusua, key);
    EXPECT_EQ(key, '\0');
    EXPECT_EQ(Focus(), form->TClave);
}

// ---------------------------------------------------------------- F5 and Esc

const Qt::KeyboardModifiers kModifiers[] = {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier,
                                            Qt::ShiftModifier | Qt::ControlModifier,
                                            Qt::ControlModifier | Qt::AltModifier};

TEST_F(AccesoForm, F5WhileTheExportIsDisabledDoesNothing) {
    Build();
    ASSERT_TRUE(Show());
    // The watch would count any modal upload form that opened, so a wrong F5 cannot block the
    // test.
    UploadWatch watch;
    for (QWidget* w : std::initializer_list<QWidget*>{form->Servidor, form->Cia, form->EHora}) {
        FocusOn(w);
        Press(Qt::Key_F5);
        // With the export button disabled, F5 does nothing from any of these controls: the focus
        // stays and no upload form appears.
        EXPECT_EQ(Focus(), w);
    }
    EXPECT_EQ(watch.shown, 0);
    EXPECT_EQ(UploadForm(), nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(AccesoForm, F5AndEscWithShiftCtrlOrAltDoNothing) {
    Build();
    ASSERT_TRUE(Show());
    // Only the enabled state is set, without a connection, so a plain F5 would try to export. Each
    // modifier combination must still do nothing.
    form->SpeedButton1->setEnabled(true);  // as after a connection
    UploadWatch watch;
    for (Qt::KeyboardModifiers mods : kModifiers) {
        for (Qt::Key key : {Qt::Key_F5, Qt::Key_Escape}) {
            FocusOn(form->Tusua);
            Press(key, mods);
            EXPECT_TRUE(form->isVisible()) << int(mods) << " " << int(key);
            EXPECT_EQ(Focus(), form->Tusua);
        }
    }
    EXPECT_EQ(watch.shown, 0);
    EXPECT_EQ(UploadForm(), nullptr);
}

TEST_F(AccesoForm, F5HandlerTable) {
    // FormKeyDown itself: the modifiers, the two keys, and the key code left unchanged.
    Build();
    ASSERT_TRUE(Show());
    UploadWatch watch;
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
    };
    // FormKeyDown is called directly with each modifier combination. It never changes the key code
    // it is given by reference.
    for (Qt::KeyboardModifiers mods : kModifiers)
        for (int k : {int(Qt::Key_F5), int(Qt::Key_Escape)}) {
            int key = k;
            form->FormKeyDown(form, key, mods);
            EXPECT_EQ(key, k);
        }
    // With the export disabled, F5 does nothing, and neither does an unrelated key.
    form->SpeedButton1->setEnabled(false);
    int key = Qt::Key_F5;
    form->FormKeyDown(form, key, Qt::NoModifier);
    EXPECT_EQ(key, int(Qt::Key_F5));
    int other = Qt::Key_A;
    form->FormKeyDown(form, other, Qt::NoModifier);
    EXPECT_EQ(other, int(Qt::Key_A));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(watch.shown, 0);
    key = Qt::Key_Escape;
    // A plain Esc closes the form. Since this form is not the main form, closing only hides it.
    form->FormKeyDown(form, key, Qt::NoModifier);
    EXPECT_EQ(key, int(Qt::Key_Escape));
    EXPECT_FALSE(form->isVisible());  // closed (not the main form here: hidden)
}

TEST_F(AccesoForm, EscClosesFromAnyControl) {
    Build();
    for (QWidget* w : std::initializer_list<QWidget*>{form->Servidor, form->Tusua, form->TClave, form->Cia,
                                                      form->Ubicacion, form->EHora}) {
        // The form is shown again on each pass because the previous Esc hid it.
        ASSERT_TRUE(Show());
        FocusOn(w);
        Press(Qt::Key_Escape);
        EXPECT_FALSE(form->isVisible()) << w->objectName().toStdString();
    }
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// ---------------------------------------------------------------- closing

TEST_F(AccesoForm, CloseAsksTheApplicationToTerminate) {
    Build();
    // Making the form the main form is what turns its closing into a request to end the
    // application.
    Application->MainForm = form;
    ASSERT_TRUE(Show());
    TCloseAction action = caHide;
    // FormClose asks for the form to be freed, whatever action it was given.
    form->FormClose(form, action);
    EXPECT_EQ(action, caFree);

    // The request is kept by the application for the rest of the process; ctest runs each test
    // in a process of its own.
    if (Application->Terminated()) GTEST_SKIP() << "an earlier test of this process terminated the application";
    // The guarded pointer would become null if the form were deleted during Close.
    QPointer<Tfaccesoze> alive(form);
    form->Close();
    EXPECT_TRUE(Application->Terminated());
    // The form is not freed by its close: the application frees it at the end.
    EXPECT_FALSE(alive.isNull());
}

TEST_F(AccesoForm, EscOnTheMainFormTerminates) {
    Build();
    Application->MainForm = form;
    // A request to terminate stays for the whole process, so a test run after one that terminated
    // cannot tell anything and is skipped.
    if (Application->Terminated()) GTEST_SKIP() << "an earlier test of this process terminated the application";
    ASSERT_TRUE(Show());
    FocusOn(form->Cia);
    Press(Qt::Key_Escape);
    EXPECT_TRUE(Application->Terminated());
}

TEST_F(AccesoForm, CancelButtonCloses) {
    Build();
    Application->MainForm = form;
    if (Application->Terminated()) GTEST_SKIP() << "an earlier test of this process terminated the application";
    ASSERT_TRUE(Show());
    // Clicking the cancel button has the same effect as Esc on the main form.
    QTest::mouseClick(form->SpeedButton2, Qt::LeftButton);
    EXPECT_TRUE(Application->Terminated());
}

// ---------------------------------------------------------------- resizing

TEST_F(AccesoForm, ResizingGivesTheHeightToParametros) {
    Build(false);
    // The form is shown and events are processed so that the layout has placed the children before
    // their geometry is read.
    form->show();
    QApplication::processEvents();
    const QRect g1 = form->GroupBox1->geometry(), g2 = form->GroupBox2->geometry(), p1 = form->Panel1->geometry(),
                p2 = form->Panel2->geometry();
    // Of the added 100 pixels of height, only GroupBox2 grows, by all 100. Panel2, GroupBox1 and
    // Panel1 keep their heights and Panel1 stays at the bottom.
    form->resize(form->width() + 40, form->height() + 100);
    QApplication::processEvents();
    EXPECT_EQ(form->Panel2->geometry().height(), p2.height());
    EXPECT_EQ(form->GroupBox1->geometry().height(), g1.height());
    EXPECT_EQ(form->GroupBox1->geometry().top(), g1.top());
    EXPECT_EQ(form->GroupBox2->geometry().top(), g2.top());
    EXPECT_EQ(form->GroupBox2->geometry().height(), g2.height() + 100);
    EXPECT_EQ(form->Panel1->geometry().height(), p1.height());
    // A QRect's bottom is its last row, so a panel that touches the form's edge has bottom =
    // height - 1.
    EXPECT_EQ(form->Panel1->geometry().bottom(), form->height() - 1);
    // The bottom of GroupBox2 and the top of Panel1 are adjacent, with no gap between them.
    EXPECT_EQ(form->GroupBox2->geometry().bottom() + 1, form->Panel1->geometry().top());
    // Smaller again.
    form->resize(form->width(), form->height() - 150);
    QApplication::processEvents();
    EXPECT_EQ(form->GroupBox1->geometry().height(), g1.height());
    EXPECT_EQ(form->GroupBox2->geometry().height(), g2.height() - 50);
}

// ---------------------------------------------------------------- installation folder and server list

TEST_F(AccesoForm, MissingKeyShowsThePlainBoxBeforeTheFormAndReadsTheRootOfTheDrive) {
    // The registry holds another key but not the one read, and the server list sits at the root of
    // drive C.
    env.WriteRegistry("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n");
    ASSERT_TRUE(testfiles::WriteFile(env.DriveC() + QStringLiteral("/SERVIDORES.cfg"), "raiz\r\notra\r\n"));
    QList<bool> visibleAtBox;
    // The current hooks are wrapped so that the recorder still sees each box, while the wrapper
    // also notes whether the global form was visible at that moment.
    Dialogs::Hooks hooks = Dialogs::CurrentHooks();
    auto recorder = hooks.show;
    hooks.show = [&visibleAtBox, recorder](const Dialogs::Shown& s) {
        visibleAtBox.append(faccesoze && faccesoze->isVisible());
        return recorder(s);
    };
    Dialogs::SetHooks(hooks);

    Build(false);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].kind, Dialogs::Kind::Plain);
    EXPECT_EQ(dialogs.shown[0].caption, Application->Title());
    EXPECT_EQ(dialogs.shown[0].text,
              QStringLiteral("No se encontró la Clave HKEY_LOCAL_MACHINE\\Software\\VKT\\Tivora\\Directorio"));
    // A single false shows the box came during construction, before the form could be shown.
    EXPECT_EQ(visibleAtBox, QList<bool>{false});
    // Without the key, the list is read from the root of the drive.
    EXPECT_EQ(Items(form->Servidor), (QStringList{"raiz", "otra"}));
    EXPECT_EQ(form->Servidor->currentIndex(), 0);
    // A missing key is not written to the error log.
    EXPECT_FALSE(QFile::exists(env.ErrorLog()));
}

TEST_F(AccesoForm, MissingKeyAndNoFileAtTheRootGiveAnEmptyList) {
    // Only the file header is written, so the key is missing, and there is no file at the root
    // either. The box still appears and the list ends up empty.
    env.WriteRegistry("REGEDIT4\r\n");
    Build(false);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].kind, Dialogs::Kind::Plain);
    EXPECT_EQ(form->Servidor->count(), 0);
    EXPECT_TRUE(form->Servidor->currentText().isEmpty());
}

TEST_F(AccesoForm, AbsentValueGivesNoMessageAndTheRootOfTheDrive) {
    // The key exists but the value read is absent. That gives no message and falls back to the
    // root of the drive.
    env.WriteRegistry("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\VKT\\Tivora]\r\n"
                      "\"Otro\"=\"c:\\\\tivora\"\r\n");
    ASSERT_TRUE(testfiles::WriteFile(env.DriveC() + QStringLiteral("/SERVIDORES.cfg"), "raiz\r\n"));
    Build(false);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(Items(form->Servidor), QStringList{"raiz"});
}

TEST_F(AccesoForm, DwordValueShowsTheStandardBoxAndKeepsTheDesignEntry) {
    env.WriteRegistry("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\VKT\\Tivora]\r\n"
                      "\"Directorio\"=dword:0000000a\r\n");
    ASSERT_TRUE(testfiles::WriteFile(env.DriveC() + QStringLiteral("/SERVIDORES.cfg"), "raiz\r\n"));
    // The global data module must not exist yet, as at start-up, so that the error is met before
    // it is created.
    ASSERT_EQ(fdqor, nullptr);
    Build(false);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].kind, Dialogs::Kind::Standard);
    EXPECT_EQ(dialogs.shown[0].caption, Application->Title());
    // The standard box adds a full stop only after a character whose code is above that of ".";
    // the closing quote (code 39) is below it, so the text stays as raised.
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Invalid data type for 'Directorio'"));
    EXPECT_EQ(dialogs.beeps, 0);
    EXPECT_FALSE(QFile::exists(env.ErrorLog()));
    // After the type error the combo keeps its one entry from design, and Servidores stays empty
    // because no file was read.
    EXPECT_EQ(Items(form->Servidor), QStringList{"c:\\dalmero"});
    EXPECT_EQ(form->Servidor->currentIndex(), 0);
    EXPECT_EQ(form->Servidor->currentText(), QStringLiteral("c:\\dalmero"));
    EXPECT_TRUE(form->Servidores.isEmpty());

    // The form goes on: the data module comes after it and the form is shown.
    module = new Tfdqor(nullptr);
    // The error does not stop the form: once the module is created it shows and takes the focus as
    // usual, with no further box.
    ASSERT_TRUE(Show());
    EXPECT_EQ(Focus(), form->Servidor);
    EXPECT_EQ(dialogs.shown.size(), 1);
    EXPECT_FALSE(QFile::exists(env.ErrorLog()));
}

TEST_F(AccesoForm, ExpandableTextIsKeptUnexpanded) {
    // "c:\%CARPETA%" as REG_EXPAND_SZ (UTF-16LE with its terminating NUL).
    const QString folder = QStringLiteral("c:\\%CARPETA%");
    QByteArray hex;
    // Each ASCII character becomes its low byte followed by "00", so 'c' gives "63,00,". A
    // terminating NUL is appended, and the last comma is chopped off.
    for (QChar c : folder + QChar(0)) hex += QByteArray::number(c.unicode() & 0xff, 16).rightJustified(2, '0') + ",00,";
    hex.chop(1);
    env.WriteRegistry("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\VKT\\Tivora]\r\n"
                      "\"Directorio\"=hex(2):" + hex + "\r\n");
    {
        // The variable exists only inside this block. The folder named literally %CARPETA% is
        // created so that reading the value unexpanded finds its own server list.
        const ScopedEnv carpeta("CARPETA", "tivora");  // expanded, the folder would be c:\tivora ("uno", "dos")
        QDir().mkpath(env.DriveC() + QStringLiteral("/%CARPETA%"));
        ASSERT_TRUE(testfiles::WriteFile(env.DriveC() + QStringLiteral("/%CARPETA%/SERVIDORES.cfg"), "literal\r\n"));
        // Build runs inside the block, so the variable is set while the form reads the registry.
        Build(false);
    }
    EXPECT_TRUE(dialogs.shown.isEmpty()) << acceso::S(dialogs.Texts().join(u'|'));
    // "literal" comes only from the unexpanded folder, which shows that the value was not
    // expanded.
    EXPECT_EQ(Items(form->Servidor), QStringList{"literal"});
}

TEST_F(AccesoForm, DiraplicacionReturnsTheFolder) {
    Build(false);
    // With the world's default registry the method returns the installation folder as written
    // there, with no box shown.
    EXPECT_EQ(form->diraplicacion(), QStringLiteral("c:\\tivora"));
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

}  // namespace
