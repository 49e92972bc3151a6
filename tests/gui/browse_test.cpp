// The Browse... commands: where the chosen path goes, how the type lists
// follow it, and the real file dialogs that they run.
#include "app/browse.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <cctype>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/filesdlg.h"
#include "modalwatch.h"
#include "sound/formats/filetype.h"
#include "support/testsupport.h"

// Failures show paths as text, not as UTF-16 code units.
static void PrintTo(const QString& text, std::ostream* os) { *os << text.toStdString(); }

namespace {

// Puts the real runner back whatever a test installed.
class BrowseTest : public ::testing::Test {
protected:
    // The runner outlives a test, and the tests install lambdas that refer to their own local
    // variables. Left in place, such a lambda would be called by a later test after those
    // variables are gone. GoogleTest runs this after a failed assertion too.
    void TearDown() override { SetFileDialogRunner({}); }
};

// Selects the command, the path field and the type list that a case works on.
enum class Column { kSource, kDestination };

// One answer of a replaced file dialog and its effect on the type list. The list positions are
// written as file type constants, which serve directly as indexes of the combo box.
struct BrowseCase {
    const char* what;
    Column column;
    std::optional<QString> answer;  // nothing: the user cancelled
    // Differs from listAfter where the path must move the list and equals it where the list must
    // stay, so a missing or an unwanted change both show.
    int listBefore;
    int listAfter;
};

// Lets GoogleTest print a failing case by its description instead of dumping the bytes of the
// struct.
std::ostream& operator<<(std::ostream& out, const BrowseCase& c) { return out << c.what; }

// Only the last letter of the path counts, in either case: p selects smp, m selects sam and v
// selects wav, with or without a real extension. So "picture.bmp" moves the list to smp, while
// "notes.txt" and a cancelled dialog leave it alone.
const BrowseCase kBrowseCases[] = {
    {"source SMP upper case", Column::kSource, "/Home/Snd/DRUM.SMP", kTypeWav, kTypeSmp},
    {"source sam mixed case", Column::kSource, "/tmp/Loops/Bass.Sam", kTypeWav, kTypeSam},
    {"source WAV upper case", Column::kSource, "/SND/KICK.WAV", kTypeSmp, kTypeWav},
    {"source other extension ending in p", Column::kSource, "/tmp/picture.bmp", kTypeSam, kTypeSmp},
    {"source no extension ending in M", Column::kSource, "/tmp/DRUM", kTypeWav, kTypeSam},
    {"source other last letter", Column::kSource, "/tmp/notes.txt", kTypeSam, kTypeSam},
    // U+0170 would read as 'p' if the last character were cut to 8 bits.
    {"source non-ASCII last letter", Column::kSource, QStringLiteral("/tmp/TESZ\u0170"), kTypeSam,
     kTypeSam},
    {"source cancelled", Column::kSource, std::nullopt, kTypeSam, kTypeSam},
    {"destination sam upper case", Column::kDestination, "/OUT/DRUM.SAM", kTypeWav, kTypeSam},
    {"destination wav", Column::kDestination, "/out/Kick.wav", kTypeSmp, kTypeWav},
    {"destination SMP", Column::kDestination, "/out/Loop.SMP", kTypeSam, kTypeSmp},
    {"destination no extension ending in v", Column::kDestination, "/out/rev", kTypeSmp, kTypeWav},
    {"destination other last letter", Column::kDestination, "/out/README", kTypeWav, kTypeWav},
    {"destination cancelled", Column::kDestination, std::nullopt, kTypeWav, kTypeWav},
};

// The fixture already derives from ::testing::Test through BrowseTest, so only the parameter
// interface is added; TestWithParam would bring in a second Test base.
class BrowseTableTest : public BrowseTest, public ::testing::WithParamInterface<BrowseCase> {};

// Runs the command with a runner that records the request and answers at once, so no dialog opens.
// Besides the column's own field and list it checks the other column, which must stay as it was.
TEST_P(BrowseTableTest, ChosenPathFillsOwnFieldUnchangedAndLastLetterPicksOwnType) {
    const BrowseCase& c = GetParam();
    const bool source = c.column == Column::kSource;
    TFilesDlg dlg;
    QLineEdit* ownField = source ? dlg.ui.sourceEdit : dlg.ui.destinationEdit;
    QComboBox* ownList = source ? dlg.ui.sourceType : dlg.ui.destinationType;
    QLineEdit* otherField = source ? dlg.ui.destinationEdit : dlg.ui.sourceEdit;
    QComboBox* otherList = source ? dlg.ui.destinationType : dlg.ui.sourceType;
    // A marker text: it must survive when the user cancels and be replaced when a path is chosen.
    ownField->setText("before");
    ownList->setCurrentIndex(c.listBefore);
    otherField->setText("other field");
    // The other list starts where this column would move its own list, so a
    // selection made in the wrong list shows.
    const int otherListBefore = (c.listAfter + 1) % 3;
    // The remainder keeps the index within the first three types: a listAfter of 2 gives 0 here.
    otherList->setCurrentIndex(otherListBefore);

    std::vector<TFileDialogSettings> asked;
    // Starts as null so that a command that passes no parent fails the comparison with the dialog
    // below.
    QWidget* askedParent = nullptr;
    SetFileDialogRunner([&](QWidget* parent, const TFileDialogSettings& settings) {
        asked.push_back(settings);
        askedParent = parent;
        return c.answer;
    });
    source ? dlg.CmBrowseSource() : dlg.CmBrowseDest();

    // Exactly one request is expected; the assertion stops the test here otherwise, since the next
    // line reads the first element.
    ASSERT_EQ(asked.size(), 1u);
    // The same settings type serves both commands, and this flag tells opening a source from
    // saving a destination.
    EXPECT_EQ(asked[0].open, source);
    EXPECT_EQ(askedParent, &dlg);
    // With an answer the field must hold that path letter for letter, capitals included; without
    // one the marker text is expected.
    EXPECT_EQ(ownField->text(), c.answer.value_or("before"));
    EXPECT_EQ(ownList->currentIndex(), c.listAfter);
    EXPECT_EQ(otherField->text(), "other field");
    EXPECT_EQ(otherList->currentIndex(), otherListBefore);
}

// "source SMP upper case" names the case SourceSMPUpperCase.
std::string CaseName(const char* what) {
    // GoogleTest accepts only letters, digits and underscores in a parameter name and needs each
    // name to be unique within its suite. Descriptions that differ only in blanks or punctuation
    // would therefore clash.
    std::string name;
    bool startWord = true;
    for (const char* c = what; *c != '\0'; ++c) {
        // The cast is needed because isalnum is undefined for negative values other than EOF,
        // which a plain char can hold.
        if (std::isalnum(static_cast<unsigned char>(*c)) == 0) {
            startWord = true;
            continue;
        }
        // Only the first letter of a word is raised and the others keep their case, so "non-ASCII"
        // becomes NonASCII.
        name += startWord ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
        startWord = false;
    }
    return name;
}

// Without the name function the cases would be listed by index, and a failure would not tell which
// row it came from.
INSTANTIATE_TEST_SUITE_P(Paths, BrowseTableTest, ::testing::ValuesIn(kBrowseCases),
                         [](const ::testing::TestParamInfo<BrowseCase>& info) {
                             return CaseName(info.param.what);
                         });

// The input alternates description and pattern, split at bars. A description that already ends in
// its complete pattern list stays as it is; otherwise the list is added in parentheses, with
// blanks for semicolons. "Wave (*.wav)" with "*.wav;*.wave" thus gets a second group. A missing
// final bar does no harm, and a description without a pattern is dropped.
TEST(QtFilterFromPairs, KeepsDescriptionsAndAddsMissingPatterns) {
    const struct {
        const char* pairs;
        const char* qt;
    } cases[] = {
        {"Wave Files (*.wav)|*.wav|Sample Files (*.sam)|*.sam|",
         "Wave Files (*.wav);;Sample Files (*.sam)"},
        {"ScreamTracker 3(*.smp)|*.smp|", "ScreamTracker 3(*.smp)"},
        {"All files|*.*|", "All files (*.*)"},
        {"Samples|*.sam;*.smp|", "Samples (*.sam *.smp)"},
        {"Wave (*.wav)|*.wav;*.wave|", "Wave (*.wav) (*.wav *.wave)"},
        {"Wave Files (*.wav)|*.wav", "Wave Files (*.wav)"},
        {"Wave Files (*.wav)|*.wav|Unpaired", "Wave Files (*.wav)"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QtFilterFromPairs(c.pairs), QString::fromUtf8(c.qt)) << c.pairs;
    }
}

// The second argument is the suffix in force, returned when the filter names no single extension:
// several patterns, a wildcard inside the extension, or no pattern. "(*)" gives an empty suffix
// instead, so that a typed name stays bare.
TEST(SuffixOfFilter, OneTypeGivesItsExtensionAllFilesNoneSeveralKeepTheCurrent) {
    const struct {
        const char* filter;
        const char* suffix;
    } cases[] = {
        {"Wave Files (*.wav)", "wav"},
        {"ScreamTracker 3(*.smp)", "smp"},
        {"All sample files (*.wav *.sam *.smp)", "cur"},
        {"All files (*)", ""},
        {"Odd (*.s*)", "cur"},
        {"No pattern", "cur"},
    };
    for (const auto& c : cases) {
        // "cur" matches no extension in the table, so seeing it in the result proves that the old
        // suffix was kept.
        EXPECT_EQ(SuffixOfFilter(QString::fromUtf8(c.filter), QStringLiteral("cur")),
                  QString::fromUtf8(c.suffix))
            << c.filter;
    }
}

// Needs a file system that tells case apart, since p2.wav and p2.WAV must exist side by side.
TEST(ExtensionCaseVariant, FindsTheFileWhoseExtensionDiffersOnlyInCase) {
    TempDir dir;
    for (const char* name : {"p1.WAV", "p2.wav", "p2.WAV", "Q3.Sam", "r4"})
        WriteBytes(dir.File(name), Bytes{0x80});
    // Reduces the found path to its file name, so the expected values don't depend on the
    // temporary folder; an empty result, meaning no variant, stays empty.
    const auto variant = [&](const char* name) {
        const QString found = ExtensionCaseVariant(QString::fromStdString(dir.File(name)));
        return found.isEmpty() ? std::string()
                               : std::filesystem::path(found.toStdString()).filename().string();
    };
    EXPECT_EQ(variant("p1.wav"), "p1.WAV");
    EXPECT_EQ(variant("p2.wav"), "");        // exists as named
    // Capitals sort before small letters in ASCII, so p2.WAV comes ahead of p2.wav.
    EXPECT_EQ(variant("p2.Wav"), "p2.WAV");  // the first of two in sorted order
    EXPECT_EQ(variant("Q3.SAM"), "Q3.Sam");
    EXPECT_EQ(variant("q3.sam"), "");  // the name's own case counts
    // The existing r4 has no extension at all, which is more than a difference in case.
    EXPECT_EQ(variant("r4.wav"), "");
    EXPECT_EQ(variant("r4"), "");
}

// What the real file dialog showed while it was open.
struct SeenFileDialog {
    // Set once the first file dialog has been filled in; a later modal window is then closed
    // rather than answered again.
    bool answered = false;
    QString title;
    QStringList filters;
    QString selectedFilter;
    QString defaultSuffix;
    // No case expects Directory, so a mode that was never recorded shows as a failure.
    QFileDialog::FileMode fileMode = QFileDialog::Directory;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    bool confirmsOverwrite = true;
    QWidget* parent = nullptr;
};

// Answers the first file dialog by picking the filter `pickFilter` (as the
// user would in its list, -1 for none), typing `name` in the directory `dir`
// and accepting; anything modal after it (an overwrite question, "file not
// found", the file dialog again) is closed, and shows in the watch's record.
ModalWatch::Answer TypeNameAndAccept(QString dir, QString name, int pickFilter,
                                     SeenFileDialog& seen) {
    // The strings move into the lambda because it runs after this function has returned. `seen` is
    // held by reference and must outlive the watch. Accepting goes through a QDialog pointer
    // because QFileDialog's own accept is protected; being virtual, it still runs.
    return [dir = std::move(dir), name = std::move(name), pickFilter, &seen](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        // This is the object name inside the dialog that Qt draws itself, which is why the fixture
        // below turns native dialogs off.
        auto* nameEdit =
            dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (nameEdit == nullptr || seen.answered) {
            modal->close();
            return;
        }
        seen.answered = true;
        // The state is read before anything is changed, because picking a filter below alters the
        // selected filter and may alter the suffix.
        seen.title = dialog->windowTitle();
        seen.filters = dialog->nameFilters();
        seen.selectedFilter = dialog->selectedNameFilter();
        seen.defaultSuffix = dialog->defaultSuffix();
        seen.fileMode = dialog->fileMode();
        seen.acceptMode = dialog->acceptMode();
        seen.confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        seen.parent = dialog->parentWidget();
        dialog->setDirectory(dir);
        if (pickFilter >= 0) {
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            ASSERT_NE(types, nullptr);
            types->setCurrentIndex(pickFilter);
            // setCurrentIndex does not emit the signals that stand for a choice by the user, so
            // both are sent by hand for whatever listens to them.
            emit types->activated(pickFilter);
            emit types->textActivated(types->itemText(pickFilter));
        }
        nameEdit->setText(name);
        // What the Open or Save button does. Queued, because a box that it
        // opens runs its own loop, in which the watch's timer must fire again.
        QMetaObject::invokeMethod(
            dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); }, Qt::QueuedConnection);
    };
}

