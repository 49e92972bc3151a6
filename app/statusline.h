// The main window's status line: one line of text that fits the window's
// width however long it is. A text too wide is shortened in the middle of
// its paths (the folders go, the file name and the words around it stay),
// and only where that is not enough in the middle of the whole line; the
// whole text is always in the tooltip.
#pragma once

#include <QLabel>
#include <QString>

class QFontMetrics;

// `text` shortened to at most `width` pixels in `metrics`, as above.
QString ElidedStatus(const QString& text, const QFontMetrics& metrics, int width);

class TStatusLine : public QLabel {
    Q_OBJECT

public:
    explicit TStatusLine(QWidget* parent = nullptr);

    void SetText(const QString& text);
    // The whole text, as it was given.
    const QString& Text() const { return full; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Fit();

    QString full;
};
