#include "filesdlg.h"

#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>

#include "app/busywindow.h"
#include "app/dialogunits.h"
#include "app/failureboxes.h"
#include "app/filedrop.h"
#include "app/modulesource.h"
#include "app/playwait.h"
#include "app/statustext.h"
#include "app/texttooltip.h"
#include "app/unexpectedend.h"
#include "commands/batch.h"
#include "commands/destination.h"
#include "commands/destname.h"
#include "commands/extract.h"
#include "commands/plancheck.h"
#include "commands/play.h"
#include "platform/dirsearch.h"
#include "sound/formats/formattable.h"
#include "sound/formats/sampleload.h"
#include "sound/modules/modulereaders.h"
#include "sound/playback/liverate.h"
#include "sound/sample/errors.h"

Q_LOGGING_CATEGORY(statusLog, "kestrelle.status", QtWarningMsg)

namespace {

// A type list's entries: the names of `types`, in row order.
QStringList TypeEntries(const std::vector<FileType>& types) {
    QStringList entries;
    for (const FileType type : types) entries << QString::fromLatin1(TypeName(type));
    return entries;
}

const QStringList kRateEntries = {"8363", "11025", "22050", "44100"};

// How long the Source rests before the strip shows it, and how often the
// cursor follows a sound that plays.
constexpr int kSourceRest = 150;
constexpr int kCursorStep = 30;
constexpr int kDefaultRateEntry = 1;  // "11025"

// A source that its load would read at the box's rate: any file of a format
// that does not store its rate, and a plain file without its header of a
// format that then loads raw data, unless Never was answered before.
// Anything else (missing, a directory, a FIFO, which is never opened here)
// is left to the load, which says why it cannot be read.
bool UsesRate(const std::string& path, std::uint8_t type, std::uint16_t remembered) {
    const TSampleFormat* format = FormatOf(type);
    if (format == nullptr) return false;
    if (!format->holds.rate) return true;
    if (!format->headerlessAsRaw || remembered == kAnswerNever) return false;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    return !FileHasFormat(*format, path);
}

// Plans that convert nothing use nothing.
bool PlanUsesRate(const TConversionPlan& plan, std::uint16_t remembered) {
    if (!PlanConverts(plan)) return false;
    return std::any_of(plan.files.begin(), plan.files.end(), [&](const TPlannedFile& file) {
        return UsesRate(file.sourcePath, plan.sourceType, remembered);
    });
}

// A destination name whose extension names another of the types than the
// list beside it: the file would be written in the list's format under a
// name that says otherwise. Empty when the name agrees or names no type.
std::string ExtensionOfAnotherType(const std::string& typed, FileType type) {
    const std::optional<FileType> named = TypeFromExtension(typed);
    if (!named || *named == type) return {};
    return typed + " names a " + TypeName(*named) + " file, but " + TypeName(type) +
           " is chosen beside it: choose " + TypeName(*named) + " or another name";
}

}  // namespace

std::string PathText(const QLineEdit* field) {
    return QFile::encodeName(field->text()).toStdString();
}

std::uint8_t SelectedType(const QComboBox* list, const std::vector<FileType>& types) {
    const int index = list->currentIndex();
    if (index >= 0 && static_cast<std::size_t>(index) < types.size())
        return types[static_cast<std::size_t>(index)];
    return static_cast<std::uint8_t>(index & 0xFF);
}

std::uint16_t RateOf(const QComboBox* box) {
    return ReadRateText(box->currentText().toStdString());
}

TFilesDlg::TFilesDlg(QWidget* parent)
    : QDialog(parent),
      drops(new TFileDropTarget(this, [this](QWidget* onto, const QString& path, int leftOut) {
          TakeDroppedFile(onto, path, leftOut);
      })) {
    ui.setupUi(this);
    ApplyDialogUnits(this);
    SetupWindow();

    ConnectCommand(ui.exitButton, &TFilesDlg::CmQuit);
    ConnectCommand(ui.aboutButton, &TFilesDlg::CmAbout);
    ConnectCommand(ui.convertButton, &TFilesDlg::CmConvert);
    ConnectCommand(ui.playButton, &TFilesDlg::PressPlay);
    ConnectCommand(ui.sourceBrowse, &TFilesDlg::CmBrowseSource);
    ConnectCommand(ui.destinationBrowse, &TFilesDlg::CmBrowseDest);
}

