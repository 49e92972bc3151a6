#include "soundapp.h"

#include <QFileInfo>
#include <QIcon>
#include <QLayout>
#include <QMessageBox>
#include <QMetaObject>
#include <QStatusBar>
#include <exception>
#include <new>

#include "app/filesdlg.h"
#include "app/reporters.h"

namespace {

const char* const kTitle = "Kestrelle for Windows 1.5";
const char* const kIcon = ":/icons/kestrelle-32.png";

}  // namespace

void InitKestrelleResources() { Q_INIT_RESOURCE(resources); }

TFrameWindow::TFrameWindow(const QString& title, QWidget* client) {
    setWindowTitle(title);
    // Reparented, a dialog becomes a plain child widget of the frame.
    setCentralWidget(client);
    // The frame keeps its size: a grip would promise otherwise.
    statusBar()->setSizeGripEnabled(false);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TFrameWindow::ShowStatus(const QString& text) { statusBar()->showMessage(text); }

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
        EndAfterException(std::current_exception());
    }
    return false;
}

void TSoundApp::EndAfterException(std::exception_ptr failure) {
    auto* app = qobject_cast<TSoundApp*>(QCoreApplication::instance());
    if (app == nullptr) std::rethrow_exception(failure);  // not our program: not ours to end
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        app->EndWithMessage(QStringLiteral("There is not enough memory. Kestrelle has to end."));
    } catch (const std::exception& error) {
        app->EndWithMessage(QStringLiteral("Kestrelle has to end after an unexpected error: %1")
                                .arg(QString::fromLocal8Bit(error.what())));
    } catch (...) {
        app->EndWithMessage(QStringLiteral("Kestrelle has to end after an unexpected error."));
    }
}

// The box is shown once the failed event has been left completely, so that
// no half-handled event (a button still held down) is under it.
void TSoundApp::EndWithMessage(const QString& text) {
    if (ending) return;
    ending = true;
    QMetaObject::invokeMethod(
        this,
        [this, text] {
            QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kTitle), text,
                            QMessageBox::Ok, activeWindow());
            box.exec();
            exit(kUncaughtExceptionStatus);
            ending = false;  // the loop is ending; an application run again starts afresh
        },
        Qt::QueuedConnection);
}

TStartRequest ParseStartArguments(const QStringList& arguments) {
    const auto refused = [](const QString& problem) {
        return TStartRequest{TStartRequest::kUsageError, {}, problem};
    };
    TStartRequest request;
    bool options = true;
    for (const QString& argument : arguments) {
        const bool option = options && argument.size() > 1 && argument.startsWith(u'-');
        if (option && argument == QStringLiteral("--")) {
            options = false;
        } else if (option && (argument == QStringLiteral("--help") || argument == "-h")) {
            return {TStartRequest::kHelp, {}, {}};
        } else if (option && argument == QStringLiteral("--version")) {
            return {TStartRequest::kVersion, {}, {}};
        } else if (request.action != TStartRequest::kRun) {
            // Already refused; only --help or --version further on count.
        } else if (option) {
            request = refused(QStringLiteral("unknown option %1").arg(argument));
        } else if (!request.file.isEmpty()) {
            request = refused(
                QStringLiteral("one file at most, not %1 and %2").arg(request.file, argument));
        } else {
            request.file = argument;
        }
    }
    return request;
}

QString StartHelpText() {
    return QStringLiteral(
        "Usage: kestrelle [FILE]\n"
        "Converts 8-bit mono samples between RIFF WAVE (.wav), raw signed (.sam) and\n"
        "ScreamTracker 3 (.smp) files in a window, and plays them.\n"
        "\n"
        "  FILE        put FILE into the Source field; its last letter picks the type\n"
        "  -h, --help  show this help and exit\n"
        "  --version   show the version and exit\n"
        "\n"
        "Qt's own options (-platform, -display, -style ...) are taken as well.\n"
        "The same conversions from a shell: kestrelle-cli --help\n");
}

QString StartVersionText() { return QStringLiteral("kestrelle " KESTRELLE_VERSION "\n"); }
