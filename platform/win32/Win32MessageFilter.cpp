/*
 * Lets a window accept WM_COMMAND and one caller-chosen message from less privileged processes,
 * using whichever user32 message-filter call this Windows offers. Both entry points are looked up
 * once, on first use of Entries, and kept in a function-local static; before Windows 7, or when a
 * lookup throws, both stay null. AllowElevatedMessages prefers the per-window form, falls back to
 * the process-wide one, and reports which one it used; the filter calls' own results are not
 * checked.
 */
#include "Win32MessageFilter.h"

#include "Win32Text.h"

#include <windows.h>

#include <versionhelpers.h>

#include <exception>
#include <string>

namespace cv {
namespace {

using TChangeWindowMessageFilter = BOOL(WINAPI*)(UINT, DWORD);
using TChangeWindowMessageFilterEx = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);

constexpr DWORD kMsgFltAdd = 1;
constexpr DWORD kMsgFltAllow = 1;

struct TFilterEntries {
    TChangeWindowMessageFilter Filter = nullptr;
    TChangeWindowMessageFilterEx FilterEx = nullptr;
};

TFilterEntries LookupEntries() {
    TFilterEntries e;
    try {
        if (::IsWindows7OrGreater()) {
            e.Filter = win32::LookupProc<TChangeWindowMessageFilter>(L"user32.dll",
                                                                     "ChangeWindowMessageFilter");
            e.FilterEx = win32::LookupProc<TChangeWindowMessageFilterEx>(
                L"user32.dll", "ChangeWindowMessageFilterEx");
        }
    } catch (const std::exception& ex) {
        ::OutputDebugStringW(win32::Widen(std::string("INIT VistaTools: ") + ex.what()).c_str());
        // A partial lookup is dropped, so neither form is left half available.
        e = {};
    }
    return e;
}

const TFilterEntries& Entries() {
    static const TFilterEntries entries = LookupEntries();
    return entries;
}

} // namespace

TMessageFilterCall AllowElevatedMessages(uintptr_t window, uint32_t extraMessage) {
    const TFilterEntries& e = Entries();
    HWND hwnd = reinterpret_cast<HWND>(window);
    if (e.FilterEx) {
        e.FilterEx(hwnd, WM_COMMAND, kMsgFltAllow, nullptr);
        e.FilterEx(hwnd, extraMessage, kMsgFltAllow, nullptr);
        return TMessageFilterCall::mfc_FilterEx;
    }
    if (e.Filter) {
        e.Filter(WM_COMMAND, kMsgFltAdd);
        e.Filter(extraMessage, kMsgFltAdd);
        return TMessageFilterCall::mfc_Filter;
    }
    return TMessageFilterCall::mfc_None;
}

} // namespace cv
