// Files dragged onto the window from a file manager: a drag is accepted only
// when it carries a local file, so the cursor shows at once whether a drop
// would be taken; a drop hands the first local file to the callback, with
// the watched widget that it fell on (or that took it for a child of its own
// that takes no drops) and how many other URLs the drop carried, which are
// left out.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QMimeData;
class QWidget;

class TFileDropTarget : public QObject {
public:
    using TDropped = std::function<void(QWidget* onto, const QString& path, int leftOut)>;

    TFileDropTarget(QObject* parent, TDropped dropped);

    // Lets `widget` take drops and watches its drag events. A drag without
    // URLs passes on unchanged, so a text field still takes dragged text.
    void Watch(QWidget* widget);

    // The first local file among the URLs, or empty when there is none.
    static QString FirstLocalFile(const QMimeData* data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TDropped dropped;
};
