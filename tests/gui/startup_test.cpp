// Start-up of the window program: the main window, the converter dialog in
// it with its lists and defaults, the keyboard, and Exit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/filesdlg.h"
#include "app/soundapp.h"
#include "sound/sample/errors.h"
#include "support/testsupport.h"

namespace {

// Builds the real main window through TSoundApp::MakeMainWindow and reads or drives the dialog's
// widgets through its public ui member. The fixture makes a new, still hidden window for each
// test; the tests that need focus, a settled layout or visible widgets call ShowAndActivate first.
// The owner that OwnerWindow returns outlives a single test, since constructing and destroying a
// TFilesDlg changes it, so the last test works on a TFilesDlg alone and sets the owner back to
// null at its end.
QStringList Entries(const QComboBox* list) {
    QStringList entries;
    for (int i = 0; i < list->count(); ++i) entries << list->itemText(i);
    return entries;
}

// The control that has the keyboard focus; an editable combo box's line
// edit stands for its box.
QWidget* FocusedControl() {
    QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && qobject_cast<QComboBox*>(focus->parentWidget()) != nullptr)
        return focus->parentWidget();
    return focus;
}

class MainWindowTest : public ::testing::Test {
protected:
    // A failed ASSERT returns from this helper only, not from the test that called it, and it
    // compiles only because the helper returns void.
    void ShowAndActivate() {
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    }

    // Members are initialised in the order they are declared, so frame has to stay above dlg,
    // which is looked up in it.
    std::unique_ptr<TFrameWindow> frame = TSoundApp::MakeMainWindow();
    TFilesDlg* dlg = TSoundApp::FilesDlgOf(*frame);
};

TEST_F(MainWindowTest, ShowsTheDialogWithEmptyFieldsDefaultTypesAndRateAndOwnsTheReporters) {
    EXPECT_EQ(frame->windowTitle(), "Kestrelle for Windows 1.5");
    EXPECT_FALSE(frame->windowIcon().isNull());
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(dlg->isWindow());

    // The first three as they have always been, then the other formats;
    // those that are only read are no destination.
    const QStringList written = {"wav", "sam", "smp", "aiff", "flac", "8svx", "its"};
    // The comparison includes the order, which matters because a test below picks a type by its
    // index: 1 has to be sam.
    EXPECT_EQ(Entries(dlg->ui.sourceType), written + QStringList({"ogg", "mp3"}));
    EXPECT_EQ(Entries(dlg->ui.destinationType), written);
    EXPECT_EQ(dlg->ui.sourceType->currentText(), "wav");
    EXPECT_EQ(dlg->ui.destinationType->currentText(), "smp");
    EXPECT_EQ(Entries(dlg->ui.rateBox), QStringList({"8363", "11025", "22050", "44100"}));
    EXPECT_EQ(dlg->ui.rateBox->currentText(), "11025");
    EXPECT_TRUE(dlg->ui.rateBox->isEditable());
    EXPECT_TRUE(dlg->ui.sourceEdit->text().isEmpty());
    EXPECT_TRUE(dlg->ui.destinationEdit->text().isEmpty());

    EXPECT_EQ(OwnerWindow(), static_cast<QWidget*>(dlg));
}

TEST_F(MainWindowTest, FrameHoldsExactlyTheDialogAndTheStatusLineAndKeepsItsSize) {
    ShowAndActivate();
    const QSize held(dlg->width(), dlg->height() + frame->statusBar()->height());
    EXPECT_EQ(frame->size(), held);
    EXPECT_EQ(frame->statusBar()->y(), dlg->height());
    EXPECT_EQ(frame->minimumSize(), frame->maximumSize());
    // Qt bounds a resize by the minimum and maximum size; with the two equal, asking for 120 by 60
    // more pixels changes nothing.
    frame->resize(frame->width() + 120, frame->height() + 60);
    EXPECT_EQ(frame->size(), held);
}

TEST_F(MainWindowTest, FocusStartsInTheSourceFieldAndTabFollowsTheTemplate) {
    ShowAndActivate();
    const auto& ui = dlg->ui;
    const std::vector<QWidget*> expected = {
        ui.sourceEdit, ui.sourceType, ui.sourceBrowse, ui.rateBox, ui.destinationEdit,
        ui.destinationType, ui.destinationBrowse, ui.convertButton, ui.playButton, ui.aboutButton,
        ui.exitButton,
        // the options row, after Exit
        ui.keepFormatBox, ui.ditherBox, ui.normalizeBox, ui.fitST3Box,
        ui.sourceEdit,  // and round again
    };
    std::vector<QWidget*> visited;
    // The focus is recorded before Tab is pressed, so the first entry is where it starts, and the
    // fifteenth Tab, from fitST3Box, has to lead back to sourceEdit, the sixteenth entry.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        visited.push_back(FocusedControl());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(visited, expected);
}

