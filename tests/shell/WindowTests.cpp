// The main window, headless, on a fresh sandbox and settings folder per test.
#include "service/CvProcessList.h"
#include "shell/ControlPanelUI.h"
#include "shell/Controller.h"
#include "shell/ErrorDisplay.h"
#include "shell/Images.h"
#include "shell/StatusTree.h"
#include "shell/TaskbarOverlay.h"

#include "platform/FileSystem.h"
#include "support/Loopback.h"
#include "support/Sandbox.h"

#include "WindowFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#ifndef _WIN32
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "support/TestEnv.h"

using namespace cv;
using cvtest::TSandbox;

namespace {

using cvtest::FreePort;

// Adds to the shared window fixture a marker file that keeps the simulated web server off, plus
// two shorthands used by the tests below.
class WindowTest : public cvtest::TWindowFixture {
protected:
    void SetUp() override {
        TWindowFixture::SetUp();
        // The first show makes the web server's default certificate; a service started later
        // must not serve on the machine's ports 443 and 80.
        std::ofstream(FSandbox->Dir() + "/sim/web-off");
    }

    // Destroying the form writes its settings. Tests that check saved settings read SettingsFile
    // only after this reset.
    void Close() { FForm.reset(); }
    // ExpandPanel is the strip. Each click toggles between collapsed and expanded.
    void ClickStrip() { QTest::mouseClick(Find("ExpandPanel"), Qt::LeftButton); }
};

// Answers the next modal box with `button` and keeps its text.
class TBoxAnswerer {
public:
    // A modal box runs its own event loop and holds the test at the click that opened it. This
    // timer fires inside that loop every 20 ms and answers whichever QMessageBox is active. It
    // keeps answering until the object is destroyed, so tests hold it in a block around the clicks
    // it should cover.
    explicit TBoxAnswerer(QMessageBox::StandardButton button) {
        FTimer.setInterval(20);
        QObject::connect(&FTimer, &QTimer::timeout, [this, button] {
            // Modal widgets other than QMessageBox are left alone.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                Texts << box->text();
                // done closes the box and makes its exec return this button, which is the answer
                // the window sees.
                box->done(button);
            }
        });
        FTimer.start();
    }
    // The texts of the answered boxes, in the order they appeared.
    QStringList Texts;

private:
    QTimer FTimer;
};

// Reads the simulation's launch record: one line per started program, with fields split on tabs.
// Tests read field 0 as the program, field 1 as the folder and the rest as arguments. A missing
// file gives an empty list.
std::vector<std::vector<std::string>> Launches(const std::string& sandbox) {
    std::vector<std::vector<std::string>> out;
    std::ifstream in(sandbox + "/sim/launches.log");
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        size_t start = 0;
        // Running up to i == size closes the last field. So "a\tb" gives {"a", "b"}, and a
        // trailing tab gives a final empty field.
        for (size_t i = 0; i <= line.size(); ++i)
            if (i == line.size() || line[i] == '\t') {
                fields.push_back(line.substr(start, i - start));
                start = i + 1;
            }
        out.push_back(fields);
    }
    return out;
}

} // namespace

TEST_F(WindowTest, FirstStartIsCollapsedAndTheStripExpandsTo750WithSystemOpen) {
    auto& f = Open();
    EXPECT_FALSE(f.IsExpanded());
    EXPECT_EQ(f.width(), 239) << "the left column and the strip";
    EXPECT_FALSE(Find("AdditionalPanel")->isVisible());
    ClickStrip();
    EXPECT_TRUE(f.IsExpanded());
    EXPECT_EQ(f.width(), 750);
    EXPECT_TRUE(Find("AdditionalPanel")->isVisible());
    EXPECT_TRUE(Find("SystemInfoPanel")->isVisible());
    EXPECT_FALSE(Find("HTTPConfigInfoPanel")->isVisible());
    // Opening with the first expand puts Tag 1 on the System section's button.
    EXPECT_EQ(Find<QCommandLinkButton>("SystemBtn")->property("Tag").toInt(), 1);
    ClickStrip();
    EXPECT_FALSE(f.IsExpanded());
    EXPECT_EQ(f.width(), 239);
    // Collapsing keeps 750 as the width for the next expand.
    EXPECT_EQ(f.EnlargedWidth(), 750);
}

TEST_F(WindowTest, AStoredWindowLargerThanTheScreenIsFittedAndSavedFitted) {
    std::filesystem::create_directories(std::filesystem::path(SettingsFile()).parent_path());
    // A stored width and height of INT_MAX must be fitted into the available screen area.
    std::ofstream(SettingsFile())
        << "<VornixControlPanel Left=\"0\" Top=\"0\" Width=\"2147483647\" "
           "Height=\"2147483647\" Extended=\"true\"/>";
    auto& f = Open();
    const QRect screen = f.screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(f.frameGeometry()))
        << f.frameGeometry().width() << "x" << f.frameGeometry().height();
    EXPECT_EQ(f.frameGeometry().width(), screen.width());
    Close();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(SettingsFile().c_str()));
    // Read as long long, so an unfitted INT_MAX would still compare correctly against the screen.
    EXPECT_LE(doc.document_element().attribute("Width").as_llong(), screen.width());
    EXPECT_LE(doc.document_element().attribute("Height").as_llong(), screen.height());
}

TEST_F(WindowTest, ClosingExpandedAndReopeningKeepsTheOuterWidth) {
    auto& f = Open();
    ClickStrip();
    // Resizing while expanded makes 1010 the enlarged width. The outer frame width is what must
    // come back on reopening.
    f.resize(1010, 700);
    ASSERT_TRUE(WaitFor([&] { return f.width() == 1010; }));
    const int outer = f.frameGeometry().width();
    Close();
    auto& again = Open();
    EXPECT_TRUE(again.IsExpanded());
    EXPECT_EQ(again.frameGeometry().width(), outer);
    EXPECT_TRUE(Find("SystemInfoPanel")->isVisible());
}

