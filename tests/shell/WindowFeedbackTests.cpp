// What the window tells the administrator beyond its sections' own texts: a feed that went
// stale, a command that failed or did not finish, a wait that goes on while the window stays
// responsive, a start type changed elsewhere, a certificate that was replaced or is about to
// expire.
#include "notify/SocketDataSource.h"
#include "service/CvProcessList.h"
#include "shell/ControlPanelUI.h"
#include "shell/Controller.h"
#include "shell/Images.h"
#include "shell/StatusTree.h"
#include "shell/WebSettingsPresenter.h"

#include "config/CvRegistry.h"
#ifndef _WIN32
#include "platform/sandbox/SandboxRegistry.h"
#include "platform/sandbox/SandboxServiceManager.h"
#endif

#include "BoxAnswers.h"
#include "WindowFixture.h"
#include "support/TestEnv.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollArea>
#include <QTest>
#include <QTime>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#ifndef _WIN32
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace cv;
using cvtest::TBoxAnswers;
using cvtest::TSandbox;

namespace {

// The darkest grey drawn in a widget's rectangle from the left edge `fromX` on, as it is on the
// screen: what a person reads as black text (near 0) or greyed-out text (160 and lighter).
int Darkest(QWidget* widget, int fromX = 0) {
    const QImage image = widget->grab().toImage();
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = fromX * image.width() / std::max(1, widget->width()); x < image.width(); ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

#ifndef _WIN32
// The simulated log service on the window's port, following the sandbox's system.
class TLogService {
public:
    TLogService(uint16_t port, const std::string& sandbox) {
        std::vector<std::string> args = {TSandbox::SimPath(),  "logservice", "--port",
                                         std::to_string(port), "--sandbox",  sandbox};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&FPid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            FPid = 0;
    }
    ~TLogService() { Stop(); }
    // Stopped as by a debugger: its connections stay open and say nothing.
    void Pause() { kill(FPid, SIGSTOP); }
    void Resume() { kill(FPid, SIGCONT); }
    void Stop() {
        if (FPid <= 0)
            return;
        kill(FPid, SIGCONT); // a stopped process ends only once it goes on
        kill(FPid, SIGTERM);
        waitpid(FPid, nullptr, 0);
        FPid = 0;
    }
    bool Running() const { return FPid > 0; }

private:
    pid_t FPid = 0;
};
#endif

class WindowFeedbackTest : public cvtest::TWindowFixture {
protected:
    void SetUp() override {
        TWindowFixture::SetUp();
        std::ofstream(FSandbox->Dir() + "/sim/web-off");
        WriteSettings("Left=\"0\" Top=\"0\" Width=\"921\" Height=\"825\" Extended=\"true\"");
    }
    bool Stopped() { return FForm->Service() && FForm->Service()->Status() == 1; }
    bool Running() { return FForm->Service() && FForm->Service()->ServiceRunning(); }
};

} // namespace

TEST_F(WindowFeedbackTest, AFeedThatGoesAwayMarksWhatItShowedAsStaleUntilItIsBack) {
#ifdef _WIN32
    GTEST_SKIP() << "the simulated log service is the Linux simulation's (it encodes with "
                    "libprotobuf, which is not built for Windows)";
#else
    auto log = std::make_unique<TLogService>(FOptions.LogServicePort, FSandbox->Dir());
    ASSERT_TRUE(log->Running());
    Open();
    ASSERT_TRUE(WaitFor([&] { return Stopped(); }));
    QTest::mouseClick(Find("StartButton"), Qt::LeftButton);
    auto* tree = Find<TApplicationsTree>("TreeView1");
    auto* line = Find<QLabel>("FeedStateLabel");
    auto* package = Find<QLabel>("PackageLabel");
    ASSERT_TRUE(WaitFor([&] { return tree->topLevelItemCount() > 0 && package->text() != "-"; }));
    ASSERT_TRUE(WaitFor([&] { return !tree->Stale() && line->isHidden(); }));
    EXPECT_FALSE(package->property("stale").toBool());
    EXPECT_LT(Darkest(package), 80) << "live values are black";

    log->Stop();
    ASSERT_TRUE(WaitFor([&] { return tree->Stale(); }));
    EXPECT_TRUE(line->isVisible());
    EXPECT_TRUE(line->text().startsWith("No connection to the log service since "))
        << line->text().toStdString();
    EXPECT_TRUE(package->property("stale").toBool());
    EXPECT_GE(Darkest(package), 150) << "stale values are grey";
    EXPECT_GT(tree->topLevelItemCount(), 0) << "the last states stay, greyed";

    log = std::make_unique<TLogService>(FOptions.LogServicePort, FSandbox->Dir());
    EXPECT_TRUE(WaitFor([&] { return !tree->Stale() && line->isHidden(); }));
    EXPECT_FALSE(package->property("stale").toBool());
    EXPECT_LT(Darkest(package), 80) << "black again";
#endif
}

// A log service that keeps its connection and says nothing: once nothing has come for the
// silence bound (shortened here from 30 s), the line under Applications says when data last
// came, and nothing is greyed, since a quiet system may well be a healthy one; data clears it.
TEST_F(WindowFeedbackTest, AFeedThatFallsSilentSaysWhenDataLastCameAndGreysNothing) {
#ifdef _WIN32
    GTEST_SKIP() << "the simulated log service is the Linux simulation's (it encodes with "
                    "libprotobuf, which is not built for Windows)";
#else
    auto log = std::make_unique<TLogService>(FOptions.LogServicePort, FSandbox->Dir());
    ASSERT_TRUE(log->Running());
    Open();
    auto* feed = dynamic_cast<TSocketDataSource*>(FForm->Controller()->DataSource());
    ASSERT_TRUE(feed);
    feed->SetSilenceAfterMs(2500);
    ASSERT_TRUE(WaitFor([&] { return Stopped(); }));
    QTest::mouseClick(Find("StartButton"), Qt::LeftButton);
    auto* tree = Find<TApplicationsTree>("TreeView1");
    auto* line = Find<QLabel>("FeedStateLabel");
    auto* package = Find<QLabel>("PackageLabel");
    ASSERT_TRUE(WaitFor([&] { return tree->topLevelItemCount() > 0 && package->text() != "-"; }));
    ASSERT_TRUE(WaitFor([&] { return !tree->Stale() && line->isHidden(); }));

    log->Pause();
    const QTime pausedAt = QTime::currentTime();
    ASSERT_TRUE(WaitFor([&] { return line->isVisible(); }));
    const QString text = line->text();
    ASSERT_TRUE(text.startsWith("last data at ")) << text.toStdString();
    const QTime last = QTime::fromString(text.right(8), "hh:mm:ss"); // a date only after midnight
    ASSERT_TRUE(last.isValid()) << text.toStdString();
    const int apart = (last.secsTo(pausedAt) + 86400) % 86400;
    EXPECT_TRUE(apart <= 3 || apart >= 86400 - 1) << "the last data came just before the stop";
    EXPECT_FALSE(tree->Stale());
    EXPECT_FALSE(package->property("stale").toBool());
    EXPECT_LT(Darkest(package), 80) << "silent values stay black";

    log->Resume();
    EXPECT_TRUE(WaitFor([&] { return line->isHidden(); }));
    EXPECT_FALSE(tree->Stale());
#endif
}

TEST_F(WindowFeedbackTest, AServiceButtonThatDoesNotApplyIsDrawnGreyAndOneThatDoesInDarkBlue) {
    Open();
    ASSERT_TRUE(WaitFor([&] { return Stopped() && Find("StartButton")->isEnabled(); }));
    // The captions only, right of the pictures.
    auto* start = Find<QWidget>("StartButton");
    auto* stop = Find<QWidget>("StopButton");
    ASSERT_FALSE(stop->isEnabled());
    EXPECT_LT(Darkest(start, start->height()), 100);
    EXPECT_GE(Darkest(stop, stop->height()), 150);
}

TEST_F(WindowFeedbackTest, ACertificateReplacedAtTheFirstShowIsAnnounced) {
#ifdef _WIN32
    GTEST_SKIP() << "Wine's CertCreateSelfSignCertificate makes no default certificate";
#else
    // Configured, but not in the store (the store was restored from an older backup, say).
    {
        TSandboxRegistry registry(FSandbox->Dir());
        WriteProductValue(registry, WebUIProduct, "CertificateSerial", "00DEAD00BEEF");
    }
    auto& f = Open();
    auto* bar = Find("MessagePanel");
    ASSERT_TRUE(bar->isVisible());
    const QString line = Find<QLabel>("MessageLabel")->text();
    EXPECT_TRUE(line.startsWith("The web server's certificate (serial 00DEAD00BEEF) is not in the "
                                "certificate store; the new default certificate \""))
        << line.toStdString();
    EXPECT_TRUE(
        line.contains(QString::fromStdString(f.WebSettings()->SelectedCertificateSerial())));
    EXPECT_EQ(bar->property("Tag").toInt(), 4) << "information";
    ASSERT_GT(f.MessageHistoryObject().Count(), 0u);
    EXPECT_EQ(QString::fromStdString(f.MessageHistoryObject().At(0).Text), line);
#endif
}

TEST_F(WindowFeedbackTest, ACertificateNearItsEndLooksSoAndIsNamedInTheBar) {
#ifdef _WIN32
    GTEST_SKIP() << "Wine's CertCreateSelfSignCertificate makes no default certificate";
#endif
    // The clock twelve days before the end of a certificate made now for five years.
    double offset = 0;
    FOptions.Clock = [&offset] { return Now() + offset; };
    auto& f = Open();
    const TCertObject* cert = f.WebSettings()->CertificateList().Selected();
    ASSERT_TRUE(cert);
    offset = (std::floor(cert->FValidTo) - 12 + 0.5) - Now();
    QTest::mouseClick(Find("CloseMessageButton"), Qt::LeftButton); // the first show's note
    f.WebSettings()->UpdateCertificateLink(); // what the certificate timer does every minute
    EXPECT_EQ(Find<QLabel>("CurCertLabelImage")->pixmap().toImage(),
              images::CertificateState(3).toImage());
    EXPECT_TRUE(Find("MessagePanel")->isVisible());
    EXPECT_TRUE(
        Find<QLabel>("MessageLabel")->text().startsWith("The web server certificate expires in 1"));
    EXPECT_EQ(Find("MessagePanel")->property("Tag").toInt(), 2) << "a warning";
}

namespace {

// The sandbox's system facts, with a name service that answers only when let (with `name`
// when one is given: Windows has no sandbox to rename the computer in).
class TSlowNameSystem : public ISystemInfo {
public:
    explicit TSlowNameSystem(std::shared_ptr<ISystemInfo> inner, std::string name = {})
        : FInner(std::move(inner)), FName(std::move(name)) {}
    std::string ComputerName() override {
        std::unique_lock lock(FMutex);
        FLet.wait(lock, [this] { return FAnswer; });
        return FName.empty() ? FInner->ComputerName() : FName;
    }
    void Answer() {
        {
            std::lock_guard lock(FMutex);
            FAnswer = true;
        }
        FLet.notify_all();
    }
    std::string ShortComputerName() override { return FInner->ShortComputerName(); }
    bool IsWow64() override { return FInner->IsWow64(); }
    std::string WindowsFolder() override { return FInner->WindowsFolder(); }
    std::string RoamingAppData() override { return FInner->RoamingAppData(); }
    void DebugOutput(const std::string& line) override { FInner->DebugOutput(line); }
    int UtcOffsetMinutes() override { return FInner->UtcOffsetMinutes(); }
    bool IsNtPlatform() override { return FInner->IsNtPlatform(); }
    uint32_t CurrentProcessId() override { return FInner->CurrentProcessId(); }

private:
    std::shared_ptr<ISystemInfo> FInner;
    std::string FName;
    std::mutex FMutex;
    std::condition_variable FLet;
    bool FAnswer = false;
};

} // namespace

TEST_F(WindowFeedbackTest, ASlowNameServiceNeverHoldsUpTheWindow) {
    cvtest::SetEnv("VORNIX_COMPUTER_NAME", "pc7.plant.local");
    TPlatform platform = CreatePlatform();
    auto slow = std::make_shared<TSlowNameSystem>(platform.System, "pc7.plant.local");
    platform.System = slow;
    FForm = std::make_unique<TForm1>(platform, FOptions);
    // The window's own pulse while the name service has not answered.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    int ticks = 0;
    QTimer pulse;
    pulse.setInterval(10);
    QObject::connect(&pulse, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.restart());
        ++ticks;
    });
    sinceTick.start();
    pulse.start();
    FForm->show();
    ASSERT_TRUE(WaitFor([&] { return ticks >= 30; }));
    EXPECT_TRUE(FForm->isVisible());
    EXPECT_EQ(FForm->WebSettings(), nullptr) << "the web server section waits for the name";
    EXPECT_FALSE(Find("HTTPConfigInfoPanel")->isEnabled());
    EXPECT_TRUE(Find("StartButton")->isVisible()) << "everything else works meanwhile";

    slow->Answer();
    ASSERT_TRUE(WaitFor([&] { return FForm->WebSettings() != nullptr; }));
    EXPECT_TRUE(Find("HTTPConfigInfoPanel")->isEnabled());
    EXPECT_EQ(Find<QLineEdit>("WebOriginAddress")->text(), "pc7.plant.local");
    pulse.stop();
    cvtest::UnsetEnv("VORNIX_COMPUTER_NAME");
}

