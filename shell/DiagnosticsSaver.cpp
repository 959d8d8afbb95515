/*
 * Saves a diagnostics zip for the window. A save dialog picks the target, and a snapshot of the
 * message history, the feed rows and the environment is taken on the main thread. A
 * TDiagnosticsJob is then driven one Step per 50 ms timer tick. A window-modal progress dialog
 * shows the job's stage and percent and can cancel it. When the job finishes, an error box or the
 * FSaved callback reports the outcome. Save does nothing while a job is held.
 */
#include "DiagnosticsSaver.h"

#include "Controller.h"
#include "MessageDialog.h"
#include "MessageHistory.h"
#include "notify/Model.h"
#include "status/StatusReport.h"
#include "web/WebServerSettings.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QScreen>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimer>

namespace cv {

// Combines the OS name with its kernel and CPU architecture, the Qt runtime and build versions,
// and one line per screen.
TEnvironmentFacts CollectEnvironmentFacts() {
    TEnvironmentFacts f;
    f.OperatingSystem =
        (QSysInfo::prettyProductName() + QStringLiteral(" (kernel ") + QSysInfo::kernelType() +
         QLatin1Char(' ') + QSysInfo::kernelVersion() + QStringLiteral(", ") +
         QSysInfo::currentCpuArchitecture() + QLatin1Char(')'))
            .toStdString();
    f.QtVersion = std::string(qVersion()) + " (built with " QT_VERSION_STR ")";
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        // For example, a 1920 by 1080 primary screen at the origin with scale 1 and 96 dpi reads
        // "name, 1920x1080 at 0,0, scale 1, 96 dpi, primary".
        f.Screens.push_back(QStringLiteral("%1, %2x%3 at %4,%5, scale %6, %7 dpi%8")
                                .arg(s->name())
                                .arg(g.width())
                                .arg(g.height())
                                .arg(g.x())
                                .arg(g.y())
                                .arg(s->devicePixelRatio())
                                .arg(s->logicalDotsPerInch())
                                .arg(s == QGuiApplication::primaryScreen()
                                         ? QStringLiteral(", primary")
                                         : QString())
                                .toStdString());
    }
    return f;
}

std::vector<std::string> PerUserSettingsNames() {
    return {TControlPanelController::SettingsName, WebSettingsName};
}

TDiagnosticsSaver::TDiagnosticsSaver(QWidget* window, TPlatform platform, uint16_t logServicePort,
                                     const TMessageHistory& history, TFeed feed, TSaved saved)
    : FWindow(window), FPlatform(std::move(platform)), FLogServicePort(logServicePort),
      FHistory(history), FFeed(std::move(feed)), FSaved(std::move(saved)) {
    // The timer is a child of this object with a 50 ms interval. It is started only by Save.
    FTimer = new QTimer(this);
    FTimer->setInterval(50);
    connect(FTimer, &QTimer::timeout, this, [this] { Tick(); });
}

TDiagnosticsSaver::~TDiagnosticsSaver() {
    FTimer->stop();
    // Deleting a null pointer does nothing, so this also holds when no dialog is open.
    delete FProgress.data();
}

TDiagnosticsInput TDiagnosticsSaver::Snapshot() const {
    // Taken here on the main thread, which owns the history and the feed's rows.
    TDiagnosticsInput in;
    in.HasWindow = true;
    in.SettingsNames = PerUserSettingsNames();
    // The indices run from 0 to Count minus 1 in order, so CopyText takes the whole history.
    std::vector<size_t> rows(FHistory.Count());
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = i;
    in.MessageHistory = FHistory.CopyText(rows);
    // If the feed callback is empty or returns null, no feed rows are included.
    if (const TDataSource* feed = FFeed ? FFeed() : nullptr)
        for (int32_t i = 0; i < feed->GetRowCount(); ++i)
            if (const TRow* row = feed->GetRow(i))
                in.FeedRows.push_back(FeedRowText(*row));
    in.Environment = CollectEnvironmentFacts();
    return in;
}

