// The window program's command line: a file for the source field, --help,
// --version and usage errors, which answer without a display, and Qt's own
// options, which are handed to Qt alone.
#include "app/startargs.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <memory>
#include <vector>

#include "app/filesdlg.h"
#include "app/soundapp.h"
#include "sound/formats/filetype.h"

// GoogleTest looks PrintTo up in the namespace of the argument's type, which for QString is the
// global one, so this stands outside the unnamed namespace. It makes failed comparisons show
// readable text.
static void PrintTo(const QString& text, std::ostream* os) { *os << text.toStdString(); }

namespace {

TEST(StartArgumentsTest, ReadsOneFileHelpVersionQtOptionsAndRefusesTheRest) {
    // Rows worth knowing before a change: after "--" everything is a file name, even "--help", and
    // a lone "-" is one too. Help and version win over an unknown option or a second file, and
    // then no file is reported. An option that takes a value swallows the next argument whatever
    // it looks like.
    const struct {
        QStringList arguments;
        TStartRequest::Action action;
        const char* file;
        const char* problem;
        // Positions in `arguments` of those meant for Qt, values included: "-platform offscreen
        // kick.sam -reverse" gives 0, 1 and 3, because 2 is the file.
        std::vector<int> toolkit;
    } cases[] = {
        {{}, TStartRequest::kRun, "", "", {}},
        {{"/snd/kick.sam"}, TStartRequest::kRun, "/snd/kick.sam", "", {}},
        {{"--help"}, TStartRequest::kHelp, "", "", {}},
        {{"-h"}, TStartRequest::kHelp, "", "", {}},
        {{"kick.sam", "--version"}, TStartRequest::kVersion, "", "", {}},
        {{"-x", "--help"}, TStartRequest::kHelp, "", "", {}},  // help wins wherever it stands
        {{"a.wav", "b.wav", "--version"}, TStartRequest::kVersion, "", "", {}},
        {{"--", "--help"}, TStartRequest::kRun, "--help", "", {}},
        {{"--", "-"}, TStartRequest::kRun, "-", "", {}},
        {{"-"}, TStartRequest::kRun, "-", "", {}},
        {{"--play"}, TStartRequest::kUsageError, "", "unknown option --play", {}},
        {{"--bogus", "kick.sam", "-y"},
         TStartRequest::kUsageError,
         "",
         "unknown option --bogus",
         {}},
        {{"a.wav", "b.wav"},
         TStartRequest::kUsageError,
         "",
         "one file at most, not a.wav and b.wav",
         {}},
        // Qt's options, with their values, go to Qt; the file stays ours.
        {{"-platform", "offscreen", "kick.sam", "-reverse"},
         TStartRequest::kRun,
         "kick.sam",
         "",
         {0, 1, 3}},
        {{"--style", "fusion", "-stylesheet=k.qss", "-display", ":1"},
         TStartRequest::kRun,
         "",
         "",
         {0, 1, 2, 3, 4}},
        {{"-style", "--help"}, TStartRequest::kRun, "", "", {0, 1}},  // a style's name
        {{"--", "-reverse"}, TStartRequest::kRun, "-reverse", "", {}},
        {{"kick.sam", "-platform"},
         TStartRequest::kUsageError,
         "",
         "option -platform needs a value",
         {}},
    };
    for (const auto& c : cases) {
        // All rows share one test, so the trace puts the command line into each failure message.
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const TStartRequest request = ParseStartArguments(c.arguments);
        EXPECT_EQ(request.action, c.action);
        // A QString that was never set equals an empty one, so "" also stands for "no file".
        EXPECT_EQ(request.file, QString::fromUtf8(c.file));
        EXPECT_EQ(request.problem, QString::fromUtf8(c.problem));
        EXPECT_EQ(request.toolkitArguments, c.toolkit);
    }
}

TEST(StartArgumentsTest, FileFillsTheSourceFieldAndItsTypeListAsBrowseDoes) {
    // A relative name that the test never creates: the fields are filled from the name alone. The
    // frame must outlive `dlg`, which points into it.
    const std::unique_ptr<TFrameWindow> frame = TSoundApp::MakeMainWindow("loops/Bass.SMP");
    const TFilesDlg* dlg = TSoundApp::FilesDlgOf(*frame);
    EXPECT_EQ(dlg->ui.sourceEdit->text(), QDir::current().absoluteFilePath("loops/Bass.SMP"));
    // The type is found although the ending is in capitals.
    EXPECT_EQ(dlg->ui.sourceType->currentIndex(), kTypeSmp);
    // The destination's name stays empty while its type list follows the source's.
    EXPECT_TRUE(dlg->ui.destinationEdit->text().isEmpty());
    EXPECT_EQ(dlg->ui.destinationType->currentIndex(), kTypeSmp);
}

struct ProgramRun {
    // The exit status, or -1 when the program did not start or had to be killed. The tests expect
    // 0 or 2, so -1 fails them.
    int status;
    QString out;
    QString err;
};

// The real program, with no display to reach and no platform chosen.
// `display`, when given, names one to try.
ProgramRun RunWindowProgram(const QStringList& arguments, const QString& platform = {},
                            const QString& display = {}) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    if (!platform.isEmpty()) environment.insert("QT_QPA_PLATFORM", platform);
    if (!display.isEmpty()) environment.insert("DISPLAY", display);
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
    // The whole output is compared, so anything printed besides the version line fails.
    EXPECT_EQ(version.out, QStringLiteral("kestrelle " KESTRELLE_VERSION "\n"));
}

