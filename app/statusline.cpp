#include "app/statusline.h"

#include <QFontMetrics>
#include <QRegularExpression>
#include <QResizeEvent>
#include <algorithm>

namespace {

// A run of characters holding a `/`: a path as the status texts carry them.
const QRegularExpression kPath(QStringLiteral("[^\\s]*/[^\\s]*"));

const QString kEllipsis = QStringLiteral("\u2026");

// `path` in at most `width` pixels: its folders shortened in their middle,
// its file name whole while there is room for it.
QString ShortPath(const QString& path, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(path) <= width) return path;
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString name = path.mid(slash);
    const int folderRoom = width - metrics.horizontalAdvance(name);
    if (folderRoom >= metrics.horizontalAdvance(kEllipsis) * 3)
        return metrics.elidedText(path.left(slash), Qt::ElideMiddle, folderRoom) + name;
    return metrics.elidedText(path, Qt::ElideMiddle, width);
}

// `text` with each path in at most `pathWidth` pixels.
QString WithShortPaths(const QString& text, const QFontMetrics& metrics, int pathWidth) {
    QString shown;
    qsizetype from = 0;
    for (auto it = kPath.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch path = it.next();
        shown += text.mid(from, path.capturedStart() - from);
        shown += ShortPath(path.captured(), metrics, pathWidth);
        from = path.capturedEnd();
    }
    return shown + text.mid(from);
}

}  // namespace

// The paths share what must go: each is cut to one width, the widest that
// lets the line fit.
QString ElidedStatus(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    int fits = -1;
    for (int low = 0, high = metrics.horizontalAdvance(text); low <= high;) {
        const int middle = (low + high) / 2;
        if (metrics.horizontalAdvance(WithShortPaths(text, metrics, middle)) <= width) {
            fits = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    // Paths that are shortened to nothing say nothing: the line is then cut
    // in its middle as a whole.
    const int leastPath = metrics.horizontalAdvance(QStringLiteral("/abc") + kEllipsis);
    if (fits >= leastPath) return WithShortPaths(text, metrics, fits);
    return metrics.elidedText(text, Qt::ElideMiddle, width);
}

TStatusLine::TStatusLine(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void TStatusLine::SetText(const QString& text) {
    full = text;
    setToolTip(text);
    Fit();
}

// The line takes the width it is given; its text is fitted to it.
QSize TStatusLine::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void TStatusLine::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    Fit();
}

void TStatusLine::Fit() {
    const int width = contentsRect().width() - 2 * margin();
    setText(ElidedStatus(full, fontMetrics(), std::max(0, width)));
}