// For tests that run the real dialog: no runner is installed, so the commands use the default one
// that BrowseTest restores after each test.
class RealFileDialogTest : public BrowseTest {
protected:
    // Has to be set before the command creates its dialog; a native one would lack the child
    // widgets that the answer looks up by name.
    void SetUp() override { QApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true); }
    void TearDown() override {
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false);
        // This override replaces the base version, so the runner is reset only if that is called
        // explicitly.
        BrowseTest::TearDown();
    }
};

// The first three as they have always been, then the other formats in the
// table's order (the destination's those that are written), then all of them.
const QStringList kSourceFilters = {
    "Wave Files (*.wav)",
    "Sample Files (*.sam)",
    "ScreamTracker 3 (*.smp)",
    "AIFF Files (*.aiff *.aif *.aifc)",
    "FLAC Files (*.flac)",
    "IFF 8SVX Samples (*.8svx *.16sv *.svx *.iff)",
    "Impulse Tracker Samples (*.its)",
    "Ogg Vorbis and Opus (*.ogg *.oga *.opus)",
    "MP3 Files (*.mp3)",
    "All sample files (*.wav *.sam *.smp *.aiff *.aif *.aifc *.flac *.8svx *.16sv *.svx *.iff "
    "*.its *.ogg *.oga *.opus *.mp3)",
    "All files (*)"};
