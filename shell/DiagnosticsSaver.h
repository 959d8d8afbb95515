#pragma once
// "Save Diagnostics...": asks where to save with the platform's file dialog (offering the
// documents folder, or the home folder where there is none), gathers the bundle while a
// progress dialog shows (the window goes on working; its Cancel ends the job and leaves no
// file), and says where it was saved in the message bar. The gathering is the Qt-free
// TDiagnosticsJob; this class only asks, shows and forwards. The window owns it and frees it before
// its own widgets go.
#include "status/Diagnostics.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

class QProgressDialog;
class QTimer;
class QWidget;

namespace cv {

class TDataSource;
class TMessageHistory;

// The operating system, Qt and the screens, as Qt sees them.
TEnvironmentFacts CollectEnvironmentFacts();
// The per-user settings files the program keeps: the window's layout and the web server's copy.
std::vector<std::string> PerUserSettingsNames();

class TDiagnosticsSaver : public QObject {
    Q_OBJECT
public:
    using TFeed = std::function<const TDataSource*()>;
    using TSaved = std::function<void(const std::string& text)>;

    TDiagnosticsSaver(QWidget* window, TPlatform platform, uint16_t logServicePort,
                      const TMessageHistory& history, TFeed feed, TSaved saved);
    ~TDiagnosticsSaver() override;

    // The link's action. Does nothing while a bundle is being gathered.
    void Save();
    bool Busy() const { return FJob != nullptr; }

private:
    void Tick();
    void Cancel();
    TDiagnosticsInput Snapshot() const;

    QWidget* FWindow;
    TPlatform FPlatform;
    uint16_t FLogServicePort;
    const TMessageHistory& FHistory;
    TFeed FFeed;
    TSaved FSaved;
    std::unique_ptr<TDiagnosticsJob> FJob;
    QPointer<QProgressDialog> FProgress;
    QTimer* FTimer = nullptr;
};

} // namespace cv