TEST_F(WindowTest, ClosingMaximisedKeepsTheNormalRectangle) {
    {
        std::filesystem::create_directories(std::filesystem::path(SettingsFile()).parent_path());
        // The stored normal rectangle is 800×600 at 11,22.
        std::ofstream(SettingsFile()) << "<VornixControlPanel Left=\"11\" Top=\"22\" Width=\"800\" "
                                         "Height=\"600\" Extended=\"true\"/>";
    }
    auto& f = Open();
    f.showMaximized();
    EXPECT_TRUE(WaitFor([&] { return f.WasMaximized(); }));
    Close();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(SettingsFile().c_str()));
    auto root = doc.document_element();
    // Closing while maximised saves the flag together with the normal rectangle, not the maximised
    // one.
    EXPECT_STREQ(root.attribute("Maximized").value(), "true");
    EXPECT_EQ(root.attribute("Left").as_int(), 11);
    EXPECT_EQ(root.attribute("Top").as_int(), 22);
    EXPECT_EQ(root.attribute("Width").as_int(), 800);
    EXPECT_EQ(root.attribute("Height").as_int(), 600);
}

TEST_F(WindowTest, MessageBarSplitsTextAndShowsHelpFrom12000) {
    auto& f = Open();
    auto* bar = Find("MessagePanel");
    // The first show said which certificate it made for the web server; closed, it is gone.
    QTest::mouseClick(Find("CloseMessageButton"), Qt::LeftButton);
    // A kind-1 message with event number 0 leaves the bar hidden.
    f.ShowMessage(1, "not shown", 0);
    EXPECT_FALSE(bar->isVisible()) << "a kind-1 message without an event number";
    // The text is split at the first line break: "first" goes to the label, and "\r\nsecond",
    // break included, goes to the help context. Event number 12001 is 12000 or above, so the help
    // link shows.
    f.ShowMessage(2, "first\r\nsecond", 12001);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(Find<QLabel>("MessageLabel")->text(), "first");
    EXPECT_EQ(Find<QLabel>("MessageHelpContext")->text(), "\r\nsecond");
    EXPECT_TRUE(Find("MessageHelpContext")->isVisible());
    EXPECT_TRUE(Find("MessageLabelHelp")->isVisible());
    EXPECT_EQ(bar->property("Tag").toInt(), 2);
    // Event number 0 hides the help link again.
    f.ShowMessage(4, "plain", 0);
    EXPECT_FALSE(Find("MessageLabelHelp")->isVisible());
    QTest::mouseClick(Find("CloseMessageButton"), Qt::LeftButton);
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(WindowTest, PostedLogEntriesShowLevelsOneToFourOnly) {
    auto& f = Open();
    auto* bar = Find("MessagePanel");
    QTest::mouseClick(Find("CloseMessageButton"), Qt::LeftButton); // the first show's note
    // Levels 5 and 0 fall outside one to four and are dropped. The qWait lets the posted events be
    // handled before the test checks that the bar stays hidden.
    QCoreApplication::postEvent(
        &f, new TLogEntryEvent(7, std::make_unique<TLogEntry>(TLogEntry{"dropped", 5})));
    QCoreApplication::postEvent(
        &f, new TLogEntryEvent(7, std::make_unique<TLogEntry>(TLogEntry{"dropped", 0})));
    QTest::qWait(20);
    EXPECT_FALSE(bar->isVisible());
    // Level 2 is shown. Posted events arrive later, so the test waits for the bar.
    QCoreApplication::postEvent(
        &f, new TLogEntryEvent(7, std::make_unique<TLogEntry>(TLogEntry{"Disk almost full", 2})));
    EXPECT_TRUE(WaitFor([&] { return bar->isVisible(); }));
    EXPECT_EQ(Find<QLabel>("MessageLabel")->text(), "Disk almost full");
}

TEST_F(WindowTest, BackFromTheProcessPanelReturnsToTheSections) {
    auto& f = Open();
    // Showing the process panel expands the collapsed window and hides the sections.
    f.ShowPanel(Find("ProcessPanel"));
    EXPECT_TRUE(f.IsExpanded());
    EXPECT_TRUE(Find("ProcessPanel")->isVisible());
    EXPECT_FALSE(Find("AdditionalPanel")->isVisible());
    QTest::mouseClick(Find("BackLabel"), Qt::LeftButton);
    EXPECT_TRUE(Find("AdditionalPanel")->isVisible());
    EXPECT_FALSE(Find("ProcessPanel")->isVisible());
    f.ShowPanel(Find("ProcessPanel"));
    // Alt+Backspace goes back just as the back label does.
    QTest::keyClick(&f, Qt::Key_Backspace, Qt::AltModifier);
    EXPECT_TRUE(Find("AdditionalPanel")->isVisible());
}

TEST_F(WindowTest, OpenSectionLeavesExactlyThatSectionOpen) {
    auto& f = Open();
    ClickStrip();
    // Opening one of the switched sections closes the other switched sections.
    f.OpenSection(Find<QCommandLinkButton>("ConfigurationBtn"));
    EXPECT_FALSE(Find("SystemInfoPanel")->isVisible());
    EXPECT_TRUE(Find("ConfigInfoPanel")->isVisible());
    // Backup is opened by a click and stays open through the switch that follows.
    QTest::mouseClick(Find("BackupBtn"), Qt::LeftButton);
    f.OpenSection(Find<QCommandLinkButton>("HTTPConfigButton"));
    EXPECT_TRUE(Find("HTTPConfigInfoPanel")->isVisible());
    EXPECT_FALSE(Find("ConfigInfoPanel")->isVisible());
    EXPECT_TRUE(Find("BackupInfoPanel")->isVisible()) << "not one of the switched sections";
}

TEST_F(WindowTest, TreeOrderHintsAndColdWhenTheServiceIsDown) {
    auto& f = Open();
    TApplicationStates s;
    // States are added out of order (12, 3, 7), and the tree sorts them by number.
    s.SetAN(12, "WEB");
    s.SetAN(3, "MAIN");
    s.SetAS(3, as_Hot);
    s.SetSP(3, sp_Hot_Send);
    s.SetAN(7, "ALARMS");
    s.SetAS(7, as_Warm);
    f.AplStatesUpdate(&s);
    auto* tree = Find<TApplicationsTree>("TreeView1");
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "3: MAIN");
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "7: ALARMS");
    EXPECT_EQ(tree->topLevelItem(2)->text(0), "12: WEB");
    const QPoint first = tree->visualItemRect(tree->topLevelItem(0)).center();
    // The first item's hint names its state and its shadowing phase.
    EXPECT_EQ(tree->HintAt(first), "Hot Shadowing phase: HOT_SEND");
    // A null state means the service is down. The items stay with their texts, each hint becomes
    // Cold, and each selected image index becomes 6.
    f.AplStatesUpdate(nullptr);
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tree->HintAt(tree->visualItemRect(tree->topLevelItem(i)).center()), "Cold");
        EXPECT_EQ(tree->topLevelItem(i)->data(0, TApplicationsTree::SelectedImageRole).toInt(), 6);
    }
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "7: ALARMS") << "texts are kept";
    // A new state with one application replaces all three items.
    TApplicationStates one;
    one.SetAN(5, "X");
    f.AplStatesUpdate(&one);
    EXPECT_EQ(tree->topLevelItemCount(), 1);
}

