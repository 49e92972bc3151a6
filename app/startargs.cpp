/*
 * Sorts the command line into a file to open, the positions of Qt's own options, or a text to
 * print instead of starting. ParseStartArguments walks the arguments once, left to right, and
 * looks each option up in the tables below. A problem turns the request into a usage error but
 * does not end the walk, since a later --help or --version still replaces it. The remaining public
 * functions build the texts for those outcomes.
 */
#include "app/startargs.h"

#include <QLatin1StringView>

namespace {

// Qt's own options (Qt 6: QGuiApplication, QApplication and the X11
// platform), as Qt reads them: a name that may also be written with two
// dashes, with or without a value in the next argument. Qt leaves an option
// it does not know in the arguments, so every other option is ours to refuse.
struct TToolkitOption {
    QLatin1StringView name;
    // Decides whether the next argument is skipped as a value. Were it false for `style`, `-style
    // fusion a.wav` would take fusion as the file and refuse a.wav as a second one.
    bool takesValue;
};

constexpr TToolkitOption kToolkitOptions[] = {
    {QLatin1StringView("platform"), true},
    {QLatin1StringView("platformpluginpath"), true},
    {QLatin1StringView("platformtheme"), true},
    {QLatin1StringView("plugin"), true},
    {QLatin1StringView("qwindowgeometry"), true},
    {QLatin1StringView("geometry"), true},
    {QLatin1StringView("qwindowtitle"), true},
    {QLatin1StringView("title"), true},
    {QLatin1StringView("qwindowicon"), true},
    {QLatin1StringView("icon"), true},
    {QLatin1StringView("session"), true},
    {QLatin1StringView("display"), true},
    {QLatin1StringView("name"), true},
    {QLatin1StringView("visual"), true},
    {QLatin1StringView("style"), true},
    {QLatin1StringView("stylesheet"), true},
    {QLatin1StringView("reverse"), false},
    {QLatin1StringView("widgetcount"), false},
    {QLatin1StringView("testability"), false},
    {QLatin1StringView("nograb"), false},
    {QLatin1StringView("dograb"), false},
};

// Options that carry their value after '=' in the same argument.
constexpr QLatin1StringView kToolkitValuePrefixes[] = {
    QLatin1StringView("style="),
    QLatin1StringView("stylesheet="),
    QLatin1StringView("qmljsdebugger="),
};

// The option's name without its one or two leading dashes.
QString OptionName(const QString& argument) {
    // Callers pass only arguments that begin with a dash. `-style` and `--style` both give
    // `style`, while `---style` gives `-style`, which matches no entry.
    return argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1);
}

// Null when the name is not in the table. Names must match whole and in the same case, so the
// order of the entries does not matter.
const TToolkitOption* ToolkitOption(const QString& argument) {
    const QString name = OptionName(argument);
    for (const TToolkitOption& option : kToolkitOptions) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

// `-style=fusion` passes here, but `-platform=xcb` does not: no prefix covers it and the table
// holds the bare name, so it is refused as unknown.
bool IsToolkitOptionWithItsValue(const QString& argument) {
    const QString name = OptionName(argument);
    for (QLatin1StringView prefix : kToolkitValuePrefixes) {
        if (name.startsWith(prefix)) return true;
    }
    return false;
}

}  // namespace

TStartRequest ParseStartArguments(const QStringList& arguments) {
    TStartRequest request;
    const auto refuse = [&request](const QString& problem) {
        if (request.action != TStartRequest::kRun) return;  // the first problem is told
        request.action = TStartRequest::kUsageError;
        request.problem = problem;
    };
    bool options = true;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // A lone `-` is too short to be an option and counts as a file name, as does everything
        // after `--`.
        const bool option = options && argument.size() > 1 && argument.startsWith(u'-');
        if (!option) {
            // Both names go into the message in a single arg call, so a file name that itself
            // holds %2 is not filled in.
            if (request.file.isEmpty())
                request.file = argument;
            else
                refuse(
                    QStringLiteral("one file at most, not %1 and %2").arg(request.file, argument));
        } else if (argument == QStringLiteral("--")) {
            // Only the first `--` is dropped; a second one is taken as a file name.
            options = false;
        } else if (argument == QStringLiteral("--help") || argument == QStringLiteral("-h")) {
            // Returns a fresh request, so a file, Qt options or a problem found earlier on the
            // line are forgotten.
            return {TStartRequest::kHelp, {}, {}, {}};
        } else if (argument == QStringLiteral("--version")) {
            return {TStartRequest::kVersion, {}, {}, {}};
        } else if (const TToolkitOption* toolkit = ToolkitOption(argument)) {
            // Positions count from 0 in the list passed in: `-style fusion a.wav` records 0 and 1
            // and leaves a.wav as the file.
            request.toolkitArguments.push_back(i);
            if (!toolkit->takesValue) continue;
            if (i + 1 == arguments.size()) {
                refuse(QStringLiteral("option %1 needs a value").arg(argument));
                continue;
            }
            // Steps over the value without looking at it, so in `-title --help` the second word is
            // a title and no help is shown.
            request.toolkitArguments.push_back(++i);
        } else if (IsToolkitOptionWithItsValue(argument)) {
            request.toolkitArguments.push_back(i);
        } else {
            refuse(QStringLiteral("unknown option %1").arg(argument));
        }
    }
    // A refused request carries only its problem, whatever was gathered before or after it.
    if (request.action != TStartRequest::kRun) {
        request.file.clear();
        request.toolkitArguments.clear();
    }
    return request;
}

QString StartHelpText() {
    // KESTRELLE_SUMMARY is joined to its neighbours at compile time, so it must be a string
    // literal, as must KESTRELLE_VERSION below.
    return QStringLiteral(
        "Usage: kestrelle [FILE]\n"
        "kestrelle: " KESTRELLE_SUMMARY
        ".\n"
        "Converts samples between RIFF WAVE (.wav), raw signed 8-bit (.sam),\n"
        "ScreamTracker 3 (.smp), AIFF, FLAC, IFF 8SVX and Impulse Tracker (.its)\n"
        "files in a window (and reads SampleVision, Ogg and MP3 files), and plays\n"
        "them. Any WAV is read (PCM of any width, float, A-law, u-law, ADPCM, GSM;\n"
        "any channels); a WAV, AIFF, FLAC or .its keeps 8 or 16 bits and one or two\n"
        "channels, a .sam, .smp or 8SVX is 8-bit mono.\n"
        "\n"
        "  FILE        put FILE into the Source field; what it holds (or its last\n"
        "              letter) picks the type\n"
        "  -h, --help  show this help and exit\n"
        "  --version   show the version and exit\n"
        "\n"
        "Qt's own options (-platform, -display, -style ...) are taken as well.\n"
        "The same conversions from a shell: kestrelle-cli --help\n");
}

QString StartVersionText() { return QStringLiteral("kestrelle " KESTRELLE_VERSION "\n"); }

QString StartUsageErrorText(const QString& problem) {
    return QStringLiteral(
               "kestrelle: %1\n"
               "Usage: kestrelle [FILE]\n"
               "Try 'kestrelle --help' for more information.\n")
        .arg(problem);
}
