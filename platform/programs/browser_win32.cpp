// Windows side of opening the view: the console's process list, and the
// shell's "open" on the URL, which starts whatever browser is registered for
// http.
#include <windows.h>
// windows.h first
#include <objbase.h>
#include <shellapi.h>

#include "platform/programs/platform.h"
#include "platform/programs/system_message_win32.h"

namespace platform::programs {

// Explorer gives a console program a console of its own, which it alone is
// attached to; a command prompt shares its console with what it starts. No
// console at all (a program started detached) is neither.
bool HasConsoleOfItsOwn() {
    DWORD processes[2] = {};
    return GetConsoleProcessList(processes, 2) == 1;
}

namespace {
// The error's number and the system's words for it.
std::string Failure(DWORD code) {
    const std::string text = SystemMessage(code);
    return "error " + std::to_string(code) + (text.empty() ? "" : ": " + text);
}
}  // namespace

bool OpenInBrowser(const std::string& url, std::string* why) {
    // A handler the shell delegates to may be a COM object: the shell asks
    // for COM set up on the calling thread, without OLE1's DDE.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // The URL is the view's own: ASCII alone.
    const std::wstring wide(url.begin(), url.end());
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    const DWORD failure = GetLastError();
    if (SUCCEEDED(com)) CoUninitialize();
    if (result > 32) return true;
    *why = Failure(failure);
    return false;
}

}  // namespace platform::programs
