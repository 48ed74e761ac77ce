#pragma once
// Records what the program would show through the dialog seam and answers at once, so form
// tests never block on a box. Restores the previous hooks when it goes out of scope.

#include <QList>
#include <functional>

#include "platform/widgets/dialogs.h"

class DialogRecorder {
public:
    DialogRecorder();
    ~DialogRecorder();

    QList<Dialogs::Shown> shown;
    int beeps = 0;
    // Answer for confirmations (yes by default) and the code modal dialogs return.
    bool confirmAnswer = true;
    std::function<int(QDialog*)> onExec;  // default: reject at once

    QStringList Texts() const;
    void Clear() { shown.clear(); beeps = 0; }

private:
    Dialogs::Hooks previous_;
};
