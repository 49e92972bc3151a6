// The converter dialog: source and destination fields with their type lists,
// the sample-rate box and the command buttons. It keeps no copy of what the
// controls show: each command reads them when it runs.
//
// Set-up fills the lists, selects the defaults ("wav" source, "smp"
// destination, rate "11025") and installs the sound library's built-in
// reporters with the dialog as their owner window.
//
// Under the buttons, the waveform strip shows the Source (a module's list of
// samples beside it: sourcestrip.cpp), and a row of check boxes holds the
// options of Convert. The strip keeps the one sample it shows and the loop
// set on it, which Play and Convert apply to that Source.
#pragma once

#include <QDialog>
#include <QRect>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <string>

#include "app/statustext.h"
#include "app/wavestrip.h"
#include "commands/batch.h"
#include "commands/destination.h"
#include "sound/formats/formattable.h"
#include "sound/sample/errors.h"
#include "ui_filesdlg.h"

class TFileDropTarget;

// What the commands read of the controls. A path as the file system wants
// it: the field's text in the local 8-bit encoding, not cut to any length.
std::string PathText(const QLineEdit* field);
// The type of the selected entry of a list of `types` (the rows the list
// shows: ReadTypes for the Source, WrittenTypes for the Destination); no
// selection (-1) gives 255, which is no type at all.
std::uint8_t SelectedType(const QComboBox* list, const std::vector<FileType>& types);
// The rate box's number, 0 for what is none (ReadRateText).
std::uint16_t RateOf(const QComboBox* box);

class TFilesDlg : public QDialog {
    Q_OBJECT

public:
    explicit TFilesDlg(QWidget* parent = nullptr);
    ~TFilesDlg() override;

    // The dialog is the main window's content, not a window that Escape
    // could send away.
    void reject() override;

    void CmQuit();
    void CmAbout();
    void CmConvert();
    void CmPlay();
    void CmBrowseSource();
    void CmBrowseDest();

    // Put `path` into the source or the destination field, the type list
    // beside it following the path's last letter, as Browse does.
    void UseSourceFile(const QString& path);
    void UseDestinationFile(const QString& path);

    // Local files dropped on `area` (the frame around the dialog) go to the
    // source field, as do those dropped anywhere on the dialog but the
    // destination field.
    void AcceptFileDropsOn(QWidget* area);

    // Tells the window around the dialog what a command did (StatusChanged).
    void SetStatus(const QString& text);

    Ui::FilesDlg ui;
    // The answer to the "no header" question that Convert and Play share for
    // the rest of the program's run, asked through the installed question
    // reporter.
    TRememberedAnswer rememberedAnswer{AskQuestion};

signals:
    void StatusChanged(const QString& text);

private:
    void SetupWindow();
    void FollowDestinationType();
    // The options that the check boxes set and the destination type lets act.
    TConvertOptions ConvertOptions() const;
    void KeepConvertTheDefault();
    // Runs `command` when `button` is pressed; what escapes it ends the
    // program (unexpectedend.h).
    void ConnectCommand(QPushButton* button, void (TFilesDlg::*command)());
    // Play's button: CmPlay, unless the rate box must be refused first.
    void PressPlay();
    // A run would use the rate box, which holds no usable rate: says so in a
    // box and the status line, and puts the caret into the box.
    void RefuseUnusableRate();
    // Says `text` in a warning box and on the status line.
    void Refuse(const QString& text);
    // A Convert that would fail for every file or destroy a source: `reason`
    // and that nothing was converted.
    void RefuseConvert(const std::string& reason);
    // The first file of a drop goes into the field; the status line says how
    // many others were left out.
    void TakeDroppedFile(QWidget* onto, const QString& path, int leftOut);

    // The waveform strip and the module's sample list follow the Source.
    std::string SourceKey() const;
    void FollowSource();
    void ShowSource();
    void ShowModuleList(bool shown);
    void ShowModuleSample();
    std::size_t SelectedSlot() const;
    void ExtractModule(const TConvertRequest& request, const TDestination& destination,
                       const std::string& typedDestination, const TConvertOptions& options);

    TFileDropTarget* drops;
    QTimer sourceWatch;       // restarted by each change of the Source
    std::string shownKey;     // the Source the strip shows (SourceKey)
    std::string shownModule;  // the module listed, or empty
    QRect stripArea;          // the strip without the list beside it
    bool playing = false;
};
