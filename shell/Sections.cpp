/*
 * Builds the controls of the three sections into their information panels and passes on what the
 * window gives them. System fills a grid from a row table and updates its labels from the feed.
 * Configuration wires the two pool-size boxes so that only the user's own edits reach the
 * parameter-file editor. That editor is created later by CreateParameterFileEditor, together with
 * the shared size warning that redraws the warning panel. Backup recomputes its start link and
 * warning from both fields on every text change.
 */
#include "Sections.h"

#include "Images.h"
#include "PoolSizeChange.h"
#include "SizeWarning.h"
#include "config/Backup.h"
#include "config/CvRegistry.h"
#include "core/Text.h"

#include <QAbstractItemView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

namespace cv {

using namespace ui;

// ---------------------------------------------------------------- System

TSystemSection::TSystemSection(QFrame* info, const TLinkHandler& onLink) {
    auto* grid = new QGridLayout(info);
    grid->setContentsMargins(12, 10, 12, 14);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    // Each row writes its new value label back through `value`, so the loop fills the four public
    // label members in table order and gives each one its grid row.
    struct {
        const char* captionName;
        const char* caption;
        const char* valueName;
        QLabel** value;
    } rows[] = {
        {"PackageCaption", "Package", "PackageLabel", &PackageLabel},
        {"BaseSystemCaption", "Base System", "BaseSystemLabel", &BaseSystemLabel},
        {"SystemIDCaption", "System ID", "SystemIdLabel", &SystemIdLabel},
        {"StartupTimeCaption", "Startup Time", "StartupTimeLabel", &StartupTimeLabel},
    };
    int r = 0;
    for (auto& row : rows) {
        grid->addWidget(Text(row.captionName, row.caption, info), r, 0);
        // A value shows a dash until SysInfoUpdate brings a non-empty text. The fixed width keeps
        // the value column from changing size as texts of different lengths arrive.
        auto* value = Text(row.valueName, QStringLiteral("-"), info, true);
        value->setFixedWidth(353);
        *row.value = value;
        grid->addWidget(value, r, 1);
        ++r;
    }
    // After the loop r is 4. The post-increments put the kernel count on row 4, the client count
    // on row 5, and the three links on rows 6, 7 and 8.
    grid->addWidget(
        Text(QStringLiteral("KernelProcessesCaption"), QStringLiteral("Kernel Processes:"), info),
        r, 0);
    KernelProcessesLabel =
        Text(QStringLiteral("KernelProcessesLabel"), QStringLiteral("0"), info, true);
    grid->addWidget(KernelProcessesLabel, r++, 1);
    grid->addWidget(
        Text(QStringLiteral("ScadaProcessesCaption"), QStringLiteral("Client Processes:"), info), r,
        0);
    ScadaProcessesLabel =
        Text(QStringLiteral("ScadaProcessesLabel"), QStringLiteral("0"), info, true);
    grid->addWidget(ScadaProcessesLabel, r++, 1);
    auto* link = LinkLabel(QStringLiteral("ProcessListLink"), QStringLiteral("ProcessDetails"),
                           QStringLiteral("Process List"), info, onLink);
    link->setToolTip(QStringLiteral("View details about running Vornix processes."));
    // Spanning one row and two columns lets a link run under both the caption and the value
    // column.
    grid->addWidget(link, r++, 0, 1, 2);
    auto* history =
        LinkLabel(QStringLiteral("MessageHistoryLink"), QStringLiteral("MessageHistory"),
                  QStringLiteral("Message History"), info, onLink);
    history->setToolTip(QStringLiteral("View the messages shown since the control panel started."));
    grid->addWidget(history, r++, 0, 1, 2);
    auto* diagnostics =
        LinkLabel(QStringLiteral("SaveDiagnosticsLink"), QStringLiteral("SaveDiagnostics"),
                  QStringLiteral("Save Diagnostics..."), info, onLink);
    diagnostics->setToolTip(
        QStringLiteral("Save one zip file with what support needs to diagnose this installation."));
    grid->addWidget(diagnostics, r, 0, 1, 2);
    // Column 2 holds nothing; its stretch takes up the spare width, so the two used columns stay
    // at the left.
    grid->setColumnStretch(2, 1);
}

void TSystemSection::SysInfoUpdate(const TSysInfo& sysInfo) {
    // The entries hold references into `sysInfo` and are used only within this call. Their order
    // does not matter, because each value goes to its own label.
    struct {
        const std::string& value;
        QLabel* label;
    } fields[] = {{sysInfo.Package, PackageLabel},
                  {sysInfo.BaseSystem, BaseSystemLabel},
                  {sysInfo.StartupTime, StartupTimeLabel},
                  {sysInfo.SystemID, SystemIdLabel}};
    for (auto& f : fields) {
        // Trimming first makes a value of blanks count as empty, so "  " leaves the dash or the
        // last good text in place.
        const std::string v = Trim(f.value);
        if (!v.empty())
            f.label->setText(QString::fromStdString(v));
    }
}

void TSystemSection::SetStale(bool stale) {
    // Grey while marked stale; back to the inherited colour after.
    for (QLabel* value : {PackageLabel, BaseSystemLabel, SystemIdLabel, StartupTimeLabel}) {
        // The property records the state on each label alongside the colour change. SetStale does
        // not touch the two process counts.
        value->setProperty("stale", stale);
        if (stale)
            SetTextColour(value, QColor(0xa0, 0xa0, 0xa0));
        else
            value->setPalette(QPalette());
    }
}

void TSystemSection::SetProcessCounts(int32_t kernel, int32_t client) {
    // The counts are written as given, including zero or negative numbers, with no check.
    KernelProcessesLabel->setText(QString::number(kernel));
    ScadaProcessesLabel->setText(QString::number(client));
}

// ---------------------------------------------------------------- Configuration

namespace {
// Builds a combo box with a name and a fixed set of items. The fixed 120-pixel width lines up the
// three boxes in column 1.
QComboBox* Combo(const QString& name, const QStringList& items, bool editable, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(editable);
    // A completer and an insert policy matter only for a box the user can type into, so they are
    // set only for editable ones.
    if (editable) {
        // What is typed is what is taken: no inline completion to a longer item, and Enter
        // never adds the text to the list, whose items stay the fixed choices.
        c->setCompleter(nullptr);
        c->setInsertPolicy(QComboBox::NoInsert);
    }
    c->addItems(items);
    c->setFixedWidth(120);
    return c;
}
} // namespace

TConfigSection::TConfigSection(QFrame* info, const TLinkHandler& onLink) {
    auto* v = new QVBoxLayout(info);
    v->setContentsMargins(12, 10, 12, 14);
    v->setSpacing(8);
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    grid->addWidget(
        Text(QStringLiteral("ServiceStartTypeLabel"), QStringLiteral("Service Start Type"), info),
        0, 0);
    // The start-type box is not editable: the user can only pick one of the three items.
    ServiceStartTypeCombo =
        Combo(QStringLiteral("ServiceStartTypeCombo"),
              {QStringLiteral("Automatic"), QStringLiteral("Manual"), QStringLiteral("Disabled")},
              false, info);
    grid->addWidget(ServiceStartTypeCombo, 0, 1);
    grid->addWidget(Text(QStringLiteral("Label7"), QStringLiteral("Global Memory Pool Size"), info),
                    1, 0);
    MemoryPoolSize =
        Combo(QStringLiteral("MemoryPoolSize"),
              {"256", "384", "512", "768", "1024", "1536", "2048", "2560"}, true, info);
    // Tag tells the shared change routine which parameter this box edits: 1 for the global pool
    // here, 2 for the private pool below. ShowPoolSizes writes the same values again.
    MemoryPoolSize->setProperty("Tag", 1);
    grid->addWidget(MemoryPoolSize, 1, 1);
    grid->addWidget(Text(QStringLiteral("Label6"), QStringLiteral("MB"), info), 1, 2);
    grid->addWidget(
        Text(QStringLiteral("Label8"), QStringLiteral("Max Private Memory Pool Size"), info), 2, 0);
    PrivatePoolSize = Combo(QStringLiteral("PrivatePoolSize"), {"128", "256", "512"}, true, info);
    PrivatePoolSize->setProperty("Tag", 2);
    grid->addWidget(PrivatePoolSize, 2, 1);
    // Only the user's own edits and choices write: each edit typed into a box, and a choice
    // from its list (or with the arrow keys). The box also reports a choice when its field
    // loses the focus (opening the list takes it) holding an item's text: only a text other
    // than the one last taken is a choice.
    for (QComboBox* combo : {MemoryPoolSize, PrivatePoolSize}) {
        // For example, with "512" already taken, choosing "512" again does nothing, while choosing
        // "768" writes it and becomes the new taken text.
        QObject::connect(combo, &QComboBox::activated, combo, [this, combo](int) {
            if (combo->currentText() != combo->property("TakenText").toString())
                PrivePoolSizeChange(combo);
        });
        // textEdited fires only for typing, never for setEditText, so each keystroke writes.
        // Typing "1024" calls the routine four times, with "1", "10", "102" and "1024".
        QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, combo,
                         [this, combo](const QString&) { PrivePoolSizeChange(combo); });
    }
    grid->addWidget(Text(QStringLiteral("Label9"), QStringLiteral("MB"), info), 2, 2);
    // Stretching the empty column 3 keeps the boxes and their units packed to the left.
    grid->setColumnStretch(3, 1);
    v->addLayout(grid);

