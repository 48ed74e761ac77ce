#pragma once
// The application object: the message loop, the main form, and the one place where an
// exception that escapes a handler is caught and handed to the installed handler.

#include <QApplication>
#include <functional>

#include "platform/exceptions.h"

class TForm;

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

    TForm* MainForm = nullptr;
    void Terminate();
    bool Terminated() const { return terminated_; }

private:
    bool terminated_ = false;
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
