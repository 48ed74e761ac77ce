/*
 * Implements the masked time editor. The mask 99:99:99 fixes the text at eight characters. SetText
 * and ValidateEdit read the hour, minute and second places through placeNumber, and Text turns the
 * mask's unfilled places into blanks. step rebuilds the whole time after changing the place under
 * the cursor, and resizeEvent shows the arrow buttons only when they fit beside the full text.
 */
#include "platform/widgets/timeedit.h"

#include "platform/exceptions.h"

#include <QKeyEvent>
#include <QStyle>
#include <QToolButton>

#include <optional>

namespace {

constexpr int kButtonWidth = 12;
const QString kLayout = QStringLiteral("HH:mm:ss");  // Qt's letters for the layout HH:NN:SS

// The number in one place of the layout: its digits, blanks ignored; nothing else allowed.
std::optional<int> placeNumber(const QString& text, int start) {
    // Two characters from start; a place past the end of the text is empty and gives no number.
    // For example " 7" gives 7, and "1x" gives nothing.
    const QString place = text.mid(start, 2);
    int value = 0;
    bool digits = false;
    for (QChar c : place) {
        if (c == QLatin1Char(' ')) continue;
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
        digits = true;
    }
    return digits ? std::optional<int>(value) : std::nullopt;
}

}  // namespace

TDBDateTimeEditEh::TDBDateTimeEditEh(QWidget* parent) : QLineEdit(parent) {
    setInputMask(QStringLiteral("99:99:99;_"));
    up_ = new QToolButton(this);
    down_ = new QToolButton(this);
    up_->setObjectName(QStringLiteral("UpButton"));
    down_->setObjectName(QStringLiteral("DownButton"));
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up_, down_}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRaise(true);
        b->setCursor(Qt::ArrowCursor);
    }
    connect(up_, &QToolButton::clicked, this, [this] { step(+1); });
    connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
}

void TDBDateTimeEditEh::SetText(const QString& text) {
    const auto hour = placeNumber(text, 0);
    const auto minute = placeNumber(text, 3);
    const auto second = placeNumber(text, 6);
    if (!hour && !minute && !second) {
        setText(QString());
        return;
    }
    // Some places but not all, or an impossible time such as 25:00:00, throws before setText runs,
    // so the shown text is untouched.
    if (!hour || !minute || !second || !QTime::isValid(*hour, *minute, *second))
        throw EConvertError(QStringLiteral("Invalid datetime: \"%1\"").arg(text));
    setText(TextOf(QTime(*hour, *minute, *second)));
}

QString TDBDateTimeEditEh::Text() const {
    QString shown = displayText();
    bool typed = false;
    // Any digit counts as typed; a display of only separators and '_' placeholders reads as empty.
    for (QChar c : shown) typed = typed || c.isDigit();
    if (!typed) return {};
    shown.replace(QLatin1Char('_'), QLatin1Char(' '));
    return shown;
}

QTime TDBDateTimeEditEh::Time() const {
    return QTime::fromString(Text(), kLayout);
}

void TDBDateTimeEditEh::ValidateEdit() { SetText(Text()); }

QString TDBDateTimeEditEh::TextOf(const QTime& t) { return t.toString(kLayout); }

void TDBDateTimeEditEh::step(int delta) {
    if (isReadOnly() || !isEnabled()) return;
    QTime time = Text().isEmpty() ? QTime(0, 0) : Time();
    if (!time.isValid()) return;  // half typed: nothing sensible to step from
    const int pos = cursorPosition();
    // Cursor positions 0–2 select the hour, 3–5 the minute and 6 onwards the second. Adding 24 or
    // 60 keeps the wrap positive, so Down from hour 0 gives (0 − 1 + 24) % 24 = 23, and nothing
    // carries into the other places.
    const int section = pos < 3 ? 0 : pos < 6 ? 1 : 2;
    int h = time.hour(), m = time.minute(), s = time.second();
    if (section == 0) h = (h + delta + 24) % 24;
    if (section == 1) m = (m + delta + 60) % 60;
    if (section == 2) s = (s + delta + 60) % 60;
    setText(TextOf(QTime(h, m, s)));
    // setText moves the cursor, so it is put back to keep stepping the same place.
    setCursorPosition(pos);
}

void TDBDateTimeEditEh::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() == Qt::NoModifier && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        step(event->key() == Qt::Key_Up ? +1 : -1);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TDBDateTimeEditEh::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    // A narrow editor keeps the whole time readable and leaves stepping to the keys.
    const int textWidth = fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")) + 2 * frame + 6;
    // The buttons fit only when the width holds "00:00:00", both frames, 6 spare pixels and the
    // 12-pixel button column; the right text margin then keeps digits clear of them.
    const bool room = width() >= textWidth + kButtonWidth;
    up_->setVisible(room);
    down_->setVisible(room);
    setTextMargins(0, 0, room ? kButtonWidth : 0, 0);
    const int inner = height() - 2 * frame;
    const int x = width() - frame - kButtonWidth;
    up_->setGeometry(x, frame, kButtonWidth, inner / 2);
    down_->setGeometry(x, frame + inner / 2, kButtonWidth, inner - inner / 2);
}
