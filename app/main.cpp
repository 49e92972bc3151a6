// The start function: `kestrelle [FILE]`, or --help and --version.
#include <QStringList>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/soundapp.h"
#include "app/startargs.h"
#include "platform/interrupt.h"

namespace {

int Print(std::FILE* stream, const QString& text, int status) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    return std::fflush(stream) == 0 && !std::ferror(stream) ? status : 1;
}

constexpr const char* kWithoutDisplay =
    "kestrelle-cli converts, plays and extracts without a display.\n";

// Without a display the window system's plugin cannot start, and Qt ends
// the program with abort(). Where nothing names a display it is said at once.
bool NoDisplayNamed() {
    return qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
           qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Where a display is named but cannot be reached, Qt's fatal message comes
// here before its abort(): the program ends with status 1 and a word of what
// to do instead. Qt's warnings before it (which display it tried) go on to
// the handler that was there.
QtMessageHandler qtHandler = nullptr;

void StartupMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        if (qtHandler != nullptr) qtHandler(type, context, message);
        return;
    }
    std::fputs(("kestrelle: the window cannot be opened: " + message.section(u'\n', 0, 0) + "\n")
                   .toLocal8Bit()
                   .constData(),
               stderr);
    std::fputs(kWithoutDisplay, stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    // The whole command line is judged before Qt starts: without a display Qt
    // would end the program before a usage error could be told.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const TStartRequest request = ParseStartArguments(arguments);
    switch (request.action) {
        case TStartRequest::kHelp: return Print(stdout, StartHelpText(), 0);
        case TStartRequest::kVersion: return Print(stdout, StartVersionText(), 0);
        case TStartRequest::kUsageError:
            return Print(stderr, StartUsageErrorText(request.problem), 2);
        case TStartRequest::kRun: break;
    }

    // Qt is given its own options only, so that it cannot take a file named
    // like one of them after "--". QApplication keeps argc and argv.
    std::vector<char*> toolkitArgv{argv[0]};
    for (int index : request.toolkitArguments) toolkitArgv.push_back(argv[index + 1]);
    int toolkitArgc = static_cast<int>(toolkitArgv.size());
    toolkitArgv.push_back(nullptr);

    if (NoDisplayNamed()) {
        std::fputs("kestrelle: there is no display to open the window on (DISPLAY is not set).\n",
                   stderr);
        return Print(stderr, QString::fromLatin1(kWithoutDisplay), 1);
    }

    InstallInterruptCleanup();
    qtHandler = qInstallMessageHandler(StartupMessage);
    TSoundApp app(toolkitArgc, toolkitArgv.data());
    qInstallMessageHandler(qtHandler);
    return app.Run(request.file);
}
