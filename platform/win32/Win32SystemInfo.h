/*
 * The Windows implementation of ISystemInfo, answering questions about the machine, this process
 * and its environment; a true result from EnterComApartment is to be matched by one
 * LeaveComApartment on the same thread.
 */
#pragma once
#include "platform/SystemInfo.h"

namespace cv {

class TWin32SystemInfo : public ISystemInfo {
public:
    std::string ComputerName() override;
    std::string ShortComputerName() override;
    bool IsWow64() override;
    std::string WindowsFolder() override;
    std::string RoamingAppData() override;
    void DebugOutput(const std::string& line) override;
    int UtcOffsetMinutes() override;
    bool IsNtPlatform() override;
    uint32_t CurrentProcessId() override;
    uint32_t CurrentThreadId() override;
    std::string ExecutablePath() override;
    bool EnterComApartment() override;
    void LeaveComApartment() override;
    bool AttachParentConsole() override;
};

} // namespace cv
