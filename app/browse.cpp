// CmBrowseSource and CmBrowseDest: pick a file in a file dialog, put its path
// into the field and let the type list beside it follow the path's last
// letter.
#include "app/browse.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/filesdlg.h"
#include "sound/formats/formattable.h"

namespace {

// The filter of a Browse dialog in "description|pattern|" pairs: one pair
// for each of `types` (their rows' descriptions for the open or the save
// dialog, in row order), then all of them, then all files.
std::string FilterPairs(const std::vector<FileType>& types, bool open) {
    std::string pairs;
    std::string all;
    for (const FileType type : types) {
        const TSampleFormat& format = *FormatOf(type);
        std::string patterns;
        for (const std::string_view extension : format.extensions)
            patterns += (patterns.empty() ? "*." : ";*.") + std::string(extension);
        pairs += std::string(open ? format.openFilter : format.saveFilter) + "|" + patterns + "|";
        all += (all.empty() ? "" : ";") + patterns;
    }
    return pairs + "All sample files|" + all + "|All files|*|";
}

// The dialog opens on the filter of the type that the list beside the field
// shows, and a typed name without extension gets that type's.
TFileDialogSettings SettingsFor(QString title, const std::vector<FileType>& types,
                                const QComboBox* typeList, bool open) {
    const QString filter = QtFilterFromPairs(FilterPairs(types, open));
    const QStringList filters = filter.split(QStringLiteral(";;"));
    const int entry = typeList->currentIndex();
    const QString selected = entry >= 0 && static_cast<std::size_t>(entry) < types.size()
                                 ? filters[entry]
                                 : filters.front();
    return {std::move(title), filter, selected, SuffixOfFilter(selected, QString()), open};
}

TFileDialogRunner& InstalledRunner() {
    static TFileDialogRunner runner = RunQtFileDialog;
    return runner;
}

// Lower-cases A to Z only, as the path's last letter is judged.
char LowerAscii(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'A' && u <= u'Z') return static_cast<char>(u - u'A' + 'a');
    return u < 0x80 ? static_cast<char>(u) : '\0';
}

// Which of `types` a path stands for: with `byContent`, the type of what the
// file holds (a source's: a .wav that holds AIFF is an AIFF); else, or for a
// file that holds nothing known, the one whose extension the path has, else
// the first (in row order) one of whose extensions ends in the path's last
// letter, however the path ends; the three first formats' extensions end in
// v, m and p.
std::optional<FileType> TypeOfChosenPath(const QString& path, const std::vector<FileType>& types,
                                         bool byContent) {
    const auto listed = [&](const std::optional<FileType>& type) {
        return type && std::find(types.begin(), types.end(), *type) != types.end();
    };
    const std::string file = QFile::encodeName(path).toStdString();
    const std::optional<FileType> named = TypeFromExtension(file);
    if (byContent) {
        if (const std::optional<FileType> held = TypeByContent(file, named); listed(held))
            return held;
    }
    if (listed(named)) return named;
    const char last = LowerAscii(path.back());
    if (last == '\0') return std::nullopt;
    for (const FileType type : types)
        for (const std::string_view extension : FormatOf(type)->extensions)
            if (extension.back() == last) return type;
    return std::nullopt;
}

// The path goes into the field exactly as given: on a file system that
// tells case apart, a lower-cased path would name another file.
void UseFile(const QString& path, const std::vector<FileType>& types, QLineEdit* field,
             QComboBox* typeList, bool byContent) {
    field->setText(path);
    if (path.isEmpty()) return;
    if (const std::optional<FileType> type = TypeOfChosenPath(path, types, byContent))
        typeList->setCurrentIndex(IndexOfType(types, *type));
}

void Browse(QWidget* parent, const TFileDialogSettings& settings,
            const std::vector<FileType>& types, QLineEdit* field, QComboBox* typeList,
            bool byContent) {
    const std::optional<QString> chosen = InstalledRunner()(parent, settings);
    if (chosen) UseFile(*chosen, types, field, typeList, byContent);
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
           SettingsFor(QStringLiteral("Specify source file"), ReadTypes(), ui.sourceType, true),
           ReadTypes(), ui.sourceEdit, ui.sourceType, true);
}

void TFilesDlg::CmBrowseDest() {
    Browse(this,
           SettingsFor(QStringLiteral("Specify destination file"), WrittenTypes(),
                       ui.destinationType, false),
           WrittenTypes(), ui.destinationEdit, ui.destinationType, false);
}

void TFilesDlg::UseSourceFile(const QString& path) {
    UseFile(path, ReadTypes(), ui.sourceEdit, ui.sourceType, true);
}

// A folder (dropped from a file manager) takes the converted files under
// their own names: it gets its trailing `/`, and the type list stays as the
// user set it, since a folder's name says nothing about a type.
void TFilesDlg::UseDestinationFile(const QString& path) {
    if (!path.isEmpty() && QFileInfo(path).isDir()) {
        ui.destinationEdit->setText(path.endsWith(u'/') ? path : path + u'/');
        return;
    }
    UseFile(path, WrittenTypes(), ui.destinationEdit, ui.destinationType, false);
}
