// Windows side of the programs' platform layer: LoadLibraryA and
// GetProcAddress, the executable found through GetModuleFileNameA, file
// attributes and a read that shares everything, so the driver's rename over
// the page never fails because the view has it open, and that refuses a
// reparse point (a link).
#include <winsock2.h>
#include <ws2tcpip.h>
// the socket headers before windows.h
#include <windows.h>
// windows.h first
#include <bcrypt.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/programs/platform.h"
#include "platform/programs/system_message_win32.h"

namespace platform::programs {

const char kModuleFileName[] = "lumivane.dll";
const char kModuleExtension[] = ".dll";

// Copies the system's text for `code` into a zeroed buffer, so a failed FormatMessageA leaves an
// empty string, then trims trailing line ends and spaces: "Access is denied.\r\n" comes back as
// "Access is denied.".
std::string SystemMessage(DWORD code) {
    char reason[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                   reason, sizeof reason, nullptr);
    std::string text = reason;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

namespace {}  // namespace

// On failure this returns null and fills `*error` as "error N" or "error N: text", so the caller
// must pass a non-null `error`. On success `*error` is left as it was.
void* LoadModule(const std::string& path, std::string* error) {
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) {
        const DWORD code = GetLastError();
        const std::string text = SystemMessage(code);
        *error = "error " + std::to_string(code) + (text.empty() ? "" : ": " + text);
    }
    return reinterpret_cast<void*>(module);
}

void* FindExport(void* module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void UnloadModule(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }

// Returns the folder with its trailing separator, or "" when the name cannot be read or fills the
// buffer. GetModuleFileNameA reports a cut-off name by returning the full buffer size, so `length
// >= sizeof self` rejects it. Example: "C:\tools\app.exe" gives "C:\tools\".
std::string ExecutableFolder() {
    char self[MAX_PATH] = "";
    const DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    if (length == 0 || length >= sizeof self) return "";
    const std::string path(self, length);
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The folder already ends in a separator, so the file name is appended directly. An empty folder
// leaves the bare file name.
std::string DefaultModulePath() { return ExecutableFolder() + kModuleFileName; }

namespace {
// Joins the two 32-bit halves into one 64-bit count: high 1 and low 5 give 4294967301.
std::uint64_t Ticks(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}
}  // namespace

// Directories and reparse points are refused here, as ReadWholeFile refuses them, so a stamp is
// only taken of something that could be read as a page.
bool ReadFileStamp(const std::filesystem::path& path, FileStamp* stamp) {
    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return false;
    stamp->size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // Each new page is a new file renamed into place: its creation time tells it apart.
    stamp->identity = Ticks(info.ftCreationTime);
    stamp->modified = Ticks(info.ftLastWriteTime);
    // No attribute read here feeds this field, so it stays zero.
    stamp->changed = 0;
    return true;
}

bool ReadWholeFile(const std::filesystem::path& path, std::string* bytes) {
    // The reparse point itself is opened, not what it points at, and refused.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    // The handle must name a disk file that is neither a directory nor a reparse point, and its
    // size must be no more than kPageFileLimit before any byte is read. This rules out pipes and
    // character devices as well as oversized files.
    const bool regular =
        GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
        info.nFileSizeHigh == 0 && info.nFileSizeLow <= kPageFileLimit;
    if (!regular) {
        CloseHandle(file);
        return false;
    }
    // Read one byte past the bound: a file that grew past it since is no page either.
    bytes->resize(kPageFileLimit + 1);
    std::size_t have = 0;
    bool ok = true;
    // Stops at end of file (`got == 0`) or on a read error. Example: with a limit of L, a file
    // that has grown to L+5 fills all L+1 bytes and is refused.
    while (have < bytes->size()) {
        DWORD got = 0;
        if (!ReadFile(file, &(*bytes)[have], static_cast<DWORD>(bytes->size() - have), &got,
                      nullptr)) {
            ok = false;
            break;
        }
        if (got == 0) break;
        have += got;
    }
    CloseHandle(file);
    // On failure `bytes` still holds whatever was read, so callers should check the result, not
    // the contents.
    bytes->resize(have);
    return ok && have <= kPageFileLimit;
}

// A missing path or unreadable attributes count as not a link.
bool IsLink(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// An empty answer means the target may be replaced, which includes a target or folder that does
// not exist yet. Any other attribute failure returns the system's message.
std::string WhyNotReplaceable(const std::filesystem::path& target) {
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? ""
                                                                            : SystemMessage(code);
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "it is a directory";
    if (attributes & FILE_ATTRIBUTE_DEVICE) return "it is a device";
    if (attributes & FILE_ATTRIBUTE_READONLY) return "it is read-only";
    return "";
}

bool ReplaceWithNewFile(const std::filesystem::path& target, std::string_view bytes,
                        std::string* why) {
    unsigned char random[8];
    if (!RandomBytes(random, sizeof random)) {
        *why = "no random name from the system";
        return false;
    }
    // Builds eight lowercase letters from the random bytes by `byte % 26`, so 27 becomes 'b'. The
    // temporary name is a dot, the target's file name, a dot, and these letters, in the target's
    // own folder.
    std::wstring suffix = L".";
    for (const unsigned char byte : random) suffix += static_cast<wchar_t>(L'a' + byte % 26);
    const std::filesystem::path name =
        target.parent_path() / (L"." + target.filename().wstring() + suffix);
    // CREATE_NEW fails if that name already exists, so an existing file is never written over. A
    // share mode of 0 keeps others from opening the file while it is written.
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *why = SystemMessage(GetLastError());
        return false;
    }
    bool ok = true;
    while (ok && !bytes.empty()) {
        DWORD wrote = 0;
        // A write that takes 0 bytes counts as a failure, which keeps the loop from spinning.
        ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr) &&
             wrote > 0;
        bytes.remove_prefix(wrote);
    }
    // The error is captured before CloseHandle, which could replace it. A failed close still
    // counts, since some write errors only appear at close.
    DWORD failure = ok ? 0 : GetLastError();
    if (!CloseHandle(file) && ok) {
        ok = false;
        failure = GetLastError();
    }
    // Runs only after the temporary file is fully written and closed. Write-through makes the call
    // return only once the move has been flushed.
    if (ok && !MoveFileExW(name.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        failure = GetLastError();
    }
    // On any failure the temporary file is deleted and `why` gets the message, which may be empty
    // if the system has no text for that code.
    if (!ok) {
        DeleteFileW(name.c_str());
        *why = SystemMessage(failure);
    }
    return ok;
}

bool WriteStandardOutput(std::string_view bytes) {
    // Flushes first, so bytes already buffered go out before the mode changes. Binary mode then
    // stops "\n" from being written as "\r\n".
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
           std::fflush(stdout) == 0;
}

void IgnoreBrokenPipe() {}

void LowerThisThreadsPriority() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

// The system's heap gives large blocks back as they are freed.
void ReturnLargeBlocksWhenFreed() {}

const bool kReuseListenAddress = false;

// Winsock's sockets are not C run-time descriptors: no limit to raise.
std::size_t RaiseDescriptorLimit() { return 0; }

// A return of 0 means success. The null algorithm handle together with the system-preferred flag
// selects the system's default generator.
bool RandomBytes(unsigned char* bytes, std::size_t size) {
    return BCryptGenRandom(nullptr, bytes, static_cast<ULONG>(size),
                           BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

// Windows resolves its own host name to the addresses of every adapter.
std::vector<std::string> LocalAddresses() {
    std::vector<std::string> addresses;
    char host[256] = {};
    addrinfo* list = nullptr;
    // An empty list comes back if the host name or its lookup fails.
    if (gethostname(host, sizeof host) != 0 || getaddrinfo(host, nullptr, nullptr, &list) != 0)
        return addresses;
    // Entries that cannot be turned into numeric text are skipped. The rest keep the lookup's
    // order, and repeats are not removed.
    for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        if (getnameinfo(entry->ai_addr, static_cast<int>(entry->ai_addrlen), text, sizeof text,
                        nullptr, 0, NI_NUMERICHOST) == 0)
            addresses.push_back(text);
    }
    freeaddrinfo(list);
    return addresses;
}

}  // namespace platform::programs
