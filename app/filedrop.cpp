#include "app/filedrop.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <utility>

TFileDropTarget::TFileDropTarget(QObject* parent, TDropped dropped)
    : QObject(parent), dropped(std::move(dropped)) {}

void TFileDropTarget::Watch(QWidget* widget) {
    widget->setAcceptDrops(true);
    widget->installEventFilter(this);
}

QString TFileDropTarget::FirstLocalFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls()) return {};
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) return url.toLocalFile();
    }
    return {};
}

namespace {

// Taking a file only reads it: a move would have the file manager delete it.
Qt::DropAction ReadingAction(Qt::DropActions possible) {
    if (possible & Qt::CopyAction) return Qt::CopyAction;
    if (possible & Qt::LinkAction) return Qt::LinkAction;
    return Qt::IgnoreAction;
}

}  // namespace

bool TFileDropTarget::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
    // QDragEnterEvent and QDragMoveEvent are drop events too.
    auto* drop = static_cast<QDropEvent*>(event);
    if (!drop->mimeData()->hasUrls()) return false;
    const QString file = FirstLocalFile(drop->mimeData());
    const Qt::DropAction action = ReadingAction(drop->possibleActions());
    if (file.isEmpty() || action == Qt::IgnoreAction) {
        // Remote files (or none at all): refused here and by every parent.
        drop->setDropAction(Qt::IgnoreAction);
        drop->ignore();
        return true;
    }
    drop->setDropAction(action);
    drop->accept();
    if (type == QEvent::Drop) {
        const int leftOut = static_cast<int>(drop->mimeData()->urls().size()) - 1;
        dropped(static_cast<QWidget*>(watched), file, leftOut);
    }
    return true;
}
