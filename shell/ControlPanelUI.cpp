/*
 * Builds and drives the control panel's main window. It has a fixed-width left column with the
 * service, certificate, status and application-tree controls, an expand strip, and four right-hand
 * panels: the collapsible sections, the process list, the script editor and the message history.
 * ShowPanel shows one of these at a time. The constructor builds the widgets and starts the
 * computer-name lookup, the event-log listener and the certificate timer. The first showEvent runs
 * FirstShow, which resolves the install folders and creates the service, process, controller,
 * size-warning and diagnostics objects. The first painted frame, or a fallback timer, then runs
 * AfterFirstFrame, which starts process counting and, once the computer name is known, the
 * web-server presenter.
 */
#include "ControlPanelUI.h"

#include "Controller.h"
#include "DiagnosticsSaver.h"
#include "ErrorDisplay.h"
#include "Images.h"
#include "LumoEditorHost.h"
#include "MessageBar.h"
#include "MessageDialog.h"
#include "MessageHistoryView.h"
#include "ProcessListMode.h"
#include "ProcessSection.h"
#include "ProductSetupSection.h"
#include "SectionFrame.h"
#include "Sections.h"
#include "SectionsWheel.h"
#include "ServiceSection.h"
#include "SizeWarning.h"
#include "StatusTree.h"
#include "Strips.h"
#include "TaskbarOverlay.h"
#include "ViewLogic.h"
#include "WebServerSection.h"
#include "WebSettingsPresenter.h"
#include "Widgets.h"
#include "config/Backup.h"
#include "config/CvRegistry.h"
#include "config/ProductComponents.h"
#include "config/SysConfigParEditor.h"
#include "service/CvProcessList.h"
#include "web/ComputerName.h"
#include "web/WebServerSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCommandLinkButton>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace cv {

using namespace ui;

// The function-local static registers the type once, so every call returns the same id that
// event() compares against; registerEventType uses the hint User+1 if it is free and another free
// id otherwise.
QEvent::Type TLogEntryEvent::EventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType(QEvent::User + 1));
    return type;
}

// Delegates with default-constructed options.
TForm1::TForm1(TPlatform platform, QWidget* parent) : TForm1(std::move(platform), {}, parent) {}

TForm1::TForm1(TPlatform platform, TOptions options, QWidget* parent)
    : QMainWindow(parent), FPlatform(std::move(platform)), FOptions(options) {
    // The name service may be slow: the name is looked up on a worker from the start.
    FComputerName = std::make_unique<TComputerName>(
        [system = FPlatform.System] { return TWebServerSettings::GetMyComputerName(*system); });
    // The returned flag is kept so the destructor leaves the apartment only if it was entered.
    FComApartment = FPlatform.System->EnterComApartment();
    FPlatform.Processes->EnableDebugPrivilege();
    // Kept for RunBackupCommand, which receives it together with the Windows folder.
    FRunningIn64Bit = FPlatform.System->IsWow64();
    FWindowsFolder = FPlatform.System->WindowsFolder();
    // While false, the next showEvent runs FirstShow; FirstShow sets it before doing anything
    // else.
    fShown = false;
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Vornix Control Panel"));
    setWindowIcon(images::Application());
    // All widgets exist before the listener starts, since every posted log entry ends in
    // MessagePanel and, once made, the history view.
    BuildFrame();
    // The event log listener posts the system's events to this window from now on.
    FEventLogListener = std::make_unique<TWinEvtListener>(FPlatform.EventLog);
    FEventLogListener->StartListening(this);
    // The per-user copy of the web server's settings, made with its defaults if it is new, as
    // soon as the computer's name is known.
    FComputerName->SetOnAnswer([this] { ComputerNameKnown(); });
    // Every 60000 ms the certificate link is refreshed, but only once CreateWebServerPanel has
    // made FWebPanel; before that each tick does nothing.
    CertificateTimer = new QTimer(this);
    CertificateTimer->setObjectName(QStringLiteral("CertificateTimer"));
    CertificateTimer->setInterval(60000);
    connect(CertificateTimer, &QTimer::timeout, this, [this] {
        if (FWebPanel)
            FWebPanel->UpdateCertificateLink();
    });
    CertificateTimer->start();
    // Errors reported through the application go to the history as kind 1 with event number 0; the
    // destructor clears this hook before the window's members go.
    TVornixApplication::SetErrorHistory(
        [this](const QString& message) { AddToHistory(1, message.toStdString(), 0); });
}

TForm1::~TForm1() {
    FDiagnostics.reset();  // a bundle still being gathered is given up on
    FComputerName.reset(); // a lookup still running is left to finish on its own
    // The certificate link's timer and the certificate list's objects go first.
    if (CertificateTimer)
        CertificateTimer->stop();
    // The section drops its presenter pointer before FWebPanel is destroyed on the next line, so
    // it holds no pointer to a freed presenter.
    if (FWebServer)
        FWebServer->SetPresenter(nullptr);
    FWebPanel.reset();
    // First of all: once stopped, no delivery posts to this window (one in progress has
    // posted already; the queue frees what this window will not handle).
    if (FEventLogListener)
        FEventLogListener->StopListening();
    FEventLogListener.reset();
    // Writes only if a controller exists and no close has saved already; errors go to debug
    // output, as no dialog is shown here.
    SaveLayout(false); // when no close came first
    TVornixApplication::SetErrorHistory({});
    // Processes go before the sections list and the service, whose polling thread stops in its
    // Destroy.
    FProcesses->Destroy();
    FSections.clear();
    FService->Destroy(); // its polling thread stops
    FLinks.reset();
    FController.reset(); // the status feed stops
    FPanels.clear();
    FSizeWarning.reset();
    FProductComponents.reset();
    // A non-zero handle means InstanceHandle registered this window, so only then is it
    // unregistered.
    if (FInstanceHandle)
        FPlatform.Windows->Unregister();
    FTaskbar.reset(); // its taskbar list goes before the apartment
    if (FComApartment)
        FPlatform.System->LeaveComApartment();
}

