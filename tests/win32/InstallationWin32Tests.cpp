// The installation the window's tests and screenshots run on under Wine (the Windows
// corvane-sim, through tests/support's sandbox): the program finds it where it looks, its
// service runs the system's processes, the tools' stand-ins say how they were started, and
// nothing of it outlives the sandbox.
#include "config/CvRegistry.h"
#include "platform/win32/Win32ProcessTable.h"
#include "platform/win32/Win32Registry.h"
#include "platform/win32/Win32ServiceManager.h"
#include "platform/win32/Win32Shell.h"
#include "platform/win32/Win32SystemInfo.h"
#include "service/CvProcessList.h"
#include "service/ServiceStatus.h"
#include "support/Sandbox.h"

#include "core/MainThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

using namespace cv;

namespace {

std::string Slashes(std::string path) {
    for (auto& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

// Name -> thread count of the listed processes.
std::map<std::string, uint32_t> Listed(TCvProcessList& list) {
    list.Refresh();
    std::map<std::string, uint32_t> out;
    for (int i = 0; i < list.Processes().Count(); ++i) {
        const TCvProcessRec rec = list.Processes().GetProcessRec(i);
        out[rec.Name] = rec.ThreadCount;
    }
    return out;
}

std::string LastLaunch(const std::string& dir) {
    std::ifstream in(dir + "/sim/launches.log");
    std::string line, last;
    while (std::getline(in, line))
        last = line;
    return last;
}

} // namespace

TEST(WindowsInstallation, TheProgramFindsItAndItsServiceRunsTheSystem) {
    SetMainThread();
    std::unique_ptr<cvtest::TSandbox> sandbox;
    try {
        sandbox = std::make_unique<cvtest::TSandbox>();
    } catch (const std::exception& e) {
        // Wine's service manager now and then keeps a deleted "Corvane" (of the service tests)
        // for good; that is its state, not the installation's.
        if (std::string(e.what()).find("error 1072") != std::string::npos)
            GTEST_SKIP() << e.what();
        FAIL() << e.what();
    }
    sandbox->Activate();
    const std::string dir = sandbox->Dir();

    TWin32Registry registry;
    EXPECT_EQ(ReadProductValue(registry, "VORNIX", "Path"), dir + "/Corvane/");
    EXPECT_FALSE(registry.KeyExists("\\SOFTWARE\\Vekta\\Products\\VORNIX",
                                    winreg::KeyRead | winreg::KeyWow64_64Key))
        << "in the 32-bit view only, as a 32-bit installer writes it";
    TWin32SystemInfo system;
    EXPECT_EQ(Slashes(system.RoamingAppData()), dir + "/AppData/Roaming");
    EXPECT_EQ(Slashes(system.WindowsFolder()), dir + "/Windows");

    TWin32Shell shell;
    ASSERT_TRUE(
        shell.Execute(dir + "/Corvane/prog/exec/pwchange.exe", "-c x", dir + "/Corvane/prog/exec"));
    for (int i = 0; i < 100 && LastLaunch(dir).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(LastLaunch(dir),
              dir + "/Corvane/prog/exec/pwchange.exe\t" + dir + "/Corvane/prog/exec\t-c\tx");

    TCvService service(std::make_shared<TWin32ServiceManager>(), {}, 5000, 100);
    TCvProcessList list(std::make_shared<TWin32ProcessTable>(), dir + "/Corvane/");
    list.SetActive(fullActive);
    EXPECT_TRUE(Listed(list).empty());
    const TServiceCommandResult started = service.StartAndWait();
    ASSERT_TRUE(started.Reached) << started.Reason;
    const std::map<std::string, uint32_t> system_processes = {
        {"cvhistorian.exe", 3}, {"cvkernel.exe", 4}, {"cvscheduler.exe", 2}};
    // Each makes its threads as it starts, after the service reported running.
    for (int i = 0; i < 50 && Listed(list) != system_processes; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Listed(list), system_processes);
    const TServiceCommandResult stopped = service.StopAndWait();
    ASSERT_TRUE(stopped.Reached) << stopped.Reason;
    EXPECT_TRUE(Listed(list).empty()) << "they end with the service";

    ASSERT_EQ(cvtest::TSandbox::Run({cvtest::TSandbox::SimPath(), "client", dir, "cvviewer.exe"}),
              0);
    EXPECT_EQ(Listed(list).count("cvviewer.exe"), 1u);
    sandbox.reset();
    EXPECT_TRUE(Listed(list).empty()) << "the sandbox ends its processes";
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(dir)));
    EXPECT_NE(Slashes(system.RoamingAppData()), dir + "/AppData/Roaming");
    DiscardPendingCalls();
}
