#pragma once
// Stand-in for the speed button: a flat button that never takes the focus, with its caption
// under or beside a picture. The pictures the system uses are drawn here, not read from files.

#include <QPixmap>
#include <QToolButton>

#include <functional>

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop };

class TSpeedButton : public QToolButton {
    Q_OBJECT
public:
    explicit TSpeedButton(QWidget* parent = nullptr);

    void SetGlyph(const QPixmap& glyph);
    void SetLayout(TButtonLayout layout);
    // The button's own Enabled, whatever its parents are.
    bool Enabled() const { return !testAttribute(Qt::WA_ForceDisabled); }
    void SetEnabled(bool enabled) { setEnabled(enabled); }

    // The click handler; a press of the mouse and Click() both run it.
    std::function<void()> OnClick;
    // Runs the click handler when the button is enabled.
    void Click();
};

// Two green arrows chasing each other in a circle (the export button).
QPixmap GlyphCirclingArrows(QSize size = QSize(46, 32));
// A red cross (cancel: 46 x 32; leave: 16 x 16).
QPixmap GlyphRedCross(QSize size);