// The exception is caught here, before it could unwind through the button's
// and the event loop's frames.
void TFilesDlg::ConnectCommand(QPushButton* button, void (TFilesDlg::*command)()) {
    connect(button, &QPushButton::clicked, this, [this, command] {
        try {
            (this->*command)();
        } catch (...) {
            EndAfterException(std::current_exception(), window()->windowTitle());
        }
    });
}

// The reporters must not keep a dialog that is gone as their owner; they
// fall back to the built-in ones without an owner.
TFilesDlg::~TFilesDlg() {
    if (OwnerWindow() == static_cast<QWidget*>(this)) InstallReporters(nullptr, {}, {});
}

void TFilesDlg::SetupWindow() {
    ui.sourceType->addItems(TypeEntries(ReadTypes()));
    ui.destinationType->addItems(TypeEntries(WrittenTypes()));
    ui.sourceType->setCurrentIndex(IndexOfType(ReadTypes(), kTypeWav));
    ui.destinationType->setCurrentIndex(IndexOfType(WrittenTypes(), kTypeSmp));
    ui.rateBox->addItems(kRateEntries);
    ui.rateBox->setCurrentIndex(kDefaultRateEntry);
    // An editable combo box completes inline from its entries, and its line
    // edit spends an Enter on accepting the completion whenever the whole
    // text is selected (as after Tab): that Enter never reached Convert. Four
    // rates need no completion.
    ui.rateBox->setCompleter(nullptr);
    KeepConvertTheDefault();
    stripArea = ui.waveStrip->geometry();
    stripArea.setLeft(ui.sampleList->x());
    ShowModuleList(false);
    sourceWatch.setSingleShot(true);
    sourceWatch.setInterval(kSourceRest);
    connect(&sourceWatch, &QTimer::timeout, this, &TFilesDlg::ShowSource);
    connect(ui.sourceEdit, &QLineEdit::textChanged, this, &TFilesDlg::FollowSource);
    connect(ui.sourceType, &QComboBox::currentIndexChanged, this, &TFilesDlg::FollowSource);
    connect(ui.rateBox, &QComboBox::currentTextChanged, this, &TFilesDlg::FollowSource);
    connect(ui.sampleList, &QListWidget::currentRowChanged, this, &TFilesDlg::ShowModuleSample);
    // While a sound plays the status line keeps saying what the keys do.
    connect(ui.waveStrip, &TWaveStrip::LoopChanged, this,
            [this](const std::optional<TSampleLoop>& loop) {
                if (!playing) SetStatus(LoopSetText(ui.sourceEdit->text(), loop));
            });
    connect(ui.destinationType, &QComboBox::currentIndexChanged, this,
            &TFilesDlg::FollowDestinationType);
    FollowDestinationType();
    KeepWholeTextAsToolTip(ui.sourceEdit);
    KeepWholeTextAsToolTip(ui.destinationEdit);
    ui.sourceEdit->setFocus();

    drops->Watch(this);
    drops->Watch(ui.sourceEdit);
    drops->Watch(ui.destinationEdit);
    drops->Watch(ui.rateBox->lineEdit());

    InstallReporters(static_cast<QWidget*>(this), {}, {});
}

void TFilesDlg::AcceptFileDropsOn(QWidget* area) { drops->Watch(area); }

// An option that cannot act on the destination type is greyed out: keeping
// 16 bits is for the formats that narrow to 8 bits unless asked to keep
// them (.smp), dither for those that narrow to 8 bits (.sam, .smp), and the
// fit for ScreamTracker 3's own .smp files.
void TFilesDlg::FollowDestinationType() {
    const std::uint8_t type = SelectedType(ui.destinationType, WrittenTypes());
    const TSampleFormat* format = FormatOf(type);
    const bool narrows = format != nullptr && format->holds.widest.bits == 8;
    ui.keepFormatBox->setEnabled(narrows && format->holds.widestKept.bits > 8);
    ui.fitST3Box->setEnabled(type == kTypeSmp);
    ui.ditherBox->setEnabled(narrows);
}