    // The size-warning row stays hidden until the warning's OnChange handler, set in
    // CreateParameterFileEditor, shows it.
    SizeWarning = new QFrame(info);
    SizeWarning->setObjectName(QStringLiteral("SizeWarning"));
    auto* sw = new QHBoxLayout(SizeWarning);
    sw->setContentsMargins(0, 0, 0, 0);
    sw->addWidget(Picture(QStringLiteral("SizeWarningImage"), images::Warning(), SizeWarning));
    SizeWarningLabel = Text(QStringLiteral("SizeWarningLabel"),
                            QString::fromLatin1(RequiresRestartText), SizeWarning);
    sw->addWidget(SizeWarningLabel, 1);
    SizeWarning->hide();
    v->addWidget(SizeWarning);

    struct {
        const char* name;
        const char* key;
        const char* caption;
    } links[] = {
        {"EditKernelSetupLinkLabel", "EditKernelSetup",
         "Edit system configuration (KERNEL_SETUP.LUM)"},
        {"EditStopSequenceLinkLabel", "EditStopSequence",
         "Edit shutdown program (STOP_SEQUENCE.LUM)"},
        {"SysConfLinkLabel", "SysConf", "System configuration wizard..."},
        {"ControllApplicationsLink", "Applications", "Control Corvane applications..."},
        {"SupportLink", "Support", "System info logging..."},
        {"PwLinkLabel", "ChangePw", "Change Corvane user password..."},
        {"CyberSecurity", "CyberSecurity", "Cyber Security..."},
    };
    // Every link goes to onLink under its key. Only the Cyber Security link is kept as a member,
    // so that ShowCyberSecurity can swap it with the not-installed note.
    for (auto& l : links) {
        auto* label = LinkLabel(l.name, l.key, l.caption, info, onLink);
        v->addWidget(label);
        if (QLatin1String(l.name) == QLatin1String("CyberSecurity"))
            CyberSecurity = label;
    }
    // Hidden at first, so the link shows until ShowCyberSecurity decides. From then on the link
    // and this note are always shown one at a time.
    ScmNotInstalledPanel = new QFrame(info);
    ScmNotInstalledPanel->setObjectName(QStringLiteral("ScmNotInstalledPanel"));
    auto* nl = new QHBoxLayout(ScmNotInstalledPanel);
    nl->setContentsMargins(0, 0, 0, 0);
    nl->addWidget(
        Picture(QStringLiteral("ScmNotInstalledImage"), images::Warning(), ScmNotInstalledPanel));
    nl->addWidget(Text(QStringLiteral("ScmNotInstalledLabel"),
                       QString::fromLatin1(WardenNotInstalledText), ScmNotInstalledPanel),
                  1);
    ScmNotInstalledPanel->hide();
    v->addWidget(ScmNotInstalledPanel);
}