// ---------------------------------------------------------------- building the frame

void TForm1::BuildFrame() {
    // The font is set on the window, so every child widget built below inherits it.
    images::LoadWindowFonts();
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);
    ui::SetBackground(this, Qt::white); // the panes below inherit it

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("Client"));
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    setCentralWidget(central);

    // The bar sits above the row of columns; clicking its message opens the history panel.
    MessagePanel = new TMessageBar(central);
    outer->addWidget(MessagePanel);
    MessagePanel->OnMessageClick = [this] { ShowMessageHistoryPanel(); };

    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Stretch 1 gives the row all height the message bar does not take.
    outer->addLayout(row, 1);
    row->addWidget(BuildLeftColumn());
    // The strip sits between the left column and the right panels; its click expands or collapses
    // the window.
    ExpandPanel = new TExpandStrip(this);
    ExpandPanel->OnClick = [this] { ExpandPanelClick(); };
    row->addWidget(ExpandPanel);

    // The sections' panel: a scroll area with no horizontal bar whose content grows with the
    // sections; it stays hidden until the window is expanded.
    AdditionalPanel = new QFrame(central);
    AdditionalPanel->setObjectName(QStringLiteral("AdditionalPanel"));
    auto* addLayout = new QVBoxLayout(AdditionalPanel);
    addLayout->setContentsMargins(0, 0, 0, 0);
    AdditionalToolsPanel = new QScrollArea(AdditionalPanel);
    AdditionalToolsPanel->setObjectName(QStringLiteral("AdditionalToolsPanel"));
    AdditionalToolsPanel->setFrameShape(QFrame::NoFrame);
    AdditionalToolsPanel->setWidgetResizable(true);
    AdditionalToolsPanel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AdditionalToolsPanel->verticalScrollBar()->setSingleStep(79);
    AdditionalToolsPanel->verticalScrollBar()->setTracking(true);
    AdditionalToolsPanel->setFocusPolicy(Qt::StrongFocus);
    auto* content = new QWidget(AdditionalToolsPanel->viewport());
    content->setObjectName(QStringLiteral("AdditionalToolsContent"));
    auto* sections = new QVBoxLayout(content);
    sections->setContentsMargins(16, 12, 16, 12);
    sections->setSpacing(0);
    BuildSections(sections);
    // The trailing stretch keeps the sections packed at the top when they are collapsed.
    sections->addStretch(1);
    AdditionalToolsPanel->setWidget(content);
    addLayout->addWidget(AdditionalToolsPanel);
    // The callback reads FConfig only when it is called; BuildSections above has already made
    // FConfig.
    new TSectionsWheel(
        AdditionalToolsPanel, [this] { return FConfig->PoolSizeListOpen(); }, this);
    AdditionalPanel->hide();
    row->addWidget(AdditionalPanel, 1);

    ProcessPanel = BuildFullPanel(QStringLiteral("ProcessPanel"), QStringLiteral("BackPanel"),
                                  QStringLiteral("BackImge"), QStringLiteral("BackLabel"));
    // The body is found by the object name that BuildFullPanel gives it, the panel's name plus
    // "Body".
    FProcesses = new TProcessSection(
        this, ProcessPanel, ProcessPanel->findChild<QFrame*>(QStringLiteral("ProcessPanelBody")));
    // Each count update goes both to the system section's display and to the service section,
    // which gets the kernel count only.
    FProcesses->OnCountsUpdate = [this](const TProcesses& p) {
        FSystem->SetProcessCounts(p.KernelProcesses, p.ScadaProcesses);
        FService->ProcessCountsChanged(p.KernelProcesses);
    };
    row->addWidget(ProcessPanel, 1);
    LumoEditorPanel = BuildFullPanel(QStringLiteral("LumoEditorPanel"), QStringLiteral("Panel2"),
                                     QStringLiteral("Image1"), QStringLiteral("Label4"));
    row->addWidget(LumoEditorPanel, 1); // its editor is made when first opened (EditorHost)
    MessageHistoryPanel =
        BuildFullPanel(QStringLiteral("MessageHistoryPanel"), QStringLiteral("HistoryBackPanel"),
                       QStringLiteral("HistoryBackImage"), QStringLiteral("HistoryBackLabel"));
    row->addWidget(MessageHistoryPanel, 1); // its list is made when first shown (HistoryView)

    BuildMenu();

    // The designed window: 921 by 825, at least 500 high; it starts as the left column and
    // the strip until the layout is applied.
    setMinimumHeight(500);
    // The 209-pixel left column plus 30, so the collapsed window is 239 wide.
    setMinimumWidth(MinimumClientWidth());
    resize(921, 825);

    // Alt+Backspace acts as the back strip only while a full panel shows; over the sections it
    // does nothing.
    auto* back = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Backspace), this);
    connect(back, &QShortcut::activated, this, [this] {
        if (ProcessPanel->isVisible() || MessageHistoryPanel->isVisible() ||
            LumoEditorPanel->isVisible())
            Back();
    });
}