TEST_F(WindowTest, SystemInformationKeepsLabelsForEmptyValues) {
    auto& f = Open();
    TSysInfo info;
    // A value of only spaces shows as "-", so the label is never left empty.
    info.Package = "  ";
    info.SystemID = "SYS-42";
    f.SysInfoUpdate(info);
    EXPECT_EQ(Find<QLabel>("PackageLabel")->text(), "-");
    EXPECT_EQ(Find<QLabel>("SystemIdLabel")->text(), "SYS-42");
}

TEST_F(WindowTest, AnEscapingExceptionIsShownAndTheWindowGoesOn) {
    QStringList shown;
    // The sink receives what escapes a slot. It captures the local list, so it is cleared before
    // the test ends.
    TVornixApplication::SetErrorSink([&](const QString& m) { shown << m; });
    auto& f = Open();
    // Thrown from an event-loop callback, outside any test code.
    QTimer::singleShot(0, &f, [] { throw Exception("Cannot write file \"x\"."); });
    WaitFor([&] { return !shown.isEmpty(); });
    TVornixApplication::SetErrorSink({});
    EXPECT_EQ(shown, QStringList{"Cannot write file \"x\"."});
    EXPECT_TRUE(f.isVisible());
}

TEST_F(WindowTest, WithoutAdministratorRightsTheCheckSaysSo) {
#ifdef _WIN32
    GTEST_SKIP() << "the account's own rights decide on Windows; Wine's user is an administrator";
#endif
    cvtest::SetEnv("VORNIX_SANDBOX_RIGHTS", "user");
    // Built directly instead of through Open, with the environment saying the account has only
    // user rights.
    TForm1 f(CreatePlatform(), FOptions);
    QString text;
    // CanRunAsAdmin shows a modal box. This single shot fires inside the box's event loop, reads
    // the text and accepts the box.
    QTimer::singleShot(100, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            box->accept();
        }
    });
    EXPECT_FALSE(f.CanRunAsAdmin());
    // Unset right after the call, so later tests do not run with user rights.
    cvtest::UnsetEnv("VORNIX_SANDBOX_RIGHTS");
    EXPECT_EQ(text, "Vornix Control Panel requires Administrator privileges to run.");
}

