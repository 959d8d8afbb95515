// corvane-sim on Windows: the sample installation registered with the system's own registry
// and service manager, for the program and its window tests under Wine. The log service and the
// event writer are the Linux simulation's alone (the log service encodes with libprotobuf, and
// Wine delivers no events to a subscriber).
#include "SimInit.h"
#include "SimService.h"
#include "WinPrograms.h"

#include <cstdio>
#include <cstring>
#include <string>

static int Usage() {
    std::fprintf(
        stderr, "usage: corvane-sim init DIR [--hung] [--start-type 2|3|4] [--no-warden]\n"
                "                            [--warden-in-install] [--registry-64 | --both-views]\n"
                "       corvane-sim service --sandbox DIR [--hung]\n"
                "       corvane-sim hung DIR on|off\n"
                "       corvane-sim client DIR NAME [--threads N]\n");
    return 2;
}

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage();
    const std::string cmd = argv[1];
    if (cmd == "init")
        return RunInit(argc - 1, argv + 1);
    if (cmd == "service")
        return RunService(argc - 1, argv + 1);
    if (cmd == "client")
        return RunClient(argc - 1, argv + 1);
    if (cmd == "hung") {
        if (argc < 4)
            return Usage();
        const std::string flag = std::string(argv[2]) + "/sim/hung";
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
    if (cmd == "logservice" || cmd == "event") {
        std::fprintf(stderr, "corvane-sim %s: only in the Linux simulation\n", cmd.c_str());
        return 2;
    }
    return Usage();
}