QWidget* TForm1::BuildLeftColumn() {
    ControlPanel = new QFrame(this);
    ControlPanel->setObjectName(QStringLiteral("ControlPanel"));
    // The same 209 that MinimumClientWidth adds to; changing one without the other breaks the
    // collapsed width.
    ControlPanel->setFixedWidth(209);
    auto* col = new QVBoxLayout(ControlPanel);
    col->setContentsMargins(10, 10, 6, 10);
    col->setSpacing(6);

    // The service section reaches the window only through these callbacks.
    TServiceSection::THooks hooks;
    hooks.PrepareStart = [this](std::function<void()> then) { PrepareStart(std::move(then)); };
    hooks.BeforeStart = [this] { return BeforeStart(); };
    hooks.EndSystemProcesses = [this](const std::atomic<bool>& cancelled) {
        // On the command's thread: its own list of the system's processes, ended and waited for.
        TCvProcessList::EndSystemProcesses(FPlatform.Processes, CvFolder, &cancelled);
    };
    // After the service's processes are ended the visible list is refreshed, if the process
    // section has made one.
    hooks.ProcessesEnded = [this] {
        if (TCvProcessList* list = FProcesses->List())
            list->Refresh();
    };
    hooks.Notice = [this](uint8_t kind, const std::string& text) { ShowNotice(kind, text); };
    hooks.KernelProcesses = [this] { return FProcesses->KernelProcesses(); };
    hooks.ServiceNotRunning = [this] {
        if (FSizeWarning)
            FSizeWarning->ServiceNotRunning(); // the restart warning goes once it stopped
    };
    // A cold application state passes no states to the tree.
    hooks.ApplicationsCold = [this] { AplStatesUpdate(nullptr); };
    hooks.LaunchTool = [this](const std::string& file) { LaunchTool(file, "", ""); };
    // Made here, before BuildSections, which hands it the start-type list from the configuration
    // section.
    FService = new TServiceSection(this, ControlPanel, std::move(hooks));
    col->addWidget(FService->ServiceButtonPanel);
    col->addSpacing(6);

    auto* panel1 = new QFrame(ControlPanel);
    panel1->setObjectName(QStringLiteral("Panel1"));
    auto* p1 = new QVBoxLayout(panel1);
    p1->setContentsMargins(4, 0, 0, 0);
    p1->setSpacing(4);
    p1->addWidget(Text(QStringLiteral("WebServerCertTitleLabel"),
                       QStringLiteral("Web Server Certificate"), panel1, true));
    auto* certRow = new QHBoxLayout();
    certRow->setSpacing(6);
    // The certificate image and link label must exist before BuildSections gives them to the
    // web-server section.
    CurCertLabelImage = Picture(QStringLiteral("CurCertLabelImage"), images::Certificate(), panel1);
    CertificateLinkLabel = Text(QStringLiteral("CertificateLinkLabel"), QString(), panel1);
    CertificateLinkLabel->setTextFormat(Qt::RichText); // its link is built by the window
    CertificateLinkLabel->setTextInteractionFlags(Qt::TextBrowserInteraction);
    CertificateLinkLabel->setWordWrap(true);
    // Links in this label go through the same dispatcher as the sections' links.
    connect(CertificateLinkLabel, &QLabel::linkActivated, this,
            [this](const QString& key) { OverviewLabelLinkClick(key); });
    certRow->addWidget(CurCertLabelImage, 0, Qt::AlignTop);
    certRow->addWidget(CertificateLinkLabel, 1);
    p1->addLayout(certRow);
    p1->addSpacing(8);
    p1->addWidget(Text(QStringLiteral("SystemStatusTitleLabel"), QStringLiteral("System Status"),
                       panel1, true));
    auto* statusRow = new QHBoxLayout();
    statusRow->setSpacing(6);
    // The service section owns these widgets; they are reparented to show in the status row.
    FService->ServiceStatusImage->setParent(panel1);
    FService->ServiceLinkLabel->setParent(panel1);
    statusRow->addWidget(FService->ServiceStatusImage);
    statusRow->addWidget(FService->ServiceLinkLabel, 1);
    p1->addLayout(statusRow);
    col->addWidget(panel1);
    col->addSpacing(8);

    auto* systemInfo = new QFrame(ControlPanel);
    systemInfo->setObjectName(QStringLiteral("SystemInfo"));
    auto* si = new QVBoxLayout(systemInfo);
    si->setContentsMargins(4, 0, 0, 0);
    si->setSpacing(4);
    si->addWidget(
        Text(QStringLiteral("Label11"), QStringLiteral("Applications"), systemInfo, true, 13));
    // Hidden until FeedFreshnessUpdate passes non-empty text.
    FeedStateLabel = Text(QStringLiteral("FeedStateLabel"), QString(), systemInfo);
    FeedStateLabel->setWordWrap(true);
    ui::SetTextColour(FeedStateLabel, QColor(0x8a, 0x5a, 0x00));
    FeedStateLabel->hide();
    si->addWidget(FeedStateLabel);
    TreeView1 = new TApplicationsTree(systemInfo);
    si->addWidget(TreeView1, 1);
    col->addWidget(systemInfo, 1);

    // Its checked state is one of the values SaveLayout stores and UpdatePosition restores.
    col->addWidget(FService->NotifyCheckbox);
    return ControlPanel;
}

