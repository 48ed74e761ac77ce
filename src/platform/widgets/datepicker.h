#pragma once
// Stand-in for the date picker TDateTimePicker (kind date): the date shown in a display format
// with a drop-down calendar, any date from 1 January 1 to 31 December 9999. Qt's own date
// editor cannot hold a date before the year 100, so a window that starts earlier would come
// back changed.
//
// The operator types over the text: a text that reads as a date in the display format becomes
// the date at once; leaving the field shows the date again, so what could not be read goes.
// Up and Down step the day, month or year under the cursor; the button, Alt+Down or F4 drop the
// calendar down.

#include <QCalendarWidget>
#include <QDate>
#include <QLineEdit>
#include <QPointer>

class QToolButton;

class TDateTimePicker : public QLineEdit {
    Q_OBJECT
public:
    explicit TDateTimePicker(QWidget* parent = nullptr);

    QDate date() const { return date_; }
    // An invalid date changes nothing; one outside the range is taken at its nearest end.
    void setDate(const QDate& date);
    static QDate minimumDate() { return QDate(1, 1, 1); }
    static QDate maximumDate() { return QDate(9999, 12, 31); }

    bool calendarPopup() const { return popup_; }
    void setCalendarPopup(bool on);

    QToolButton* DropDownButton() const { return button_; }
    void ShowCalendar();
    QCalendarWidget* Calendar() const { return calendar_; }  // while dropped down

signals:
    void dateChanged(const QDate& date);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showDate();
    void readTyped(const QString& text);
    void step(int delta);

    QDate date_;
    const QString format_;
    bool popup_ = false;
    QToolButton* button_;
    QPointer<QCalendarWidget> calendar_;
};
