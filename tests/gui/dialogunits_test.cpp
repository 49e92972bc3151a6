// The dialog templates laid out in dialog units: every text fits its control,
// nothing overlaps, and the controls keep the template's lines.
#include "app/dialogunits.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <functional>
#include <memory>

#include "app/filesdlg.h"
#include "app/yesnoalwnevdlg.h"

namespace {

// Makes each dialog from a factory and measures its direct child widgets against the dialog font,
// the dialog's rectangle and one another. FormCase rows in kForms name the dialogs, and
// FormLayoutTest builds a fresh one for each test, so no test sees another's widgets. The dialogs
// are measured as constructed, without being shown. A separate test compares pixel edges between
// controls of TFilesDlg.
struct FormCase {
    const char* name;
    // A function rather than a finished dialog, because kForms is initialised before main()
    // creates the application object, and no QWidget may exist before that.
    std::function<std::unique_ptr<QDialog>()> make;
};

std::ostream& operator<<(std::ostream& out, const FormCase& c) { return out << c.name; }

const FormCase kForms[] = {
    {"FilesDlg", [] { return std::make_unique<TFilesDlg>(); }},
    {"YesNoAlwNevDlg",
     [] {
         return std::make_unique<TYesNoAlwNevDlg>(nullptr, "DRUM.SMP has no .SMP header.",
                                                  "Load anyway?");
     }},
};

// The controls the dialog shows: one that is hidden until it is needed (a
// module's sample list) takes the place of another meanwhile.
QList<QWidget*> Controls(QDialog& dialog) {
    QList<QWidget*> shown;
    for (QWidget* control : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!control->isHidden()) shown << control;
    return shown;
}

// Frames group controls and may hold them; everything else stands alone.
bool IsGroupFrame(const QWidget* control) {
    // The exact class name is compared because QLabel derives from QFrame: a qobject_cast would
    // match labels too and exempt them from the overlap check.
    return QString::fromLatin1(control->metaObject()->className()) == "QFrame";
}

class FormLayoutTest : public ::testing::TestWithParam<FormCase> {
protected:
    std::unique_ptr<QDialog> dialog = GetParam().make();
};

TEST_P(FormLayoutTest, EveryTextFitsItsControl) {
    const QFontMetrics metrics(DialogFont());
    for (QWidget* control : Controls(*dialog)) {
        SCOPED_TRACE(control->objectName().toStdString());
        if (auto* label = qobject_cast<QLabel*>(control)) {
            EXPECT_LE(metrics.horizontalAdvance(label->text()), label->width());
            EXPECT_GE(label->height(), metrics.height());
        } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            // A button needs 4 pixels more than its text each way: a text 40 pixels wide needs a
            // button of at least 44.
            EXPECT_LE(metrics.horizontalAdvance(button->text()), button->width() - 4);
            EXPECT_GE(button->height(), metrics.height() + 4);
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            // Its longest entry beside the arrow, at the box's natural height.
            QStyleOptionComboBox option;
            // initFrom() fills in only what every widget has, such as rectangle and font, so
            // editable is set by hand before the style is asked for the edit field.
            option.initFrom(combo);
            option.editable = combo->isEditable();
            const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                               QStyle::SC_ComboBoxEditField, combo);
            for (int i = 0; i < combo->count(); ++i)
                EXPECT_LE(metrics.horizontalAdvance(combo->itemText(i)), field.width());
            EXPECT_EQ(combo->height(), combo->sizeHint().height());
        }
    }
}

TEST_P(FormLayoutTest, ControlsStayInsideTheFixedSizeDialogWithoutOverlapping) {
    // Equal minimum and maximum sizes are what makes the dialog fixed in size.
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    const QRect inside = dialog->rect();
    const QList<QWidget*> controls = Controls(*dialog);
    for (QWidget* control : controls) {
        EXPECT_TRUE(inside.contains(control->geometry())) << control->objectName().toStdString();
        for (QWidget* other : controls) {
            // Frames are skipped here only; they must still lie inside the dialog. Controls may
            // touch: one covering x 5 to 14 does not intersect one starting at 15.
            if (other == control || IsGroupFrame(control) || IsGroupFrame(other)) continue;
            EXPECT_FALSE(control->geometry().intersects(other->geometry()))
                << control->objectName().toStdString() << " and "
                << other->objectName().toStdString();
        }
    }
}

// GoogleTest builds test names from these, so each name in kForms must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Forms, FormLayoutTest, ::testing::ValuesIn(kForms),
                         [](const auto& info) { return std::string(info.param.name); });

// Controls that share an edge in the template share it in pixels too: the
// edges are converted, not the sizes.
TEST(DialogUnitsTest, TemplateEdgesLineUpAfterConversion) {
    // Rounding a position and a size separately can move the far edge. At 1.5 pixels per unit,
    // say, a control from 5 to 10 ends at 15 when its edge is converted, but at 8 + 8 = 16 when
    // its width is.
    TFilesDlg dlg;
    const auto& ui = dlg.ui;
    EXPECT_EQ(ui.convertButton->x(), ui.frame->x());                             // both at 5
    EXPECT_EQ(ui.exitButton->geometry().right(), ui.frame->geometry().right());  // both end at 265
    EXPECT_EQ(ui.sourceEdit->geometry().left(), ui.destinationEdit->geometry().left());
    EXPECT_EQ(ui.sourceEdit->width(), ui.destinationEdit->width());
    EXPECT_EQ(ui.sourceEdit->y(), ui.sourceType->y());
    EXPECT_EQ(ui.sourceEdit->y(), ui.sourceLabel->y());
    EXPECT_EQ(ui.rateBox->x(), ui.sourceEdit->x());
}

}  // namespace