void TForm1::BuildSections(QVBoxLayout* into) {
    const TLinkHandler onLink = [this](const QString& key) { OverviewLabelLinkClick(key); };
    // Each frame is owned by FAllSections, and its button's click toggles it.
    auto add = [&](const char* header, const char* button, const char* caption,
                   const char* info) -> TSectionFrame& {
        FAllSections.push_back(std::make_unique<TSectionFrame>(
            into, QString::fromLatin1(header), QString::fromLatin1(button),
            QString::fromLatin1(caption), QString::fromLatin1(info)));
        // The reference points at the frame the unique_ptr owns, not at the vector slot, so it
        // stays valid when later push_backs reallocate the vector; the click lambda captures it.
        TSectionFrame& s = *FAllSections.back();
        connect(s.Button(), &QCommandLinkButton::clicked, this, [&s] { s.Toggle(); });
        return s;
    };
    auto& system = add("SystemPanel", "SystemBtn", "System", "SystemInfoPanel");
    SystemBtn = system.Button();
    FSystem = std::make_unique<TSystemSection>(system.Info(), onLink);
    auto& http = add("HTTPConfigPanel", "HTTPConfigButton", "Web Server Configuration",
                     "HTTPConfigInfoPanel");
    HTTPConfigButton = http.Button();
    HTTPConfigInfoPanel = http.Info();
    FWebServer = std::make_unique<TWebServerSection>(http.Info(), this, onLink, CurCertLabelImage,
                                                     CertificateLinkLabel,
                                                     [this] { OpenHTTPConfigSection(); });
    // A warning is shown as kind 2, any other notice as kind 4.
    FWebServer->OnNotice = [this](bool warning, const std::string& text) {
        ShowNotice(warning ? 2 : 4, text);
    };
    auto& config = add("ConfigPanel", "ConfigurationBtn", "Configuration", "ConfigInfoPanel");
    ConfigurationBtn = config.Button();
    FConfig = std::make_unique<TConfigSection>(config.Info(), onLink);
    // The start-type combo box is built in the configuration section but driven by the service
    // section.
    FService->SetStartTypeList(FConfig->ServiceStartTypeCombo);
    auto& product =
        add("ProductSetupPanel", "ProductSetupBtn", "Product Setup", "ProductSetupInfoPanel");
    ProductSetupBtn = product.Button();
    ProductSetupPanel = product.Header();
    // Hidden until a stored layout passes productSetup true to UpdatePosition.
    ProductSetupPanel->hide();
    FProductSetup = std::make_unique<TProductSetupSection>(product.Info());
    FProductSetup->OnConsequence = [this](const std::string& text) { ShowNotice(2, text); };
    auto& backup = add("BackupPanel", "BackupBtn", "Disk Image Backup", "BackupInfoPanel");
    BackupBtn = backup.Button();
    FBackup = std::make_unique<TBackupSection>(backup.Info(), onLink);
}

QFrame* TForm1::BuildFullPanel(const QString& name, const QString& stripName,
                               const QString& imageName, const QString& labelName) {
    // Each full panel is a back strip, a rule and a body frame named name plus "Body", in which a
    // section later builds its content; it starts hidden.
    auto* panel = new QFrame(centralWidget());
    panel->setObjectName(name);
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* strip = new TBackStrip(stripName, imageName, labelName, panel);
    strip->OnClick = [this] { Back(); };
    v->addWidget(strip);
    v->addWidget(Rule(panel));
    auto* body = new QFrame(panel);
    body->setObjectName(name + QStringLiteral("Body"));
    new QVBoxLayout(body);
    v->addWidget(body, 1);
    panel->hide();
    return panel;
}

void TForm1::BuildMenu() {
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    setMenuBar(MainMenu1);
    // ShowPanel makes it visible only with the editor panel.
    MainMenu1->hide(); // attached only while the editor shows
}

// ---------------------------------------------------------------- start-up and shut-down

bool TForm1::CanRunAsAdmin(const std::function<void(const std::string&)>& say) {
    // A platform that is not NT needs no check and passes.
    if (!FPlatform.System->IsNtPlatform())
        return true;
    // Opening the service manager with all access is used as the test of administrator rights.
    if (FPlatform.Services->Open(winsvc::ManagerAllAccess))
        return true; // the handle closes at once
    // The caller may pass a callback to receive the refusal; with none, an error dialog shows it.
    if (say)
        say(AdminRequiredText);
    else
        CenteredMessageDialog(this, QString::fromLatin1(AdminRequiredText), TMsgDlgType::mtError,
                              QMessageBox::Ok);
    return false;
}

uint32_t TForm1::InstanceHandle() {
    // Registered once, on the first call; later calls return the same handle, and a second
    // instance's request restores and raises this window.
    if (!FInstanceHandle)
        FInstanceHandle = FPlatform.Windows->Register(static_cast<uintptr_t>(winId()),
                                                      [this] { RestoreAndRaise(); });
    return FInstanceHandle;
}

void TForm1::RestoreAndRaise() {
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Each show re-arms the layout save, so the close that follows a reshow saves again.
    FLayoutSaved = false; // shown again after a close: the next close saves anew
    if (!fShown)
        FirstShow();
}

void TForm1::paintEvent(QPaintEvent* event) {
    QMainWindow::paintEvent(event);
    // Only after FirstShow, and once in the window's life.
    if (fShown && !FAfterFirstFramePosted) {
        FAfterFirstFramePosted = true;
        // From the event loop, so that the painted frame reaches the screen first.
        QTimer::singleShot(0, this, [this] { AfterFirstFrame(); });
    }
}

void TForm1::AfterFirstFrame() {
    // Both the posted call from the first paint and FirstShow's fallback timer lead here; the
    // first one wins.
    if (FAfterFirstFrameDone)
        return;
    FAfterFirstFrameDone = true;
    // A mode requested before the first frame was stored by SetProcessListMode and is applied now.
    if (FPendingProcessListMode)
        SetProcessListMode(*FPendingProcessListMode); // counts as it starts
    else if (TCvProcessList* list = FProcesses->List())
        list->Refresh();
    // Without the computer name this only disables the web settings; ComputerNameKnown makes the
    // panel later.
    CreateWebServerPanel();
}

