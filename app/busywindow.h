// A window at work on a command that takes a while: a busy cursor shows, the
// window paints whenever the command lets it (KeepPainting), and the user's
// input to the window is dropped meanwhile, so that no second command can
// start. A window of its own that the command opens, such as a message box,
// takes input as usual. Closing the window meanwhile is held over: the
// command asks CloseAsked between its steps, stops, and closes the window.
#pragma once

#include <QEvent>
#include <QObject>

class QWidget;

// Events that come from the user: keys, the mouse, touch, tablets and drags.
bool IsUserInput(QEvent::Type type);

class TBusyWindow : public QObject {
public:
    // `window` is a top-level window; the cursor and the filter last as
    // long as the object.
    explicit TBusyWindow(QWidget* window);
    ~TBusyWindow() override;

    // Handles what is pending (paints, the desktop's liveness ping, timers)
    // and returns; dropped input stays dropped.
    void KeepPainting();

    // The user closed the window while the command ran; the window is still
    // open, for the command to close when it has stopped.
    bool CloseAsked() const { return closeAsked; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window;
    bool closeAsked = false;
};
