// A form's activation: once per showing, whether the window system activates the form, only
// the form's own showing does (no window manager), or both do.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "platform/widgets/form.h"

namespace {

class Counting : public TForm {
public:
    int activations = 0;

protected:
    void DoActivate() override { ++activations; }
};

// Eats the window system's activation, as a bare X server that never gives one.
struct NoWindowSystemActivation : QObject {
    bool eventFilter(QObject*, QEvent* e) override { return e->type() == QEvent::WindowActivate; }
};

enum class Source { WindowSystem, ShowingOnly, Both };

class FormActivation : public ::testing::TestWithParam<Source> {};

TEST_P(FormActivation, OncePerShowing) {
    Counting form;
    NoWindowSystemActivation eat;
    if (GetParam() == Source::ShowingOnly) form.installEventFilter(&eat);
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.activations > 0; }, 5000)) << "never activated";
    QTest::qWait(50);
    if (GetParam() == Source::Both) {
        // The window manager's word comes late, after the form's own.
        QEvent late(QEvent::WindowActivate);
        QApplication::sendEvent(&form, &late);
    }
    EXPECT_EQ(form.activations, 1);
    EXPECT_EQ(TForm::ActiveForm(), &form);

    // Hidden and shown again: a new showing, activated once more.
    form.hide();
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.activations > 1; }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(form.activations, 2);
}

INSTANTIATE_TEST_SUITE_P(Form, FormActivation, ::testing::Values(Source::WindowSystem, Source::ShowingOnly, Source::Both),
                         [](const auto& info) {
                             switch (info.param) {
                             case Source::WindowSystem: return "WindowSystem";
                             case Source::ShowingOnly: return "ShowingOnly";
                             case Source::Both: return "Both";
                             }
                             return "";
                         });

}  // namespace
