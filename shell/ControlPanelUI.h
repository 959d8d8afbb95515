#pragma once
// The main window TForm1: the frame that creates, places and connects the left column, the
// expand strip, the sections area and the full-size panels, the message bar, and the
// navigation between them. Each section does its own work (ServiceSection, ProcessSection,
// Sections, WebServerSection, ProductSetupSection, LumoEditorHost); the rules the window
// follows are Qt-free (WindowWidths, ProcessListMode).
#include "ControlPanelView.h"
#include "MessageHistory.h"
#include "WindowWidths.h"
#include "config/ToolLinks.h"
#include "core/DateTime.h"
#include "eventlog/WinEvtListenerCustom.h"
#include "platform/Platform.h"
#include "service/ServiceStatus.h"

#include <QEvent>
#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QCommandLinkButton;
class QFrame;
class QLabel;
class QMenuBar;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace cv {

class TApplicationsTree;
class TBackStrip;
class TBackupSection;
class TConfigSection;
class TControlPanelController;
class TComputerName;
class TCvProcessList;
class TDiagnosticsSaver;
class TExpandStrip;
class TLumoEditorHost;
class TMessageBar;
class TMessageHistoryView;
class TProcessListView;
class TProcessSection;
class TProductComponents;
class TProductSetupSection;
class TSectionFrame;
class TServiceSection;
class TSizeWarning;
class TSysConfigParEditor;
class TSystemSection;
class TTaskbarOverlay;
class TWebServerSection;
class TWebServerSettings;
class TWebSettingsPresenter;
enum class TWindowPanel;

// A log entry handed to the window by the event log listener; the posted event owns it.
struct TLogEntry {
    std::string Text;
    uint8_t Level = 0;
};

class TLogEntryEvent : public QEvent {
public:
    static QEvent::Type EventType();
    TLogEntryEvent(int32_t eventNumber, std::unique_ptr<TLogEntry> entry)
        : QEvent(EventType()), EventNumber(eventNumber), Entry(std::move(entry)) {}
    int32_t EventNumber;
    std::unique_ptr<TLogEntry> Entry;
};

class TForm1 : public QMainWindow,
               public IControlPanelView,
               public IToolLinkActions,
               public ILogEntryWindow {
    Q_OBJECT
public:
    struct TOptions {
        uint16_t LogServicePort = 21850;
        int ServicePollMs = 1000;
        // The longest the window waits for the service to reach a state it asked for.
        int ServiceWaitBoundMs = TCvService::DefaultForceBoundMs;
        // Local time for the certificate link's validity; the system clock when empty.
        std::function<TDateTime()> Clock;
    };

    explicit TForm1(TPlatform platform, QWidget* parent = nullptr);
    TForm1(TPlatform platform, TOptions options, QWidget* parent = nullptr);
    ~TForm1() override;

    // True when the local service manager opens with full rights; otherwise says so in a box,
    // or, with `say` given, through it (a command that must never wait for a person).
    static constexpr const char* AdminRequiredText =
        "Vornix Control Panel requires Administrator privileges to run.";
    bool CanRunAsAdmin(const std::function<void(const std::string&)>& say = {});
    // The 32-bit handle other instances use to bring this window forward.
    uint32_t InstanceHandle();
    void RestoreAndRaise();

    // Navigation. False when the user kept the editor (Cancel to its leave question): nothing
    // changed.
    bool ShowPanel(QWidget* panel);
    bool OpenSection(QCommandLinkButton* button);
    bool IsExpanded() const;
    bool ToggleExpand();
    void Back();
    bool CanLeaveEditor() override;
    // The leave question when the editor panel shows; once passed, the panel and its dialogs
    // are closed. False when the user kept the editor.
    bool LeaveEditor();
    // The editor host's save question: mrYes, mrNo or mrCancel (LumoEditorHost.h).
    int QuerySaveEditor();

    // IControlPanelView.
    void StatusUpdate(const std::string& key, const std::string& value) override;
    void SysInfoUpdate(TSysInfo sysInfo) override;
    void AplStatesUpdate(const TApplicationStates* aplStates) override;
    void ShowMessage(uint8_t kind, const std::string& text, int32_t eventNumber) override;
    // The window's own line in the message bar and the history, whatever its kind: 2 for a
    // warning, 4 for information.
    void ShowNotice(uint8_t kind, const std::string& text);
    void AddToHistory(uint8_t kind, const std::string& text, int32_t eventNumber);
    void UpdatePosition(int32_t top, int32_t left, int32_t height, int32_t width, bool maximized,
                        bool runNotify, bool extended, bool productSetup, const std::string& source,
                        const std::string& target) override;
    void FeedFreshnessUpdate(bool stale, const std::string& text) override;

    // IToolLinkActions: what the links make the window do.
    void LaunchTool(const std::string& file, const std::string& parameters,
                    const std::string& workingFolder) override;
    void ShowErrorMessage(const std::string& text) override;
    void SetCurrentFile(const std::string& path) override;
    void ShowLumoEditorPanel() override;
    void ShowProcessPanel() override;
    void ReplaceWithDefaultCertificate() override;
    void OpenHTTPConfigSection() override;
    std::string BackupSourceText() override;
    std::string BackupTargetText() override;
    void RunBackupCommand(int kind, const std::string& source, const std::string& target) override;
    void OverviewLabelLinkClick(const QString& link);

    // The event log listener's entries: posted to this window from the delivering thread.
    void PostLogEntry(uint32_t eventId, std::unique_ptr<TSYSLogEntry> entry) override;
    // The messages the bar was asked to show, in their full-size panel.
    void ShowMessageHistoryPanel();
    const TMessageHistory& MessageHistoryObject() const { return FMessageHistory; }

    // The sections' handlers, by their design names.
    void UpdateServiceStatus();
    void ShowProcessList();
    void KillProcessClick();
    void KillAllProcessClick();
    void StartServiceBtnClick();
    void StopServiceBtnClick();
    void ForceServiceBtnClick();
    void ServiceStartTypeChange();

    TCvService* Service() const;
    TControlPanelController* Controller() const { return FController.get(); }
    const TPlatform& Platform() const { return FPlatform; }
    int EnlargedWidth() const { return FWidths.EnlargedWidth(); }
    const std::string& GetCvFolder() const { return CvFolder; }
    const std::string& GetWardenFolder() const { return WardenFolder; }
    const std::string& GetSysServicesFolder() const { return SysServicesFolder; }
    const std::string& CurrentFile() const { return FCurrentFile; }
    TLumoEditorHost* EditorHost();      // made on first use
    TMessageHistoryView* HistoryView(); // made on first use
    TSysConfigParEditor* ParameterFileEditor() const;
    TCvProcessList* ProcessListObject() const;
    TProductComponents* ProductComponentsObject() const { return FProductComponents.get(); }
    bool WasMaximized() const { return FWidths.WasMaximized(); }
    TWebSettingsPresenter* WebSettings() const { return FWebPanel.get(); }
    TTaskbarOverlay* TaskbarOverlay() const { return FTaskbar.get(); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void BuildFrame();
    QWidget* BuildLeftColumn();
    void BuildSections(QVBoxLayout* into);
    QFrame* BuildFullPanel(const QString& name, const QString& stripName, const QString& imageName,
                           const QString& labelName);
    void BuildMenu();

    void FirstShow();
    // What the first frame need not wait for (the process counts, the web server section):
    // run once the window has been painted, or after FirstFrameFallbackMs when it is not
    // painted (shown minimized).
    void AfterFirstFrame();
    static constexpr int FirstFrameFallbackMs = 1000;
    void ExpandPanelClick();
    void SetProcessListMode(TWindowPanel panel);
    bool ServiceRunning() const;
    // Every step before a start: the certificate and port questions, the pool sizes the
    // service reads, the message bar. False when the start is called off.
    bool BeforeStart();
    // Asks for the computer's name afresh and runs `then` once it has answered, or after
    // NameWaitMs with the name known before.
    void PrepareStart(std::function<void()> then);
    static constexpr int NameWaitMs = 3000;
    void ResolveFolders();
    void CreateProductComponents();
    void CreateWebServerPanel();
    // The computer's name has been looked up: the web server's settings, and the web section
    // once the window's first frame is on the screen, are made with it.
    void ComputerNameKnown();
    // The layout through the controller, once per close; a file that cannot be written is
    // said through the general error display (`showError`) or on the debug output.
    void SaveLayout(bool showError);
    void SetClientWidth(int width);
    int MinimumClientWidth() const;

    TPlatform FPlatform;
    TOptions FOptions;
    bool fShown = false;
    bool FAfterFirstFramePosted = false;
    bool FAfterFirstFrameDone = false;
    std::optional<TWindowPanel> FPendingProcessListMode; // set before the first frame
    bool FLayoutSaved = false;
    bool FRunningIn64Bit = false;
    std::string FWindowsFolder;
    uint32_t FInstanceHandle = 0;
    bool FComApartment = false;                // entered at creation, so left at destruction
    std::unique_ptr<TTaskbarOverlay> FTaskbar; // the taskbar button's status overlay
    TWindowWidths FWidths;
    std::unique_ptr<TControlPanelController> FController;
    std::vector<QCommandLinkButton*> FSections;
    std::vector<QWidget*> FPanels;
    std::vector<std::unique_ptr<TSectionFrame>> FAllSections;
    std::string CvFolder;
    std::string WardenFolder;
    std::string SysServicesFolder;
    std::string FCurrentFile;
    std::unique_ptr<TToolLinkDispatcher> FLinks;
    std::unique_ptr<TSizeWarning> FSizeWarning;
    std::unique_ptr<TSystemSection> FSystem;
    std::unique_ptr<TConfigSection> FConfig;
    std::unique_ptr<TBackupSection> FBackup;
    std::unique_ptr<TProductSetupSection> FProductSetup;
    std::unique_ptr<TProductComponents> FProductComponents; // uses FProductSetup
    TServiceSection* FService = nullptr;                    // a child of the left column
    TProcessSection* FProcesses = nullptr;                  // a child of the process panel
    std::unique_ptr<TComputerName> FComputerName;
    std::function<void()> FAfterName; // a start waiting for the name's fresh answer
    uint64_t FNameTicket = 0;
    std::unique_ptr<TWinEvtListener> FEventLogListener;
    TMessageHistory FMessageHistory;
    std::unique_ptr<TWebServerSettings> FWebServerSettings;
    std::unique_ptr<TWebServerSection> FWebServer;
    std::unique_ptr<TWebSettingsPresenter> FWebPanel; // uses the two above and FSizeWarning
    QTimer* CertificateTimer = nullptr;
    std::unique_ptr<TLumoEditorHost> FEditorHost;    // after FCurrentFile, which it reads
    std::unique_ptr<TDiagnosticsSaver> FDiagnostics; // "Save Diagnostics..."

    // The left column.
    QFrame* ControlPanel = nullptr;
    QLabel* CurCertLabelImage = nullptr;
    QLabel* CertificateLinkLabel = nullptr;
    TApplicationsTree* TreeView1 = nullptr;
    QLabel* FeedStateLabel = nullptr;
    // The strip and the areas right of it.
    TExpandStrip* ExpandPanel = nullptr;
    QFrame* AdditionalPanel = nullptr;
    QScrollArea* AdditionalToolsPanel = nullptr;
    QFrame* ProcessPanel = nullptr;
    QFrame* LumoEditorPanel = nullptr;
    QFrame* MessageHistoryPanel = nullptr;
    TMessageHistoryView* MessageHistory = nullptr;
    // Sections.
    QCommandLinkButton* SystemBtn = nullptr;
    QCommandLinkButton* HTTPConfigButton = nullptr;
    QCommandLinkButton* ConfigurationBtn = nullptr;
    QCommandLinkButton* ProductSetupBtn = nullptr;
    QCommandLinkButton* BackupBtn = nullptr;
    QFrame* ProductSetupPanel = nullptr;
    QFrame* HTTPConfigInfoPanel = nullptr;
    // The message bar.
    TMessageBar* MessagePanel = nullptr;
    QMenuBar* MainMenu1 = nullptr;
};

} // namespace cv