TEST_F(WindowFeedbackTest, ClosingWhileTheNameServiceHangsEndsAtOnce) {
    TPlatform platform = CreatePlatform();
    auto slow = std::make_shared<TSlowNameSystem>(platform.System);
    platform.System = slow;
    FForm = std::make_unique<TForm1>(platform, FOptions);
    FForm->show();
    QTest::qWait(100);
    FForm.reset(); // were the lookup waited for, this would not return
    slow->Answer();
    SUCCEED();
}

// A service that ignores its stop and its forced shutdown: the window waits off its own thread
// (a timer keeps its interval), the buttons wait for the command, the status line says what is
// waited for, and the outcome is said once the bound has passed.
TEST_F(WindowFeedbackTest, WaitingForAHungServiceNeverFreezesTheWindowAndEndsWithTheReason) {
#ifdef _WIN32
    GTEST_SKIP() << "Wine's service manager keeps a hung service Running once its process is "
                    "ended, and every later test of the prefix finds it so";
#endif
    FOptions.ServiceWaitBoundMs = 5000;
    ASSERT_EQ(TSandbox::Run({TSandbox::SimPath(), "hung", FSandbox->Dir(), "on"}), 0);
    auto& f = Open();
    ASSERT_TRUE(WaitFor([&] { return Stopped(); }));
    QTest::mouseClick(Find("StartButton"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return Running() && Find("StopButton")->isEnabled(); }));
    QTest::mouseClick(Find("CloseMessageButton"), Qt::LeftButton); // the first show's note

    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    int ticks = 0;
    QTimer pulse;
    pulse.setInterval(10);
    QObject::connect(&pulse, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.restart());
        ++ticks;
    });
    for (const char* button : {"StopButton", "ForceButton"}) {
        SCOPED_TRACE(button);
        {
            TBoxAnswers yes({QMessageBox::Yes});
            QTest::mouseClick(Find(button), Qt::LeftButton);
            ASSERT_TRUE(WaitFor([&] { return yes.Texts.size() == 1; }));
        }
        sinceTick.start();
        longestGap = 0;
        ticks = 0;
        pulse.start();
        auto* status = Find<QLabel>("ServiceLinkLabel");
        ASSERT_TRUE(WaitFor([&] { return status->text().endsWith(" 1 s"); }))
            << status->text().toStdString();
        EXPECT_TRUE(status->text().startsWith(QString::fromUtf8(
            std::string(button) == "StopButton" ? "Stopping\u2026" : "Force stopping\u2026")));
        for (const char* b : {"StartButton", "StopButton", "ForceButton"})
            EXPECT_FALSE(Find(b)->isEnabled()) << b << ": the command is under way";
        ASSERT_TRUE(WaitFor([&] { return Find("MessagePanel")->isVisible(); }));
        pulse.stop();
        EXPECT_GT(ticks, 100) << "the window's timers went on during the wait";
        // Generous: a loaded machine delays any timer now and then, but a wait on the window's
        // thread would stop it for the whole bound.
        EXPECT_LT(longestGap, 2500);
        EXPECT_EQ(Find<QLabel>("MessageLabel")->text().toStdString(),
                  std::string("The service did not stop within 5 s") +
                      (std::string(button) == "ForceButton" ? " of the forced shutdown" : "") +
                      "; it is still Running");
        EXPECT_EQ(Find("MessagePanel")->property("Tag").toInt(), 2);
        EXPECT_EQ(f.MessageHistoryObject().At(0).Text,
                  Find<QLabel>("MessageLabel")->text().toStdString());
        EXPECT_TRUE(WaitFor([&] { return Find("StopButton")->isEnabled(); })) << "still running";
        QTest::mouseClick(Find("CloseMessageButton"), Qt::LeftButton);
    }
    ASSERT_EQ(TSandbox::Run({TSandbox::SimPath(), "hung", FSandbox->Dir(), "off"}), 0);
}

