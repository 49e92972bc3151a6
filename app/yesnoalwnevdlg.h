// The four-way question dialog: two centred lines in a black frame and the
// buttons Yes (the default), Always, No and Never. Run modally, its result is
// the identifier of the button pressed (106, 103, 105, 104), or 2 when it
// was closed with Escape or the window's close button.
#pragma once

#include <QDialog>
#include <string>

#include "ui_yesnoalwnevdlg.h"

class TYesNoAlwNevDlg : public QDialog {
    Q_OBJECT

public:
    TYesNoAlwNevDlg(QWidget* parent, std::string line1, std::string line2);

    // Escape and the close button end the dialog without an answer.
    void reject() override;

    Ui::YesNoAlwNevDlg ui;
    std::string line1;
    std::string line2;

private:
    void SetupWindow();
};
