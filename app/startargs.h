// The window program's command line: `kestrelle [FILE]`, `--help` or
// `--version`, and Qt's own options. It is read before Qt starts, which needs
// a display, so that help, the version and a usage error answer without one.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

struct TStartRequest {
    enum Action { kRun, kHelp, kVersion, kUsageError };
    Action action = kRun;
    QString file;     // kRun: the file for the source field, or empty
    QString problem;  // kUsageError: what is wrong, for standard error
    // kRun: the positions in the arguments of Qt's own options and their
    // values, in order; only these are handed to Qt.
    std::vector<int> toolkitArguments;
};

// Reads the arguments after the program's name. "--" ends the options, so a
// file whose name begins with '-' can be given after it. --help and
// --version win over anything else on the line, except as the value of a
// Qt option.
TStartRequest ParseStartArguments(const QStringList& arguments);

QString StartHelpText();
QString StartVersionText();
// The problem, the usage line and where to find more, for standard error.
QString StartUsageErrorText(const QString& problem);