TEST_F(WindowFeedbackTest, ClosingDuringAWaitEndsItPromptly) {
#ifdef _WIN32
    GTEST_SKIP() << "Wine's service manager keeps a hung service Running once its process is "
                    "ended, and every later test of the prefix finds it so";
#endif
    ASSERT_EQ(TSandbox::Run({TSandbox::SimPath(), "hung", FSandbox->Dir(), "on"}), 0);
    Open(); // waits up to the full 20 s by default
    ASSERT_TRUE(WaitFor([&] { return Stopped(); }));
    QTest::mouseClick(Find("StartButton"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return Running() && Find("ForceButton")->isEnabled(); }));
    {
        TBoxAnswers yes({QMessageBox::Yes});
        QTest::mouseClick(Find("ForceButton"), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return yes.Texts.size() == 1; }));
    }
    QTest::qWait(300);
    QElapsedTimer closing;
    closing.start();
    FForm.reset();
    // The wait is given up where it stands; a generous bound against a loaded machine, far
    // below the 20 s the wait would take.
    EXPECT_LT(closing.elapsed(), 5000);
    ASSERT_EQ(TSandbox::Run({TSandbox::SimPath(), "hung", FSandbox->Dir(), "off"}), 0);
}

// The start type as another tool leaves it, and a service that comes into being while the
// window runs.
TEST_F(WindowFeedbackTest, TheStartTypeFollowsTheService) {
#ifdef _WIN32
    GTEST_SKIP() << "the service goes away and comes back by the sandbox's own means (its "
                    "folder moved aside)";
#else
    const std::string config = FSandbox->Dir() + "/services/Corvane";
    const std::string aside = FSandbox->Dir() + "/services-aside";
    std::filesystem::rename(config, aside); // not installed yet
    Open();
    auto* box = Find<QComboBox>("ServiceStartTypeCombo");
    ASSERT_TRUE(WaitFor([&] { return !box->isEnabled(); }));
    EXPECT_EQ(box->placeholderText(), "Unavailable");
    std::filesystem::rename(aside, config); // installed meanwhile
    ASSERT_TRUE(WaitFor([&] { return box->isEnabled() && box->currentText() == "Manual"; }));
    {
        TCvService other(std::make_shared<TSandboxServiceManager>(FSandbox->Dir()));
        ASSERT_TRUE(other.ChangeServiceStartType(winsvc::StartAuto));
    }
    EXPECT_TRUE(WaitFor([&] { return box->currentText() == "Automatic"; }));
#endif
}

