/*
 * Keeps one date in date_ and shows it through QLocale in the short date format held in format_.
 * Typed text is read back by readTyped, while showDate rewrites the text from date_ after setDate,
 * before a step, before the calendar opens and on leaving the field. Up and Down match the
 * format's field letters (Fields) to the runs of the shown text (FieldAt) to choose day, month or
 * year, then go through setDate, which clamps to the range and signals only a real change. The
 * calendar is a self-deleting popup held by a guarded pointer, so calendar_ reads null again once
 * it closes.
 */
#include "platform/widgets/datepicker.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLocale>
#include <QStyle>
#include <QToolButton>

#include "platform/regional.h"

namespace {

// Width in pixels of the drop-down button, and also the right text margin kept while the popup is
// on, so text never runs under the button.
constexpr int kButtonWidth = 14;

// The day, month and year fields of a display format, in order: runs of d, M or y outside
// quoted text.
QList<QChar> Fields(const QString& format) {
    QList<QChar> fields;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        // A quote opens or closes quoted text and is no field itself, so letters between quotes
        // are skipped.
        if (c == u'\'') {
            quoted = !quoted;
            continue;
        }
        if (quoted || (c != u'd' && c != u'M' && c != u'y')) continue;
        // A letter equal to the one before belongs to the same run, so "dd/MM/yyyy" yields d, M, y
        // rather than ten letters.
        if (i > 0 && format[i - 1] == c) continue;  // the same run
        fields << c;
    }
    return fields;
}

// Which field of the shown text the cursor is in or just after: the text's runs of digits or
// of letters stand for the fields in order (a month may be a name). Between fields, the next.
int FieldAt(const QString& text, int cursor) {
    // A run starts after a gap or where digits turn to letters or back, so "12Jan2000" gives three
    // runs; text[i - 1] is read only when the last run ends at i, so i is at least 1 there.
    QList<std::pair<int, int>> runs;  // [start, end)
    for (int i = 0; i < int(text.size()); ++i) {
        if (!text[i].isLetterOrNumber()) continue;
        if (runs.isEmpty() || runs.last().second != i || text[i - 1].isDigit() != text[i].isDigit())
            runs.append({i, i});
        runs.last().second = i + 1;
    }
    // The first run ending at or past the cursor wins: in "05/03/2024" cursor 2, just after "05",
    // gives field 0, and cursor 3, after the slash, gives field 1.
    for (int k = 0; k < int(runs.size()); ++k)
        if (cursor <= runs[k].second) return k;
    // Past the last run the last field; with no runs at all, 0.
    return qMax(int(runs.size()) - 1, 0);
}

}  // namespace

TDateTimePicker::TDateTimePicker(QWidget* parent)
    : QLineEdit(parent), date_(2000, 1, 1), format_(ShortDateFormat()) {
    button_ = new QToolButton(this);
    button_->setObjectName(QStringLiteral("DropDownButton"));
    button_->setArrowType(Qt::DownArrow);
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setAutoRaise(true);
    button_->setCursor(Qt::ArrowCursor);
    button_->setVisible(false);
    connect(button_, &QToolButton::clicked, this, [this] { ShowCalendar(); });
    // textEdited fires only on the operator's edits, not on setText, so showDate never feeds back
    // into readTyped.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) { readTyped(text); });
    showDate();
}

void TDateTimePicker::setDate(const QDate& date) {
    if (!date.isValid()) return;
    // An out-of-range date is clamped; the text is rewritten even when nothing changed, which
    // drops any half-typed text, and dateChanged fires only for a different date.
    const QDate d = qBound(minimumDate(), date, maximumDate());
    const bool changed = d != date_;
    date_ = d;
    showDate();
    if (changed) emit dateChanged(date_);
}

void TDateTimePicker::setCalendarPopup(bool on) {
    popup_ = on;
    button_->setVisible(on);
    setTextMargins(0, 0, on ? kButtonWidth : 0, 0);
}

