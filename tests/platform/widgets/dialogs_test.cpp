// The boxes as the program shows them (no recorder): what they show is plain text.

#include "platform/widgets/dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

namespace {

// Runs once for each of the five box kinds.
class RealBoxes : public ::testing::TestWithParam<Dialogs::Kind> {};

TEST_P(RealBoxes, ShowTheirTextAsPlainText) {
    // The markup and the ampersand would change the label's text if the box rendered rich text.
    const QString text = QStringLiteral("No se encontró el equipo servidor con nombre <b>srv</b> & <i>x");
    Qt::TextFormat format = Qt::AutoText;
    QString shown;
    bool seen = false;
    // Dialogs::Show blocks in the box's modal loop. Every 5 ms this timer looks for the active
    // modal QMessageBox, records its text format and the label with the given text, and closes it
    // with No so Show returns.
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        seen = true;
        format = box->textFormat();
        for (QLabel* label : box->findChildren<QLabel*>())
            if (label->text() == text) shown = label->text();
        box->done(QMessageBox::No);
    });
    closer.start();
    Dialogs::Show(GetParam(), QStringLiteral("Error"), text);
    closer.stop();
    ASSERT_TRUE(seen);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shown, text);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, RealBoxes,
                         ::testing::Values(Dialogs::Kind::Plain, Dialogs::Kind::Error, Dialogs::Kind::Standard,
                                           Dialogs::Kind::Fatal, Dialogs::Kind::Confirm));

}  // namespace