TEST_F(WindowTest, TheControllerOnTheSimulatedLogServiceFillsTheTree) {
#ifdef _WIN32
    GTEST_SKIP() << "the simulated log service is the Linux simulation's (it encodes with "
                    "libprotobuf, which is not built for Windows)";
#else
    // The system runs, and the simulated log service follows it.
    ASSERT_EQ(TSandbox::Run({TSandbox::SimPath(), "init", FSandbox->Dir()}), 0);
    std::string port = std::to_string(FOptions.LogServicePort);
    // The simulated log service listens on the port that the options give the window.
    std::vector<std::string> args = {TSandbox::SimPath(), "logservice",   "--port", port,
                                     "--sandbox",         FSandbox->Dir()};
    std::vector<char*> argv;
    // posix_spawn needs a null-terminated array of mutable strings. Each string's data() provides
    // one for as long as args lives.
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t log = 0;
    ASSERT_EQ(posix_spawn(&log, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    auto& f = Open();
    // The service object must report status 1 before Start is called.
    ASSERT_TRUE(WaitFor([&] { return f.Service() && f.Service()->Status() == 1; }));
    f.Service()->Start();
    auto* tree = Find<QTreeWidget>("TreeView1");
    // Up to 15 s each for the tree and for the system information to fill from the log feed.
    EXPECT_TRUE(WaitFor([&] { return tree->topLevelItemCount() > 0; }, 15000));
    EXPECT_TRUE(WaitFor([&] { return Find<QLabel>("PackageLabel")->text() != "-"; }, 15000));
    Close();
    // SIGTERM and then waitpid, so the spawned service is ended and reaped before the next test.
    kill(log, SIGTERM);
    waitpid(log, nullptr, 0);
#endif
}

TEST_F(WindowTest, ConfigurationLinksStartTheirToolsWithParametersAndFolders) {
    const std::string dir = FSandbox->Dir();
    // Putting bin first on PATH lets appsetup.exe be found there, since the Applications case has
    // no folder.
    cvtest::PrependToPath(dir + "/bin");
    auto& f = Open();
    const std::string cv = f.GetCvFolder();
    ASSERT_EQ(cv, dir + "/Corvane/");
    // The program, folder and arguments each link key must leave in the launch record. An empty
    // folder is not checked.
    struct {
        const char* key;
        std::string program, folder, args;
    } cases[] = {
        {"ChangePw", cv + "prog/exec/pwchange.exe", cv + "prog/exec", "-c"},
        {"SysConf", cv + "prog/exec/cfgwizard.exe", cv + "prog/exec", ""},
        {"Support", cv + "prog/exec/sysreport.exe", cv + "prog/exec", ""},
        {"Applications", dir + "/bin/appsetup.exe", "", ""},
        {"CyberSecurity", dir + "/Warden/Vekta.Warden/Vekta.Warden.exe",
         dir + "/Warden/Vekta.Warden", ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.key);
        const size_t before = Launches(dir).size();
        f.OverviewLabelLinkClick(QString::fromLatin1(c.key));
        // Each launch is awaited by the record growing past its size before the click.
        ASSERT_TRUE(WaitFor([&] { return Launches(dir).size() > before; }, 5000));
        auto l = Launches(dir).back();
        ASSERT_GE(l.size(), 2u);
        EXPECT_EQ(l[0], c.program);
        if (!c.folder.empty()) {
            // Compared as paths so that either separator matches.
            EXPECT_EQ(std::filesystem::path(l[1]), std::filesystem::path(c.folder));
        }
        // A launch without arguments has no third field, which is read here as "".
        EXPECT_EQ(l.size() > 2 ? l[2] : "", c.args);
    }
    const size_t before = Launches(dir).size();
    // The lower-case key launches nothing within 300 ms.
    f.OverviewLabelLinkClick("changepw");
    QTest::qWait(300);
    EXPECT_EQ(Launches(dir).size(), before) << "keys are compared with their letter case";
}

TEST_F(WindowTest, ScriptLinksOpenTheEditorOrNameTheMissingFile) {
    auto& f = Open();
    f.OverviewLabelLinkClick("EditStopSequence");
    EXPECT_TRUE(Find("LumoEditorPanel")->isVisible());
    // The editor's file path is the Corvane folder joined with backslashes.
    EXPECT_EQ(f.CurrentFile(), f.GetCvFolder() + "prog\\exec\\stop_sequence.lum");
    f.Back();
    // With the kernel setup script removed, the link names the missing file in an OK box, and the
    // editor stays hidden.
    std::filesystem::remove(FSandbox->Dir() + "/Corvane/sys/active/sys_/kernel_setup.lum");
    TBoxAnswerer answer(QMessageBox::Ok);
    f.OverviewLabelLinkClick("EditKernelSetup");
    ASSERT_EQ(answer.Texts.size(), 1);
    EXPECT_EQ(answer.Texts[0].toStdString(),
              "The file " + f.GetCvFolder() +
                  "sys\\active\\sys_\\kernel_setup.lum does not exist.");
    EXPECT_FALSE(Find("LumoEditorPanel")->isVisible());
}

TEST_F(WindowTest, PoolSizesEditTheParameterFileAndWarnOnlyWhileRunning) {
    auto& f = Open();
    ClickStrip();
    QTest::mouseClick(Find("ConfigurationBtn"), Qt::LeftButton);
    auto* global = Find<QComboBox>("MemoryPoolSize");
    auto* priv = Find<QComboBox>("PrivatePoolSize");
    // The start values are read from the parameter file.
    EXPECT_EQ(global->currentText(), "512");
    EXPECT_EQ(priv->currentText(), "256");
    // What a person does: click into the box, select its text and type over it.
    auto type = [](QComboBox* box, const char* text) {
        QTest::mouseClick(box->lineEdit(), Qt::LeftButton);
        QTest::keyClick(box->lineEdit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box->lineEdit(), QString::fromLatin1(text));
    };
    const std::string par = FSandbox->Dir() + "/Corvane/sys/active/sys_/kernel_params.par";
    // Each accepted value is written into the parameter file at once. The line keeps its comment
    // and its CRLF ending.
    type(global, "768");
    EXPECT_NE(ReadFileBytes(par).value_or("").find("MEMORY_POOL_SIZE = 768 ; set by installer\r\n"),
              std::string::npos);
    // isHidden reflects only the widget's own show/hide state, not whether its section is on
    // screen.
    EXPECT_FALSE(!Find("SizeWarning")->isHidden()) << "the service is stopped";
    // 99 is out of range: the warning says so, and the file keeps 768.
    type(global, "99");
    EXPECT_TRUE(!Find("SizeWarning")->isHidden());
    EXPECT_EQ(Find<QLabel>("SizeWarningLabel")->text(), "Value out of range");
    EXPECT_NE(ReadFileBytes(par).value_or("").find("MEMORY_POOL_SIZE = 768 "), std::string::npos)
        << "a rejected value is not written";
    // Surrounding spaces are accepted, and the warning is cleared.
    type(global, " 384 ");
    EXPECT_FALSE(!Find("SizeWarning")->isHidden());

    // Running: a change needs a restart; changing back does not.
    ASSERT_TRUE(WaitFor([&] { return f.Service() && f.Service()->Status() == 1; }));
    QTest::mouseClick(Find("StartButton"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return f.Service()->ServiceRunning(); }));
    // While the service runs, a value other than the one it started with needs a restart. 256 is
    // the private pool's starting value, so typing it back clears the warning.
    type(priv, "512");
    EXPECT_TRUE(!Find("SizeWarning")->isHidden());
    EXPECT_EQ(Find<QLabel>("SizeWarningLabel")->text(), "Requires Vornix restart");
    type(priv, "256");
    EXPECT_FALSE(!Find("SizeWarning")->isHidden()) << "back to the values the service started with";
    type(priv, "128");
    EXPECT_TRUE(!Find("SizeWarning")->isHidden());
    // Stopping the service removes the restart warning without another edit.
    f.Service()->Stop();
    EXPECT_TRUE(WaitFor([&] { return !!Find("SizeWarning")->isHidden(); }))
        << "stopping the service takes the restart warning away";
}

TEST_F(WindowTest, BackupFieldsEnableTheStartLinkAndTheLinksRunTheConsole) {
    auto& f = Open();
    auto* source = Find<QLineEdit>("BackupSourceEdit");
    auto* target = Find<QLineEdit>("BackupTargetEdit");
    // The source holds volumes separated by semicolons.
    EXPECT_EQ(source->text(), "C:;D:");
    EXPECT_EQ(target->text(), "E:");
    EXPECT_TRUE(Find("StartBackup")->isEnabled());
    // An empty source disables the start link and shows the warning panel. Any source brings both
    // back.
    source->clear();
    EXPECT_FALSE(Find("StartBackup")->isEnabled());
    EXPECT_FALSE(Find("BackupWarningPanel")->isHidden());
    source->setText("C:");
    EXPECT_TRUE(Find("StartBackup")->isEnabled());
    EXPECT_TRUE(Find("BackupWarningPanel")->isHidden());
    EXPECT_NE(source->toolTip().indexOf("volume mount points"), -1);

    const std::string dir = FSandbox->Dir();
    // The start link runs cmd.exe from the sandbox's Windows folder. Which subfolder is used
    // depends on the platform, as the two expectations show.
    f.OverviewLabelLinkClick("StartBackup");
    ASSERT_TRUE(WaitFor([&] { return !Launches(dir).empty(); }, 5000));
    auto l = Launches(dir).back();
#ifdef _WIN32
    EXPECT_EQ(l[0], dir + "/Windows/System32/cmd.exe") << "a 64-bit program sees its own folder";
#else
    EXPECT_EQ(l[0], dir + "/Windows/Sysnative/cmd.exe") << "the sandbox runs as WOW64";
#endif
    std::string args;
    // Fields from index 2 onward are the console's arguments, joined with single spaces for
    // comparison.
    for (size_t i = 2; i < l.size(); ++i)
        args += (i > 2 ? " " : "") + l[i];
    // The -include value is the edited C:, not the starting C:;D:.
    EXPECT_EQ(args, "/K wbadmin start backup -backuptarget:E: -include:C: -allcritical -vssfull "
                    "-quiet & pause & exit");
    Close();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(SettingsFile().c_str()));
    // Closing saves the edited source.
    EXPECT_STREQ(doc.document_element().attribute("Source").value(), "C:");
}

