// Files dragged from a file manager onto the window: local files fill the
// field they fall on (the source field, away from the destination field) and
// its type list, as Browse does, and the status line says how many files of
// the drop were left out; anything else is refused while it is dragged.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QUrl>
#include <functional>
#include <memory>

#include "app/filesdlg.h"
#include "app/soundapp.h"
#include "sound/formats/filetype.h"
#include "sound/formats/formattable.h"
#include "support/fixtures.h"
#include "support/ifffixtures.h"
#include "support/testsupport.h"

// Sends hand-built drag events to widgets of the main window and checks the fields, type lists and
// status line afterwards. Each DropCase row picks the target widget, the URLs and the offered
// actions, and holds the expected state. DropTest gives the window known texts first, then the
// test sends enter, move and drop in the order Qt needs. PrintTo makes GoogleTest show a QString
// as readable text; it stands outside the unnamed namespace because it is looked up in the
// namespace of QString.
static void PrintTo(const QString& text, std::ostream* os) { *os << text.toStdString(); }

namespace {

struct DropCase {
    const char* what;
    // Looked up when the test runs, since each test makes its own window. It takes both objects
    // because the status bar belongs to the frame and the other targets to the dialog.
    std::function<QWidget*(TFrameWindow&, TFilesDlg&)> onto;
    std::vector<const char*> urls;
    Qt::DropActions offered;
    bool accepted;
    const char* source;  // the fields afterwards
    int sourceType;
    const char* destination;
    int destinationType;
    // An accepted drop that leaves nothing out clears the line, so such rows keep this empty
    // default. Refused rows must give "earlier", which shows that the line was not touched.
    const char* status = "";  // the status line afterwards; it said "earlier"
};

// GoogleTest prints the parameter through this operator, so a failure shows the row's description
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const DropCase& c) { return out << c.what; }

QWidget* SourceField(TFrameWindow&, TFilesDlg& d) { return d.ui.sourceEdit; }
QWidget* DestinationField(TFrameWindow&, TFilesDlg& d) { return d.ui.destinationEdit; }
// The inner line edit, not the combo box, is what lies under the mouse in a real drag, and it has
// drop handling of its own.
QWidget* RateField(TFrameWindow&, TFilesDlg& d) { return d.ui.rateBox->lineEdit(); }
QWidget* ConvertButton(TFrameWindow&, TFilesDlg& d) { return d.ui.convertButton; }
QWidget* StatusLine(TFrameWindow& f, TFilesDlg&) { return f.statusBar(); }

constexpr Qt::DropActions kFileManager = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

// The fields start "before" (wav) and "after" (smp).
const DropCase kDropCases[] = {
    {"on the source field",
     SourceField,
     {"file:///snd/Kick.SAM"},
     kFileManager,
     true,
     "/snd/Kick.SAM",
     kTypeSam,
     "after",
     kTypeSmp},
    {"on the destination field",
     DestinationField,
     {"file:///out/kick.wav"},
     kFileManager,
     true,
     "before",
     kTypeWav,
     "/out/kick.wav",
     kTypeWav},
    {"on the rate box",
     RateField,
     {"file:///snd/loop.smp"},
     kFileManager,
     true,
     "/snd/loop.smp",
     kTypeSmp,
     "after",
     kTypeSmp},
    {"on a button",
     ConvertButton,
     {"file:///snd/hat.sam"},
     kFileManager,
     true,
     "/snd/hat.sam",
     kTypeSam,
     "after",
     kTypeSmp},
    {"on the status line",
     StatusLine,
     {"file:///snd/hat.sam"},
     kFileManager,
     true,
     "/snd/hat.sam",
     kTypeSam,
     "after",
     kTypeSmp},
    {"first local of several",
     DestinationField,
     {"https://example.org/a.sam", "file:///out/b.smp", "file:///out/c.wav"},
     kFileManager,
     true,
     "before",
     kTypeWav,
     "/out/b.smp",
     kTypeSmp,
     "2 dropped files left out: Destination takes one file or a pattern"},
    {"two on the source field",
     SourceField,
     {"file:///snd/a.sam", "file:///snd/b.sam"},
     kFileManager,
     true,
     "/snd/a.sam",
     kTypeSam,
     "after",
     kTypeSmp,
     "1 dropped file left out: Source takes one file or a pattern"},
    {"remote file",
     SourceField,
     {"https://example.org/kick.wav"},
     kFileManager,
     false,
     "before",
     kTypeWav,
     "after",
     kTypeSmp,
     "earlier"},
    {"remote file elsewhere",
     ConvertButton,
     {"sftp://host/snd/kick.sam"},
     kFileManager,
     false,
     "before",
     kTypeWav,
     "after",
     kTypeSmp,
     "earlier"},
    {"only to be moved",
     SourceField,
     {"file:///snd/Kick.SAM"},
     Qt::MoveAction,
     false,
     "before",
     kTypeWav,
     "after",
     kTypeSmp,
     "earlier"},
};