// A start type the manager refuses to change is said in the bar, and the list shows the type
// the service still has.
TEST_F(WindowFeedbackTest, AStartTypeChangeTheManagerRefusesIsSaid) {
#ifdef _WIN32
    GTEST_SKIP() << "the account's own rights decide on Windows; Wine's user is an administrator";
#endif
    auto& f = Open();
    ASSERT_TRUE(WaitFor([&] { return Stopped(); }));
    cvtest::SetEnv("VORNIX_SANDBOX_RIGHTS", "user"); // no right to change the configuration
    auto* box = Find<QComboBox>("ServiceStartTypeCombo");
    Find<QScrollArea>("AdditionalToolsPanel")->ensureWidgetVisible(box);
    QTest::keyClick(box, Qt::Key_End); // "Disabled", chosen with the keys
    cvtest::UnsetEnv("VORNIX_SANDBOX_RIGHTS");
    EXPECT_EQ(box->currentText(), "Manual") << "undone at once";
    EXPECT_EQ(Find<QLabel>("MessageLabel")->text(),
              "The start type could not be changed to Disabled: access is denied (error 5)");
    EXPECT_EQ(f.Service()->ServStartType(), int32_t(winsvc::StartDemand));
}

// Collapsed, the window is the left column and the strip, whatever was open on the right.
TEST_F(WindowFeedbackTest, CollapsingShowsTheCompactWindowWhateverWasOpen) {
    auto& f = Open(); // expanded, the sections shown
    for (const char* panel : {"AdditionalPanel", "MessageHistoryPanel"}) {
        SCOPED_TRACE(panel);
        if (std::string(panel) == "MessageHistoryPanel") {
            auto* link = Find<QLabel>("MessageHistoryLink");
            QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(8, link->height() / 2));
        }
        ASSERT_TRUE(WaitFor([&] { return Find(panel)->isVisible(); }));
        QTest::mouseClick(Find("ExpandPanel"), Qt::LeftButton);
        ASSERT_FALSE(f.IsExpanded());
        QTest::qWait(30);
        auto* column = Find("ControlPanel");
        EXPECT_EQ(column->width(), 209);
        EXPECT_LE(column->geometry().right() + 30, f.width()) << "the column and the strip fit";
        for (const char* right : {"AdditionalPanel", "MessageHistoryPanel", "ProcessPanel"})
            EXPECT_FALSE(Find(right)->isVisible()) << right;
        for (const char* button : {"StartButton", "StopButton", "ForceButton"})
            EXPECT_GE(Find(button)->width(), Find(button)->sizeHint().width()) << button;
        QTest::mouseClick(Find("ExpandPanel"), Qt::LeftButton); // expanded again, sections open
        ASSERT_TRUE(f.IsExpanded());
    }
}

