// How the waveform strip and the module's sample list follow the Source:
// TFilesDlg's side of them.
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <filesystem>
#include <memory>

#include "app/filesdlg.h"
#include "app/modulesource.h"
#include "platform/dirsearch.h"
#include "sound/formats/sampleload.h"
#include "sound/modules/modulereaders.h"
#include "sound/sample/errors.h"

bool IsModuleSource(const std::string& source) {
    std::error_code error;
    if (source.empty() || HasWildcards(source) || !std::filesystem::is_regular_file(source, error))
        return false;
    return ModuleFormatByContent(source).has_value();
}

// What the strip shows is known by the three controls it was loaded from.
std::string TFilesDlg::SourceKey() const {
    return PathText(ui.sourceEdit) + '\n' +
           std::to_string(SelectedType(ui.sourceType, ReadTypes())) + '\n' +
           ui.rateBox->currentText().toStdString();
}

// Typing is not interrupted: the strip follows once the Source has rested
// for a moment, and its load says nothing of what it cannot read.
void TFilesDlg::FollowSource() { sourceWatch.start(); }

void TFilesDlg::ShowSource() {
    sourceWatch.stop();
    const std::string path = PathText(ui.sourceEdit);
    const std::uint8_t type = SelectedType(ui.sourceType, ReadTypes());
    const QString name = QFileInfo(ui.sourceEdit->text()).fileName();
    shownKey = SourceKey();
    shownModule.clear();
    ShowModuleList(false);
    std::error_code error;
    if (path.empty()) return ui.waveStrip->ShowText({});
    if (HasWildcards(path))
        return ui.waveStrip->ShowText(
            QStringLiteral("A pattern: Convert takes every file it matches, Play one file"));
    if (!std::filesystem::is_regular_file(path, error))
        return ui.waveStrip->ShowText(QStringLiteral("No file %1").arg(name));

    // A quiet look: the outcomes are kept to ourselves, and a file without
    // its header is shown as the raw data a load would take.
    if (IsModuleSource(path)) {
        TSoundOutcome opened;
        const std::optional<TModuleListing> listing = ListModule(path, opened);
        if (!listing) return ui.waveStrip->ShowText(QStringLiteral("%1 cannot be read").arg(name));
        ui.sampleList->clear();
        for (std::size_t slot = 0; slot < listing->samples.size(); ++slot) {
            const TModuleSample& sample = listing->samples[slot];
            if (sample.IsEmpty()) continue;
            auto* item =
                new QListWidgetItem(QStringLiteral("%1 %2")
                                        .arg(sample.number, 2, 10, QLatin1Char('0'))
                                        .arg(QString::fromLatin1(sample.description.name.c_str())),
                                    ui.sampleList);
            item->setData(Qt::UserRole, static_cast<qulonglong>(slot));
        }
        if (ui.sampleList->count() == 0)
            return ui.waveStrip->ShowText(QStringLiteral("%1: a module without samples").arg(name));
        shownModule = path;
        ShowModuleList(true);
        ui.sampleList->setCurrentRow(0);
        ShowModuleSample();
        return;
    }
    TLoadPurpose purpose = TLoadPurpose::Playback(RateOf(ui.rateBox));
    purpose.ask = [](const TXSound&) { return kAnswerYes; };
    std::unique_ptr<TSampleFile> file = LoadSample(path, type, purpose);
    if (!file || !file->valid || file->buffer == nullptr)
        return ui.waveStrip->ShowText(QStringLiteral("%1 cannot be read as %2")
                                          .arg(name, QString::fromLatin1(TypeName(type))));
    ui.waveStrip->ShowSample(std::move(file));
}

// The list takes the strip's left part; the sound of the selected sample
// is drawn beside it.
void TFilesDlg::ShowModuleList(bool shown) {
    ui.sampleList->setVisible(shown);
    QRect area = stripArea;
    if (shown) area.setLeft(ui.sampleList->geometry().right() + 1 + stripArea.left());
    ui.waveStrip->setGeometry(area);
}

std::size_t TFilesDlg::SelectedSlot() const {
    const QListWidgetItem* item = ui.sampleList->currentItem();
    return item != nullptr ? static_cast<std::size_t>(item->data(Qt::UserRole).toULongLong()) : 0;
}

void TFilesDlg::ShowModuleSample() {
    if (shownModule.empty() || ui.sampleList->currentItem() == nullptr) return;
    TSoundOutcome quiet;  // what fails is said in the strip, no box
    const std::unique_ptr<TModule> module = OpenModule(shownModule, quiet);
    const std::size_t slot = SelectedSlot();
    std::unique_ptr<TBigBuffer> data = module ? module->ReadData(slot, quiet) : nullptr;
    if (!data) return ui.waveStrip->ShowText(QStringLiteral("This sample cannot be read"));
    std::unique_ptr<TSampleFile> sample = NewSampleFile(kTypeWav);
    sample->SetName(shownModule);
    sample->SetData(data.release(), module->Listing().samples[slot].description);
    ui.waveStrip->ShowSample(std::move(sample));
}
