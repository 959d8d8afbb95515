// corvane-sim: the simulated installation the control panel runs against on Linux.
#include "SimEvents.h"
#include "SimInit.h"
#include "SimLogService.h"
#include "SimProcesses.h"
#include "SimService.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Prints the synopsis of every subcommand to stderr and returns 2, the exit status that any
// unknown or incomplete command line ends with.
static int Usage() {
    std::fprintf(stderr,
                 "usage: corvane-sim init DIR [--hung] [--start-type 2|3|4]\n"
                 "       corvane-sim service [--name Corvane] [--hung]\n"
                 "       corvane-sim hung DIR on|off\n"
                 "       corvane-sim client DIR NAME [--threads N]\n"
                 "       corvane-sim logservice [--port N] [--sandbox DIR] [--mode MODE]\n"
                 "       corvane-sim event DIR [--provider NAME] [--level N] [--id N] TEXT\n");
    return 2;
}

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage();
    // Each Run* handler gets argv shifted by one, so the subcommand's own name is its argv[0] and
    // its options start at argv[1].
    std::string cmd = argv[1];
    if (cmd == "init") {
        sim::EnsureServiceAccount(); // the kernel processes' account, when run as root
        return RunInit(argc - 1, argv + 1);
    }
    if (cmd == "client")
        return RunClient(argc - 1, argv + 1);
    if (cmd == "service")
        return RunService(argc - 1, argv + 1);
    // The hung state is nothing but the existence of DIR/sim/hung: "on" creates it as an empty
    // file, and any other word removes it. Removing a file that is not there still returns 0.
    if (cmd == "hung") {
        if (argc < 4)
            return Usage();
        std::string flag = std::string(argv[2]) + "/sim/hung";
        if (std::strcmp(argv[3], "on") == 0) {
            FILE* f = std::fopen(flag.c_str(), "w");
            if (!f)
                return 1;
            std::fclose(f);
        } else {
            std::remove(flag.c_str());
        }
        return 0;
    }
    if (cmd == "logservice")
        return RunLogService(argc - 1, argv + 1);
    if (cmd == "event")
        return RunEvent(argc - 1, argv + 1);
    return Usage();
}
