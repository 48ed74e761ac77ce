#include "platform/application.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFileInfo>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <csignal>

#include "platform/dialogs.h"

TApplication* Application = nullptr;

namespace {

// A request to stop from outside (kill, Ctrl+C, the end of the session) reaches the loop
// through a pipe: a signal handler may do nothing else safely.
int stopPipe[2] = {-1, -1};
const int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onStopSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(stopPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

// While the program runs, a stop signal ends it as closing the main form does, so the data
// module still closes its connections. Without this the database client, once loaded, keeps
// the process alive on SIGTERM and SIGINT. The handlers must be in place before the client
// is loaded: it then passes these signals on to them instead of acting on its own.
class TApplication::StopSignals {
public:
    explicit StopSignals(TApplication* app) {
        if (stopPipe[0] < 0 && ::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
        notifier_ = new QSocketNotifier(stopPipe[0], QSocketNotifier::Read, app);
        QObject::connect(notifier_, &QSocketNotifier::activated, app, [app] {
            char buf[16];
            while (::read(stopPipe[0], buf, sizeof buf) > 0) {
            }
            // Every loop ends, a box's or a modal form's included, so that nothing waits for
            // an operator who is not there.
            app->Terminate();
            QCoreApplication::exit(0);
        });
        struct sigaction sa {};
        sa.sa_handler = onStopSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < std::size(kStopSignals); ++i) ::sigaction(kStopSignals[i], &sa, &previous_[i]);
        installed_ = true;
    }
    ~StopSignals() {
        if (installed_)
            for (std::size_t i = 0; i < std::size(kStopSignals); ++i) ::sigaction(kStopSignals[i], &previous_[i], nullptr);
        delete notifier_;
    }

private:
    QSocketNotifier* notifier_ = nullptr;
    struct sigaction previous_[std::size(kStopSignals)] {};
    bool installed_ = false;
};

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    Application = this;
    setQuitOnLastWindowClosed(false);
}

TApplication::~TApplication() {
    freeOwned();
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
    StopSignals stopSignals(this);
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
        return 0;
    }
    if (MainForm) MainForm->show();
    const int code = exec();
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