void TDateTimePicker::showDate() {
    const int cursor = cursorPosition();
    setText(QLocale().toString(date_, format_));
    // The cursor stays where it was, cut to the new text's length, so a step keeps the cursor on
    // the field it stepped.
    setCursorPosition(qMin(cursor, int(text().size())));
}

void TDateTimePicker::readTyped(const QString& text) {
    // Read with the same locale and format used to show it; unreadable, out-of-range or unchanged
    // text is ignored and left on screen until showDate replaces it.
    const QDate d = QLocale().toDate(text.trimmed(), format_);
    if (!d.isValid() || d < minimumDate() || d > maximumDate() || d == date_) return;
    date_ = d;
    emit dateChanged(date_);
}

void TDateTimePicker::step(int delta) {
    if (isReadOnly() || !isEnabled()) return;
    showDate();  // from the date held, whatever was half typed
    const QList<QChar> fields = Fields(format_);
    if (fields.isEmpty()) return;
    const int pos = cursorPosition();
    // A field index beyond the format's fields falls back to the last field; with "dd/MM/yyyy" and
    // the cursor at 4, run 1 selects M and the month is stepped.
    const QChar field = fields.value(FieldAt(text(), pos), fields.last());
    QDate d = date_;
    if (field == u'd') d = d.addDays(delta);
    else if (field == u'M') d = d.addMonths(delta);
    else d = d.addYears(delta);
    // addMonths and addYears move to the last valid day of the month, so 31 January plus one month
    // gives the end of February; a step giving no valid date changes nothing.
    if (!d.isValid()) return;
    setDate(d);
    // setDate rewrote the text, so the cursor is put back on the field just stepped.
    setCursorPosition(qMin(pos, int(text().size())));
}

void TDateTimePicker::ShowCalendar() {
    // calendar_ is non-null while a calendar is open, so a second call opens nothing.
    if (!popup_ || !isEnabled() || isReadOnly() || calendar_) return;
    showDate();
    auto* calendar = new QCalendarWidget(this);
    calendar->setObjectName(QStringLiteral("Calendar"));
    calendar->setWindowFlags(Qt::Popup);
    // With Qt::Popup the calendar closes on a click outside it, and closing deletes it, which
    // clears calendar_.
    calendar->setAttribute(Qt::WA_DeleteOnClose);
    calendar->setMinimumDate(minimumDate());
    calendar->setMaximumDate(maximumDate());
    calendar->setSelectedDate(date_);
    // Both a click and activation (Enter or double click) take the date and close; setDate clamps
    // it again.
    auto take = [this, calendar](QDate d) {
        setDate(d);
        calendar->close();
    };
    connect(calendar, &QCalendarWidget::clicked, this, take);
    connect(calendar, &QCalendarWidget::activated, this, take);
    calendar->adjustSize();
    // A popup is a top-level window, so it is placed in global coordinates just under the field.
    calendar->move(mapToGlobal(QPoint(0, height())));
    calendar->show();
    // focusOutEvent sees this reason and leaves the text alone while focus moves to the calendar.
    calendar->setFocus(Qt::PopupFocusReason);
    calendar_ = calendar;
}

void TDateTimePicker::keyPressEvent(QKeyEvent* event) {
    // The keypad modifier is masked off so keypad arrows step too.
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        step(event->key() == Qt::Key_Up ? +1 : -1);
        event->accept();
        return;
    }
    if ((mods == Qt::AltModifier && event->key() == Qt::Key_Down) || (mods == Qt::NoModifier && event->key() == Qt::Key_F4)) {
        ShowCalendar();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TDateTimePicker::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Leaving the field throws away unreadable text by showing date_ again, except when focus goes
    // to the calendar popup.
    if (event->reason() != Qt::PopupFocusReason) showDate();
}

void TDateTimePicker::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    // The button sits inside the frame at the right edge, over the text margin reserved by
    // setCalendarPopup.
    button_->setGeometry(width() - frame - kButtonWidth, frame, kButtonWidth, height() - 2 * frame);
}
