// What the window tells the administrator beyond its sections' own texts: a feed that went
// stale, a command that failed or did not finish, a wait that goes on while the window stays
// responsive, a start type changed elsewhere, a certificate that was replaced or is about to
// expire.
#include "shell/ControlPanelUI.h"
#include "shell/Images.h"
#include "shell/StatusTree.h"
#include "shell/WebSettingsPresenter.h"

#include "config/CvRegistry.h"
#ifndef _WIN32
#include "platform/sandbox/SandboxRegistry.h"
#endif

#include "BoxAnswers.h"
#include "WindowFixture.h"
#include "support/TestEnv.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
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
    void Stop() {
        if (FPid <= 0)
            return;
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

    log->Stop();
    ASSERT_TRUE(WaitFor([&] { return tree->Stale(); }));
    EXPECT_TRUE(line->isVisible());
    EXPECT_TRUE(line->text().startsWith("No connection to the log service since "))
        << line->text().toStdString();
    EXPECT_TRUE(package->property("stale").toBool());
    EXPECT_GT(tree->topLevelItemCount(), 0) << "the last states stay, greyed";

    log = std::make_unique<TLogService>(FOptions.LogServicePort, FSandbox->Dir());
    EXPECT_TRUE(WaitFor([&] { return !tree->Stale() && line->isHidden(); }));
    EXPECT_FALSE(package->property("stale").toBool());
#endif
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
