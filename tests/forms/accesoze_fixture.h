#pragma once
// Shared by the tests of the forms (tests/forms) and of the wiring walk
// (tests/data/configurar_test.cpp), each on a World (tests/support/world.h).
//
// AccesoFixture: builds the access form and then the data module, in the order of start-up,
//   records the boxes, connects as the operator does, and frees both in the order of the
//   program's end.
// CompanyFixture: a test with the access form on a World whose company 3 starts its upload
//   window on 20 April 2020 at 10:30:00; the forms go before the world.
// UploadWatch: while it lives, closes a modal upload form as soon as it is shown and notes
//   that it was, so that a test that presses F5 never blocks.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>

#include "data/dqor.h"
#include "forms/accesoze.h"
#include "forms/actarticulos.h"
#include "platform/widgets/application.h"
#include "support/dialogrecorder.h"
#include "support/world.h"

// Readable failures for texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace acceso {

// For the messages of failed expectations.
inline std::string S(const QString& s) { return s.toStdString(); }

// Builds the form as start-up does and frees it as the program's end does.
class AccesoFixture {
public:
    ~AccesoFixture() { Free(); }

    void Build(bool withModule = true) {
        form = new Tfaccesoze();
        if (withModule) module = new Tfdqor(nullptr);
    }
    void Free() {
        if (Application && Application->MainForm == form) Application->MainForm = nullptr;
        delete module;
        module = nullptr;
        delete form;
        form = nullptr;
    }
    // Shows the form and waits until it is the active window.
    bool Show() {
        form->show();
        return QTest::qWaitForWindowActive(form);
    }
    static QWidget* Focus() { return QApplication::focusWidget(); }
    // A key pressed where the focus is, as the operator presses it.
    static void Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        if (!target) target = QApplication::activeWindow();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key, mods);
    }
    // Puts the focus into a control of the shown form.
    void FocusOn(QWidget* w) {
        w->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
    }
    // Fills the three entries the guard tests.
    void Fill(const QString& user, const QString& password, const QString& company) {
        form->Tusua->setText(user);
        form->TClave->setText(password);
        form->Cia->setText(company);
    }
    // Leaves Cia by Tab, as the operator does.
    void LeaveCiaByTab() {
        FocusOn(form->Cia);
        Press(Qt::Key_Tab);
    }
    // Connects to the world's catalogue as the operator does: the entries, then Tab out of Cia.
    void Connect(const QString& company = QStringLiteral("3")) {
        Fill(QStringLiteral("SYSDBA"), QStringLiteral("clave"), company);
        LeaveCiaByTab();
    }
    Tfactarticulos* UploadForm() const { return form ? form->findChild<Tfactarticulos*>() : nullptr; }

    DialogRecorder dialogs;
    Tfaccesoze* form = nullptr;
    Tfdqor* module = nullptr;
};

// A test on a World with company 3 (2020-04-20, 10:30:00) and the access form built on it.
class CompanyFixture : public ::testing::Test, public AccesoFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.Ok());
        world.SetCompany(3, QStringLiteral("2020-04-20"), QStringLiteral("'10:30:00'"));
    }
    void TearDown() override { Free(); }  // the forms go before the world

    World world;
};

// Closes the modal upload form as soon as it shows; notes what it saw then.
class UploadWatch {
public:
    explicit UploadWatch(std::function<void(Tfactarticulos*)> whileShown = {}) : whileShown_(std::move(whileShown)) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* up = qobject_cast<Tfactarticulos*>(w);
                if (!up || !up->isVisible() || !up->Modal()) continue;
                ++shown;
                if (whileShown_) whileShown_(up);
                up->Close();
            }
        });
        timer_.start();
    }
    int shown = 0;

private:
    std::function<void(Tfactarticulos*)> whileShown_;
    QTimer timer_;
};

}  // namespace acceso