TEST_F(WindowTest, APoisonedBackupTargetIsShownButNeverReachesTheConsole) {
    // Any program of the same user can write the settings file; the console runs elevated.
    std::filesystem::create_directories(std::filesystem::path(SettingsFile()).parent_path());
    // &amp; in XML loads as &, so the target field holds a command separator.
    std::ofstream(SettingsFile()) << "<VornixControlPanel Source=\"C:\" "
                                     "Target=\"E: &amp; net user x y /add\"/>";
    auto& f = Open();
    EXPECT_EQ(Find<QLineEdit>("BackupTargetEdit")->text(), "E: & net user x y /add")
        << "shown as it is, for the user to see and mend";
    // The link stays enabled; the check is made when it is clicked.
    EXPECT_TRUE(Find("StartBackup")->isEnabled());
    const std::string dir = FSandbox->Dir();
    const size_t before = Launches(dir).size();
    {
        TBoxAnswerer ok(QMessageBox::Ok);
        // The click is refused with a box naming the character.
        f.OverviewLabelLinkClick("StartBackup");
        EXPECT_EQ(ok.Texts, QStringList{"The backup target contains characters that are not "
                                        "allowed: &"});
    }
    // The stop job launched next is the only new line: had the start been launched, it would
    // have been recorded first.
    f.OverviewLabelLinkClick("StopBackup");
    ASSERT_TRUE(WaitFor([&] { return Launches(dir).size() > before; }, 5000));
    const auto launches = Launches(dir);
    // Exactly one new line, and it carries the stop job's arguments.
    ASSERT_EQ(launches.size(), before + 1);
    std::string args;
    for (size_t i = 2; i < launches.back().size(); ++i)
        args += (i > 2 ? " " : "") + launches.back()[i];
    EXPECT_EQ(args, "/K wbadmin stop job & pause & exit");
}

TEST_F(WindowTest, MissingWardenToolHidesItsLinkAndSaysSo) {
    // The fixture's sandbox is dropped before a new one without the Warden tool is made and
    // activated.
    FSandbox.reset();
    FSandbox = std::make_unique<TSandbox>(std::vector<std::string>{"--no-warden"});
    FSandbox->Activate();
    Open();
    EXPECT_TRUE(Find("CyberSecurity")->isHidden());
    // The link is hidden, and a panel says the tool is not installed.
    EXPECT_FALSE(Find("ScmNotInstalledPanel")->isHidden());
}