void TDiagnosticsSaver::Save() {
    if (FJob)
        return;
    // A folder that exists: the documents folder is named even where nobody made it.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    const QString suggested = QDir(folder).filePath(
        QStringLiteral("VornixDiagnostics-%1.zip")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    QFileDialog dialog(FWindow, QStringLiteral("Save Diagnostics"), suggested,
                       QStringLiteral("Zip files (*.zip)"));
    dialog.setObjectName(QStringLiteral("SaveDiagnosticsDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("zip"));
    dialog.selectFile(suggested);
    // If the dialog is cancelled or nothing is selected, no job is made.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const std::string target =
        QDir::toNativeSeparators(dialog.selectedFiles().first()).toStdString();

    TStatusOptions options;
    options.LogServicePort = FLogServicePort;
    TDiagnosticsOptions diagnostics;
    diagnostics.MadeBy = "the window (Save Diagnostics...)";
    // The snapshot is taken at this point, after the target has been chosen.
    FJob = std::make_unique<TDiagnosticsJob>(FPlatform, target, Snapshot(), options,
                                             std::move(diagnostics));
    FProgress = new QProgressDialog(QString::fromStdString(FJob->Stage()), QStringLiteral("Cancel"),
                                    0, 100, FWindow);
    FProgress->setObjectName(QStringLiteral("DiagnosticsProgress"));
    FProgress->setWindowTitle(QStringLiteral("Save Diagnostics"));
    // The gathering is bounded, the writing may not be (a share that does not answer): a
    // person can always end it, and no file is left.
    connect(FProgress, &QProgressDialog::canceled, this, [this] { Cancel(); });
    FProgress->setWindowModality(Qt::WindowModal);
    // With auto close and auto reset off, reaching 100 neither hides nor resets the dialog; Tick
    // removes it itself. A minimum duration of 0 shows it at once.
    FProgress->setAutoClose(false);
    FProgress->setAutoReset(false);
    FProgress->setMinimumDuration(0);
    FProgress->setValue(0);
    FProgress->show();
    // Each timeout runs one Tick, which runs one Step of the job.
    FTimer->start();
}

void TDiagnosticsSaver::Cancel() {
    if (!FJob)
        return;
    // Too late once the bundle is taking the target's place: it is finished and said so.
    if (!FJob->Cancel())
        return;
    FTimer->stop();
    // Once FJob is empty, later Tick and Cancel calls return at once.
    FJob.reset();
    if (FProgress)
        FProgress->deleteLater(); // its own signal is still being delivered
}

void TDiagnosticsSaver::Tick() {
    if (!FJob)
        return;
    // The step runs before the dialog is updated, so the dialog shows the stage this step left
    // behind.
    const bool done = FJob->Step();
    if (FProgress) {
        FProgress->setLabelText(QString::fromStdString(FJob->Stage()));
        FProgress->setValue(FJob->Percent());
    }
    if (!done)
        return;
    FTimer->stop();
    // Both values are read from the job, so they are taken before it is reset.
    const TDiagnosticsResult result = FJob->Result();
    const std::string target = FJob->Target();
    FJob.reset();
    // Deleted directly here because, unlike in Cancel, none of the dialog's own signals is being
    // delivered.
    delete FProgress.data();
    if (!result.Written) {
        CenteredMessageDialog(FWindow,
                              QStringLiteral("The diagnostics could not be saved.\r\n") +
                                  QString::fromStdString(result.Error),
                              TMsgDlgType::mtError, QMessageBox::Ok);
        return;
    }
    std::string text = "Diagnostics saved to " + target;
    // The success text adds how many items could not be read.
    if (!result.Missing.empty())
        text += " (" + std::to_string(result.Missing.size()) +
                " item(s) could not be read; its index.txt says why)";
    // When FSaved is empty, a successful save is not reported.
    if (FSaved)
        FSaved(text);
}

} // namespace cv
