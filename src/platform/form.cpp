#include "platform/form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>

#include "platform/application.h"

namespace {
QPointer<TForm> lastActive;
bool lastActiveWasModal = false;
}  // namespace

TForm::TForm(QWidget* owner) : QWidget(owner, Qt::Window) {
    qApp->installEventFilter(this);
}

TForm::~TForm() {
    if (qApp) qApp->removeEventFilter(this);
}

TForm* TForm::ActiveForm() { return lastActive.data(); }

QFont TForm::SansSerif(int pixelSize) {
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"), QStringLiteral("Arial"),
                      QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    return font;
}

bool TForm::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) {
        // A form is activated when the focus comes from no form or from a form that is not
        // modal; coming back from a modal form or a box does not activate it again.
        TForm* previous = lastActive.data();
        bool activate = previous != this && !(previous && lastActiveWasModal);
        lastActive = this;
        lastActiveWasModal = Modal();
        if (activate) DoActivate();
    }
    return QWidget::event(e);
}

bool TForm::eventFilter(QObject* watched, QEvent* e) {
    if (KeyPreview && e->type() == QEvent::KeyPress && isEnabled()) {
        auto* w = qobject_cast<QWidget*>(watched);
        // Only once per key: Qt also offers the event to the parents of the focused widget.
        if (w && w->window() == this && w == QApplication::focusWidget()) {
            auto* ke = static_cast<QKeyEvent*>(e);
            int key = ke->key();
            DoKeyDown(key, ke->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
        }
    }
    return QWidget::eventFilter(watched, e);
}

void TForm::closeEvent(QCloseEvent* e) {
    TCloseAction action = Modal() ? caHide : (Application && Application->MainForm == this ? caFree : caHide);
    DoClose(action);
    if (action == caNone) {
        e->ignore();
        return;
    }
    if (Application && Application->MainForm == this) {
        // Closing the main form ends the program; the application frees it at the end.
        e->ignore();
        Application->Terminate();
        return;
    }
    e->accept();
    if (modalLoop_) modalLoop_->exit(modalResult_ ? modalResult_ : 2);
}

int TForm::ShowModal() {
    QList<QWidget*> disabled;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible() && w->isEnabled()) {
            w->setEnabled(false);
            disabled.append(w);
        }
    // A form owned by one of those was disabled with its owner; a window can be enabled on its own.
    setEnabled(true);
    QEventLoop loop;
    modalLoop_ = &loop;
    modalResult_ = 0;
    setWindowModality(Qt::ApplicationModal);
    show();
    activateWindow();
    int result = loop.exec();
    modalLoop_ = nullptr;
    hide();
    for (QWidget* w : disabled) w->setEnabled(true);
    if (!disabled.isEmpty()) disabled.first()->activateWindow();
    return result;
}

void TForm::Close() { QWidget::close(); }

void TForm::Repaint() { repaint(); }
