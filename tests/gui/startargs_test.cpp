// The window program's command line: a file for the source field, --help
// and --version, which answer without a display.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <memory>

#include "app/filesdlg.h"
#include "app/soundapp.h"
#include "sound/filetype.h"

static void PrintTo(const QString& text, std::ostream* os) { *os << text.toStdString(); }

namespace {

TEST(StartArgumentsTest, ReadsOneFileHelpVersionAndRefusesTheRest) {
    const struct {
        QStringList arguments;
        TStartRequest::Action action;
        const char* file;
        const char* problem;
    } cases[] = {
        {{}, TStartRequest::kRun, "", ""},
        {{"/snd/kick.sam"}, TStartRequest::kRun, "/snd/kick.sam", ""},
        {{"--help"}, TStartRequest::kHelp, "", ""},
        {{"-h"}, TStartRequest::kHelp, "", ""},
        {{"kick.sam", "--version"}, TStartRequest::kVersion, "", ""},
        {{"-x", "--help"}, TStartRequest::kHelp, "", ""},  // help wins wherever it stands
        {{"--", "--help"}, TStartRequest::kRun, "--help", ""},
        {{"--", "-"}, TStartRequest::kRun, "-", ""},
        {{"-"}, TStartRequest::kRun, "-", ""},
        {{"--play"}, TStartRequest::kUsageError, "", "unknown option --play"},
        {{"a.wav", "b.wav"},
         TStartRequest::kUsageError,
         "",
         "one file at most, not a.wav and b.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const TStartRequest request = ParseStartArguments(c.arguments);
        EXPECT_EQ(request.action, c.action);
        EXPECT_EQ(request.file, QString::fromUtf8(c.file));
        EXPECT_EQ(request.problem, QString::fromUtf8(c.problem));
    }
}

TEST(StartArgumentsTest, FileFillsTheSourceFieldAndItsTypeListAsBrowseDoes) {
    const std::unique_ptr<TFrameWindow> frame = TSoundApp::MakeMainWindow("loops/Bass.SMP");
    const TFilesDlg* dlg = TSoundApp::FilesDlgOf(*frame);
    EXPECT_EQ(dlg->ui.sourceEdit->text(), QDir::current().absoluteFilePath("loops/Bass.SMP"));
    EXPECT_EQ(dlg->ui.sourceType->currentIndex(), kTypeSmp);
    EXPECT_TRUE(dlg->ui.destinationEdit->text().isEmpty());
    EXPECT_EQ(dlg->ui.destinationType->currentIndex(), kTypeSmp);
}

struct ProgramRun {
    int status;
    QString out;
    QString err;
};

// The real program, with no display to reach and no platform chosen.
ProgramRun RunWindowProgram(const QStringList& arguments, const QString& platform = {}) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    if (!platform.isEmpty()) environment.insert("QT_QPA_PLATFORM", platform);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KESTRELLE_WINDOW), arguments);
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return {-1, {}, {}};
    }
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

TEST(StartArgumentsTest, HelpAndVersionPrintAndEndWithoutADisplay) {
    const ProgramRun help = RunWindowProgram({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: kestrelle [FILE]\n")) << help.out.toStdString();

    const ProgramRun version = RunWindowProgram({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, QStringLiteral("kestrelle " KESTRELLE_VERSION "\n"));
}

TEST(StartArgumentsTest, UnknownOptionEndsWithAMessageAndStatusTwo) {
    const ProgramRun run = RunWindowProgram({"--play", "kick.sam"}, "offscreen");
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.contains("kestrelle: unknown option --play\n")) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
}

}  // namespace