void TForm1::FirstShow() {
    // Guarded from the start: applying the layout below shows panels and changes the state.
    fShown = true;
    FWidths.FirstShow();
    MainMenu1->hide();
    // No modification events until a file is loaded; the replace dialog.
    if (FEditorHost)
        FEditorHost->FirstShow();
    // Runs before the service, process and parameter-file objects below, which all use CvFolder.
    ResolveFolders();
    // The shell's taskbar message must reach the elevated window; it arms the status overlay.
    FTaskbar = std::make_unique<TTaskbarOverlay>(FPlatform.Taskbar,
                                                 [this] { FService->ShowCurrentStatusIcon(); });
    FTaskbar->Attach(static_cast<uintptr_t>(winId()));
    FService->Create(FPlatform.Services, FPlatform.Mutexes, FOptions.ServicePollMs, FTaskbar.get(),
                     FOptions.ServiceWaitBoundMs);
    // Only these three buttons take part in OpenSection; product setup and backup are left as they
    // are.
    FSections = {SystemBtn, HTTPConfigButton, ConfigurationBtn};
    FProcesses->Create(FPlatform.Processes, CvFolder);
    // Until set, ShowPanel and ToggleExpand have no panels to hide.
    FPanels = {AdditionalPanel, ProcessPanel, LumoEditorPanel, MessageHistoryPanel};
    FController =
        std::make_unique<TControlPanelController>(*this, FPlatform, FOptions.LogServicePort);
    FSizeWarning = std::make_unique<TSizeWarning>();
    // The parameter file is CvFolder joined with the relative path; the running-service check is
    // asked for on demand.
    FConfig->CreateParameterFileEditor(CvFolder + SysConfigParRelativePath, *FSizeWarning,
                                       [this] { return ServiceRunning(); });
    FSizeWarning->ClearRejections();
    FBackup->SetHints();
    FBackup->FieldsChanged();
    FWebServer->SetHints();
    CreateProductComponents();
    // CreateWebServerPanel enables it once the settings exist.
    HTTPConfigInfoPanel->setEnabled(false); // until it is filled
    // Runs AfterFirstFrame even if no paint arrives within FirstFrameFallbackMs.
    QTimer::singleShot(FirstFrameFallbackMs, this, [this] { AfterFirstFrame(); });
    // The diagnostics saver asks for the data source on each save and gets null once the
    // controller is gone.
    FDiagnostics = std::make_unique<TDiagnosticsSaver>(
        this, FPlatform, FOptions.LogServicePort, FMessageHistory,
        [this] { return FController ? FController->DataSource() : nullptr; },
        [this](const std::string& text) { ShowMessage(4, text, 0); });
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Refused first, so that a save that fails (its error shows) keeps the window and the text.
    event->ignore();
    // Cancel in the save question keeps the window open with the editor's text.
    if (QuerySaveEditor() == mrCancel)
        return;
    // While the window is still there to say so when the file cannot be written.
    SaveLayout(true);
    QMainWindow::closeEvent(event); // accepts
}

void TForm1::SaveLayout(bool showError) {
    // Saves at most once per show: a close followed by destruction writes once.
    if (!FController || FLayoutSaved)
        return;
    // Set before the attempt, so a save that throws is not tried again from the destructor.
    FLayoutSaved = true;
    try {
        FController->SaveSettings(frameGeometry().top(), frameGeometry().left(),
                                  frameGeometry().height(), frameGeometry().width(), isMaximized(),
                                  FService->NotifyCheckbox->isChecked(), IsExpanded(),
                                  FBackup->BackupSourceEdit->text().toStdString(),
                                  FBackup->BackupTargetEdit->text().toStdString());
    } catch (const std::exception& e) {
        // Only the layout is lost; the program still ends normally.
        if (showError)
            TVornixApplication::ShowException(QString::fromUtf8(e.what()));
        else if (FPlatform.System)
            FPlatform.System->DebugOutput(e.what());
    }
}

// ---------------------------------------------------------------- navigation

bool TForm1::LeaveEditor() {
    // A hidden editor has nothing to ask about.
    if (LumoEditorPanel->isHidden())
        return true;
    // The panel is visible only after EditorHost has made the host, so this call never creates
    // one.
    if (!EditorHost()->CanLeaveEditor())
        return false;
    FEditorHost->CloseDialogs();
    LumoEditorPanel->hide();
    MainMenu1->hide();
    return true;
}

void TForm1::SetProcessListMode(TWindowPanel panel) {
    // A mode set before the first frame (the stored layout opening the sections) starts its
    // counting after it, with the first count.
    if (!FAfterFirstFrameDone && panel != TWindowPanel::Processes) {
        FPendingProcessListMode = panel;
        return;
    }
    FProcesses->SetMode(ProcessListMode(panel));
}

bool TForm1::ShowPanel(QWidget* panel) {
    // Every way out of the editor asks first (also a reload of the editor itself).
    if (!LeaveEditor())
        return false;
    // The script is read before anything changes: a file that cannot be read (its error shows)
    // leaves the window as it was.
    if (panel == LumoEditorPanel)
        EditorHost()->LoadCurrentFile();
    else if (panel == MessageHistoryPanel)
        HistoryView();
    // Any panel that is not one of the three full panels counts as the sections.
    const TWindowPanel shown = panel == ProcessPanel          ? TWindowPanel::Processes
                               : panel == LumoEditorPanel     ? TWindowPanel::Editor
                               : panel == MessageHistoryPanel ? TWindowPanel::MessageHistory
                                                              : TWindowPanel::Sections;
    // Counting starts before the panels change, so ShowProcessList below has the current mode.
    if (shown == TWindowPanel::Processes)
        SetProcessListMode(shown);
    // Every panel is hidden before the chosen one is shown, so only one is ever visible.
    for (auto* p : FPanels)
        p->hide();
    MainMenu1->setVisible(panel == LumoEditorPanel);
    panel->show();
    panel->setFocus();
    switch (shown) {
    case TWindowPanel::Processes:
        FProcesses->ShowProcessList(); // at once, not at the next tick
        break;
    case TWindowPanel::Sections:
        SetProcessListMode(shown);
        AdditionalToolsPanel->setFocus();
        break;
    case TWindowPanel::MessageHistory:
        SetProcessListMode(shown); // the left column's counts stay live
        HistoryView()->MessageHistoryList->setFocus();
        break;
    default:
        break;
    }
    // Showing any panel expands a collapsed window; ToggleExpand does not open a section itself.
    if (!IsExpanded())
        ToggleExpand();
    return true;
}

