#pragma once
// The application object: the message loop, the main form, and the one place where an
// exception that escapes a handler is caught and handed to the installed handler.

#include <QApplication>
#include <QList>
#include <QPointer>
#include <functional>
#include <type_traits>

#include "platform/exceptions.h"
#include "platform/widgets/form.h"

// File names are UTF-8 here, as Qt takes them. The database client converts them with the C
// library's character set, which is plain ASCII where the locale is unset (a scheduled job) or
// not installed, and then refuses any folder with an accented letter: its character set is
// made UTF-8 when it is not.
void UseUtf8FileNames();

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // The handler for exceptions that no handler catches; empty until the data module installs one.
    std::function<void(QObject* Sender, Exception& E)> OnException;

    // What the loop does with an exception that escaped a handler: the silent abort is dropped,
    // anything else goes to OnException or, with none installed, to the standard error box.
    void HandleException(QObject* sender, Exception& e);
    void HandleForeignException(const std::exception& e);
    // The standard error box: the message with a full stop added when its last character's
    // code is above that of ".", the application's title as caption.
    void ShowException(const Exception& e);
    static QString StandardBoxText(const QString& message);
    // The fatal box of a failed start, captioned "Application Error".
    static void ShowFatal(const QString& className, const QString& message);

    // The program file's name without folder and extension, first letter as written, the rest in lower case.
    QString Title() const;

    // The creation operation of start-up: builds an object that the application owns and keeps
    // it in `reference` (the object's own constructor may set it earlier); the first form built
    // becomes the main form. When the building fails, `reference` is set back to empty and the
    // exception goes on to the caller.
    template <typename T, typename... Args>
    void CreateForm(T*& reference, Args&&... args) {
        try {
            T* object = new T(std::forward<Args>(args)...);
            reference = object;
            owned_.append(object);
            if constexpr (std::is_base_of_v<TForm, T>)
                if (!MainForm) MainForm = object;
        } catch (...) {
            reference = nullptr;
            throw;
        }
    }

    // The program's lifetime: `create` builds the long-lived objects with CreateForm. A failure
    // there is fatal (the "Application Error" box, result 1, no form shown). Otherwise the main
    // form is shown and the loop runs until the main form is closed; then the owned objects
    // are freed, the last created first, and the result is 0 (after a stop signal, its code).
    int Run(const std::function<void()>& create);

    TForm* MainForm = nullptr;
    void Terminate();
    bool Terminated() const { return terminated_; }

    // Stop signals (SIGTERM, SIGINT, SIGHUP) end the program as closing the main form does, with
    // the exit code 128 + the signal's number. They are held back from every thread and read by
    // the loop: the database client, once loaded, shuts its connections down from a handler of
    // its own on SIGTERM and SIGINT, and would do so under the program's feet. main() calls
    // HoldStopSignals() first, before any thread or library starts.
    static void HoldStopSignals();
    // True once a stop signal has come; a long run that takes no messages asks between steps.
    bool StopRequested();
    int StopCode() const { return stopCode_; }

private:
    void freeOwned();
    bool TakeStopSignal();

    bool terminated_ = false;
    int stopCode_ = 0;
    QList<QPointer<QObject>> owned_;
};

extern TApplication* Application;

// Runs a call and routes whatever it throws through the application, as the loop does for
// a handler. Used where a platform step (a form's creation handler) must not let it escape.
template <typename F>
void RunGuarded(QObject* sender, F&& f) {
    try {
        f();
    } catch (Exception& e) {
        Application->HandleException(sender, e);
    } catch (const std::exception& e) {
        Application->HandleForeignException(e);
    }
}
