#pragma once
// Shared by the tests of the access form (tests/forms/accesoze*_test.cpp) and of the wiring
// walk (tests/data/configurar_test.cpp).
//
// FormEnv: a light world without databases (drive C as a temporary folder, the install
//   folder c:\tivora with SERVIDORES.cfg holding "uno" and "dos", a registry file and a
//   settings file), for the tests of the form's layout, keys and focus.
// AccesoFixture: builds the access form and then the data module, in the order of start-up,
//   records the boxes, and frees both in the order of the program's end. Give it a World
//   (tests/support/world.h) when the test connects.
// UploadWatch: while it lives, closes a modal upload form as soon as it is shown and notes
//   that it was, so that a test that presses F5 never blocks.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "data/dqor.h"
#include "forms/accesoze.h"
#include "forms/actarticulos.h"
#include "platform/widgets/application.h"
#include "platform/windows/settings.h"
#include "support/dialogrecorder.h"
#include "support/world.h"

// Readable failures for texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace acceso {

// For the messages of failed expectations.
inline std::string S(const QString& s) { return s.toStdString(); }

inline bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    f.write(bytes);
    return true;
}

inline QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The registry file with the install folder c:\tivora (a REG_SZ value).
inline const char* kRegistryWithKey =
    "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\VKT\\Tivora]\r\n"
    "\"Directorio\"=\"c:\\\\tivora\"\r\n";

class FormEnv {
public:
    FormEnv() {
        if (!dir_.isValid()) return;
        QDir().mkpath(InstallFolder());
        WriteServerList("uno\r\ndos\r\n");
        WriteRegistry(kRegistryWithKey);
        const QString ini =
            QStringLiteral("[Drives]\nC=%1\n\n[Tolvane]\nServerAddress=srv.example\n").arg(DriveC());
        WriteBytes(SettingsFile(), ini.toLocal8Bit());
        QFile::setPermissions(SettingsFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        qputenv("TIVORA_SETTINGS", SettingsFile().toLocal8Bit());
        Settings::Reload();
        QDir::setCurrent(DriveC());
        ok_ = true;
    }
    bool Ok() const { return ok_; }
    QString DriveC() const { return dir_.path() + QStringLiteral("/c"); }
    QString InstallFolder() const { return DriveC() + QStringLiteral("/tivora"); }
    QString RegistryFile() const { return dir_.path() + QStringLiteral("/registry.reg"); }
    QString SettingsFile() const { return dir_.path() + QStringLiteral("/tivora.ini"); }
    QString ErrorLog() const { return DriveC() + QStringLiteral("/ERRORES.TXT"); }
    void WriteServerList(const QByteArray& bytes) { WriteBytes(InstallFolder() + QStringLiteral("/SERVIDORES.cfg"), bytes); }
    void WriteRegistry(const QByteArray& text) {
        WriteBytes(RegistryFile(), text);
        qputenv("TIVORA_REGISTRY", RegistryFile().toLocal8Bit());
    }

private:
    QTemporaryDir dir_;
    EnvironmentGuard env_;  // after dir_: put back before the folder goes
    bool ok_ = false;
};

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
    Tfactarticulos* UploadForm() const { return form ? form->findChild<Tfactarticulos*>() : nullptr; }

    DialogRecorder dialogs;
    Tfaccesoze* form = nullptr;
    Tfdqor* module = nullptr;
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
