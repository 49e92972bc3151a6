// CmBrowseSource and CmBrowseDest: pick a file in a file dialog, put its path
// into the field and let the type list beside it follow the path's last
// letter.
#include "app/browse.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStringList>
#include <array>
#include <utility>

#include "app/filesdlg.h"
#include "sound/formats/filetype.h"

namespace {

// The pairs keep the one-blank difference of the third description between
// the two dialogs. The first three are in FileType order.
constexpr std::string_view kSourceFilter =
    "Wave Files (*.wav)|*.wav|Sample Files (*.sam)|*.sam|ScreamTracker 3 (*.smp)|*.smp|"
    "All sample files|*.wav;*.sam;*.smp|All files|*|";
constexpr std::string_view kDestinationFilter =
    "Wave Files (*.wav)|*.wav|Sample Files (*.sam)|*.sam|ScreamTracker 3(*.smp)|*.smp|"
    "All sample files|*.wav;*.sam;*.smp|All files|*|";

// The dialog opens on the filter of the type that the list beside the field
// shows, and a typed name without extension gets that type's.
TFileDialogSettings SettingsFor(QString title, std::string_view pairs, const QComboBox* typeList,
                                bool open) {
    const QString filter = QtFilterFromPairs(pairs);
    const QStringList filters = filter.split(QStringLiteral(";;"));
    const int type = typeList->currentIndex();
    const QString selected = type >= 0 && type <= kTypeSmp ? filters[type] : filters.front();
    return {std::move(title), filter, selected, SuffixOfFilter(selected, QString()), open};
}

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

// The path goes into the field exactly as given: on a file system that
// tells case apart, a lower-cased path would name another file.
void UseFile(const QString& path, const TLastLetterTests& tests, QLineEdit* field,
             QComboBox* typeList) {
    field->setText(path);
    if (path.isEmpty()) return;
    const char last = LowerAscii(path.back());
    for (const TLastLetterTest& test : tests) {
        if (last == test.letter) {
            typeList->setCurrentIndex(test.type);
            return;
        }
    }
}

void Browse(QWidget* parent, const TFileDialogSettings& settings, const TLastLetterTests& tests,
            QLineEdit* field, QComboBox* typeList) {
    const std::optional<QString> chosen = InstalledRunner()(parent, settings);
    if (chosen) UseFile(*chosen, tests, field, typeList);
}

// A file dialog whose open mode takes a name that differs from an existing
// file's only in the case of its extension for that file, where the plain
// dialog would refuse it as not found.
class TSampleFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override {
        const QStringList files = selectedFiles();
        if (acceptMode() == AcceptOpen && files.size() == 1) {
            variant = ExtensionCaseVariant(files.front());
            // The file exists: nothing is left for the dialog to check.
            if (!variant.isEmpty()) return QDialog::accept();
        }
        QFileDialog::accept();
    }

    QStringList ChosenFiles() const {
        return variant.isEmpty() ? selectedFiles() : QStringList{variant};
    }

private:
    QString variant;
};

}  // namespace

void SetFileDialogRunner(TFileDialogRunner runner) {
    InstalledRunner() = runner ? std::move(runner) : TFileDialogRunner(RunQtFileDialog);
}

std::optional<QString> RunQtFileDialog(QWidget* parent, const TFileDialogSettings& settings) {
    TSampleFileDialog dialog(parent, settings.title);
    const QStringList filters = settings.filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty())
        dialog.selectNameFilter(settings.selectedFilter.isEmpty() ? filters.front()
                                                                  : settings.selectedFilter);
    dialog.setDefaultSuffix(settings.defaultSuffix);
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& f) {
        dialog.setDefaultSuffix(SuffixOfFilter(f, dialog.defaultSuffix()));
    });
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
    const QStringList files = dialog.ChosenFiles();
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

QString SuffixOfFilter(const QString& filter, const QString& current) {
    static const QRegularExpression patterns(QStringLiteral("\\(([^()]*)\\)$"));
    const QRegularExpressionMatch match = patterns.match(filter);
    if (!match.hasMatch()) return current;
    const QStringList list = match.captured(1).split(u' ', Qt::SkipEmptyParts);
    if (list.size() != 1) return current;
    const QString& only = list.front();
    if (only == QStringLiteral("*")) return {};
    if (only.startsWith(QStringLiteral("*.")) && !only.mid(2).contains(u'*')) return only.mid(2);
    return current;
}

QString ExtensionCaseVariant(const QString& path) {
    const QFileInfo typed(path);
    if (typed.exists() || typed.suffix().isEmpty()) return {};
    const QDir dir = typed.dir();
    const QString wanted = typed.fileName();
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        const QFileInfo candidate(name);
        if (name.size() == wanted.size() &&
            candidate.completeBaseName() == typed.completeBaseName() &&
            candidate.suffix().compare(typed.suffix(), Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    }
    return {};
}

void TFilesDlg::CmBrowseSource() {
    Browse(this,
           SettingsFor(QStringLiteral("Specify source file"), kSourceFilter, ui.sourceType, true),
           kSourceTests, ui.sourceEdit, ui.sourceType);
}

void TFilesDlg::CmBrowseDest() {
    Browse(this,
           SettingsFor(QStringLiteral("Specify destination file"), kDestinationFilter,
                       ui.destinationType, false),
           kDestinationTests, ui.destinationEdit, ui.destinationType);
}

void TFilesDlg::UseSourceFile(const QString& path) {
    UseFile(path, kSourceTests, ui.sourceEdit, ui.sourceType);
}

// A folder (dropped from a file manager) takes the converted files under
// their own names: it gets its trailing `/`, and the type list stays as the
// user set it, since a folder's name says nothing about a type.
void TFilesDlg::UseDestinationFile(const QString& path) {
    if (!path.isEmpty() && QFileInfo(path).isDir()) {
        ui.destinationEdit->setText(path.endsWith(u'/') ? path : path + u'/');
        return;
    }
    UseFile(path, kDestinationTests, ui.destinationEdit, ui.destinationType);
}