// The usage error is told before Qt starts, so a missing display changes
// nothing; the window is never opened.
TEST(StartArgumentsTest, UsageErrorPrintsTheUsageAndEndsWithStatusTwoWithOrWithoutADisplay) {
    const QStringList refused[] = {{"--bogus"}, {"--play", "kick.sam"}, {"a.sam", "b.sam"}};
    // An empty platform leaves Qt nothing to connect to, while "offscreen" would let it start. The
    // same result from both shows that the refusal comes from the arguments and not from a missing
    // display.
    for (const QString& platform : {QString(), QStringLiteral("offscreen")}) {
        for (const QStringList& arguments : refused) {
            SCOPED_TRACE((platform + " " + arguments.join(' ')).toStdString());
            const ProgramRun run = RunWindowProgram(arguments, platform);
            EXPECT_EQ(run.status, 2);
            EXPECT_TRUE(run.err.startsWith("kestrelle: ")) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains("\nUsage: kestrelle [FILE]\n")) << run.err.toStdString();
            // The error and the usage go to standard error only, unlike the text of --help.
            EXPECT_TRUE(run.out.isEmpty());
        }
    }
    const ProgramRun bogus = RunWindowProgram({"--bogus"});
    // Compares the complete error output, so the program may add nothing to the text that
    // StartUsageErrorText builds.
    EXPECT_EQ(bogus.err, StartUsageErrorText("unknown option --bogus"));
}

// Without a display the window cannot open: the program says so and what
// works instead, and ends with status 1 (not in Qt's abort()).
TEST(StartArgumentsTest, WithoutADisplayTheProgramSaysSoAndEndsWithStatusOne) {
    const ProgramRun none = RunWindowProgram({});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err.toStdString(),
              "kestrelle: there is no display to open the window on (DISPLAY is not set).\n"
              "kestrelle-cli converts, plays and extracts without a display.\n");

    // A display that nobody serves: Qt's own words on what it tried, then ours.
    const ProgramRun unreachable = RunWindowProgram({}, {}, QStringLiteral(":4097"));
    EXPECT_EQ(unreachable.status, 1);
    EXPECT_TRUE(unreachable.err.contains("kestrelle: the window cannot be opened: "))
        << unreachable.err.toStdString();
    EXPECT_TRUE(
        unreachable.err.endsWith("kestrelle-cli converts, plays and extracts without a "
                                 "display.\n"))
        << unreachable.err.toStdString();
}

}  // namespace
