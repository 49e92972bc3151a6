// The start function: `kestrelle [FILE]`, or --help and --version.
#include <QStringList>
#include <cstdio>

#include "app/soundapp.h"
#include "platform/interrupt.h"

namespace {

int Print(std::FILE* stream, const QString& text, int status) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    return std::fflush(stream) == 0 && !std::ferror(stream) ? status : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // --help and --version answer before the window system is asked for, so
    // they work without a display.
    QStringList raw;
    for (int i = 1; i < argc; ++i) raw << QString::fromLocal8Bit(argv[i]);
    const TStartRequest early = ParseStartArguments(raw);
    if (early.action == TStartRequest::kHelp) return Print(stdout, StartHelpText(), 0);
    if (early.action == TStartRequest::kVersion) return Print(stdout, StartVersionText(), 0);

    InstallInterruptCleanup();
    TSoundApp app(argc, argv);
    // Qt has taken its own options out by now.
    const TStartRequest request = ParseStartArguments(QCoreApplication::arguments().mid(1));
    if (request.action == TStartRequest::kUsageError) {
        const QString text = QStringLiteral("kestrelle: %1\nTry 'kestrelle --help'.\n");
        return Print(stderr, text.arg(request.problem), 2);
    }
    return app.Run(request.file);
}