// A click on a column's header sorts each account's processes by it; a second reverses.
TEST_F(WindowFeedbackTest, TheProcessListSortsByTheColumnClicked) {
    const std::string dir = FSandbox->Dir();
    for (const char* name : {"cvviewer.exe", "cvclient.exe", "cvreport.exe"})
        ASSERT_EQ(TSandbox::Run({TSandbox::SimPath(), "client", dir, name}), 0);
    auto& f = Open();
    auto* link = Find<QLabel>("ProcessListLink");
    Find<QScrollArea>("AdditionalToolsPanel")->ensureWidgetVisible(link);
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(8, link->height() / 2));
    auto* list = Find<QTreeWidget>("ProcessList");
    ASSERT_TRUE(WaitFor([&] {
        return list->topLevelItemCount() == 1 && list->topLevelItem(0)->childCount() == 3;
    }));
    auto column = [&](int c) {
        std::vector<QString> texts;
        QTreeWidgetItem* group = list->topLevelItem(0);
        for (int i = 0; i < group->childCount(); ++i)
            texts.push_back(group->child(i)->text(c));
        return texts;
    };
    EXPECT_EQ(column(0), (std::vector<QString>{"cvviewer.exe", "cvclient.exe", "cvreport.exe"}))
        << "by start time, as listed";
    EXPECT_FALSE(list->header()->isSortIndicatorShown());
    auto clickHeader = [&](int c) {
        QHeaderView* h = list->header();
        const int x = h->sectionViewportPosition(c) + h->sectionSize(c) / 2;
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x, h->height() / 2));
    };
    clickHeader(0);
    EXPECT_EQ(column(0), (std::vector<QString>{"cvclient.exe", "cvreport.exe", "cvviewer.exe"}));
    EXPECT_TRUE(list->header()->isSortIndicatorShown());
    EXPECT_EQ(list->header()->sortIndicatorSection(), 0);
    clickHeader(0);
    EXPECT_EQ(column(0), (std::vector<QString>{"cvviewer.exe", "cvreport.exe", "cvclient.exe"}));
    EXPECT_EQ(list->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    // The next refresh keeps the order the user chose.
    const uint64_t refreshes = f.ProcessListObject()->RefreshCount();
    ASSERT_TRUE(WaitFor([&] { return f.ProcessListObject()->RefreshCount() > refreshes; }));
    EXPECT_EQ(column(0), (std::vector<QString>{"cvviewer.exe", "cvreport.exe", "cvclient.exe"}));
}
