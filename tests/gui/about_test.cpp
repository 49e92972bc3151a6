// The About... command: ABOUT_2 follows ABOUT_1 however the first is closed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <ostream>
#include <string>
#include <vector>

#include "app/filesdlg.h"
#include "modalwatch.h"

namespace {

enum class CloseBy { kButton, kEscape, kWindowClose };

const char* NameOf(CloseBy how) {
    switch (how) {
        case CloseBy::kButton:
            return "Button";
        case CloseBy::kEscape:
            return "Escape";
        case CloseBy::kWindowClose:
            return "WindowClose";
    }
    return "Unknown";
}

void PrintTo(CloseBy how, std::ostream* os) { *os << NameOf(how); }

struct SeenPage {
    QString name;
    QString caption;
    bool hasParent;
    bool windowIcon;
    bool iconPicture;
    bool iconUncut;  // the icon control is as large as its picture
};

void Close(QDialog* page, CloseBy how) {
    switch (how) {
        case CloseBy::kButton:
            if (auto* button = page->findChild<QPushButton*>()) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
            break;
        case CloseBy::kEscape: {
            // As typed: the key goes to the focused button and on to the page.
            QWidget* target = page->focusWidget() ? page->focusWidget() : page;
            QTest::keyClick(target, Qt::Key_Escape);
            return;
        }
        case CloseBy::kWindowClose:
            page->close();
            return;
    }
    page->close();
}

// Notes each page that shows and closes it: the first one as the test says,
// the later ones with their button.
ModalWatch::Answer NoteAndClose(CloseBy first, std::vector<SeenPage>& pages) {
    return [first, &pages](QWidget* modal) {
        auto* page = qobject_cast<QDialog*>(modal);
        if (page == nullptr) {
            modal->close();
            return;
        }
        auto* icon = page->findChild<QLabel*>(QStringLiteral("iconLabel"));
        const bool picture = icon != nullptr && !icon->pixmap().isNull();
        pages.push_back({page->objectName(), page->windowTitle(), page->parentWidget() != nullptr,
                         !page->windowIcon().isNull(), picture,
                         picture && icon->width() >= icon->pixmap().width() &&
                             icon->height() >= icon->pixmap().height()});
        Close(page, pages.size() == 1 ? first : CloseBy::kButton);
    };
}

class AboutTest : public ::testing::TestWithParam<CloseBy> {};

TEST_P(AboutTest, SecondPageFollowsFirstHoweverItIsClosed) {
    TFilesDlg dlg;
    std::vector<SeenPage> pages;
    ModalWatch watch(NoteAndClose(GetParam(), pages));
    dlg.CmAbout();

    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].name, "About_1");
    EXPECT_EQ(pages[1].name, "About_2");
    for (const SeenPage& page : pages) {
        SCOPED_TRACE(page.name.toStdString());
        EXPECT_EQ(page.caption, "About Kestrelle 1.5 for Windows");
        EXPECT_FALSE(page.hasParent);
        EXPECT_TRUE(page.windowIcon);
        EXPECT_TRUE(page.iconPicture);
        EXPECT_TRUE(page.iconUncut);
    }
}

INSTANTIATE_TEST_SUITE_P(CloseBy, AboutTest,
                         ::testing::Values(CloseBy::kButton, CloseBy::kEscape,
                                           CloseBy::kWindowClose),
                         [](const ::testing::TestParamInfo<CloseBy>& info) {
                             return std::string(NameOf(info.param));
                         });

}  // namespace
