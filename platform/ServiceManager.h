#pragma once
// Service control. Stands for OpenSCManagerW, OpenServiceW, StartServiceW, ControlService,
// QueryServiceStatus, QueryServiceStatusEx, QueryServiceConfigW, ChangeServiceConfigW and
// CloseServiceHandle.
// Handles close when their objects go. Failures return false and set LastError() to the
// Windows error code (ERROR_ACCESS_DENIED, ERROR_SERVICE_DOES_NOT_EXIST, ...).
#include <cstdint>
#include <memory>
#include <string>

namespace cv {

// Access rights and codes with their Windows values, named apart from windows.h's macros.
namespace winsvc {
constexpr uint32_t ManagerConnect = 0x0001;           // SC_MANAGER_CONNECT
constexpr uint32_t ManagerAllAccess = 0xF003F;        // SC_MANAGER_ALL_ACCESS
constexpr uint32_t AccessQueryConfig = 0x0001;        // SERVICE_QUERY_CONFIG
constexpr uint32_t AccessChangeConfig = 0x0002;       // SERVICE_CHANGE_CONFIG
constexpr uint32_t AccessQueryStatus = 0x0004;        // SERVICE_QUERY_STATUS
constexpr uint32_t AccessStart = 0x0010;              // SERVICE_START
constexpr uint32_t AccessStop = 0x0020;               // SERVICE_STOP
constexpr uint32_t AccessUserDefinedControl = 0x0100; // SERVICE_USER_DEFINED_CONTROL
constexpr uint32_t AccessAll = 0xF01FF;               // SERVICE_ALL_ACCESS

constexpr uint32_t ControlStop = 1; // SERVICE_CONTROL_STOP

// Current states (SERVICE_STOPPED ... SERVICE_PAUSED).
constexpr uint32_t StateStopped = 1;
constexpr uint32_t StateStartPending = 2;
constexpr uint32_t StateStopPending = 3;
constexpr uint32_t StateRunning = 4;
constexpr uint32_t StateContinuePending = 5;
constexpr uint32_t StatePausePending = 6;
constexpr uint32_t StatePaused = 7;

// Start types (SERVICE_BOOT_START ... SERVICE_DISABLED).
constexpr uint32_t StartBoot = 0;
constexpr uint32_t StartSystem = 1;
constexpr uint32_t StartAuto = 2;
constexpr uint32_t StartDemand = 3;
constexpr uint32_t StartDisabled = 4;
} // namespace winsvc

constexpr uint32_t ERROR_ACCESS_DENIED_CODE = 5;
constexpr uint32_t ERROR_INVALID_HANDLE_CODE = 6;
constexpr uint32_t ERROR_INVALID_PARAMETER_CODE = 87;
constexpr uint32_t ERROR_SERVICE_REQUEST_TIMEOUT_CODE = 1053;
constexpr uint32_t ERROR_SERVICE_ALREADY_RUNNING_CODE = 1056;
constexpr uint32_t ERROR_SERVICE_DISABLED_CODE = 1058;
constexpr uint32_t ERROR_SERVICE_DOES_NOT_EXIST_CODE = 1060;
constexpr uint32_t ERROR_SERVICE_CANNOT_ACCEPT_CTRL_CODE = 1061;
constexpr uint32_t ERROR_SERVICE_NOT_ACTIVE_CODE = 1062;

struct TServiceStatusInfo {
    uint32_t CurrentState = 0;
    uint32_t CheckPoint = 0;
    uint32_t WaitHint = 0;
};

class IServiceHandle {
public:
    virtual ~IServiceHandle() = default;
    virtual bool Start() = 0;                                                // StartServiceW, no arguments
    virtual bool Control(uint32_t code, TServiceStatusInfo& status) = 0;    // ControlService
    virtual bool QueryStatus(TServiceStatusInfo& status) = 0;               // QueryServiceStatus
    virtual bool QueryStartType(uint32_t& startType) = 0;                   // QueryServiceConfigW (size, then data)
    virtual bool ChangeStartType(uint32_t startType) = 0;                   // ChangeServiceConfigW, all else unchanged
    // QueryServiceStatusEx (SC_STATUS_PROCESS_INFO): the id of the process the service runs
    // in, 0 while it is stopped. Needs SERVICE_QUERY_STATUS. A backend without it says false.
    virtual bool QueryProcessId(uint32_t& processId) {
        processId = 0;
        return false;
    }
};

class IServiceManagerHandle {
public:
    virtual ~IServiceManagerHandle() = default;
    virtual std::unique_ptr<IServiceHandle> OpenService(const std::string& name,
                                                        uint32_t access) = 0;
};

class IServiceManager {
public:
    virtual ~IServiceManager() = default;
    // The local computer's manager, default database.
    virtual std::unique_ptr<IServiceManagerHandle> Open(uint32_t access) = 0;
    // Error code of the calling thread's last failed call.
    virtual uint32_t LastError() const = 0;
};

} // namespace cv
