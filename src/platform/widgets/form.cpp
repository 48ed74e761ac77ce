#include "platform/widgets/form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>

#include "platform/widgets/application.h"

namespace {
QPointer<TForm> lastActive;
bool lastActiveWasModal = false;

// Posted to a form when it is shown: taken from the queue, the form asks the window system
// for the focus, and takes its activation itself when none comes in a moment.
const QEvent::Type kShownEvent = QEvent::Type(QEvent::registerEventType());
// How long the window system has to activate a form that it was asked to.
constexpr int kOwnActivationMs = 100;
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
    switch (e->type()) {
    case QEvent::Show:
        if (!e->spontaneous()) QCoreApplication::postEvent(this, new QEvent(kShownEvent));
        break;
    case QEvent::Hide:
        // Minimising is no new showing.
        if (!e->spontaneous()) activatedWhileShown_ = false;
        break;
    case QEvent::WindowActivate:
        // A request made while the form was shown may be answered after it was hidden.
        if (isVisible()) Activated();
        break;
    case QEvent::Move: FitOuterSize(); break;
    default:
        if (e->type() == kShownEvent) {
            if (!isVisible()) return true;
            if (!activatedWhileShown_) {
                // Ask the window system for the focus. Without a window manager (a bare X
                // server), or where the request is refused, no activation would ever come: the
                // form then takes it itself, a moment later.
                activateWindow();
                ownActivation_.start(kOwnActivationMs, this);
            }
            FitOuterSize();
            return true;
        }
        break;
    }
    return QWidget::event(e);
}

void TForm::timerEvent(QTimerEvent* e) {
    if (e->timerId() != ownActivation_.timerId()) return QWidget::timerEvent(e);
    ownActivation_.stop();
    if (isVisible() && !activatedWhileShown_) Activated();
}

void TForm::Activated() {
    // A form is activated when the focus comes from no form or from a form that is not
    // modal; coming back from a modal form or a box does not activate it again, and neither
    // does a second word of the same showing (the window system's after the form's own).
    TForm* previous = lastActive.data();
    const bool activate = !activatedWhileShown_ && !(previous && previous != this && lastActiveWasModal);
    lastActive = this;
    lastActiveWasModal = Modal();
    activatedWhileShown_ = true;
    if (activate) DoActivate();
}

void TForm::FitOuterSize() {
    // The offscreen platform's frame is a stand-in that nobody sees.
    static const bool offscreen = QGuiApplication::platformName() == QLatin1String("offscreen");
    if (!outerSize_.isValid() || outerFitted_ || offscreen || !isVisible()) return;
    const QSize frame = frameGeometry().size();
    if (frame == size()) return;  // no frame, or not known yet
    outerFitted_ = true;
    resize(outerSize_ - (frame - size()));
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
    int result = loop.exec();
    modalLoop_ = nullptr;
    hide();
    for (QWidget* w : disabled) w->setEnabled(true);
    if (!disabled.isEmpty()) disabled.first()->activateWindow();
    return result;
}

void TForm::Close() { QWidget::close(); }

void TForm::Repaint() { repaint(); }

// The update request that the form would get from the loop, handled now: what was marked
// for painting is painted and put on screen; no message is taken.
void TForm::Update() {
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(this, &request);
}