TConvertOptions TFilesDlg::ConvertOptions() const {
    const auto on = [](const QCheckBox* box) { return box->isEnabled() && box->isChecked(); };
    TConvertOptions options;
    options.keepFormat = on(ui.keepFormatBox) && !on(ui.fitST3Box);  // a fit is 8-bit mono
    options.dither = on(ui.ditherBox);
    options.normalize = on(ui.normalizeBox);
    options.fitST3 = on(ui.fitST3Box);
    return options;
}

void TFilesDlg::TakeDroppedFile(QWidget* onto, const QString& path, int leftOut) {
    const bool destination = onto == ui.destinationEdit;
    if (destination)
        UseDestinationFile(path);
    else
        UseSourceFile(path);
    const QString field = destination ? QStringLiteral("Destination") : QStringLiteral("Source");
    SetStatus(leftOut > 0 ? DropsLeftOutText(leftOut, field) : QString());
}

// Each status is also given to the "kestrelle.status" logging category
// (QT_LOGGING_RULES="kestrelle.status.info=true"), where a script that drives
// the window can read what it says.
void TFilesDlg::SetStatus(const QString& text) {
    qCInfo(statusLog, "%s", qUtf8Printable(text));
    emit StatusChanged(text);
}

void TFilesDlg::RefuseUnusableRate() {
    Refuse(UnusableRateText());
    ui.rateBox->setFocus();
    ui.rateBox->lineEdit()->selectAll();
}

void TFilesDlg::Refuse(const QString& text) {
    SetStatus(text);
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kFileErrorCaption), text,
                    QMessageBox::Ok, this);
    box.exec();
}

void TFilesDlg::RefuseConvert(const std::string& reason) {
    Refuse(QFile::decodeName(QByteArray::fromStdString(reason)) +
           QStringLiteral(". Nothing was converted."));
}

// A push button that can become the default when it has the focus
// (autoDefault) takes that flag away again when it loses the focus, and
// outside a dialog window nothing gives it back to Convert: after one click
// on a button, Enter in the fields would press nothing. With no button taking
// the flag, Convert keeps it and its frame, and the dialog's Enter handling
// always finds it; Space presses the focused button.
void TFilesDlg::KeepConvertTheDefault() {
    for (QPushButton* button : findChildren<QPushButton*>()) button->setAutoDefault(false);
    ui.convertButton->setDefault(true);
}

void TFilesDlg::reject() {}

// Closing the window that holds the dialog ends the application, exactly as
// closing it from its title bar does.
void TFilesDlg::CmQuit() { window()->close(); }

// The five values are read once, in this order, before anything is searched.
// What would fail for every file, or lose or destroy one, is told once in a
// box before anything is read or written. Both fields empty ask for nothing.
void TFilesDlg::CmConvert() {
    TConvertRequest request;
    request.sourcePattern = PathText(ui.sourceEdit);
    request.destinationPattern = PathText(ui.destinationEdit);
    request.sourceType = SelectedType(ui.sourceType, ReadTypes());
    request.destinationType = SelectedType(ui.destinationType, WrittenTypes());
    request.rate = RateOf(ui.rateBox);
    if (request.sourcePattern.empty() && request.destinationPattern.empty()) return;
    const bool module = IsModuleSource(request.sourcePattern);

    // A folder stands for FOLDER/*.EXT; no type converts nothing and has no
    // extension to give.
    TDestination destination;
    destination.pattern = request.destinationPattern;
    if (FormatOf(request.destinationType) != nullptr) {
        std::string problem;
        const std::optional<TDestination> resolved = ResolveDestination(
            request.destinationPattern, FileType(request.destinationType), problem);
        if (!resolved) return RefuseConvert(problem);
        destination = *resolved;
    }
    const std::string typedDestination = request.destinationPattern;
    request.destinationPattern = destination.pattern;
    const TConvertOptions options = ConvertOptions();
    if (module) return ExtractModule(request, destination, typedDestination, options);

    // One search gives the files that are checked and then converted.
    // Nothing is read or written with a rate of 0 Hz.
    TConversionPlan plan = PlanConversion(request);
    plan.keepFormat = options.keepFormat;
    plan.options.dither = options.dither;
    plan.options.normalize = options.normalize;
    plan.fitST3 = options.fitST3;
    // A loop set on the strip is for the one file it shows.
    if (!HasWildcards(request.sourcePattern) && shownKey == SourceKey())
        plan.edits = ui.waveStrip->Edits();
    if (request.rate == 0 && PlanUsesRate(plan, rememberedAnswer.Last())) {
        RefuseUnusableRate();
        return;
    }
    // Two sources onto one file would lose one of them unasked, whether a
    // pattern, a folder or a plain name gives them that file.
    if (PlanConverts(plan) && !plan.files.empty()) {
        const TPlanCheck check = CheckPlan(plan, TSharedDestinations::kRefused);
        if (check.refusal) return RefuseConvert(RefusalText(*check.refusal));
        std::string problem =
            destination.folder
                ? std::string()
                : ExtensionOfAnotherType(typedDestination, FileType(plan.destinationType));
        if (!problem.empty()) return RefuseConvert(problem);
        if (!MakeDestinationFolder(destination, problem)) return RefuseConvert(problem);
    }

    bool closeAsked = false;
    {
        TBusyWindow busy(window());
        TFailureBoxes boxes(this);
        std::vector<std::vector<std::string>> notes;  // of each file converted
        const TConvertTotals totals = RunConversionPlan(
            plan,
            [&busy, &notes](const TFileOutcome& outcome) {
                if (outcome.result == TFileOutcome::kConverted) notes.push_back(outcome.notes);
                busy.KeepPainting();
            },
            [&busy] { return busy.CloseAsked(); }, rememberedAnswer.Question());
        SetStatus(ConvertStatusText(request, totals) + OptionsEffectText(options, notes));
        boxes.ShowTheRest();
        closeAsked = busy.CloseAsked();
    }
    if (closeAsked) window()->close();
}

