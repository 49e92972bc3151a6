// Answers the modal windows that a test opens, from a timer, so that no test
// waits for a person: every box or dialog that becomes the active modal
// window is recorded and then answered by `answer` (OK by default).
//
// A test can fail but never hang: a window that is still the active modal
// one `patience` after it was first answered fails the test and is hidden,
// which ends the modal loop that shows it.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

struct SeenModal {
    std::string title;
    std::string text;         // a message box's text, else empty
    std::string informative;  // the line under it, else empty
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool messageBox = false;
    QWidget* parent = nullptr;
};

class ModalWatch {
public:
    using Answer = std::function<void(QWidget*)>;

    static void PressOk(QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            box->button(QMessageBox::Ok)->click();
        } else {
            modal->close();
        }
    }

    static constexpr std::chrono::milliseconds kPatience{5000};

    explicit ModalWatch(Answer answer = PressOk, std::chrono::milliseconds patience = kPatience)
        : answer(std::move(answer)), patience(patience) {
        QObject::connect(&timer, &QTimer::timeout, [this] { Poll(); });
        timer.start(5);
    }

    std::vector<SeenModal> seen;

    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const SeenModal& modal : seen) texts.push_back(modal.text);
        return texts;
    }

private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) {
            lastAnswered = nullptr;
            return;
        }
        if (modal == lastAnswered && answeredFor.hasExpired(patience.count())) {
            GiveUp(modal);
            return;
        }
        if (modal != lastAnswered) {
            lastAnswered = modal;
            answeredFor.start();
        }
        SeenModal record;
        record.title = modal->windowTitle().toStdString();
        record.parent = modal->parentWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            record.messageBox = true;
            record.text = box->text().toStdString();
            record.informative = box->informativeText().toStdString();
            record.icon = box->icon();
        }
        seen.push_back(record);
        answer(modal);
    }

    void GiveUp(QWidget* modal) {
        ADD_FAILURE() << "the modal window \"" << modal->windowTitle().toStdString()
                      << "\" was still open " << patience.count()
                      << " ms after it was first answered; it is hidden";
        lastAnswered = nullptr;
        modal->hide();
    }

    Answer answer;
    std::chrono::milliseconds patience;
    QPointer<QWidget> lastAnswered;
    QElapsedTimer answeredFor;
    QTimer timer;
};
