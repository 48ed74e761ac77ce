#pragma once
// The one seam through which the system shows boxes, beeps and modal forms. The program uses
// Qt's dialogs; tests install a recorder that notes what would be shown and answers at once.

#include <QString>
#include <functional>

class QWidget;
class QDialog;

namespace Dialogs {

enum class Kind {
    Plain,      // plain message box: no icon, one OK button, the application's title as caption
    Error,      // error box: caption "Error", error icon, one OK button
    Standard,   // the application's standard error box: stop icon, the application's title as caption
    Fatal,      // "Application Error"
    Confirm,    // a yes/no question; answers true for yes
};

struct Shown {
    Kind kind;
    QString caption;
    QString text;
};

// Shows a box and waits until it is closed. Returns true for OK/yes.
bool Show(Kind kind, const QString& caption, const QString& text);
void Beep();
// Runs a modal dialog (the find dialog of the grid, for instance); returns its result code.
int Exec(QDialog* dialog);

// The seam itself: tests replace it. Each function may be empty (then Qt is used).
struct Hooks {
    std::function<bool(const Shown&)> show;
    std::function<void()> beep;
    std::function<int(QDialog*)> exec;
};
void SetHooks(Hooks hooks);
const Hooks& CurrentHooks();

}  // namespace Dialogs