// A module's samples bring their own rates: the box is not asked.
void TFilesDlg::PressPlay() {
    const std::string path = PathText(ui.sourceEdit);
    if (RateOf(ui.rateBox) == 0 &&
        UsesRate(path, SelectedType(ui.sourceType, ReadTypes()), rememberedAnswer.Last()) &&
        !IsModuleSource(path)) {
        RefuseUnusableRate();
        return;
    }
    CmPlay();
}

// The window stays alive while the sound plays, which loops until Escape or
// closing the window stops it; the keys move its rate meanwhile, and the rate
// box follows them, so that the rate found by ear is there for Convert.
void TFilesDlg::CmPlay() {
    const std::string path = PathText(ui.sourceEdit);
    const std::uint8_t type = SelectedType(ui.sourceType, ReadTypes());
    const std::uint16_t rate = RateOf(ui.rateBox);
    const bool module = IsModuleSource(path);
    const bool shown = shownKey == SourceKey();
    // A module's sample: the one selected in the list, else its first.
    const std::size_t slot = !module ? 0 : shown && shownModule == path ? SelectedSlot() : 0;
    const QString file = module ? ui.sourceEdit->text() + QStringLiteral(" sample %1").arg(slot + 1)
                                : ui.sourceEdit->text();
    // The box follows the keys only where its rate is the one that plays:
    // a file's own rate is no rate for the next .sam.
    const bool boxRatePlays = !module && UsesRate(path, type, rememberedAnswer.Last());
    const TSampleEdits edits = shown ? ui.waveStrip->Edits() : TSampleEdits{};
    const auto show = [this, &file](const TSoundInProgress& sound, const TRateKeys& keys) {
        if (!keys.Active()) {
            SetStatus(PlayingStatusText(file, sound.Rate(), TPlayingKeys::kOff,
                                        QString::fromStdString(WhyNoKeys(sound))));
            return;
        }
        SetStatus(PlayingStatusText(file, keys.Rate(),
                                    keys.Paused() ? TPlayingKeys::kPaused : TPlayingKeys::kOn));
    };
    TWindowPlayWait wait(
        window(), show,
        [this, show, boxRatePlays](const TSoundInProgress& sound, const TRateKeys& keys) {
            if (boxRatePlays) ui.rateBox->setCurrentText(QString::number(keys.Rate()));
            show(sound, keys);
        });
    // The strip takes the mouse meanwhile: its cursor follows the sound, and
    // a loop set on it plays at once.
    wait.LetMouseThrough(ui.waveStrip);
    QTimer cursor;
    connect(&cursor, &QTimer::timeout, this, [this, &wait] {
        if (const TLiveRatePlayer* player = wait.Player())
            ui.waveStrip->ShowPlayingAt(player->Position());
    });
    cursor.start(kCursorStep);
    const QMetaObject::Connection loopFollows =
        connect(ui.waveStrip, &TWaveStrip::LoopChanged, this,
                [&wait](const std::optional<TSampleLoop>& loop) {
                    if (TLiveRatePlayer* player = wait.Player()) player->SetLoop(loop);
                });
    TPlayOutcome outcome;
    playing = true;
    if (module) {
        outcome = PlayModuleSample(path, slot, &wait, TPlayMode::kLiveLoop, edits);
    } else {
        outcome = PlaySourceFile(path, type, rate, &wait, TPlayMode::kLiveLoop, edits, false,
                                 rememberedAnswer.Question());
    }
    playing = false;
    disconnect(loopFollows);
    cursor.stop();
    ui.waveStrip->ShowPlayingAt(std::nullopt);
    SetStatus(PlayStatusText(file, outcome));
    if (wait.CloseAsked()) window()->close();
}

