// Answers the modal windows that a test opens, from a timer, so that no test
// waits for a person: every box or dialog that becomes the active modal
// window is recorded and then answered by `answer` (OK by default).
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

struct SeenModal {
    std::string title;
    std::string text;  // a message box's text, else empty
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

    explicit ModalWatch(Answer answer = PressOk) : answer(std::move(answer)) {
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
        if (modal == nullptr || !modal->isVisible()) return;
        SeenModal record;
        record.title = modal->windowTitle().toStdString();
        record.parent = modal->parentWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            record.messageBox = true;
            record.text = box->text().toStdString();
            record.icon = box->icon();
        }
        seen.push_back(record);
        answer(modal);
    }

    Answer answer;
    QTimer timer;
};
