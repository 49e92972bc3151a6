// The About... command: ABOUT_2 follows ABOUT_1 however the first is closed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <vector>

#include "app/filesdlg.h"

namespace {

enum class CloseBy { kButton, kEscape, kWindowClose };

struct SeenPage {
    QString name;
    QString caption;
    bool hasParent;
    bool windowIcon;
    bool iconPicture;
    bool iconUncut;  // the icon control is as large as its picture
};

// Closes every modal page that shows, from a timer: the first one as the
// test says, the later ones with their button. After `maxPages` it closes
// anything more without noting it, so a fault cannot hang the test; the
// timer stops with the object.
class PageCloser {
public:
    explicit PageCloser(CloseBy first) : first(first) {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] { Tick(); });
        timer.start();
    }

    std::vector<SeenPage> pages;

private:
    static constexpr std::size_t maxPages = 4;

    void Tick() {
        auto* page = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (page == nullptr) return;
        if (pages.size() == maxPages) {
            page->reject();
            return;
        }
        auto* icon = page->findChild<QLabel*>(QStringLiteral("iconLabel"));
        const bool picture = icon != nullptr && !icon->pixmap().isNull();
        pages.push_back({page->objectName(), page->windowTitle(), page->parentWidget() != nullptr,
                         !page->windowIcon().isNull(), picture,
                         picture && icon->width() >= icon->pixmap().width() &&
                             icon->height() >= icon->pixmap().height()});
        Close(page, pages.size() == 1 ? first : CloseBy::kButton);
    }

    static void Close(QDialog* page, CloseBy how) {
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
        page->reject();
    }

    CloseBy first;
    QTimer timer;
};

class AboutTest : public ::testing::TestWithParam<CloseBy> {};

TEST_P(AboutTest, SecondPageFollowsFirstHoweverItIsClosed) {
    TFilesDlg dlg;
    PageCloser closer(GetParam());
    dlg.CmAbout();

    ASSERT_EQ(closer.pages.size(), 2u);
    EXPECT_EQ(closer.pages[0].name, "About_1");
    EXPECT_EQ(closer.pages[1].name, "About_2");
    for (const SeenPage& page : closer.pages) {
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
                             switch (info.param) {
                                 case CloseBy::kButton: return "Button";
                                 case CloseBy::kEscape: return "Escape";
                                 case CloseBy::kWindowClose: return "WindowClose";
                             }
                             return "Unknown";
                         });

}  // namespace