// Compared as exact text, so the missing blank in "ScreamTracker 3(*.smp)" matters: the source
// list has one there. Ogg, Opus and MP3 are absent, which puts "All files" at index 8 here but at
// 10 in the source list.
const QStringList kDestinationFilters = {
    "Wave Files (*.wav)",
    "Sample Files (*.sam)",
    "ScreamTracker 3(*.smp)",
    "AIFF Files (*.aiff *.aif *.aifc)",
    "FLAC Files (*.flac)",
    "IFF 8SVX Samples (*.8svx *.16sv *.svx *.iff)",
    "Impulse Tracker Samples (*.its)",
    "All sample files (*.wav *.sam *.smp *.aiff *.aif *.aifc *.flac *.8svx *.16sv *.svx *.iff "
    "*.its)",
    "All files (*)"};

// One session with the real dialog: the files on disk, what the user picks and types, and what
// must reach the field and the type list.
struct RealDialogCase {
    const char* what;
    Column column;
    int listBefore;
    std::vector<const char*> files;  // in the directory beforehand
    int pickFilter;                  // -1: the one the dialog opened on
    // Mostly without an extension, so that the suffix of the current filter has to complete it.
    const char* typed;
    int filterShown;     // index of the filter it opened on
    const char* chosen;  // the file name that reaches the field
    int listAfter;
};