bool TForm1::OpenSection(QCommandLinkButton* button) {
    if (!LeaveEditor())
        return false;
    // The chosen button is clicked when its Tag is 0 and every other one when its Tag is 1; each
    // click runs the section's Toggle connected in BuildSections.
    for (auto* b : FSections) {
        const int tag = b->property("Tag").toInt();
        if (b == button ? tag == 0 : tag == 1)
            b->click();
    }
    return ShowPanel(AdditionalPanel);
}

bool TForm1::IsExpanded() const {
    return ExpandPanel->Expanded();
}

int TForm1::MinimumClientWidth() const {
    return 209 + 30;
}

void TForm1::SetClientWidth(int w) {
    resize(w, height());
}

bool TForm1::ToggleExpand() {
    // Collapsing: the size warning's visibility is updated from the service state before the
    // panels go.
    if (IsExpanded()) {
        if (FSizeWarning)
            FSizeWarning->UpdateVisibility(ServiceRunning());
        ExpandPanel->ShowExpanded(false);
        // The compact window is the left column and the strip alone: a panel left beside them
        // would keep its width and squeeze the column.
        for (QWidget* p : FPanels)
            p->hide();
        // The collapsed width comes from FWidths, given the current width, the maximized state and
        // the minimum.
        const int w = FWidths.Collapse(width(), isMaximized(), minimumWidth());
        // The maximum equal to the minimum keeps the compact window from being widened by hand.
        setMaximumWidth(minimumWidth());
        SetClientWidth(w);
        return false;
    }
    ExpandPanel->ShowExpanded(true);
    setMaximumWidth(QWIDGETSIZE_MAX);
    // The screen width is passed only when maximized on a known screen; otherwise 0.
    SetClientWidth(
        FWidths.Expand(isMaximized() && screen(), screen() ? screen()->geometry().width() : 0));
    return true;
}

void TForm1::Back() {
    // Always returns to the sections, so leaving the editor still asks first.
    ShowPanel(AdditionalPanel);
}

// A link that leaves the editor asks here; once passed, the editor is left, so the panel it
// opens next does not ask again.
bool TForm1::CanLeaveEditor() {
    return LeaveEditor();
}

int TForm1::QuerySaveEditor() {
    return FEditorHost ? FEditorHost->QuerySaveEditor() : mrYes; // never opened: nothing to save
}

TLumoEditorHost* TForm1::EditorHost() {
    // Made when first needed rather than with the window: the editing component and its menus
    // are a noticeable part of the start, and most sessions never open a script.
    if (!FEditorHost) {
        // The body is found by name as for the other full panels; the menu's back entry returns to
        // the sections.
        FEditorHost = std::make_unique<TLumoEditorHost>(
            this, LumoEditorPanel,
            LumoEditorPanel->findChild<QFrame*>(QStringLiteral("LumoEditorPanelBody")),
            FCurrentFile, FPlatform.System);
        FEditorHost->BuildMenu(MainMenu1, [this] { Back(); });
        // FirstShow for the window has already run without the host, so the host's part runs here.
        if (fShown)
            FEditorHost->FirstShow();
    }
    return FEditorHost.get();
}

void TForm1::ExpandPanelClick() {
    if (!LeaveEditor())
        return;
    // Expanding opens the System section; collapsing stops the process counts for the sections
    // with the Collapsed mode.
    if (ToggleExpand())
        OpenSection(SystemBtn);
    else
        SetProcessListMode(TWindowPanel::Collapsed);
    AdditionalToolsPanel->viewport()->update();
}

void TForm1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    // A maximize only tells FWidths; a restore to normal may apply a width, and a minimize changes
    // nothing.
    if (windowState() & Qt::WindowMaximized) {
        FWidths.Maximized();
    } else if (!(windowState() & Qt::WindowMinimized)) {
        // Zero from Restored means the width stays as it is.
        if (const int w = FWidths.Restored(IsExpanded(), width()))
            SetClientWidth(w);
    }
}

// ---------------------------------------------------------------- layout and messages

namespace {
// Converts a Qt rectangle into the position and size fields FitWindowRect works with.
TScreenRect ScreenRect(const QRect& r) {
    return {r.x(), r.y(), r.width(), r.height()};
}
} // namespace

