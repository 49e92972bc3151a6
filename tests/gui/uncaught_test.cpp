// An exception that escapes an event handler is shown in a box and ends the
// run with a failure status, instead of passing through Qt's event loop.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <new>

#include "app/filesdlg.h"
#include "app/unexpectedend.h"
#include "modalwatch.h"
#include "sound/formats/filetype.h"
#include "sound/sample/errors.h"
#include "support/testsupport.h"

namespace {

class ThrowingObject : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) throw std::bad_alloc();
        return QObject::event(event);
    }
};

// Runs the application's event loop until it ends; a guard ends it with 99
// should nothing else.
int RunLoop(const std::function<void()>& start) {
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(60000);
    QTimer::singleShot(0, qApp, start);
    return QCoreApplication::exec();
}

TEST(UncaughtExceptionTest, OutOfMemoryInAnEventHandlerIsShownAndEndsTheRun) {
    ThrowingObject object;
    ModalWatch watch;
    const int status =
        RunLoop([&] { QCoreApplication::postEvent(&object, new QEvent(QEvent::User)); });
    EXPECT_EQ(status, kUncaughtExceptionStatus);
    ASSERT_EQ(watch.seen.size(), 1u);
    EXPECT_EQ(watch.seen[0].icon, QMessageBox::Critical);
    EXPECT_NE(watch.seen[0].text.find("memory"), std::string::npos);
}

// The library lets std::bad_alloc pass; here the error reporter throws it,
// in the middle of a Convert run started from the button.
TEST(UncaughtExceptionTest, ConvertRunningOutOfMemoryIsShownOnceAndEndsTheRun) {
    TempDir dir;
    WriteBytes(dir.File("a.wav"), Bytes(60, 0x55));  // no RIFF file: reported
    TFilesDlg dlg;
    dlg.ui.sourceEdit->setText(QString::fromStdString(dir.File("*.wav")));
    dlg.ui.destinationEdit->setText(QString::fromStdString(dir.File("*.sam")));
    dlg.ui.destinationType->setCurrentIndex(kTypeSam);
    int reported = 0;
    InstallReporters(static_cast<QWidget*>(&dlg), {}, [&](const TXSound&) {
        ++reported;
        throw std::bad_alloc();
    });
    dlg.show();
    ModalWatch watch;

    const int status = RunLoop([&] {
        QTest::mouseClick(dlg.ui.convertButton, Qt::LeftButton);
        QTest::mouseClick(dlg.ui.convertButton, Qt::LeftButton);  // a second failure adds no box
    });

    EXPECT_EQ(status, kUncaughtExceptionStatus);
    // Per click: the load's report throws, the run reports that file as out
    // of memory, and that report throws again and ends the run.
    EXPECT_EQ(reported, 4);
    ASSERT_EQ(watch.seen.size(), 1u);
    EXPECT_EQ(watch.seen[0].icon, QMessageBox::Critical);
    EXPECT_NE(watch.seen[0].text.find("memory"), std::string::npos);
    EXPECT_EQ(DirectoryEntries(dir.Path().string()), std::vector<std::string>{"a.wav"});
}

}  // namespace
