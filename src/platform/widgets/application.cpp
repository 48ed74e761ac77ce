#include "platform/widgets/application.h"

#include <langinfo.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QFileInfo>
#include <QSocketNotifier>
#include <QWidget>

#include <clocale>
#include <csignal>
#include <cstring>

#include "platform/firebird/sqlconnection.h"
#include "platform/widgets/dialogs.h"

TApplication* Application = nullptr;

namespace {
int stopSignals = -1;  // the signalfd that receives the held-back stop signals
}  // namespace

void TApplication::HoldStopSignals() {
    if (stopSignals >= 0) return;
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, s);
    // Threads started later inherit the mask, so no thread ever runs a handler for them.
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return;
    stopSignals = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (stopSignals < 0) pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void UseUtf8FileNames() {
    const char* codeset = ::nl_langinfo(CODESET);
    if (codeset && std::strcmp(codeset, "UTF-8") == 0) return;
    std::setlocale(LC_CTYPE, "C.UTF-8");
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    Application = this;
    UseUtf8FileNames();  // after Qt has taken the environment's locale
    setQuitOnLastWindowClosed(false);
    // The busy pointer while a database connection opens.
    TSQLConnection::OnBusy = [](bool busy) {
        if (busy) setOverrideCursor(Qt::WaitCursor);
        else restoreOverrideCursor();
    };
    if (stopSignals >= 0) {
        auto* notifier = new QSocketNotifier(qintptr(stopSignals), QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] { TakeStopSignal(); });
    }
}

bool TApplication::TakeStopSignal() {
    signalfd_siginfo info{};
    if (stopSignals < 0 || ::read(stopSignals, &info, sizeof info) != ssize_t(sizeof info)) return false;
    if (stopCode_ == 0) stopCode_ = 128 + int(info.ssi_signo);
    // Every loop ends, a box's or a modal form's included, so nothing waits for an operator
    // who is not there; the owned objects are then freed as at a normal end.
    terminated_ = true;
    QCoreApplication::exit(stopCode_);
    return true;
}

bool TApplication::StopRequested() { return stopCode_ != 0 || TakeStopSignal(); }

TApplication::~TApplication() {
    freeOwned();
    TSQLConnection::OnBusy = nullptr;
    if (Application == this) Application = nullptr;
}

void TApplication::freeOwned() {
    // The last created first: the data module closes its connections before the forms go.
    while (!owned_.isEmpty()) {
        QPointer<QObject> object = owned_.takeLast();
        if (object == MainForm) MainForm = nullptr;
        delete object.data();
    }
}

int TApplication::Run(const std::function<void()>& create) {
    terminated_ = false;
    try {
        create();
    } catch (Exception& e) {
        ShowFatal(e.ClassName(), e.Message());
        return 1;
    } catch (const std::exception& e) {
        ShowFatal(QStringLiteral("Exception"), QString::fromLocal8Bit(e.what()));
        return 1;
    }
    // Asked to stop while the forms were being built (a box of the access form's creation).
    if (terminated_) {
        freeOwned();
        return stopCode_;
    }
    if (MainForm) MainForm->show();
    int code = exec();
    // A stop signal's code stands, whatever closing the forms afterwards asked for.
    if (stopCode_) code = stopCode_;
    freeOwned();
    return code;
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (Exception& e) {
        HandleException(receiver, e);
    } catch (const std::exception& e) {
        HandleForeignException(e);
    }
    return true;
}

void TApplication::HandleException(QObject* sender, Exception& e) {
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    if (dynamic_cast<EAbort*>(&e)) return;
    if (OnException)
        OnException(sender, e);
    else
        ShowException(e);
}

void TApplication::HandleForeignException(const std::exception& e) {
    // Not one of ours: the platform's own box, never the installed handler.
    Dialogs::Show(Dialogs::Kind::Standard, Title(), StandardBoxText(QString::fromLocal8Bit(e.what())));
}

QString TApplication::StandardBoxText(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > u'.') return message + u'.';
    return message;
}

void TApplication::ShowException(const Exception& e) {
    Dialogs::Show(Dialogs::Kind::Standard, Title(), StandardBoxText(e.Message()));
}

void TApplication::ShowFatal(const QString& className, const QString& message) {
    Dialogs::Show(Dialogs::Kind::Fatal, QStringLiteral("Application Error"),
                  QStringLiteral("Exception %1: %2").arg(className, message));
}

QString TApplication::Title() const {
    QString name = QFileInfo(applicationFilePath()).completeBaseName();
    if (name.isEmpty()) name = QFileInfo(arguments().value(0)).completeBaseName();
    if (name.isEmpty()) return name;
    return name.left(1) + name.mid(1).toLower();
}

void TApplication::Terminate() {
    terminated_ = true;
    quit();
}