TEST_F(WindowTest, ServicePanelFollowsTheServiceAndNoToAQuestionChangesNothing) {
    auto& f = Open();
    // The first answer of the service manager (a slower one under Wine) decides the buttons.
    ASSERT_TRUE(WaitFor([&] { return Find<QLabel>("ServiceLinkLabel")->text() == "Stopped"; }));
    ASSERT_TRUE(WaitFor([&] { return Find("StartButton")->isEnabled(); }));
    // With the service stopped, only Start is enabled.
    EXPECT_FALSE(Find("StopButton")->isEnabled());
    EXPECT_FALSE(Find("ForceButton")->isEnabled());
    EXPECT_EQ(Find<QLabel>("ServiceLinkLabel")->text(), "Stopped");
    QTest::mouseClick(Find("StartButton"), Qt::LeftButton);
    // A running service enables Stop and Force and disables Start.
    ASSERT_TRUE(WaitFor([&] { return Find("StopButton")->isEnabled(); }));
    EXPECT_FALSE(Find("StartButton")->isEnabled());
    EXPECT_TRUE(Find("ForceButton")->isEnabled());
    EXPECT_EQ(Find<QLabel>("ServiceLinkLabel")->text(), "Running");
    {
        // Both questions are answered No, and their texts come back in click order.
        TBoxAnswerer no(QMessageBox::No);
        QTest::mouseClick(Find("StopButton"), Qt::LeftButton);
        QTest::mouseClick(Find("ForceButton"), Qt::LeftButton);
        EXPECT_EQ(no.Texts, (QStringList{"Do you want to stop Corvane X Service?",
                                         "Do you want to force immediate Corvane X shutdown?"}));
    }
    // Gives a stop 400 ms to happen, in case No were ignored.
    QTest::qWait(400);
    EXPECT_TRUE(f.Service()->ServiceRunning()) << "No leaves the service running";
    {
        // Yes to the stop question stops the service, and Start comes back.
        TBoxAnswerer yes(QMessageBox::Yes);
        QTest::mouseClick(Find("StopButton"), Qt::LeftButton);
    }
    EXPECT_TRUE(WaitFor([&] { return Find("StartButton")->isEnabled(); }));
    EXPECT_EQ(Find<QLabel>("ServiceLinkLabel")->text(), "Stopped");
}

TEST_F(WindowTest, StartTypeListRefusesTypingAndDisablingBlocksStart) {
    auto& f = Open();
    ClickStrip();
    QTest::mouseClick(Find("ConfigurationBtn"), Qt::LeftButton);
    auto* combo = Find<QComboBox>("ServiceStartTypeCombo");
    // The list shows the service's start type once it has been read.
    ASSERT_TRUE(WaitFor([&] { return combo->currentText() == "Manual"; }));
    // The list takes no typed text.
    QTest::keyClicks(combo, "x");
    EXPECT_EQ(combo->currentText(), "Manual") << "nothing typed is taken";
    // Chosen with the keys, as with the list: each choice is written at once.
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(combo->currentText(), "Disabled");
    EXPECT_EQ(f.Service()->ServStartType(), 4);
    EXPECT_FALSE(Find("StartButton")->isEnabled());
    QTest::keyClick(combo, Qt::Key_Home);
    EXPECT_EQ(combo->currentText(), "Automatic");
    EXPECT_EQ(f.Service()->ServStartType(), 2);
    EXPECT_TRUE(Find("StartButton")->isEnabled());
}

TEST_F(WindowTest, NotifyToolStartsWithTheServiceOnlyWhenNoneRuns) {
    const std::string dir = FSandbox->Dir();
    cvtest::PrependToPath(dir + "/bin");
    auto& f = Open();
    // The option to start the notify tool together with the service.
    Find<QCheckBox>("NotifyCheckbox")->setChecked(true);
    // Counts launches of Notify.exe from the bin folder put first on PATH.
    auto notifyLaunches = [&] {
        int n = 0;
        for (auto& l : Launches(dir))
            n += !l.empty() && l[0] == dir + "/bin/Notify.exe";
        return n;
    };
    {
        // Holding this mutex stands for a notify tool already running in the session, so the start
        // launches none.
        auto held = f.Platform().Mutexes->Hold("Notify_LocalHost");
        ASSERT_TRUE(held);
        ASSERT_TRUE(WaitFor([&] { return Find("StartButton")->isEnabled(); }));
        f.StartServiceBtnClick();
        ASSERT_TRUE(WaitFor([&] { return f.Service()->ServiceRunning(); }));
        QTest::qWait(300);
        EXPECT_EQ(notifyLaunches(), 0) << "one already runs in the session";
        // Stopped inside the block, so the mutex is released before the second start.
        f.Service()->Stop();
        ASSERT_TRUE(WaitFor([&] { return Find("StartButton")->isEnabled(); }));
    }
    // With the mutex released, the start launches the tool exactly once.
    f.StartServiceBtnClick();
    EXPECT_TRUE(WaitFor([&] { return notifyLaunches() == 1; }, 5000));
}

