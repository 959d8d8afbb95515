// The built program against a sandbox: the command-line service commands.
#include "platform/sandbox/SandboxServiceManager.h"
#include "support/Processes.h"
#include "support/Sandbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace cv;
using cvtest::TSandbox;

namespace {

uint32_t StateOf(const std::string& sandbox) {
    TSandboxServiceManager m(sandbox);
    auto scm = m.Open(winsvc::ManagerConnect);
    auto s = scm ? scm->OpenService("Corvane", winsvc::AccessQueryStatus) : nullptr;
    TServiceStatusInfo st;
    return s && s->QueryStatus(st) ? st.CurrentState : 0;
}

bool WaitForState(const std::string& sandbox, uint32_t state) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        if (StateOf(sandbox) == state)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::vector<std::string> PanelEnvironment(const TSandbox& sb) {
    const std::string runtime = sb.Dir() + "/runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    return {"VORNIX_SANDBOX=" + sb.Dir(), "QT_QPA_PLATFORM=offscreen",
            "XDG_RUNTIME_DIR=" + runtime};
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// An administrator's restart script: each command returns once its state is reached, so the
// next one never meets a pending state it would be refused in.
TEST(ProgramCommands, ARestartScriptLeavesTheSystemRunning) {
    TSandbox sb;
    const auto env = PanelEnvironment(sb);
    ASSERT_EQ(TSandbox::Run({CONTROL_PANEL_PATH, "/Start"}, env), 0);
    EXPECT_EQ(StateOf(sb.Dir()), winsvc::StateRunning) << "running when /Start returns";
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(TSandbox::Run({CONTROL_PANEL_PATH, "/Stop"}, env), 0);
        EXPECT_EQ(StateOf(sb.Dir()), winsvc::StateStopped) << "stopped when /Stop returns";
        EXPECT_EQ(TSandbox::Run({CONTROL_PANEL_PATH, "/Start"}, env), 0);
        EXPECT_EQ(StateOf(sb.Dir()), winsvc::StateRunning);
    }
    EXPECT_EQ(TSandbox::Run({CONTROL_PANEL_PATH, "/Stop"}, env), 0);
}

TEST(ProgramCommands, ARefusedCommandExitsOneAndSaysWhyOnStandardError) {
    TSandbox sb({"--start-type", "4"});
    const std::string errors = sb.Dir() + "/stderr.txt";
    EXPECT_EQ(TSandbox::Run({CONTROL_PANEL_PATH, "/Start"}, PanelEnvironment(sb), errors), 1);
    EXPECT_NE(ReadAll(errors).find("Vornix Control Panel /Start: the start was refused: the "
                                   "service is disabled (error 1058)\n"),
              std::string::npos)
        << ReadAll(errors);
    EXPECT_EQ(StateOf(sb.Dir()), winsvc::StateStopped);
}

TEST(ProgramCommands, StartAndStopRunWithoutAWindowAndExitZero) {
    TSandbox sb;
    const std::string runtime = sb.Dir() + "/runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const std::vector<std::string> env = {"VORNIX_SANDBOX=" + sb.Dir(), "QT_QPA_PLATFORM=offscreen",
                                          "XDG_RUNTIME_DIR=" + runtime};
    EXPECT_EQ(TSandbox::Run({CONTROL_PANEL_PATH, "/Start"}, env), 0);
    EXPECT_TRUE(WaitForState(sb.Dir(), winsvc::StateRunning));
    EXPECT_EQ(TSandbox::Run({CONTROL_PANEL_PATH, "/Stop", "/start"}, env), 0);
    EXPECT_TRUE(WaitForState(sb.Dir(), winsvc::StateStopped));
    // Stopping a stopped service: the state asked for is there.
    EXPECT_EQ(TSandbox::Run({CONTROL_PANEL_PATH, "/Stop"}, env), 0);
    // The command mode makes no single-instance test: no block was ever created.
    for (auto& e : std::filesystem::directory_iterator(runtime))
        EXPECT_EQ(e.path().filename().string().find("vornix-block-"), std::string::npos);
}

// One window per executable, however it was started: by its full path, relative to the
// working folder, through a link, or with extra separators in the path.
TEST(ProgramInstances, EverySpellingOfThePathFindsTheRunningWindow) {
    TSandbox sb;
    const auto env = PanelEnvironment(sb);
    std::vector<std::string> envStrings;
    for (char** e = environ; e && *e; ++e)
        envStrings.emplace_back(*e);
    envStrings.insert(envStrings.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (auto& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = CONTROL_PANEL_PATH;
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t first = 0;
    ASSERT_EQ(posix_spawn(&first, argv[0], &quiet, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&quiet);
    // Registered once its block is in the runtime folder.
    const std::string runtime = sb.Dir() + "/runtime";
    auto registered = [&] {
        for (auto& e : std::filesystem::directory_iterator(runtime))
            if (e.path().filename().string().find("vornix-block-") != std::string::npos)
                return true;
        return false;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!registered() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(registered());

    const std::filesystem::path exe(CONTROL_PANEL_PATH);
    const std::string link = sb.Dir() + "/panel-link";
    std::filesystem::create_symlink(exe, link);
    std::string environment;
    for (const auto& e : env)
        environment += "'" + e + "' ";
    struct TSpelling {
        const char* What;
        std::string Command;
    } spellings[] = {
        {"relative",
         "cd '" + exe.parent_path().string() + "' && exec ./" + exe.filename().string()},
        {"through a link", "exec '" + link + "'"},
        {"extra separators",
         "exec '" + exe.parent_path().string() + "//./" + exe.filename().string() + "'"},
    };
    for (const auto& s : spellings) {
        // A second window would wait for its user: the bound ends it with status 124.
        const cvtest::TRun run =
            cvtest::Shell("env " + environment + "timeout 20 sh -c \"" + s.Command + "\"");
        EXPECT_EQ(run.Status, 0) << s.What << ": a second window opened";
    }
    int status = 0;
    EXPECT_EQ(waitpid(first, &status, WNOHANG), 0) << "the first window still runs";
    kill(first, SIGKILL);
    waitpid(first, &status, 0);
}
