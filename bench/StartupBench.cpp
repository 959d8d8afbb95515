// Start-up of the control panel against a bare Qt Widgets window of the same size, run in
// turn on the same X server with the same platform plugin: the time from exec to the first
// frame on the screen (written by the probe plugin loaded into both), and the resident memory
// 1.5 s after exec. A third program, the same window with a few common widgets showing words,
// runs in the same turns: the bare window draws no text, and what text costs any window is
// worth knowing beside the panel's figures. Runs under the DISPLAY it is given, or starts its
// own Xvfb.
//
//   startup_bench [RUNS]   (6 pairs by default; VORNIX_STARTUP_PANEL names another build of the
//                           panel, to compare two builds against the same yardstick)
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono;
constexpr int Width = 921, Height = 825;
constexpr auto RssAfter = milliseconds(1500);

std::string Run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    return out;
}

// A line of /proc/PID/status in KB ("VmRSS:", "RssAnon:"), -1 when missing.
long StatusKb(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(field.size()));
    return -1;
}

int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    std::vector<std::string> env(extraEnv);
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    std::vector<char*> argv, envp;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

struct TSample {
    double FirstFrameMs = -1;
    double ResidentMb = -1;
    // Of it, the pages the process wrote (heap, stacks, relocated data); the rest are clean
    // pages of the program's and libraries' files, which the page cache holds for every process.
    double AnonymousMb = -1;
};

// One launch: exec, wait for the probe's line, sample the memory, end the process.
TSample Launch(const std::vector<std::string>& args, const std::vector<std::string>& env,
               const std::string& probeFile) {
    std::remove(probeFile.c_str());
    TSample s;
    const int64_t t0 = MonotonicNs();
    const auto start = steady_clock::now();
    const pid_t pid = Spawn(args, env);
    if (pid < 0)
        return s;
    while (steady_clock::now() - start < seconds(20)) {
        std::ifstream f(probeFile);
        long long at = 0;
        if (f >> at) {
            s.FirstFrameMs = static_cast<double>(at - t0) / 1e6;
            break;
        }
        std::this_thread::sleep_for(milliseconds(1));
    }
    std::this_thread::sleep_until(start + RssAfter);
    s.ResidentMb = static_cast<double>(StatusKb(pid, "VmRSS:")) / 1024.0;
    s.AnonymousMb = static_cast<double>(StatusKb(pid, "RssAnon:")) / 1024.0;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return s;
}

