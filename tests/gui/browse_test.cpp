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
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/filesdlg.h"
#include "app/filetype.h"
#include "modalwatch.h"
#include "support/testsupport.h"

// Failures show paths as text, not as UTF-16 code units.
static void PrintTo(const QString& text, std::ostream* os) { *os << text.toStdString(); }

namespace {

// Puts the real runner back whatever a test installed.
class BrowseTest : public ::testing::Test {
  protected:
    void TearDown() override { SetFileDialogRunner({}); }
};

enum class Column { kSource, kDestination };

struct BrowseCase {
    const char* what;
    Column column;
    std::optional<QString> answer;  // nothing: the user cancelled
    int listBefore;
    int listAfter;
};

std::ostream& operator<<(std::ostream& out, const BrowseCase& c) { return out << c.what; }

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

class BrowseTableTest : public BrowseTest, public ::testing::WithParamInterface<BrowseCase> {};

TEST_P(BrowseTableTest, ChosenPathFillsOwnFieldUnchangedAndLastLetterPicksOwnType) {
    const BrowseCase& c = GetParam();
    const bool source = c.column == Column::kSource;
    TFilesDlg dlg;
    QLineEdit* ownField = source ? dlg.ui.sourceEdit : dlg.ui.destinationEdit;
    QComboBox* ownList = source ? dlg.ui.sourceType : dlg.ui.destinationType;
    QLineEdit* otherField = source ? dlg.ui.destinationEdit : dlg.ui.sourceEdit;
    QComboBox* otherList = source ? dlg.ui.destinationType : dlg.ui.sourceType;
    ownField->setText("before");
    ownList->setCurrentIndex(c.listBefore);
    otherField->setText("other field");
    // The other list starts where this column would move its own list, so a
    // selection made in the wrong list shows.
    const int otherListBefore = (c.listAfter + 1) % 3;
    otherList->setCurrentIndex(otherListBefore);

    std::vector<TFileDialogSettings> asked;
    QWidget* askedParent = nullptr;
    SetFileDialogRunner([&](QWidget* parent, const TFileDialogSettings& settings) {
        asked.push_back(settings);
        askedParent = parent;
        return c.answer;
    });
    source ? dlg.CmBrowseSource() : dlg.CmBrowseDest();

    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].open, source);
    EXPECT_EQ(askedParent, &dlg);
    EXPECT_EQ(ownField->text(), c.answer.value_or("before"));
    EXPECT_EQ(ownList->currentIndex(), c.listAfter);
    EXPECT_EQ(otherField->text(), "other field");
    EXPECT_EQ(otherList->currentIndex(), otherListBefore);
}

// "source SMP upper case" names the case SourceSMPUpperCase.
std::string CaseName(const ::testing::TestParamInfo<BrowseCase>& info) {
    std::string name;
    bool startWord = true;
    for (const char* c = info.param.what; *c != '\0'; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c)) == 0) {
            startWord = true;
            continue;
        }
        name += startWord ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
        startWord = false;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Paths, BrowseTableTest, ::testing::ValuesIn(kBrowseCases), CaseName);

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

// What the real file dialog showed while it was open.
struct SeenFileDialog {
    bool answered = false;
    QString title;
    QStringList filters;
    QString selectedFilter;
    QString defaultSuffix;
    QFileDialog::FileMode fileMode = QFileDialog::Directory;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    bool confirmsOverwrite = true;
    QWidget* parent = nullptr;
};

