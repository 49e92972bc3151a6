#include "app/busywindow.h"

#include <QApplication>
#include <QWidget>

bool IsUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: return true;
        default: return false;
    }
}

TBusyWindow::TBusyWindow(QWidget* window) : window(window) {
    QApplication::setOverrideCursor(Qt::BusyCursor);
    qApp->installEventFilter(this);
}

TBusyWindow::~TBusyWindow() {
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
}

// Input to a plain event loop pass would be held back by
// ExcludeUserInputEvents and delivered after the command, where a click on
// Convert would start it again; the filter drops it instead.
void TBusyWindow::KeepPainting() { QCoreApplication::processEvents(); }

// Input reaches a widget after the window system's window that holds it, so
// the widget is where it is told apart: in this window, or in a box of its own.
bool TBusyWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && watched == window) {
        closeAsked = true;
        event->ignore();
        return true;
    }
    if (!IsUserInput(event->type()) || !watched->isWidgetType()) return false;
    return static_cast<QWidget*>(watched)->window() == window;
}
