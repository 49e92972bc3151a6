// The watch that answers a test's modal windows gives up on one that does not
// close, so that the test fails instead of hanging.
#include "modalwatch.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QDialog>

namespace {

// Refuses every way out: buttons, Escape and the title bar's close.
class StubbornDialog : public QDialog {
public:
    void done(int) override {}
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

TEST(ModalWatchTest, DialogThatRefusesToCloseFailsTheTestAndTheTestEnds) {
    StubbornDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Stubborn"));

    EXPECT_NONFATAL_FAILURE(
        {
            ModalWatch watch(ModalWatch::PressOk, std::chrono::milliseconds(200));
            dialog.exec();
        },
        "\"Stubborn\" was still open");

    EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
