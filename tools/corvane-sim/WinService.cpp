// corvane-sim service on Windows: the "Corvane" service process of an installation made by
// `corvane-sim init`, run by the service manager. It boots, runs until it is asked to stop
// (the stop control) or to shut down at once (control 200), and then reports Stopped. "Hung"
// (--hung, or the installation's sim\hung flag) ignores both, so a forced stop can time out;
// control 201 ends it whatever it is told, for cleaning up. While it runs, the system's kernel
// processes run from the install folder; they end with the service, except when the
// installation's sim\leave-kernel flag says the shutdown leaves them behind.
#include "SimArgs.h"
#include "SimService.h"
#include "WinPrograms.h"

#include "platform/FileSystem.h"

#include <windows.h>

#include <cstdio>

namespace {

constexpr DWORD kForceControl = 200;
constexpr DWORD kReleaseControl = 201;

std::string gSandbox;
bool gHungOption = false;
SERVICE_STATUS_HANDLE gStatusHandle = nullptr;
SERVICE_STATUS gStatus{};
HANDLE gStopEvent = nullptr;
volatile LONG gForced = 0;

bool Hung() {
    return gHungOption || cv::FileExists(gSandbox + "/sim/hung");
}

void Report(DWORD state, DWORD checkPoint, DWORD waitHint) {
    gStatus.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    gStatus.dwCurrentState = state;
    gStatus.dwWin32ExitCode = NO_ERROR;
    gStatus.dwCheckPoint = checkPoint;
    gStatus.dwWaitHint = waitHint;
    gStatus.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    ::SetServiceStatus(gStatusHandle, &gStatus);
}

DWORD WINAPI Handler(DWORD control, DWORD, void*, void*) {
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case kForceControl:
        if (Hung())
            return NO_ERROR;
        if (control == kForceControl)
            ::InterlockedExchange(&gForced, 1);
        ::SetEvent(gStopEvent);
        return NO_ERROR;
    case kReleaseControl:
        ::InterlockedExchange(&gForced, 1);
        ::SetEvent(gStopEvent);
        return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void WINAPI ServiceMain(DWORD, wchar_t**) {
    gStatusHandle = ::RegisterServiceCtrlHandlerExW(L"Corvane", Handler, nullptr);
    if (!gStatusHandle)
        return;
    gStopEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Booting takes a moment, with progress reported as a real service would.
    for (DWORD cp = 1; cp <= 4; ++cp) {
        Report(SERVICE_START_PENDING, cp, 1000);
        ::Sleep(150);
    }
    sim::TKernelProcesses kernel(gSandbox);
    kernel.Start();
    Report(SERVICE_RUNNING, 0, 0);
    ::WaitForSingleObject(gStopEvent, INFINITE);
    if (!::InterlockedCompareExchange(&gForced, 0, 0)) {
        for (DWORD step = 1; step <= 5; ++step) { // an orderly stop takes a moment
            Report(SERVICE_STOP_PENDING, step, 500);
            ::Sleep(120);
        }
    }
    if (cv::FileExists(gSandbox + "/sim/leave-kernel"))
        kernel.Abandon();
    kernel.Stop();
    Report(SERVICE_STOPPED, 0, 0);
}

} // namespace

int RunService(int argc, char** argv) {
    gSandbox = sim::SandboxOf(argc, argv);
    if (gSandbox.empty()) {
        std::fprintf(stderr, "corvane-sim service: no installation (--sandbox DIR)\n");
        return 2;
    }
    gHungOption = sim::HasFlag(argc, argv, "--hung");
    wchar_t name[] = L"Corvane";
    SERVICE_TABLE_ENTRYW table[] = {{name, ServiceMain}, {nullptr, nullptr}};
    return ::StartServiceCtrlDispatcherW(table) ? 0 : 1;
}
