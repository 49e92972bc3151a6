// The About... command: ABOUT_2 follows ABOUT_1 however the first is closed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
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
        case CloseBy::kButton: return "Button";
        case CloseBy::kEscape: return "Escape";
        case CloseBy::kWindowClose: return "WindowClose";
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
    QStringList cut;  // controls whose text or picture does not show whole
    QString text;     // the labels' texts, one to a line
};

// A label needs its text (wrapped where it wraps) or its picture; a button
// its text beside the frame; and everything must lie inside the page.
QStringList CutControls(const QDialog& page) {
    QStringList cut;
    for (QWidget* control : page.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        bool whole = page.rect().contains(control->geometry());
        if (auto* label = qobject_cast<QLabel*>(control)) {
            if (label->wordWrap()) {
                whole = whole && label->heightForWidth(label->width()) <= label->height();
            } else {
                const QSize needed = label->sizeHint();
                whole =
                    whole && needed.width() <= label->width() && needed.height() <= label->height();
            }
        } else if (auto* button = qobject_cast<QPushButton*>(control)) {
            whole = whole &&
                    button->fontMetrics().horizontalAdvance(button->text()) + 8 <= button->width();
        }
        if (!whole) cut << control->objectName();
    }
    return cut;
}

QString LabelTexts(const QDialog& page) {
    QStringList texts;
    for (const QLabel* label : page.findChildren<QLabel*>()) texts << label->text();
    return texts.join(u'\n');
}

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
        case CloseBy::kWindowClose: page->close(); return;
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
        pages.push_back({page->objectName(), page->windowTitle(), page->parentWidget() != nullptr,
                         !page->windowIcon().isNull(), icon != nullptr && !icon->pixmap().isNull(),
                         CutControls(*page), LabelTexts(*page)});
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
    }
}

// The pages as the user sees them: the program's picture, and no text,
// picture or button cut off with the dialog font.
TEST(AboutPagesTest, ShowIconAndEveryTextWhole) {
    TFilesDlg dlg;
    std::vector<SeenPage> pages;
    ModalWatch watch(NoteAndClose(CloseBy::kButton, pages));
    dlg.CmAbout();

    ASSERT_EQ(pages.size(), 2u);
    for (const SeenPage& page : pages) {
        SCOPED_TRACE(page.name.toStdString());
        EXPECT_TRUE(page.iconPicture);
        EXPECT_EQ(page.cut.join(u' ').toStdString(), "");
    }
}

// The terms shown are those of the LICENSE file: its copyright line, and the
// licence by name.
TEST(AboutPagesTest, TermsAreThoseOfTheLicenseFile) {
    QFile license(QStringLiteral(KESTRELLE_SOURCE_DIR "/LICENSE"));
    ASSERT_TRUE(license.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(license.readAll()).split(u'\n');
    ASSERT_GE(lines.size(), 3);
    ASSERT_EQ(lines[0], "MIT License");
    const QString copyright = lines[2];
    ASSERT_TRUE(copyright.startsWith("Copyright (c) "));

    TFilesDlg dlg;
    std::vector<SeenPage> pages;
    ModalWatch watch(NoteAndClose(CloseBy::kButton, pages));
    dlg.CmAbout();

    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(pages[0].text.contains("MIT licence")) << pages[0].text.toStdString();
    EXPECT_TRUE(pages[1].text.contains(copyright)) << pages[1].text.toStdString();
    EXPECT_TRUE(pages[1].text.contains("MIT licence")) << pages[1].text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(CloseBy, AboutTest,
                         ::testing::Values(CloseBy::kButton, CloseBy::kEscape,
                                           CloseBy::kWindowClose),
                         [](const ::testing::TestParamInfo<CloseBy>& info) {
                             return std::string(NameOf(info.param));
                         });

}  // namespace
