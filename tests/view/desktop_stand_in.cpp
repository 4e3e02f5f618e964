// What a Windows desktop does with a program, for a test under Wine:
//   desktop_stand_in browser RECORD URL
//       the browser registered for http: appends URL and a line end to RECORD.
//   desktop_stand_in explorer PROGRAM [ARGUMENTS...]
//       starts PROGRAM as Explorer does, in a console of its own;
//   desktop_stand_in prompt PROGRAM [ARGUMENTS...]
//       starts PROGRAM as a command prompt does, in the console it has itself.
// Either way PROGRAM's standard output and error are this one's, so that the
// test reads what it prints. When this one's standard input ends (the test
// closes it) PROGRAM gets Ctrl-C in its console, as a person would press it,
// and is ended outright if it has not stopped 60 s later, or as soon as this
// one ends. It ends once whatever PROGRAM started has ended too (at most
// 60 s more); the exit status is PROGRAM's.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

int Record(const wchar_t* record, const wchar_t* url) {
    FILE* file = _wfopen(record, L"ab");
    if (!file) return 1;
    const std::wstring wide = url;
    const std::string line = std::string(wide.begin(), wide.end()) + "\n";
    const bool written = std::fwrite(line.data(), 1, line.size(), file) == line.size();
    return std::fclose(file) == 0 && written ? 0 : 1;
}

// Each argument quoted as CommandLineToArgvW reads it back.
std::wstring CommandLine(int count, wchar_t** arguments) {
    std::wstring line;
    for (int i = 0; i < count; ++i) {
        if (i > 0) line += L' ';
        line += L'"';
        std::size_t backslashes = 0;
        for (const wchar_t* c = arguments[i]; *c; ++c) {
            if (*c == L'\\') {
                ++backslashes;
                continue;
            }
            line.append(*c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
            backslashes = 0;
            line += *c;
        }
        line.append(2 * backslashes, L'\\');
        line += L'"';
    }
    return line;
}

HANDLE Inheritable(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return handle;
}

struct Watch {
    HANDLE input;
    HANDLE program;
    DWORD program_id;
};

// Reads standard input to its end, then stops the program.
DWORD WINAPI StopAtEndOfInput(void* context) {
    const Watch* watch = static_cast<const Watch*>(context);
    char buffer[256];
    DWORD got = 0;
    while (ReadFile(watch->input, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    }
    // The Ctrl-C reaches every process of the console: not this one.
    SetConsoleCtrlHandler(nullptr, TRUE);
    FreeConsole();
    if (!AttachConsole(watch->program_id) || !GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) ||
        WaitForSingleObject(watch->program, 60000) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "desktop_stand_in: no clean stop: error %lu\n", GetLastError());
        TerminateProcess(watch->program, 1);
    }
    return 0;
}

int Start(bool own_console, int count, wchar_t** arguments) {
    // Taken before a console of our own takes their place.
    Watch watch{GetStdHandle(STD_INPUT_HANDLE), nullptr};
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = Inheritable(STD_OUTPUT_HANDLE);
    startup.hStdError = Inheritable(STD_ERROR_HANDLE);
    if (!own_console) {
        FreeConsole();
        if (!AllocConsole()) {
            std::fprintf(stderr, "desktop_stand_in: no console: error %lu\n", GetLastError());
            return 125;
        }
    }
    // Whatever it starts ends with this program, should the test stop it.
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    std::wstring line = CommandLine(count, arguments);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                        (own_console ? CREATE_NEW_CONSOLE : 0) | CREATE_SUSPENDED, nullptr, nullptr,
                        &startup, &process)) {
        std::fprintf(stderr, "desktop_stand_in: cannot start %ls: error %lu\n", arguments[0],
                     GetLastError());
        return 126;
    }
    AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
    watch.program = process.hProcess;
    watch.program_id = process.dwProcessId;
    CreateThread(nullptr, 0, StopAtEndOfInput, &watch, 0, nullptr);
    WaitForSingleObject(process.hProcess, INFINITE);
    // What the program started (a browser) has its say before the job ends it.
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    for (int look = 0; look < 600; ++look) {
        if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting,
                                       sizeof accounting, nullptr) ||
            accounting.ActiveProcesses == 0)
            break;
        Sleep(100);
    }
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    return static_cast<int>(status);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring role = argc > 1 ? argv[1] : L"";
    if (role == L"browser" && argc == 4) return Record(argv[2], argv[3]);
    if ((role == L"explorer" || role == L"prompt") && argc > 2)
        return Start(role == L"explorer", argc - 2, argv + 2);
    std::fprintf(stderr,
                 "usage: desktop_stand_in browser RECORD URL\n"
                 "       desktop_stand_in explorer|prompt PROGRAM [ARGUMENTS...]\n");
    return 2;
}