// Defined here rather than in the header, where the editor is only declared, so that the
// unique_ptr destroys a type that is complete at this point.
TConfigSection::~TConfigSection() = default;

void TConfigSection::CreateParameterFileEditor(const std::string& path, TSizeWarning& warning,
                                               std::function<bool()> serviceRunning) {
    // Only the address is kept, so `warning` must outlive this section.
    FSizeWarning = &warning;
    FServiceRunning = std::move(serviceRunning);
    // This replaces any earlier handler. The label text and the panel's visibility are both read
    // again from the warning on every change.
    warning.OnChange = [this] {
        SizeWarningLabel->setText(QString::fromStdString(FSizeWarning->LabelText()));
        SizeWarning->setVisible(FSizeWarning->Visible());
    };
    // The editor must exist before ShowPoolSizes, which uses FSysConfigPar without a check. Of the
    // editor's callers in this section, only this one creates it.
    FSysConfigPar = std::make_unique<TSysConfigParEditor>(path);
    ShowPoolSizes();
}

void TConfigSection::ShowPoolSizes() {
    // Setting the texts here is not an edit.
    const QSignalBlocker a(PrivatePoolSize), b(MemoryPoolSize);
    PrivatePoolSize->setEditText(
        QString::number(FSysConfigPar->GetParameter(scpp_Private_Pool_Size)));
    PrivatePoolSize->setProperty("Tag", 2);
    MemoryPoolSize->setEditText(
        QString::number(FSysConfigPar->GetParameter(scpp_Memory_Pool_Size)));
    MemoryPoolSize->setProperty("Tag", 1);
    // The file's values become the last taken texts, so a later activated signal with the same
    // text counts as no choice.
    for (QComboBox* combo : {PrivatePoolSize, MemoryPoolSize})
        combo->setProperty("TakenText", combo->currentText());
}

