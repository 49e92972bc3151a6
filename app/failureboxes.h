// The boxes of a run over many files: while a TFailureBoxes lasts, the
// built-in error reporter (reporters.h) shows the first failure at once, as
// ever, and gathers the later ones, which ShowTheRest then lists in one box,
// so that 31 files that cannot be written ask for two OKs, not 31. A reporter
// that a caller installed itself is not touched.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;
class TXSound;

class TFailureBoxes {
public:
    // The boxes are owned by `owner`. One run at a time.
    explicit TFailureBoxes(QWidget* owner);
    ~TFailureBoxes();
    TFailureBoxes(const TFailureBoxes&) = delete;
    TFailureBoxes& operator=(const TFailureBoxes&) = delete;

    // Shows the box that lists the failures after the first, if there were
    // any; the list is then empty again.
    void ShowTheRest();

    // For the built-in reporter: true when `failure`, which shows a box, is
    // gathered for the list rather than shown now.
    static bool Gather(const TXSound& failure);

private:
    QWidget* owner;
    bool firstShown = false;
    QStringList rest;
};

// The box's text for failures after the first: how many, then one line each
// (the first ten, where there are more).
QString FurtherFailuresText(const QStringList& lines);
