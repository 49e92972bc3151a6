// The file dialogs behind the two Browse... buttons, behind a replaceable
// runner so that tests can answer them without a person.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string_view>

class QWidget;

// What a Browse command asks of its file dialog.
struct TFileDialogSettings {
    QString title;
    QString filter;          // Qt's form: "Description (*.ext);;..."
    QString selectedFilter;  // the one shown first: the type list's
    // Appended to a typed name without extension; it follows the filter
    // that the user picks (SuffixOfFilter).
    QString defaultSuffix;
    bool open;  // open dialog (an existing file required), else save dialog (no overwrite question)
};

// Runs a file dialog modally over `parent` and gives the chosen path as the
// dialog gave it, or nothing when the user cancelled.
using TFileDialogRunner =
    std::function<std::optional<QString>(QWidget* parent, const TFileDialogSettings&)>;

// Replaces the runner that the Browse commands use; an empty runner puts the
// real one (RunQtFileDialog) back.
void SetFileDialogRunner(TFileDialogRunner runner);

// The real runner: a QFileDialog with the settings. It starts in the
// current directory, later in the one that a file dialog last visited; the
// process's current directory itself is never changed, so relative names in
// the fields keep their meaning. The open dialog takes a name whose
// extension is typed (or appended) in another case than the file's for
// that file.
std::optional<QString> RunQtFileDialog(QWidget* parent, const TFileDialogSettings& settings);

// Turns a filter of "description|pattern|" pairs into Qt's filter form with
// the same descriptions. Qt reads the patterns from the parentheses at the end
// of a description, so a description without them gets the pattern appended
// in parentheses; ';' between patterns becomes Qt's blank. An unpaired
// trailing description is dropped.
QString QtFilterFromPairs(std::string_view pairs);

// The extension that a filter of one "*.ext" pattern stands for; empty for
// "*" (a name is taken as typed); `current` for a filter of several types.
QString SuffixOfFilter(const QString& filter, const QString& current);

// An existing file that `path` names but for the case of its extension
// ("p1.wav" for "p1.WAV"), or empty when there is none or `path` exists.
// Of several, the first in sorted order.
QString ExtensionCaseVariant(const QString& path);
