// The application shell: TSoundApp starts the window program, and
// TFrameWindow is its main window, a frame whose only content is the
// converter dialog.
#pragma once

#include <QApplication>
#include <QMainWindow>
#include <memory>

class TFilesDlg;
class TStatusLine;

// A frame around one client widget with a status line under it, sized to
// hold both exactly and not resizable. The frame owns the client.
class TFrameWindow : public QMainWindow {
    Q_OBJECT

public:
    TFrameWindow(const QString& title, QWidget* client);

    // Shows `text` in the status line until the next one, shortened to the
    // window's width and whole in its tooltip (statusline.h).
    void ShowStatus(const QString& text);
    // What the status line says, whole.
    QString StatusText() const;

private:
    TStatusLine* statusLine;
};

class TSoundApp : public QApplication {
    Q_OBJECT

public:
    // `argc` must outlive the application, as QApplication requires.
    TSoundApp(int& argc, char** argv);
    ~TSoundApp() override;

    // The main window: the converter dialog in a frame titled "Kestrelle for
    // Windows 1.5", with the program's icon and the source field focused. A
    // `sourceFile` fills the source field and its type list as Browse does,
    // made absolute.
    static std::unique_ptr<TFrameWindow> MakeMainWindow(const QString& sourceFile = {});
    static TFilesDlg* FilesDlgOf(TFrameWindow& frame);

    // Shows the main window and runs until it is closed; the result is the
    // program's exit status.
    int Run(const QString& sourceFile = {});

    // Qt's event loop cannot pass an exception on: whatever escapes an event
    // handler ends up here and ends the program (unexpectedend.h). The
    // commands catch their own before that (TFilesDlg), so that no exception
    // unwinds through Qt's own code, which is built without exception support.
    bool notify(QObject* receiver, QEvent* event) override;
};

// Loads the icon and the other compiled-in resources; the library that holds
// them is static, so its resources are not registered on their own.
void InitKestrelleResources();