// Pictures of each section for a person to look at (VORNIX_SCREENSHOT_DIR); otherwise it only
// checks that the window renders.
TEST_F(WindowTest, EverySectionRenders) {
    auto& f = Open();
    // A fixed size, so the pictures from different runs have the same dimensions.
    f.resize(921, 825);
    ClickStrip();
    const char* dir = std::getenv("VORNIX_SCREENSHOT_DIR");
    for (const char* button : {"SystemBtn", "HTTPConfigButton", "ConfigurationBtn"}) {
        f.OpenSection(Find<QCommandLinkButton>(button));
        QTest::qWait(30);
        const QPixmap shot = f.grab();
        // Without VORNIX_SCREENSHOT_DIR, each picture is only checked to be non-null.
        EXPECT_FALSE(shot.isNull());
        if (dir)
            shot.save(QString::fromLatin1(dir) + "/" + button + ".png");
    }
    // The last picture shows Backup opened by a click, the HTTP section, and a two-line warning
    // with a help number in the message bar.
    QTest::mouseClick(Find("BackupBtn"), Qt::LeftButton);
    f.OpenSection(Find<QCommandLinkButton>("HTTPConfigButton"));
    QTest::mouseClick(Find("HTTPConfigButton"), Qt::LeftButton);
    f.ShowMessage(2, "The Corvane service reported a warning.\r\nSee the event log for details.",
                  12004);
    QTest::qWait(30);
    if (dir)
        f.grab().save(QString::fromLatin1(dir) + "/BackupBtn.png");
    // The process panel gets a picture of its own.
    f.ShowPanel(Find("ProcessPanel"));
    QTest::qWait(30);
    if (dir)
        f.grab().save(QString::fromLatin1(dir) + "/ProcessPanel.png");
}

TEST_F(WindowTest, ProcessPanelListsTheSystemsProcessesByAccountAndKeepsTheSelection) {
    const std::string dir = FSandbox->Dir();
    // The simulation starts two client processes before the window opens.
    for (const char* name : {"cvclient.exe", "cvviewer.exe"})
        ASSERT_EQ(TSandbox::Run({TSandbox::SimPath(), "client", dir, name}), 0);
    auto& f = Open();
    ClickStrip();
    // The count label must reach 2 within 8 s.
    EXPECT_TRUE(WaitFor([&] { return Find<QLabel>("ScadaProcessesLabel")->text() == "2"; }, 8000));
    // The ProcessDetails link opens the process list panel.
    f.OverviewLabelLinkClick("ProcessDetails");
    auto* list = Find<QTreeWidget>("ProcessList");
    ASSERT_TRUE(WaitFor([&] { return list->topLevelItemCount() == 1; }));
    EXPECT_EQ(list->columnCount(), 5);
    EXPECT_EQ(list->headerItem()->text(2), "Started");
    QTreeWidgetItem* group = list->topLevelItem(0);
    // One group per account, with both processes under it.
    EXPECT_TRUE(group->text(0).contains('\\')) << "the group is named domain\\account";
    ASSERT_EQ(group->childCount(), 2);
    EXPECT_EQ(group->child(0)->text(0), "cvclient.exe") << "by start, earliest first";
    group->child(1)->setSelected(true);
    // The pid kept in UserRole identifies the selected process across rebuilds.
    const uint32_t pid = group->child(1)->data(0, Qt::UserRole).toUInt();
    const uint64_t refreshes = f.ProcessListObject()->RefreshCount();
    // The panel refreshes every second; the list is rebuilt then.
    ASSERT_TRUE(WaitFor([&] { return f.ProcessListObject()->RefreshCount() > refreshes; }));
    // After the rebuild, the same pid is selected again.
    ASSERT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->selectedItems().front()->data(0, Qt::UserRole).toUInt(), pid);

    {
        TBoxAnswerer yes(QMessageBox::Yes);
        // Delete on the list asks before killing the selected process. Yes kills it, and the count
        // falls to 1.
        QTest::keyClick(list, Qt::Key_Delete);
        EXPECT_EQ(yes.Texts, QStringList{"Kill the process?"});
    }
    EXPECT_TRUE(WaitFor([&] { return Find<QLabel>("ScadaProcessesLabel")->text() == "1"; }));
    // Kill-all brings the count to 0.
    f.KillAllProcessClick();
    EXPECT_TRUE(WaitFor([&] { return Find<QLabel>("ScadaProcessesLabel")->text() == "0"; }));
}

TEST_F(WindowTest, ForceStopEndsKernelProcessesLeftByAStoppedService) {
#ifdef _WIN32
    GTEST_SKIP() << "under Wine every process runs under the one account of the prefix, so no "
                    "process counts as a kernel process";
#else
    if (geteuid() != 0)
        GTEST_SKIP() << "kernel processes run under the service account only when root";
#endif
    const std::string dir = FSandbox->Dir();
    auto& f = Open();
    ASSERT_TRUE(WaitFor([&] { return Find("StartButton")->isEnabled(); }));
    f.StartServiceBtnClick();
    // The start command's own wait ends too: until then the buttons are the command's.
    ASSERT_TRUE(
        WaitFor([&] { return f.Service()->ServiceRunning() && Find("StopButton")->isEnabled(); }));
    // The marker makes the simulated service leave its kernel processes behind when it stops.
    std::ofstream(dir + "/sim/leave-kernel").put('\n');
    f.Service()->Stop();
    ASSERT_TRUE(WaitFor([&] { return f.Service()->Status() == 1; }));
    // Refreshed at once instead of waiting for the panel's period, so the label shows the 3
    // processes left.
    f.ProcessListObject()->Refresh();
    EXPECT_EQ(Find<QLabel>("KernelProcessesLabel")->text(), "3");
    // Force stays enabled while kernel processes remain, even though the service is stopped.
    EXPECT_TRUE(Find("ForceButton")->isEnabled()) << "stopped, but kernel processes are left";
    {
        TBoxAnswerer yes(QMessageBox::Yes);
        QTest::mouseClick(Find("ForceButton"), Qt::LeftButton);
    }
    // The processes are ended off the window's thread; the counts follow once they are gone.
    EXPECT_TRUE(WaitFor([&] { return Find<QLabel>("KernelProcessesLabel")->text() == "0"; }))
        << "ended although the process panel never showed";
    // Once the count is 0, Force is disabled.
    EXPECT_TRUE(WaitFor([&] { return !Find("ForceButton")->isEnabled(); }));
}