void TForm1::UpdatePosition(int32_t top, int32_t left, int32_t height, int32_t width,
                            bool maximized, bool runNotify, bool extended, bool productSetup,
                            const std::string& source, const std::string& target) {
    ProductSetupPanel->setVisible(productSetup);
    // The difference between frame and client size is the decoration, added to the minimums and
    // taken off the fitted size.
    const QSize frameExtra = frameGeometry().size() - size();
    // The stored rectangle as it fits the monitors there are now.
    std::vector<TScreenRect> monitors;
    // The primary screen goes first in the list, then the others in Qt's order.
    if (QScreen* primary = QGuiApplication::primaryScreen())
        monitors.push_back(ScreenRect(primary->availableGeometry()));
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            monitors.push_back(ScreenRect(screen->availableGeometry()));
    const TScreenRect fitted =
        FitWindowRect({left, top, width, height}, monitors,
                      MinimumClientWidth() + frameExtra.width(), 500 + frameExtra.height());
    // Clamps to ±16777216 before narrowing, so a fitted value such as 3000000000 becomes 16777216
    // rather than wrapping.
    auto toInt = [](int64_t v) {
        return static_cast<int>(std::clamp<int64_t>(v, -(1 << 24), 1 << 24));
    };
    width = toInt(fitted.Width);
    height = toInt(fitted.Height);
    move(toInt(fitted.Left), toInt(fitted.Top));
    // The client size never goes below 239 by 500, even when the fitted rectangle is smaller.
    resize(std::max(width - frameExtra.width(), MinimumClientWidth()),
           std::max(height - frameExtra.height(), 500));
    setMinimumWidth(MinimumClientWidth());
    // A stored compact layout locks the width as ToggleExpand does when collapsing.
    if (!extended)
        setMaximumWidth(MinimumClientWidth());
    if (maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    else
        setWindowState(windowState() & ~Qt::WindowMaximized);
    // The stored width becomes the expanded width before the strip's handler expands the window
    // and opens System.
    if (extended) {
        FWidths.SetEnlargedWidth(width - frameExtra.width());
        ExpandPanelClick();
    }
    if (runNotify)
        FService->NotifyCheckbox->setChecked(true);
    FBackup->BackupTargetEdit->setText(QString::fromStdString(target));
    FBackup->BackupSourceEdit->setText(QString::fromStdString(source));
    // Onto the monitor when partly outside it.
    QScreen* s = QGuiApplication::screenAt(frameGeometry().center());
    if (!s)
        s = QGuiApplication::primaryScreen();
    if (s) {
        const QRect avail = s->availableGeometry();
        QRect g = frameGeometry();
        if (!avail.contains(g)) {
            g.moveLeft(std::clamp(g.left(), avail.left(),
                                  std::max(avail.left(), avail.right() - g.width() + 1)));
            g.moveTop(std::clamp(g.top(), avail.top(),
                                 std::max(avail.top(), avail.bottom() - g.height() + 1)));
            move(g.topLeft());
        }
    }
    // Keyboard focus starts on the service section's first button.
    FService->FocusFirstButton();
}

void TForm1::ShowMessage(uint8_t kind, const std::string& text, int32_t eventNumber) {
    AddToHistory(kind, text, eventNumber); // also what the bar drops
    MessagePanel->ShowMessage(kind, text, eventNumber);
}

void TForm1::ShowNotice(uint8_t kind, const std::string& text) {
    AddToHistory(kind, text, 0);
    MessagePanel->ShowNotice(kind, text);
}

void TForm1::AddToHistory(uint8_t kind, const std::string& text, int32_t eventNumber) {
    // Once the history view exists, entries go through it so its list updates; before that they go
    // straight into the store it is later built on.
    if (MessageHistory)
        MessageHistory->Add(kind, text, eventNumber, Now()); // through its list's model
    else
        FMessageHistory.Add(kind, text, eventNumber, Now());
}

TMessageHistoryView* TForm1::HistoryView() {
    // Made when first shown, like the editor: until then the history is kept without a list.
    if (!MessageHistory) {
        auto* body =
            MessageHistoryPanel->findChild<QFrame*>(QStringLiteral("MessageHistoryPanelBody"));
        // The margins are set on the body layout that BuildFullPanel made.
        body->layout()->setContentsMargins(10, 8, 10, 10);
        MessageHistory = new TMessageHistoryView(FMessageHistory, body);
        body->layout()->addWidget(MessageHistory);
    }
    return MessageHistory;
}

void TForm1::PostLogEntry(uint32_t eventId, std::unique_ptr<TSYSLogEntry> entry) {
    // The posted event owns the entry: freed after handling, or with the queue when the
    // window goes first.
    auto logEntry = std::make_unique<TLogEntry>(TLogEntry{entry->MessageText(), entry->Severity()});
    // Posting delivers the entry later through event() on the window's event loop.
    QCoreApplication::postEvent(
        this, new TLogEntryEvent(static_cast<int32_t>(eventId), std::move(logEntry)));
}

void TForm1::ShowMessageHistoryPanel() {
    ShowPanel(MessageHistoryPanel);
}

bool TForm1::event(QEvent* event) {
    if (event->type() == TLogEntryEvent::EventType()) {
        auto* e = static_cast<TLogEntryEvent*>(event);
        std::unique_ptr<TLogEntry> entry = std::move(e->Entry); // freed in every case
        // Only levels 1 to 4 are shown; any other level, or an entry already taken, is dropped
        // silently.
        if (entry && entry->Level >= 1 && entry->Level <= 4)
            ShowMessage(entry->Level, entry->Text, e->EventNumber);
        // The event counts as handled either way, so Qt does not pass it on.
        return true;
    }
    return QMainWindow::event(event);
}

// ---------------------------------------------------------------- status view

void TForm1::StatusUpdate(const std::string&, const std::string&) {}

void TForm1::SysInfoUpdate(TSysInfo sysInfo) {
    FSystem->SysInfoUpdate(sysInfo);
}

void TForm1::AplStatesUpdate(const TApplicationStates* aplStates) {
    TreeView1->AplStatesUpdate(aplStates);
}

void TForm1::FeedFreshnessUpdate(bool stale, const std::string& text) {
    TreeView1->SetStale(stale);
    FSystem->SetStale(stale);
    FeedStateLabel->setText(QString::fromStdString(text));
    // An empty text hides the label; a stale flag alone only marks the tree and the system
    // section.
    FeedStateLabel->setVisible(!text.empty());
}

// ---------------------------------------------------------------- the sections' handlers

TCvService* TForm1::Service() const {
    return FService->Service();
}
TSysConfigParEditor* TForm1::ParameterFileEditor() const {
    return FConfig->ParameterFileEditor();
}
TCvProcessList* TForm1::ProcessListObject() const {
    return FProcesses->List();
}
bool TForm1::ServiceRunning() const {
    // False when the service section has no service object.
    return Service() && Service()->ServiceRunning();
}

void TForm1::UpdateServiceStatus() {
    FService->UpdateServiceStatus();
}
void TForm1::StartServiceBtnClick() {
    FService->StartServiceBtnClick();
}
void TForm1::StopServiceBtnClick() {
    FService->StopServiceBtnClick();
}
void TForm1::ForceServiceBtnClick() {
    FService->ForceServiceBtnClick();
}
void TForm1::ServiceStartTypeChange() {
    FService->ServiceStartTypeChange();
}
void TForm1::ShowProcessList() {
    FProcesses->ShowProcessList();
}
void TForm1::KillProcessClick() {
    FProcesses->KillProcessClick();
}
void TForm1::KillAllProcessClick() {
    FProcesses->KillAllProcessClick();
}

void TForm1::PrepareStart(std::function<void()> then) {
    // The certificate question compares with this computer's name, which may have changed.
    FNameTicket = FComputerName->RefreshNow();
    // One continuation at a time: a second start request replaces the first.
    FAfterName = std::move(then);
    // After NameWaitMs the start goes on without the name, unless ComputerNameKnown ran it already
    // or a newer request replaced the ticket.
    QTimer::singleShot(NameWaitMs, this, [this, ticket = FNameTicket] {
        // std::exchange clears the continuation before calling it, so it cannot run twice.
        if (FAfterName && FNameTicket == ticket)
            std::exchange(FAfterName, nullptr)();
    });
}

bool TForm1::BeforeStart() {
    // A refusal in either web-server question cancels the start; with no presenter yet, both are
    // skipped.
    if (FWebPanel && !FWebPanel->ConfirmCertificateBeforeStart())
        return false;
    if (FWebPanel && !FWebPanel->ConfirmPortBeforeStart())
        return false;
    // Pool sizes are retaken and the message bar cleared only when the start goes ahead.
    FConfig->RetakeOriginalPoolSizes();
    MessagePanel->CloseMessage();
    return true;
}

// ---------------------------------------------------------------- folders and links

void TForm1::ResolveFolders() {
    // The links dispatcher made below gets the resolved folders, so it exists only after
    // FirstShow.
    const TInstallFolders folders = cv::ResolveFolders(*FPlatform.Registry);
    CvFolder = folders.CvFolder;
    WardenFolder = folders.WardenFolder;
    SysServicesFolder = folders.SysServicesFolder;
    FConfig->ShowCyberSecurity(folders.CyberSecurityVisible);
    FLinks = std::make_unique<TToolLinkDispatcher>(*this, CvFolder, WardenFolder);
}

void TForm1::OverviewLabelLinkClick(const QString& link) {
    // Two keys are handled by the window; all others go to the dispatcher, and are ignored before
    // it exists.
    if (link == QLatin1String("MessageHistory")) {
        ShowMessageHistoryPanel();
        return;
    }
    if (link == QLatin1String("SaveDiagnostics")) {
        if (FDiagnostics)
            FDiagnostics->Save();
        return;
    }
    if (FLinks)
        FLinks->OverviewLabelLinkClick(link.toStdString());
}

void TForm1::LaunchTool(const std::string& file, const std::string& parameters,
                        const std::string& workingFolder) {
    cv::LaunchTool(*FPlatform.Shell, file, parameters, workingFolder);
}

void TForm1::ShowErrorMessage(const std::string& text) {
    CenteredMessageDialog(this, QString::fromStdString(text), TMsgDlgType::mtError,
                          QMessageBox::Ok);
}

void TForm1::SetCurrentFile(const std::string& path) {
    FCurrentFile = path;
}
void TForm1::ShowLumoEditorPanel() {
    ShowPanel(LumoEditorPanel);
}
void TForm1::ShowProcessPanel() {
    ShowPanel(ProcessPanel);
}

void TForm1::ReplaceWithDefaultCertificate() {
    if (FWebPanel)
        FWebPanel->ReplaceWithDefaultCertificate();
}

void TForm1::OpenHTTPConfigSection() {
    OpenSection(HTTPConfigButton);
}
std::string TForm1::BackupSourceText() {
    return FBackup->Source();
}
std::string TForm1::BackupTargetText() {
    return FBackup->Target();
}

void TForm1::RunBackupCommand(int kind, const std::string& source, const std::string& target) {
    const std::string refusal = cv::RunBackupCommand(*FPlatform.Shell, kind, source, target,
                                                     FRunningIn64Bit, FWindowsFolder);
    // An empty result means the command ran; any other text is the refusal shown in an error
    // dialog.
    if (!refusal.empty())
        ShowErrorMessage(refusal);
}

// ---------------------------------------------------------------- the other sections

void TForm1::CreateProductComponents() {
    // Built from the product setup section and the system services folder, so it needs
    // ResolveFolders to have run.
    FProductComponents = std::make_unique<TProductComponents>(*FProductSetup, SysServicesFolder);
}

void TForm1::ComputerNameKnown() {
    // The settings are made once, from the first name that arrives.
    if (!FWebServerSettings)
        FWebServerSettings = std::make_unique<TWebServerSettings>(
            FComputerName->Name(), FPlatform.System->RoamingAppData());
    // Before the first frame AfterFirstFrame makes the panel; after it, this call does.
    if (FAfterFirstFrameDone && !FWebPanel)
        CreateWebServerPanel();
    // An answer count at or past the ticket means the refresh asked for by PrepareStart has
    // answered, so the start continues now.
    if (FAfterName && FComputerName->Answers() >= FNameTicket)
        std::exchange(FAfterName, nullptr)();
}

void TForm1::CreateWebServerPanel() {
    // Without settings the web section stays disabled; ComputerNameKnown calls back here once they
    // exist.
    if (!FWebServerSettings) {
        // Filled when the computer's name has been looked up; until then it cannot be edited.
        HTTPConfigInfoPanel->setEnabled(false);
        return;
    }
    HTTPConfigInfoPanel->setEnabled(true);
    // The presenter ties the section's widgets to the per-user settings, the size warning and the
    // clock from the options.
    FWebPanel = std::make_unique<TWebSettingsPresenter>(
        *FWebServer, *FWebServerSettings, *FSizeWarning, FPlatform, CvFolder, FOptions.Clock);
    FWebPanel->SetComputerNameSource([this] { return FComputerName->Name(); });
    FWebServer->SetPresenter(FWebPanel.get());
    FWebPanel->ShowWebServerSettings(true);
    // Rejections are cleared again after the settings are shown.
    FSizeWarning->ClearRejections();
}

} // namespace cv