void TConfigSection::RetakeOriginalPoolSizes() {
    // Before the window's first show there is no editor, and a start then leaves the boxes as they
    // are.
    if (!FSysConfigPar)
        return;
    FSysConfigPar->GetOriginalValues();
    // The boxes then show the values that were read again, and take them as the new baseline.
    ShowPoolSizes();
}

void TConfigSection::PrivePoolSizeChange(QComboBox* combo) {
    if (!FSysConfigPar)
        return;
    // The text is taken before the write, so an activated signal that follows with the same text,
    // for example when the field loses the focus, is ignored.
    combo->setProperty("TakenText", combo->currentText());
    // With no service callback the service counts as not running. The box's Tag selects the
    // parameter, and the callback lets the shared routine colour this box.
    cv::PrivePoolSizeChange(*FSysConfigPar, *FSizeWarning, combo->currentText().toStdString(),
                            combo->property("Tag").toInt(), FServiceRunning && FServiceRunning(),
                            [this, combo](bool red) { SetPoolSizeRed(combo, red); });
}

void TConfigSection::ShowCyberSecurity(bool visible) {
    CyberSecurity->setVisible(visible);
    ScmNotInstalledPanel->setVisible(!visible);
}

bool TConfigSection::PoolSizeListOpen() const {
    // view() is each box's drop-down list, so a visible view means that list is open.
    return MemoryPoolSize->view()->isVisible() || PrivatePoolSize->view()->isVisible();
}

void TConfigSection::SetPoolSizeRed(QComboBox* combo, bool red) {
    // An empty style sheet removes the red, and the field takes the style's colours again.
    combo->lineEdit()->setStyleSheet(red ? QStringLiteral("color: red;") : QString());
}

// ---------------------------------------------------------------- Disk Image Backup

