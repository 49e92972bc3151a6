// The start function: `kestrelle [FILE]`, or --help and --version.
#include <QStringList>
#include <cstdio>
#include <vector>

#include "app/soundapp.h"
#include "app/startargs.h"
#include "platform/interrupt.h"

namespace {

int Print(std::FILE* stream, const QString& text, int status) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    return std::fflush(stream) == 0 && !std::ferror(stream) ? status : 1;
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

    InstallInterruptCleanup();
    TSoundApp app(toolkitArgc, toolkitArgv.data());
    return app.Run(request.file);
}
