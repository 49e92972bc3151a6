// Enter presses Convert whatever happened in the window before: the keys go
// to the widget that has the focus, as a user's would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "app/filesdlg.h"
#include "app/soundapp.h"
#include "modalwatch.h"
#include "sound/formats/filetype.h"
#include "support/fixtures.h"
#include "support/testsupport.h"

namespace {

// The control that has the keyboard focus; an editable combo box stands for
// its line edit.
QWidget* FocusedControl() {
    QWidget* focus = QApplication::focusWidget();
    if (auto* box = qobject_cast<QComboBox*>(focus); box != nullptr && box->isEditable())
        return box;
    return focus;
}

class EnterKeyTest : public ::testing::Test {
protected:
    EnterKeyTest() {
        WriteBytes(dir.File("kick.sam"), fixture::Sam(PatternBytes(300)));
        frame->show();
        dlg->ui.sourceType->setCurrentIndex(kTypeSam);
        dlg->ui.sourceEdit->setText(QString::fromStdString(dir.File("*.sam")));
        dlg->ui.destinationEdit->setText(QString::fromStdString(dir.File("*.smp")));
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    }
    ~EnterKeyTest() override { QApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false); }

    std::string Output() const { return dir.File("kick.smp"); }

    // Return on each text field in turn, each typed into the widget that
    // has the focus after a click into the field.
    void ExpectEnterConvertsInEveryField() {
        for (QWidget* field : {static_cast<QWidget*>(dlg->ui.sourceEdit),
                               static_cast<QWidget*>(dlg->ui.rateBox->lineEdit()),
                               static_cast<QWidget*>(dlg->ui.destinationEdit)}) {
            SCOPED_TRACE(field->objectName().toStdString());
            std::filesystem::remove(Output());
            QTest::mouseClick(field, Qt::LeftButton);
            ASSERT_EQ(FocusedControl(),
                      field->parentWidget() == dlg->ui.rateBox ? dlg->ui.rateBox : field);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            EXPECT_TRUE(FileExists(Output()));
        }
        EXPECT_TRUE(dlg->ui.convertButton->isDefault());
    }

    TempDir dir;
    std::unique_ptr<TFrameWindow> frame = TSoundApp::MakeMainWindow();
    TFilesDlg* dlg = TSoundApp::FilesDlgOf(*frame);
};

struct BeforeCase {
    const char* what;
    std::function<void(TFilesDlg&)> act;
};

std::ostream& operator<<(std::ostream& out, const BeforeCase& c) { return out << c.what; }

void TabRoundTheWindow(TFilesDlg& dlg) {
    dlg.ui.sourceEdit->setFocus();
    // The window's eleven first controls, then the four of the options row.
    for (int i = 0; i < 11 + 4; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), dlg.ui.sourceEdit);
}

void ClickEachButtonOnItsOwn(TFilesDlg& dlg) {
    // Convert, then Play with its box answered: both buttons had the focus.
    QTest::mouseClick(dlg.ui.convertButton, Qt::LeftButton);
    ModalWatch watch;
    QTest::mouseClick(dlg.ui.playButton, Qt::LeftButton);
}

void CloseTheBrowseDialog(TFilesDlg& dlg) {
    ModalWatch watch([](QWidget* modal) {
        QTest::keyClick(modal->focusWidget() ? modal->focusWidget() : modal, Qt::Key_Escape);
    });
    QTest::mouseClick(dlg.ui.sourceBrowse, Qt::LeftButton);
    ASSERT_FALSE(watch.seen.empty());
}

void AnswerABox(TFilesDlg& dlg) {
    // A source that is no WAV file gives a box, answered with Enter.
    const QString before = dlg.ui.sourceEdit->text();
    const int typeBefore = dlg.ui.sourceType->currentIndex();
    dlg.ui.sourceEdit->setText(before + QStringLiteral("-missing"));
    dlg.ui.sourceType->setCurrentIndex(kTypeWav);
    ModalWatch watch([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Return); });
    QTest::mouseClick(dlg.ui.playButton, Qt::LeftButton);
    ASSERT_EQ(watch.seen.size(), 1u);
    dlg.ui.sourceEdit->setText(before);
    dlg.ui.sourceType->setCurrentIndex(typeBefore);
}

const BeforeCase kBeforeCases[] = {
    {"nothing yet", [](TFilesDlg&) {}},
    {"a click on Convert",
     [](TFilesDlg& d) { QTest::mouseClick(d.ui.convertButton, Qt::LeftButton); }},
    {"clicks on Convert and Play", ClickEachButtonOnItsOwn},
    {"Tab round the window", TabRoundTheWindow},
    {"a Browse dialog closed", CloseTheBrowseDialog},
    {"a box answered", AnswerABox},
};

