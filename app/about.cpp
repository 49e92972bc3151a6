// CmAbout: the two information pages, ABOUT_1 then ABOUT_2.
#include <QDialog>
#include <QLabel>

#include "app/dialogunits.h"
#include "app/filesdlg.h"
#include "ui_about_1.h"
#include "ui_about_2.h"

namespace {

// Shows one page modally and forgets how it was closed. The page has no
// parent window: it is a window of its own, with its own task bar entry.
template <class Form>
void RunAboutPage() {
    QDialog page;
    Form form;
    form.setupUi(&page);
    ApplyDialogUnits(&page);
    // An icon control takes the size of its picture, not the template's.
    form.iconLabel->resize(form.iconLabel->sizeHint());
    page.exec();
}

}  // namespace

void TFilesDlg::CmAbout() {
    RunAboutPage<Ui::About_1>();
    RunAboutPage<Ui::About_2>();
}
