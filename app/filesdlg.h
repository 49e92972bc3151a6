// The converter dialog: source and destination fields with their type lists,
// the sample-rate box and the command buttons. It keeps no copy of what the
// controls show: each command reads them when it runs.
//
// Set-up fills the lists, selects the defaults ("wav" source, "smp"
// destination, rate "11025") and installs the sound library's built-in
// reporters with the dialog as their owner window.
#pragma once

#include <QDialog>

#include "ui_filesdlg.h"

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

    Ui::FilesDlg ui;

private:
    void SetupWindow();
    void KeepConvertTheDefault();
    // Runs `command` when `button` is pressed; what escapes it ends the
    // program (TSoundApp::EndAfterException).
    void ConnectCommand(QPushButton* button, void (TFilesDlg::*command)());
};
