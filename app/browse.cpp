// CmBrowseSource and CmBrowseDest: pick a file in a file dialog, put its path
// into the field and let the type list beside it follow the path's last
// letter.
#include "app/browse.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QStringList>
#include <array>
#include <utility>

#include "app/filesdlg.h"
#include "app/filetype.h"

namespace {

// The pairs keep the one-blank difference of the third description between
// the two dialogs.
constexpr std::string_view kSourceFilter =
    "Wave Files (*.wav)|*.wav|Sample Files (*.sam)|*.sam|ScreamTracker 3 (*.smp)|*.smp|";
constexpr std::string_view kDestinationFilter =
    "Wave Files (*.wav)|*.wav|Sample Files (*.sam)|*.sam|ScreamTracker 3(*.smp)|*.smp|";

// A typed name without extension becomes NAME.WAV.
constexpr const char* kDefaultSuffix = "WAV";

TFileDialogRunner& InstalledRunner() {
    static TFileDialogRunner runner = RunQtFileDialog;
    return runner;
}

// Which type a path's last character stands for, tested in the order given.
// The extensions of the three formats end in v, m and p.
struct TLastLetterTest {
    char letter;
    FileType type;
};
using TLastLetterTests = std::array<TLastLetterTest, 3>;

constexpr TLastLetterTests kSourceTests{{{'p', kTypeSmp}, {'m', kTypeSam}, {'v', kTypeWav}}};
constexpr TLastLetterTests kDestinationTests{{{'m', kTypeSam}, {'v', kTypeWav}, {'p', kTypeSmp}}};

// Lower-cases A to Z only, as the path's last letter is judged.
char LowerAscii(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'A' && u <= u'Z') return static_cast<char>(u - u'A' + 'a');
    return u < 0x80 ? static_cast<char>(u) : '\0';
}

// The path goes into the field exactly as the dialog gave it: on a file
// system that tells case apart, a lower-cased path would name another file.
void Browse(QWidget* parent, const TFileDialogSettings& settings, const TLastLetterTests& tests,
            QLineEdit* field, QComboBox* typeList) {
    const std::optional<QString> chosen = InstalledRunner()(parent, settings);
    if (!chosen) return;
    field->setText(*chosen);
    if (chosen->isEmpty()) return;
    const char last = LowerAscii(chosen->back());
    for (const TLastLetterTest& test : tests) {
        if (last == test.letter) {
            typeList->setCurrentIndex(test.type);
            return;
        }
    }
}

}  // namespace

void SetFileDialogRunner(TFileDialogRunner runner) {
    InstalledRunner() = runner ? std::move(runner) : TFileDialogRunner(RunQtFileDialog);
}

std::optional<QString> RunQtFileDialog(QWidget* parent, const TFileDialogSettings& settings) {
    QFileDialog dialog(parent, settings.title);
    const QStringList filters = settings.filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty()) dialog.selectNameFilter(filters.front());
    dialog.setDefaultSuffix(settings.defaultSuffix);
    if (settings.open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
        // The save dialog only picks a name; Convert decides what is written.
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    }
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return files.front();
}

QString QtFilterFromPairs(std::string_view pairs) {
    const QStringList parts =
        QString::fromUtf8(pairs.data(), static_cast<qsizetype>(pairs.size())).split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        const QString inParentheses = u'(' + patterns + u')';
        filters << (description.endsWith(inParentheses) ? description
                                                        : description + u' ' + inParentheses);
    }
    return filters.join(QStringLiteral(";;"));
}

void TFilesDlg::CmBrowseSource() {
    const TFileDialogSettings settings{QStringLiteral("Specify source file"),
                                       QtFilterFromPairs(kSourceFilter),
                                       QString::fromLatin1(kDefaultSuffix), true};
    Browse(this, settings, kSourceTests, ui.sourceEdit, ui.sourceType);
}

void TFilesDlg::CmBrowseDest() {
    const TFileDialogSettings settings{QStringLiteral("Specify destination file"),
                                       QtFilterFromPairs(kDestinationFilter),
                                       QString::fromLatin1(kDefaultSuffix), false};
    Browse(this, settings, kDestinationTests, ui.destinationEdit, ui.destinationType);
}