class EnterAfterTest : public EnterKeyTest, public ::testing::WithParamInterface<BeforeCase> {};

TEST_P(EnterAfterTest, EnterInAnyTextFieldPressesConvert) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    GetParam().act(*dlg);
    // As the window manager does when a dialog over the window has gone.
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    ExpectEnterConvertsInEveryField();
}

INSTANTIATE_TEST_SUITE_P(Before, EnterAfterTest, ::testing::ValuesIn(kBeforeCases));

// Enter on a focused push button presses Convert too, and Space the button
// itself.
TEST_F(EnterKeyTest, EnterOnAnotherButtonPressesConvertAndSpacePressesThatButton) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    int aboutPresses = 0;
    QObject::connect(dlg->ui.aboutButton, &QPushButton::clicked, [&] { ++aboutPresses; });
    ModalWatch watch;
    dlg->ui.aboutButton->setFocus();

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(FileExists(Output()));
    EXPECT_EQ(aboutPresses, 0);

    ASSERT_EQ(QApplication::focusWidget(), dlg->ui.aboutButton);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(aboutPresses, 1);
}

// Each control of the window, in Tab order, reached by the keyboard as a
// user reaches it: a text field (the rate box's too) then has all its text
// selected. One Enter must convert, whatever holds the focus.
struct ReachedBy {
    const char* how;
    Qt::Key key;
};

class EnterFromEachControlTest : public EnterKeyTest,
                                 public ::testing::WithParamInterface<ReachedBy> {
protected:
    std::vector<QWidget*> TabOrder() const {
        const auto& ui = dlg->ui;
        return {ui.sourceEdit,      ui.sourceType,      ui.sourceBrowse,      ui.rateBox,
                ui.destinationEdit, ui.destinationType, ui.destinationBrowse, ui.convertButton,
                ui.playButton,      ui.aboutButton,     ui.exitButton,        ui.keepFormatBox,
                ui.ditherBox,       ui.normalizeBox,    ui.fitST3Box};
    }
};

std::ostream& operator<<(std::ostream& out, const ReachedBy& r) { return out << r.how; }

TEST_P(EnterFromEachControlTest, OneEnterConvertsWithTheControlsTextSelected) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    ModalWatch watch;  // a box would be a fault: it is recorded and answered
    const std::vector<QWidget*> order = TabOrder();
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Tab reaches control i from the one before it, Shift+Tab from the
        // one after it (round the window at either end).
        const bool forward = GetParam().key == Qt::Key_Tab;
        const std::size_t from =
            forward ? (i + order.size() - 1) % order.size() : (i + 1) % order.size();
        SCOPED_TRACE(order[i]->objectName().toStdString());
        order[from]->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                        forward ? Qt::NoModifier : Qt::ShiftModifier);
        ASSERT_EQ(FocusedControl(), order[i]);
        if (auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
            ASSERT_FALSE(field->text().isEmpty());
            EXPECT_EQ(field->selectedText(), field->text());
        }

        std::filesystem::remove(Output());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_TRUE(FileExists(Output()));
    }
    EXPECT_EQ(dlg->ui.rateBox->currentText(), "11025");
    EXPECT_TRUE(watch.seen.empty());
}

// The same with the rate's text selected by Ctrl+A after a click, and with
// a rate typed that begins like one of the entries: the box takes it as typed.
TEST_F(EnterKeyTest, EnterAfterSelectAllInTheRateBoxConvertsAtTheRateShown) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    QLineEdit* rate = dlg->ui.rateBox->lineEdit();
    for (const char* typed : {"", "4410"}) {
        SCOPED_TRACE(typed);
        std::filesystem::remove(Output());
        QTest::mouseClick(rate, Qt::LeftButton);
        if (*typed != 0) {
            QTest::keyClick(rate, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(rate, QString::fromLatin1(typed));
        }
        QTest::keyClick(rate, Qt::Key_A, Qt::ControlModifier);
        ASSERT_EQ(rate->selectedText(), rate->text());
        QTest::keyClick(rate, Qt::Key_Return);
        EXPECT_TRUE(FileExists(Output()));
    }
    EXPECT_EQ(dlg->ui.rateBox->currentText(), "4410");
}

INSTANTIATE_TEST_SUITE_P(Reached, EnterFromEachControlTest,
                         ::testing::Values(ReachedBy{"Tab", Qt::Key_Tab},
                                           ReachedBy{"ShiftTab", Qt::Key_Backtab}));

}  // namespace