// Answers the first file dialog by typing `name` in the directory `dir` and
// accepting; anything modal after it (an overwrite question, "file not
// found", the file dialog again) is closed, and shows in the watch's record.
ModalWatch::Answer TypeNameAndAccept(QString dir, QString name, SeenFileDialog& seen) {
    return [dir = std::move(dir), name = std::move(name), &seen](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        auto* nameEdit =
            dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (nameEdit == nullptr || seen.answered) {
            modal->close();
            return;
        }
        seen.answered = true;
        seen.title = dialog->windowTitle();
        seen.filters = dialog->nameFilters();
        seen.selectedFilter = dialog->selectedNameFilter();
        seen.defaultSuffix = dialog->defaultSuffix();
        seen.fileMode = dialog->fileMode();
        seen.acceptMode = dialog->acceptMode();
        seen.confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        seen.parent = dialog->parentWidget();
        dialog->setDirectory(dir);
        nameEdit->setText(name);
        // What the Open or Save button does. Queued, because a box that it
        // opens runs its own loop, in which the watch's timer must fire again.
        QMetaObject::invokeMethod(
            dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); }, Qt::QueuedConnection);
    };
}

class RealFileDialogTest : public BrowseTest {
  protected:
    void SetUp() override { QApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true); }
    void TearDown() override {
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false);
        BrowseTest::TearDown();
    }
};

TEST_F(RealFileDialogTest, SourceDialogOpensExistingFileAndAppendsDefaultSuffix) {
    TempDir dir;
    WriteBytes(dir.File("Kick.WAV"), Bytes{0x80});
    const QString dirPath = QString::fromStdString(dir.Path().string());
    TFilesDlg dlg;
    dlg.ui.sourceType->setCurrentIndex(kTypeSam);

    SeenFileDialog seen;
    ModalWatch watch(TypeNameAndAccept(dirPath, "Kick", seen));
    dlg.CmBrowseSource();

    ASSERT_TRUE(seen.answered);
    EXPECT_EQ(seen.title, "Specify source file");
    EXPECT_EQ(seen.filters, QStringList({"Wave Files (*.wav)", "Sample Files (*.sam)",
                                         "ScreamTracker 3 (*.smp)"}));
    EXPECT_EQ(seen.selectedFilter, "Wave Files (*.wav)");
    EXPECT_EQ(seen.defaultSuffix, "WAV");
    EXPECT_EQ(seen.fileMode, QFileDialog::ExistingFile);
    EXPECT_EQ(seen.acceptMode, QFileDialog::AcceptOpen);
    EXPECT_EQ(seen.parent, &dlg);
    EXPECT_EQ(watch.seen.size(), 1u);  // nothing asked after the file dialog
    EXPECT_EQ(dlg.ui.sourceEdit->text(), QDir(dirPath).filePath("Kick.WAV"));
    EXPECT_EQ(dlg.ui.sourceType->currentIndex(), kTypeWav);
}

TEST_F(RealFileDialogTest, DestinationDialogPicksExistingNameWithoutAsking) {
    TempDir dir;
    WriteBytes(dir.File("Drum.WAV"), Bytes{0x80});
    const QString dirPath = QString::fromStdString(dir.Path().string());
    TFilesDlg dlg;
    dlg.ui.destinationType->setCurrentIndex(kTypeSmp);

    SeenFileDialog seen;
    ModalWatch watch(TypeNameAndAccept(dirPath, "Drum", seen));
    dlg.CmBrowseDest();

    ASSERT_TRUE(seen.answered);
    EXPECT_EQ(seen.title, "Specify destination file");
    EXPECT_EQ(seen.filters, QStringList({"Wave Files (*.wav)", "Sample Files (*.sam)",
                                         "ScreamTracker 3(*.smp)"}));
    EXPECT_EQ(seen.selectedFilter, "Wave Files (*.wav)");
    EXPECT_EQ(seen.defaultSuffix, "WAV");
    EXPECT_EQ(seen.fileMode, QFileDialog::AnyFile);
    EXPECT_EQ(seen.acceptMode, QFileDialog::AcceptSave);
    EXPECT_FALSE(seen.confirmsOverwrite);
    EXPECT_EQ(watch.seen.size(), 1u);  // nothing asked after the file dialog
    EXPECT_EQ(dlg.ui.destinationEdit->text(), QDir(dirPath).filePath("Drum.WAV"));
    EXPECT_EQ(dlg.ui.destinationType->currentIndex(), kTypeWav);
}

}  // namespace
