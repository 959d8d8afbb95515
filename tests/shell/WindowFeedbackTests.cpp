// What the window tells the administrator beyond its sections' own texts: a feed that went
// stale, a command that failed or did not finish, a wait that goes on while the window stays
// responsive, a start type changed elsewhere, a certificate that was replaced or is about to
// expire.
#include "shell/ControlPanelUI.h"
#include "shell/StatusTree.h"

#include "BoxAnswers.h"
#include "WindowFixture.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace cv;
using cvtest::TBoxAnswers;
using cvtest::TSandbox;

namespace {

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
}