// Every sample of the module goes into the Destination as kestrelle-cli
// extract writes it, under the same names: a folder, or a pattern whose
// wildcards take them (out/*.smp). One name for several samples, or a name
// that is the module, is refused before anything is written.
void TFilesDlg::ExtractModule(const TConvertRequest& request, const TDestination& destination,
                              const std::string& typedDestination, const TConvertOptions& options) {
    const TSampleFormat* format = FormatOf(request.destinationType);
    if (format == nullptr || !format->Written()) return;
    TExtractRequest extraction;
    extraction.modules = {request.sourcePattern};
    extraction.type = FileType(request.destinationType);
    extraction.keepFormat = options.keepFormat;
    extraction.options.dither = options.dither;
    extraction.options.normalize = options.normalize;
    extraction.fitST3 = options.fitST3;
    TExtractPlan plan = PlanExtraction(extraction);
    if (plan.unreadableModules != 0) return;  // its box has said why
    if (plan.files.size() > 1 && !destination.folder && !HasWildcards(destination.pattern))
        return RefuseConvert(request.sourcePattern + " holds " + std::to_string(plan.files.size()) +
                             " samples, which would all be written to " + destination.pattern +
                             ": give a folder or a pattern such as out/*." +
                             ExtensionOf(request.destinationType));
    TConversionPlan check;
    check.destinationType = request.destinationType;
    for (TExtractedFile& file : plan.files) {
        file.destinationPath = DestinationPath(destination.pattern, file.destinationPath);
        check.files.push_back({file.modulePath, "", file.destinationPath, false});
    }
    if (const TPlanCheck found = CheckPlan(check, TSharedDestinations::kRefused); found.refusal)
        return RefuseConvert(RefusalText(*found.refusal));
    std::string problem =
        destination.folder
            ? std::string()
            : ExtensionOfAnotherType(typedDestination, FileType(request.destinationType));
    if (!problem.empty()) return RefuseConvert(problem);
    if (!MakeDestinationFolder(destination, problem)) return RefuseConvert(problem);

    bool closeAsked = false;
    {
        TBusyWindow busy(window());
        TFailureBoxes boxes(this);
        std::vector<std::vector<std::string>> notes;
        const TExtractTotals totals = RunExtraction(
            plan,
            [&busy, &notes](const TExtractOutcome& outcome) {
                if (outcome.result == TExtractOutcome::kWritten) notes.push_back(outcome.notes);
                busy.KeepPainting();
            },
            [&busy] { return busy.CloseAsked(); });
        QString text =
            QStringLiteral("%1 of %2 extracted")
                .arg(totals.written == 1 ? QStringLiteral("1 sample")
                                         : QStringLiteral("%1 samples").arg(totals.written))
                .arg(QFileInfo(QFile::decodeName(request.sourcePattern.c_str())).fileName());
        if (totals.failed != 0) text += QStringLiteral(", %1 failed").arg(totals.failed);
        SetStatus(text + OptionsEffectText(options, notes));
        boxes.ShowTheRest();
        closeAsked = busy.CloseAsked();
    }
    if (closeAsked) window()->close();
}
