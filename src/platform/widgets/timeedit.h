#pragma once
// Stand-in for the time editor TDBDateTimeEditEh (kind "time"): a line edit whose text is the
// fixed layout "HH:NN:SS" or empty. The operator types the digits over a mask; two small
// arrow buttons (shown when the editor is wide enough) and the Up and Down keys step the hour,
// minute or second under the cursor.

#include <QLineEdit>
#include <QTime>

class QToolButton;

class TDBDateTimeEditEh : public QLineEdit {
    Q_OBJECT
public:
    explicit TDBDateTimeEditEh(QWidget* parent = nullptr);

    // Characters 1-2 are the hour, 4-5 the minute and 7-8 the second; a place holds a number
    // when it holds digits (blanks ignored). No number at all empties the editor; three that
    // form a time show it; anything else throws EConvertError "Invalid datetime: "<text>""
    // and leaves the editor as it was.
    void SetText(const QString& text);
    // The shown text: "" when nothing has been typed, else "HH:NN:SS" with a blank for each
    // digit not typed yet.
    QString Text() const;
    // The time shown, invalid when the text is empty or not a whole time.
    QTime Time() const;
    // What the operator typed, read as SetText reads a text: an empty field stays empty, a
    // whole time is shown as such, anything else is refused with SetText's error and left as
    // typed.
    void ValidateEdit();
    // A time in the editor's layout.
    static QString TextOf(const QTime& t);

    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void step(int delta);

    QToolButton* up_;
    QToolButton* down_;
};
