/*
 * Checks the speed button through its public calls and through Qt. Click runs OnClick only while
 * the button's own Enabled flag is set. A real mouse click runs the handler without moving the
 * focus. SetLayout maps onto Qt's tool-button style and layout direction. Each glyph pixmap comes
 * out at its size, with a transparent corner and mostly its own colour.
 */
#include "platform/widgets/speedbutton.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>

namespace {

TEST(SpeedButton, ClickRunsTheHandlerOnlyWhenEnabled) {
    QWidget parent;
    // Created with new because the parent widget deletes its children when it goes out of scope.
    auto* button = new TSpeedButton(&parent);
    int clicks = 0;
    button->OnClick = [&] { ++clicks; };
    button->Click();
    EXPECT_EQ(clicks, 1);

    button->SetEnabled(false);
    button->Click();
    EXPECT_EQ(clicks, 1);

    // Its own Enabled counts, not that of the window it sits in.
    button->SetEnabled(true);
    parent.setEnabled(false);
    button->Click();
    EXPECT_EQ(clicks, 2);

    // A button that has no handler assigned, so Click has nothing to call.
    TSpeedButton noHandler;
    EXPECT_NO_THROW(noHandler.Click());
}

TEST(SpeedButton, MouseClickRunsTheHandlerAndNeverTakesTheFocus) {
    QWidget window;
    auto* button = new TSpeedButton(&window);
    button->resize(65, 50);
    int clicks = 0;
    button->OnClick = [&] { ++clicks; };
    window.show();
    // Waits until the window is shown, so the simulated click reaches a visible button.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    // Both the policy and the actual focus are checked after the click.
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(button->hasFocus());
    EXPECT_TRUE(button->autoRaise());
}

TEST(SpeedButton, LayoutPlacesTheCaption) {
    TSpeedButton button;
    button.SetLayout(blGlyphTop);
    EXPECT_EQ(button.toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    button.SetLayout(blGlyphRight);
    EXPECT_EQ(button.toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    // The glyph goes on the right by keeping the caption beside the icon and reversing the layout
    // direction.
    EXPECT_EQ(button.layoutDirection(), Qt::RightToLeft);
    button.SetGlyph(GlyphRedCross(QSize(16, 16)));
    // Setting a glyph makes iconSize follow the pixmap's size.
    EXPECT_EQ(button.iconSize(), QSize(16, 16));
}

// Counts the pixels whose colour is mostly of one channel.
int dominant(const QImage& image, int channel) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Pixels with alpha below 200 are skipped, so anti-aliased edges and the transparent
            // background don't count.
            if (c.alpha() < 200) continue;
            const int v[3] = {c.red(), c.green(), c.blue()};
            // The channel must exceed 100 and be more than twice each of the other two. For red
            // (channel 0), (200, 90, 40) counts, but (200, 110, 40) does not, because 200 is not
            // above 220.
            if (v[channel] > 100 && v[channel] > 2 * v[(channel + 1) % 3] && v[channel] > 2 * v[(channel + 2) % 3]) ++n;
        }
    return n;
}

TEST(SpeedButton, GlyphsAreDrawnInTheirSizeAndColour) {
    struct Glyph {
        QPixmap pixmap;
        QSize size;
        int channel;
    };
    // The channel index follows dominant's order: 1 is green for the arrows, 0 is red for the
    // crosses.
    const Glyph glyphs[] = {{GlyphCirclingArrows(), QSize(46, 32), 1},
                            {GlyphRedCross(QSize(46, 32)), QSize(46, 32), 0},
                            {GlyphRedCross(QSize(16, 16)), QSize(16, 16), 0}};
    for (const Glyph& g : glyphs) {
        const QImage image = g.pixmap.toImage();
        EXPECT_EQ(image.size(), g.size);
        // At least a twentieth of the pixels must be of the glyph's colour. For 46×32 = 1472 that
        // means more than 73; for 16×16 = 256 it means more than 12.
        EXPECT_GT(dominant(image, g.channel), g.size.width() * g.size.height() / 20);
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);  // transparent corner
    }
}

}  // namespace
