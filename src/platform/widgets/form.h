#pragma once
// A form: a top-level window that owns its components (its QObject children), with the
// platform's activation, key preview, closing and modal showing.

#include <QBasicTimer>
#include <QFont>
#include <QWidget>

enum TCloseAction { caNone, caHide, caFree, caMinimize };

class QEventLoop;

class TForm : public QWidget {
    Q_OBJECT
public:
    explicit TForm(QWidget* owner = nullptr);
    ~TForm() override;

    // Key preview: the form sees key-downs of its controls before the focused control does.
    bool KeyPreview = false;

    // Shows the form modally: every other window of the program is disabled until it is
    // closed; the form is then hidden, not freed.
    int ShowModal();
    bool Modal() const { return modalLoop_ != nullptr; }
    // Asks the form to close, as the close box does.
    void Close();
    // Invalidates and paints the form and its controls at once.
    void Repaint();
    // Paints at once what has changed on the form since it was last painted.
    void Update();

    // The form most recently activated among the program's forms.
    static TForm* ActiveForm();

    // The forms' "MS Sans Serif", or the closest font this machine has, at a character height.
    static QFont SansSerif(int pixelSize);

    // The stored outer size. The form is built at its stored client size; where a window manager
    // puts a frame around it, the client area is made such that frame and all come to this size.
    void SetOuterSize(QSize outer) { outerSize_ = outer; }

protected:
    // Handlers the forms override.
    virtual void DoActivate() {}
    virtual void DoKeyDown(int& key, Qt::KeyboardModifiers shift) { Q_UNUSED(key); Q_UNUSED(shift); }
    virtual void DoClose(TCloseAction& action) { Q_UNUSED(action); }

    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

private:
    // The focus has entered the form, by the window system's word or, where none comes, by the
    // form's own once it is shown.
    void Activated();
    void FitOuterSize();

    QEventLoop* modalLoop_ = nullptr;
    int modalResult_ = 0;
    bool activatedWhileShown_ = false;
    QBasicTimer ownActivation_;
    QSize outerSize_;
    bool outerFitted_ = false;
};