TBackupSection::TBackupSection(QFrame* info, const TLinkHandler& onLink) {
    auto* v = new QVBoxLayout(info);
    v->setContentsMargins(12, 10, 12, 14);
    v->setSpacing(8);
    struct {
        const char* name;
        const char* key;
        const char* caption;
    } links[] = {
        {"StartBackup", "StartBackup", "Start Disk Image Backup..."},
        {"LinkLabel2", "StopBackup", "Stop Disk Image Backup..."},
        {"LinkLabel3", "CheckBackup", "Check Disk Image Backup Status..."},
    };
    // Only the start link is kept as a member, because FieldsChanged enables or disables it. The
    // other links act only through onLink.
    for (auto& l : links) {
        auto* label = LinkLabel(l.name, l.key, l.caption, info, onLink);
        v->addWidget(label);
        if (QLatin1String(l.name) == QLatin1String("StartBackup"))
            StartBackup = label;
    }
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(10);
    grid->addWidget(
        Text(QStringLiteral("BackupSourceLabel"), QStringLiteral("Backup Source:"), info), 0, 0);
    BackupSourceEdit = new QLineEdit(info);
    BackupSourceEdit->setObjectName(QStringLiteral("BackupSourceEdit"));
    grid->addWidget(BackupSourceEdit, 0, 1);
    grid->addWidget(
        Text(QStringLiteral("BackupTargetLabel"), QStringLiteral("Backup Target:"), info), 1, 0);
    BackupTargetEdit = new QLineEdit(info);
    BackupTargetEdit->setObjectName(QStringLiteral("BackupTargetEdit"));
    grid->addWidget(BackupTargetEdit, 1, 1);
    grid->setColumnMinimumWidth(1, 260);
    grid->setColumnStretch(2, 1);
    v->addLayout(grid);
    // textChanged also fires when code sets a text, unlike textEdited, so a field filled by the
    // program also updates the start link and the warning.
    for (QLineEdit* field : {BackupSourceEdit, BackupTargetEdit})
        QObject::connect(field, &QLineEdit::textChanged, field, [this] { FieldsChanged(); });

    BackupWarningPanel = new QFrame(info);
    BackupWarningPanel->setObjectName(QStringLiteral("BackupWarningPanel"));
    auto* wl = new QHBoxLayout(BackupWarningPanel);
    wl->setContentsMargins(0, 0, 0, 0);
    wl->addWidget(
        Picture(QStringLiteral("BackupWarningImage"), images::Warning(), BackupWarningPanel));
    auto* wt = Text(QStringLiteral("BackupWarningLabel"), QString::fromLatin1(BackupWarningText),
                    BackupWarningPanel);
    SetTextColour(wt, Qt::red);
    wl->addWidget(wt, 1);
    BackupWarningPanel->hide();
    v->addWidget(BackupWarningPanel);

    auto* box = new QFrame(info);
    box->setObjectName(QStringLiteral("BackupInfoBox"));
    SetBackground(box, QColor(0xee, 0xf3, 0xf8));
    box->setFrameStyle(QFrame::Box | QFrame::Plain); // drawn in the box's text colour
    // The box's text colour is used for its border. The note below therefore sets its own black
    // text instead of inheriting the border colour.
    SetTextColour(box, QColor(0xc9, 0xd6, 0xe3));
    auto* bl = new QHBoxLayout(box);
    bl->setContentsMargins(8, 8, 8, 8);
    // With top alignment the picture stays level with the first line while the wrapped note grows
    // taller.
    bl->addWidget(Picture(QStringLiteral("BackupInfoImage"), images::Information(), box), 0,
                  Qt::AlignTop);
    auto* note = Text(QStringLiteral("BackupInfoLabel"), QString::fromLatin1(BackupInfoText), box);
    note->setWordWrap(true);
    SetTextColour(note, Qt::black);
    bl->addWidget(note, 1);
    v->addWidget(box);
}

void TBackupSection::SetHints() {
    // Tool tips break lines at line feeds.
    auto hint = [](const char* text) { return PlainTip(Lines(text)); };
    BackupSourceEdit->setToolTip(hint(BackupSourceHint));
    BackupTargetEdit->setToolTip(hint(BackupTargetHint));
}

void TBackupSection::FieldsChanged() {
    // The decision comes from both current texts together, so an edit to either field re-evaluates
    // both outputs.
    const TBackupFieldsState s = BackupSourceEditChange(Source(), Target());
    StartBackup->setEnabled(s.StartBackupEnabled);
    BackupWarningPanel->setVisible(s.BackupWarningVisible);
}

std::string TBackupSection::Source() const {
    // The text is converted to UTF-8 for the std::string callers.
    return BackupSourceEdit->text().toStdString();
}
std::string TBackupSection::Target() const {
    return BackupTargetEdit->text().toStdString();
}

} // namespace cv