std::ostream& operator<<(std::ostream& out, const RealDialogCase& c) { return out << c.what; }

const RealDialogCase kRealDialogCases[] = {
    {"source WAV found for a typed name",
     Column::kSource,
     kTypeWav,
     {"Kick.WAV"},
     -1,
     "Kick",
     0,
     "Kick.WAV",
     kTypeWav},
    {"source opens on the list's type",
     Column::kSource,
     kTypeSam,
     {"p1.SAM", "p1.wav"},
     -1,
     "p1",
     1,
     "p1.SAM",
     kTypeSam},
    {"source name as typed when it exists",
     Column::kSource,
     kTypeWav,
     {"p1.wav", "p1.WAV"},
     -1,
     "p1",
     0,
     "p1.wav",
     kTypeWav},
    {"source extension typed in other case",
     Column::kSource,
     kTypeSmp,
     {"Loop.smp"},
     -1,
     "Loop.SMP",
     2,
     "Loop.smp",
     kTypeSmp},
    {"source all files takes the name bare",
     Column::kSource,
     kTypeWav,
     {"drum"},
     10,
     "drum",
     0,
     "drum",
     kTypeSam},
    {"destination new name of the list's type",
     Column::kDestination,
     kTypeSmp,
     {"Drum.WAV"},
     -1,
     "Drum",
     2,
     "Drum.smp",
     kTypeSmp},
    {"destination existing name without asking",
     Column::kDestination,
     kTypeWav,
     {"Drum.wav"},
     -1,
     "Drum",
     0,
     "Drum.wav",
     kTypeWav},
    {"destination picked filter gives the extension",
     Column::kDestination,
     kTypeWav,
     {},
     1,
     "bass",
     0,
     "bass.sam",
     kTypeSam},
};

