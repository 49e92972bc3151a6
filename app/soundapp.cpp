#include "soundapp.h"

#include <QFileInfo>
#include <QIcon>
#include <QLayout>
#include <QStatusBar>
#include <exception>

#include "app/filesdlg.h"
#include "app/reporters.h"
#include "app/statusline.h"
#include "app/unexpectedend.h"

namespace {

const char* const kTitle = "Kestrelle for Windows 1.5";
const char* const kIcon = ":/icons/kestrelle-32.png";

}  // namespace

void InitKestrelleResources() { Q_INIT_RESOURCE(resources); }

TFrameWindow::TFrameWindow(const QString& title, QWidget* client) : statusLine(new TStatusLine) {
    setWindowTitle(title);
    // Reparented, a dialog becomes a plain child widget of the frame.
    setCentralWidget(client);
    // The frame keeps its size: a grip would promise otherwise.
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(statusLine, 1);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TFrameWindow::ShowStatus(const QString& text) { statusLine->SetText(text); }

QString TFrameWindow::StatusText() const { return statusLine->Text(); }

TSoundApp::TSoundApp(int& argc, char** argv) : QApplication(argc, argv) {
    InitKestrelleResources();
    RegisterWindowReporters();
}

TSoundApp::~TSoundApp() = default;

std::unique_ptr<TFrameWindow> TSoundApp::MakeMainWindow(const QString& sourceFile) {
    auto* dialog = new TFilesDlg;
    auto frame = std::make_unique<TFrameWindow>(QString::fromLatin1(kTitle), dialog);
    frame->setWindowIcon(QIcon(QString::fromLatin1(kIcon)));
    QObject::connect(dialog, &TFilesDlg::StatusChanged, frame.get(), &TFrameWindow::ShowStatus);
    dialog->AcceptFileDropsOn(frame.get());
    if (!sourceFile.isEmpty()) dialog->UseSourceFile(QFileInfo(sourceFile).absoluteFilePath());
    // Set again now that the dialog is part of the frame, so that the
    // frame's first activation puts the caret in the source field.
    dialog->ui.sourceEdit->setFocus();
    return frame;
}

TFilesDlg* TSoundApp::FilesDlgOf(TFrameWindow& frame) {
    return static_cast<TFilesDlg*>(frame.centralWidget());
}

int TSoundApp::Run(const QString& sourceFile) {
    const std::unique_ptr<TFrameWindow> mainWindow = MakeMainWindow(sourceFile);
    mainWindow->show();
    return exec();
}

bool TSoundApp::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        EndAfterException(std::current_exception(), QString::fromLatin1(kTitle));
    }
    return false;
}
