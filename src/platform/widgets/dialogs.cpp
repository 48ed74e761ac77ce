/*
 * Routes every message box, beep and modal dialog through one process-wide Hooks value. Each call
 * runs the installed hook when one is set, and otherwise falls back to Qt's own box, beep or
 * dialog exec.
 */
#include "platform/widgets/dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>

namespace Dialogs {
namespace {
// A function-local static, so the hooks exist on first use whatever the order of static
// initialisation.
Hooks& hooks() {
    static Hooks h;
    return h;
}
}  // namespace

void SetHooks(Hooks h) { hooks() = std::move(h); }
const Hooks& CurrentHooks() { return hooks(); }

bool Show(Kind kind, const QString& caption, const QString& text) {
    if (hooks().show) return hooks().show(Shown{kind, caption, text});
    QMessageBox box;
    box.setWindowTitle(caption);
    // What a box shows is text, never markup: a server line or a message may hold "<b>".
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    switch (kind) {
    case Kind::Plain: box.setIcon(QMessageBox::NoIcon); break;
    case Kind::Error:
    case Kind::Standard:
    case Kind::Fatal: box.setIcon(QMessageBox::Critical); break;
    case Kind::Confirm: box.setIcon(QMessageBox::Question); break;
    }
    // Only Confirm gets Yes and No, with No as the default so Enter answers no; every other kind
    // returns true once OK closes it.
    if (kind == Kind::Confirm) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
    return true;
}

void Beep() {
    if (hooks().beep) return hooks().beep();
    QApplication::beep();
}

int Exec(QDialog* dialog) {
    if (hooks().exec) return hooks().exec(dialog);
    return dialog->exec();
}

}  // namespace Dialogs