TEST_F(MainWindowTest, EnterPressesConvertAndEscapeLeavesTheDialogInPlace) {
    TempDir dir;
    WriteBytes(dir.File("kick.sam"), PatternBytes(300));
    ShowAndActivate();
    QTest::keyClicks(dlg->ui.sourceEdit, QString::fromStdString(dir.File("*.sam")));
    dlg->ui.sourceType->setCurrentIndex(1);  // sam
    dlg->ui.destinationEdit->setText(QString::fromStdString(dir.File("*.smp")));

    // Escape comes before the first Enter, while no kick.smp exists yet, so a file found here
    // would mean that Escape had started the conversion.
    QTest::keyClick(dlg->ui.sourceEdit, Qt::Key_Escape);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(FileExists(dir.File("kick.smp")));

    // Enter in any of the text fields presses Convert.
    for (QWidget* field : {static_cast<QWidget*>(dlg->ui.sourceEdit),
                           static_cast<QWidget*>(dlg->ui.rateBox->lineEdit()),
                           static_cast<QWidget*>(dlg->ui.destinationEdit)}) {
        SCOPED_TRACE(field->objectName().toStdString());
        // Takes away the result of the round before, so the file found below comes from this
        // Enter.
        std::filesystem::remove(dir.File("kick.smp"));
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_TRUE(FileExists(dir.File("kick.smp")));
    }
}

// A path longer than its field can be read whole from the tooltip, which
// follows the text however it changes.
TEST_F(MainWindowTest, SourceAndDestinationShowTheirWholeTextAsTooltip) {
    ShowAndActivate();
    const QString longPath =
        QStringLiteral("/home/me/samples/Drum Machines/Rhythm Composer/Tracker SMP/*.wav");
    for (QLineEdit* field : {dlg->ui.sourceEdit, dlg->ui.destinationEdit}) {
        SCOPED_TRACE(field->objectName().toStdString());
        EXPECT_TRUE(field->toolTip().isEmpty());
        field->setText(longPath);
        EXPECT_EQ(field->toolTip(), longPath);
        field->setFocus();
        // Moves the cursor to the end without selecting, so Backspace takes one character: *.wav
        // becomes *.wa, and typing smp makes it *.wasmp.
        field->end(false);
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, QStringLiteral("smp"));
        EXPECT_EQ(field->toolTip(), longPath.chopped(1) + QStringLiteral("smp"));

        QHelpEvent ask(QEvent::ToolTip, QPoint(4, 4), field->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(field, &ask);
        EXPECT_EQ(QToolTip::text(), field->text());
        QToolTip::hideText();

        field->clear();
        EXPECT_TRUE(field->toolTip().isEmpty());
    }
}

TEST_F(MainWindowTest, ExitClosesTheMainWindowAndEndsTheApplication) {
    ShowAndActivate();
    // The click is only queued here and runs once exec has started; a quit before that would find
    // no loop to end.
    QTimer::singleShot(0, dlg->ui.exitButton, &QPushButton::click);
    QTimer guard;  // ends the loop should Exit not
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(60000);

    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(frame->isVisible());
}

// A later message box must not be owned by a dialog that is gone.
TEST(FilesDlgTest, DialogThatGoesTakesItselfOutOfTheReportersButNoOtherOwner) {
    auto dlg = std::make_unique<TFilesDlg>();
    ASSERT_EQ(OwnerWindow(), static_cast<QWidget*>(dlg.get()));
    dlg.reset();
    EXPECT_EQ(OwnerWindow(), nullptr);

    dlg = std::make_unique<TFilesDlg>();
    QWidget other;
    // Another owner takes over while the dialog still lives, so its destructor has to leave the
    // entry alone when it no longer names the dialog.
    InstallReporters(static_cast<QWidget*>(&other), {}, {});
    dlg.reset();
    EXPECT_EQ(OwnerWindow(), static_cast<QWidget*>(&other));
    // other is about to be destroyed and must not stay behind as the owner.
    InstallReporters(nullptr, {}, {});
}

}  // namespace
