/*
 * Replaces the dialog hooks with recorders while it lives, keeping the earlier hooks to restore
 * them in the destructor.
 */
#include "support/dialogrecorder.h"

#include <QDialog>
#include <QStringList>

DialogRecorder::DialogRecorder() : previous_(Dialogs::CurrentHooks()) {
    Dialogs::Hooks h;
    h.show = [this](const Dialogs::Shown& s) {
        shown.append(s);
        // Only confirmations take confirmAnswer; every other kind answers true.
        return s.kind == Dialogs::Kind::Confirm ? confirmAnswer : true;
    };
    h.beep = [this] { ++beeps; };
    // Without onExec, a modal dialog returns Rejected at once.
    h.exec = [this](QDialog* d) { return onExec ? onExec(d) : int(QDialog::Rejected); };
    Dialogs::SetHooks(h);
}

DialogRecorder::~DialogRecorder() { Dialogs::SetHooks(previous_); }

QStringList DialogRecorder::Texts() const {
    QStringList t;
    for (const auto& s : shown) t << s.text;
    return t;
}
