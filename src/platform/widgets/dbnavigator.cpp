/*
 * Builds the navigator strip: an 18-pixel row of four flat, unfocusable arrow buttons named First,
 * Prior, Next and Last, laid edge to edge with no margins and each disabled from the start.
 */
#include "platform/widgets/dbnavigator.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

TDBNavigator::TDBNavigator(QWidget* owner, const QString& name) : QWidget(owner) {
    setObjectName(name);
    setFixedHeight(18);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The icons and names arrays run in the order of the Button enum, so buttons_[nbFirst] is the
    // First button and ButtonOf finds each button by its enum value.
    const QStyle::StandardPixmap icons[4] = {QStyle::SP_MediaSkipBackward, QStyle::SP_MediaSeekBackward,
                                             QStyle::SP_MediaSeekForward, QStyle::SP_MediaSkipForward};
    const char* names[4] = {"First", "Prior", "Next", "Last"};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(names[i]));
        b->setAutoRaise(true);  // flat
        b->setIcon(style()->standardIcon(icons[i]));
        b->setIconSize(QSize(10, 10));
        b->setFixedHeight(18);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setFocusPolicy(Qt::NoFocus);
        // Without a data source there is nothing to move through.
        b->setEnabled(false);
        layout->addWidget(b);
        buttons_[i] = b;
    }
}