double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 6;
    char dirTemplate[] = "/tmp/vornix-startup-XXXXXX";
    const std::string dir = mkdtemp(dirTemplate);
    const std::string sandbox = dir + "/sandbox";
    Run(std::string(VORNIX_SIM) + " init " + sandbox + " >/dev/null 2>&1");
    const std::string settingsDir = sandbox + "/AppData/Roaming/Vekta";
    Run("mkdir -p " + settingsDir);
    std::ofstream(settingsDir + "/VornixControlPanel_Settings.xml")
        << "<?xml version=\"1.0\"?>\n<VornixControlPanel Left=\"0\" Top=\"0\" Width=\"" << Width
        << "\" Height=\"" << Height
        << "\" Maximized=\"false\" RunNotify=\"false\" Extended=\"true\"/>\n";

    pid_t xvfb = -1;
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    if (display.empty()) {
        const int n = 200 + getpid() % 300;
        display = ":" + std::to_string(n);
        xvfb = Spawn({"/usr/bin/Xvfb", display, "-screen", "0", "1280x900x24", "-dpi", "96",
                      "-nolisten", "tcp"},
                     {});
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        struct stat st {};
        for (int i = 0; i < 500 && stat(socket.c_str(), &st) != 0; ++i)
            std::this_thread::sleep_for(milliseconds(10));
    }
    const std::string probe = dir + "/first-frame";
    const std::vector<std::string> env = {"DISPLAY=" + display,
                                          "QT_QPA_PLATFORM=xcb",
                                          "QT_QPA_GENERIC_PLUGINS=vornixprobe",
                                          std::string("QT_PLUGIN_PATH=") + VORNIX_PROBE_PLUGIN_DIR,
                                          "VORNIX_PROBE_FILE=" + probe,
                                          "VORNIX_SANDBOX=" + sandbox,
                                          "XDG_RUNTIME_DIR=" + dir};
    const char* otherPanel = std::getenv("VORNIX_STARTUP_PANEL");
    const std::vector<std::string> panel = {otherPanel ? otherPanel : VORNIX_PANEL};
    const std::vector<std::string> bare = {VORNIX_BARE_WINDOW, std::to_string(Width),
                                           std::to_string(Height)};
    std::vector<std::string> words = bare;
    words.push_back("words");

    Launch(panel, env, probe); // warm the file cache for all three
    Launch(bare, env, probe);
    Launch(words, env, probe);
    std::vector<double> panelMs, bareMs, panelMb, bareMb, timeRatio, memoryDiff, anonDiff;
    std::vector<double> panelAnon, bareAnon, wordsMs, wordsMb, wordsTimeRatio, wordsMemoryDiff;
    std::printf("%4s %12s %12s %12s %12s %12s %12s\n", "run", "panel ms", "bare ms", "words ms",
                "panel MB", "bare MB", "words MB");
    for (int i = 0; i < runs; ++i) {
        // Taking turns at going first, so a drift of the machine's load favours none.
        TSample p, b, w;
        const std::vector<std::string>* order[] = {&panel, &bare, &words};
        TSample* samples[] = {&p, &b, &w};
        for (int k = 0; k < 3; ++k)
            *samples[(k + i) % 3] = Launch(*order[(k + i) % 3], env, probe);
        std::printf("%4d %12.1f %12.1f %12.1f %12.1f %12.1f %12.1f\n", i + 1, p.FirstFrameMs,
                    b.FirstFrameMs, w.FirstFrameMs, p.ResidentMb, b.ResidentMb, w.ResidentMb);
        if (p.FirstFrameMs <= 0 || b.FirstFrameMs <= 0 || w.FirstFrameMs <= 0) {
            std::printf("     no first frame seen; run left out\n");
            continue;
        }
        panelMs.push_back(p.FirstFrameMs);
        bareMs.push_back(b.FirstFrameMs);
        panelMb.push_back(p.ResidentMb);
        bareMb.push_back(b.ResidentMb);
        timeRatio.push_back(p.FirstFrameMs / b.FirstFrameMs);
        memoryDiff.push_back(p.ResidentMb - b.ResidentMb);
        panelAnon.push_back(p.AnonymousMb);
        bareAnon.push_back(b.AnonymousMb);
        anonDiff.push_back(p.AnonymousMb - b.AnonymousMb);
        wordsMs.push_back(w.FirstFrameMs);
        wordsMb.push_back(w.ResidentMb);
        wordsTimeRatio.push_back(p.FirstFrameMs / w.FirstFrameMs);
        wordsMemoryDiff.push_back(p.ResidentMb - w.ResidentMb);
    }
    if (xvfb > 0) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    Run("rm -rf " + dir);
    if (timeRatio.empty())
        return 1;
    std::printf("\nexec to first frame (medians of %zu pairs): panel %.1f ms, bare window %.1f ms; "
                "ratio %.2f (median of the pairs' ratios)\n",
                timeRatio.size(), Median(panelMs), Median(bareMs), Median(timeRatio));
    std::printf("resident memory %.1f s after exec: panel %.1f MB, bare window %.1f MB; "
                "difference %+.1f MB, ratio %.2f\n",
                duration<double>(RssAfter).count(), Median(panelMb), Median(bareMb),
                Median(memoryDiff), Median(panelMb) / Median(bareMb));
    std::printf("of it written (anonymous) pages: panel %.1f MB, bare window %.1f MB; difference "
                "%+.1f MB (the rest: clean pages of program and library files)\n",
                Median(panelAnon), Median(bareAnon), Median(anonDiff));
    std::printf("the window with words: %.1f ms, %.1f MB (%+.1f MB over the bare window); the "
                "panel against it: ratio %.2f, difference %+.1f MB\n",
                Median(wordsMs), Median(wordsMb), Median(wordsMb) - Median(bareMb),
                Median(wordsTimeRatio), Median(wordsMemoryDiff));
    return 0;
}
