#include "Win32Shell.h"

#include "Win32Text.h"

#include <windows.h>
#include <shellapi.h>

namespace cv {

bool TWin32Shell::Execute(const std::string& file, const std::string& parameters,
                          const std::string& workingFolder) {
    const std::wstring f = win32::Widen(file), p = win32::Widen(parameters),
                       d = win32::Widen(workingFolder);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // A file that cannot be started is not reported: no error box of the shell's own.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.hwnd = GetActiveWindow();
    info.lpVerb = nullptr; // the default verb
    info.lpFile = f.c_str();
    info.lpParameters = p.empty() ? nullptr : p.c_str();
    info.lpDirectory = d.empty() ? nullptr : d.c_str();
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&info) != FALSE;
}

} // namespace cv