class DropTest : public ::testing::TestWithParam<DropCase> {
protected:
    DropTest() {
        frame->show();
        // Only the texts are set. The wav and smp types that rows expect for an untouched field
        // are the dialog's own starting values.
        dlg->ui.sourceEdit->setText("before");
        dlg->ui.destinationEdit->setText("after");
        frame->ShowStatus("earlier");
    }

    std::unique_ptr<TFrameWindow> frame = TSoundApp::MakeMainWindow();
    // Declared after frame because its initialiser reads *frame; swapping the two would use a
    // pointer not yet set.
    TFilesDlg* dlg = TSoundApp::FilesDlgOf(*frame);
};

TEST_P(DropTest, LocalFilesFillTheFieldTheyFallOnAndOthersAreRefusedWhileDragged) {
    const DropCase& c = GetParam();
    QWidget* onto = c.onto(*frame, *dlg);
    QMimeData data;
    QList<QUrl> urls;
    for (const char* url : c.urls) urls << QUrl(QString::fromUtf8(url));
    data.setUrls(urls);
    data.setText(QStringLiteral("text that a field would insert"));
    const QPoint at = onto->rect().center();

    QDragEnterEvent enter(at, c.offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(onto, &enter);
    EXPECT_EQ(enter.isAccepted(), c.accepted);
    if (c.accepted) {
        EXPECT_NE(enter.dropAction(), Qt::MoveAction);  // the file manager keeps its file
        QDragMoveEvent move(at, c.offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(onto, &move);
        EXPECT_TRUE(move.isAccepted());
    }
    // Qt delivers a drop only where the drag was accepted.
    QDropEvent drop(QPointF(at), c.offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(onto, &drop);

    EXPECT_EQ(dlg->ui.sourceEdit->text(), QString::fromUtf8(c.source));
    EXPECT_EQ(dlg->ui.sourceType->currentIndex(), c.sourceType);
    EXPECT_EQ(dlg->ui.destinationEdit->text(), QString::fromUtf8(c.destination));
    EXPECT_EQ(dlg->ui.destinationType->currentIndex(), c.destinationType);
    EXPECT_EQ(dlg->ui.rateBox->currentText(), "11025");
    EXPECT_EQ(frame->StatusText(), QString::fromUtf8(c.status));
}

INSTANTIATE_TEST_SUITE_P(Drops, DropTest, ::testing::ValuesIn(kDropCases));

}  // namespace

namespace {

// The Source type follows what a dropped file holds, not only its name: a
// .wav that holds AIFF is an AIFF, a file without extension that holds a WAV
// a WAV; the Destination's type goes by its name alone.
TEST(DropContent, TheSourceTypeIsWhatTheFileHolds) {
    TempDir dir;
    WriteBytes(dir.File("aiff.wav"), fixture::Aiff(1, 8, 8000, Bytes(16, 0)));
    WriteBytes(dir.File("noextension"), fixture::Mono8Wav(8000, Bytes(16, 128)));
    const auto frame = TSoundApp::MakeMainWindow();
    TFilesDlg* dlg = TSoundApp::FilesDlgOf(*frame);
    const std::vector<FileType> read = ReadTypes();
    dlg->UseSourceFile(QString::fromStdString(dir.File("aiff.wav")));
    EXPECT_EQ(dlg->ui.sourceType->currentIndex(), IndexOfType(read, kTypeAiff));
    dlg->UseSourceFile(QString::fromStdString(dir.File("noextension")));
    EXPECT_EQ(dlg->ui.sourceType->currentIndex(), IndexOfType(read, kTypeWav));
    dlg->UseDestinationFile(QString::fromStdString(dir.File("aiff.wav")));
    EXPECT_EQ(dlg->ui.destinationType->currentIndex(), IndexOfType(WrittenTypes(), kTypeWav));
}

}  // namespace