namespace {

// The taskbar port as the shell would drive it: a button message to arm it, a list that is
// there or not.
class TRecordingTaskbar : public ITaskbar {
public:
    // Records the window handle the port is attached to.
    void Attach(uintptr_t window) override { Window = window; }
    // Only the address of ButtonMessage counts as the shell's button-created message, so a test
    // arms the port by passing that address.
    bool ButtonCreated(const void* message) override { return message == &ButtonMessage; }
    // Every attempt is recorded, even when there is no list. The return value tells the window
    // whether the overlay was shown.
    bool SetOverlay(const TOverlayPicture& picture, const std::string& description) override {
        Overlays.push_back({picture, description});
        return HasList;
    }
    bool ClearOverlay() override { return HasList; }
    void Detach() override { Detached = true; }

    struct TOverlay {
        TOverlayPicture Picture;
        std::string Description;
    };
    int ButtonMessage = 0;
    uintptr_t Window = 0;
    // false stands for a shell that has not made the taskbar button yet.
    bool HasList = false;
    bool Detached = false;
    std::vector<TOverlay> Overlays;
};

bool SamePicture(const TOverlayPicture& a, const QPixmap& b) {
    // Runs the pixmap through the same conversion, so both sides are straight ARGB laid out the
    // same way.
    const TOverlayPicture p = TTaskbarOverlay::Picture(b.toImage());
    return a.Width == p.Width && a.Height == p.Height && a.Pixels == p.Pixels;
}

QImage IconImage(const QIcon& icon) {
    // Icons are compared as 32×32 ARGB32 images.
    return icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

TEST(TaskbarOverlay, PictureIsStraightArgbRowByRow) {
    QImage image(2, 2, QImage::Format_ARGB32);
    // The pixel values set here are straight alpha. The image is premultiplied before Picture sees
    // it.
    image.setPixel(0, 0, qRgba(255, 0, 0, 128));
    image.setPixel(1, 0, qRgba(0, 255, 0, 255));
    image.setPixel(0, 1, qRgba(0, 0, 255, 0));
    image.setPixel(1, 1, qRgba(10, 20, 30, 40));
    const TOverlayPicture p =
        TTaskbarOverlay::Picture(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    EXPECT_EQ(p.Width, 2);
    EXPECT_EQ(p.Height, 2);
    ASSERT_EQ(p.Pixels.size(), 4u);
    EXPECT_EQ(p.Pixels[0] >> 24, 128u);
    // Red 255 at alpha 128 would be about 128 when premultiplied. Getting 255 back shows the
    // premultiplication undone.
    EXPECT_EQ((p.Pixels[0] >> 16) & 0xFF, 255u) << "not premultiplied";
    // Index 1 is pixel (1,0): rows follow one another, at index y * width + x.
    EXPECT_EQ(p.Pixels[1], 0xFF00FF00u);
    EXPECT_EQ(p.Pixels[2] >> 24, 0u);
    EXPECT_EQ(p.Pixels[3] >> 24, 40u);
}

TEST_F(WindowTest, TheStatusGoesOntoTheTaskbarButtonOnceTheShellHasMadeIt) {
    auto taskbar = std::make_shared<TRecordingTaskbar>();
    TPlatform platform = CreatePlatform();
    platform.Taskbar = taskbar;
    FForm = std::make_unique<TForm1>(platform, FOptions);
    FForm->show();
    ASSERT_TRUE(WaitFor([&] { return Find<QLabel>("ServiceLinkLabel")->text() == "Stopped"; }));
    // The port is attached to the form's native window.
    EXPECT_EQ(taskbar->Window, uintptr_t(FForm->winId()));
    // No button yet: the window's own icon carries the status.
    ASSERT_FALSE(taskbar->Overlays.empty());
    // The overlay was attempted and refused, so the status is drawn into the window icon.
    EXPECT_NE(IconImage(FForm->windowIcon()), IconImage(images::Application()));

    TTaskbarOverlay* overlay = FForm->TaskbarOverlay();
    ASSERT_TRUE(overlay);
    size_t before = taskbar->Overlays.size();
    // A non-Windows event type is ignored even when it carries the button message's address.
    overlay->nativeEventFilter("xcb_generic_event_t", &taskbar->ButtonMessage, nullptr);
    EXPECT_EQ(taskbar->Overlays.size(), before) << "only Windows messages reach the port";

    taskbar->HasList = true;
    // With a list present, the button message sets the overlay and returns false, passing the
    // message on to the window.
    EXPECT_FALSE(
        overlay->nativeEventFilter("windows_generic_MSG", &taskbar->ButtonMessage, nullptr))
        << "the message goes on to the window";
    ASSERT_EQ(taskbar->Overlays.size(), before + 1);
    EXPECT_EQ(taskbar->Overlays.back().Description, "Stopped");
    // The stopped service is pictured as Status(2), and the running one below as Status(0).
    EXPECT_TRUE(SamePicture(taskbar->Overlays.back().Picture, images::Status(2)));
    EXPECT_EQ(IconImage(FForm->windowIcon()), IconImage(images::Application()))
        << "the overlay carries the status; the window icon is plain";

    before = taskbar->Overlays.size();
    // Starting the service sends a new overlay.
    QTest::mouseClick(Find("StartButton"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return Find("StopButton")->isEnabled(); }));
    ASSERT_GT(taskbar->Overlays.size(), before);
    EXPECT_EQ(taskbar->Overlays.back().Description, "Running");
    EXPECT_TRUE(SamePicture(taskbar->Overlays.back().Picture, images::Status(0)));

    // Closing the window detaches the port.
    Close();
    EXPECT_TRUE(taskbar->Detached) << "the taskbar list goes with the window";
}