// Joins the native dialog switch and the runner reset with the parameter interface, without a
// second Test base.
class RealFileDialogTableTest : public RealFileDialogTest,
                                public ::testing::WithParamInterface<RealDialogCase> {};

// Drives the command through the real dialog and checks three stages: how the dialog opened, that
// nothing modal followed it, and what was put into the field and the list.
TEST_P(RealFileDialogTableTest, OpensOnTheListsTypeAndGivesTheFileTyped) {
    const RealDialogCase& c = GetParam();
    const bool source = c.column == Column::kSource;
    TempDir dir;
    for (const char* name : c.files) WriteBytes(dir.File(name), Bytes{0x80});
    const QString dirPath = QString::fromStdString(dir.Path().string());
    TFilesDlg dlg;
    QComboBox* list = source ? dlg.ui.sourceType : dlg.ui.destinationType;
    QLineEdit* field = source ? dlg.ui.sourceEdit : dlg.ui.destinationEdit;
    // Must come before the command, because the dialog chooses its opening filter from the list's
    // current type.
    list->setCurrentIndex(c.listBefore);

    SeenFileDialog seen;
    // The watch has to exist before the command starts, since the dialog blocks in its own event
    // loop until something answers it. `seen` is declared first so that it is destroyed after the
    // watch.
    ModalWatch watch(TypeNameAndAccept(dirPath, QString::fromUtf8(c.typed), c.pickFilter, seen));
    source ? dlg.CmBrowseSource() : dlg.CmBrowseDest();

    // If no file dialog was answered, the fields below hold only their starting values, so
    // comparing them would mislead.
    ASSERT_TRUE(seen.answered);
    const QStringList& filters = source ? kSourceFilters : kDestinationFilters;
    EXPECT_EQ(seen.title, source ? "Specify source file" : "Specify destination file");
    EXPECT_EQ(seen.filters, filters);
    EXPECT_EQ(seen.selectedFilter, filters[c.filterShown]);
    // Three suffixes are enough because the cases open on filters 0 to 2; the suffix was recorded
    // before another filter was picked.
    EXPECT_EQ(seen.defaultSuffix, QStringList({"wav", "sam", "smp"})[c.filterShown]);
    EXPECT_EQ(seen.fileMode, source ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    EXPECT_EQ(seen.acceptMode, source ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    EXPECT_EQ(seen.confirmsOverwrite, source);  // the save dialog never asks
    EXPECT_EQ(seen.parent, &dlg);
    // A refused name or an overwrite question would show as a second modal window in the record.
    EXPECT_EQ(watch.seen.size(), 1u);  // nothing asked after the file dialog
    // The field must hold the full path, with the name's case as found on disk for a source, not
    // as typed: "Loop.SMP" arrives as Loop.smp.
    EXPECT_EQ(field->text(), QDir(dirPath).filePath(QString::fromUtf8(c.chosen)));
    EXPECT_EQ(list->currentIndex(), c.listAfter);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, RealFileDialogTableTest, ::testing::ValuesIn(kRealDialogCases),
                         [](const ::testing::TestParamInfo<RealDialogCase>& info) {
                             // Uses the same conversion as the table above, so these descriptions
                             // must also stay distinct once blanks are removed.
                             return CaseName(info.param.what);
                         });

}  // namespace
