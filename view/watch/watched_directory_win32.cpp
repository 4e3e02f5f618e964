/*
 * Holds the Windows directory watch's building blocks. WatchedDirectory keeps a directory handle
 * opened for overlapped reads, with one pending ReadDirectoryChangesW into its own buffer.
 * IsDirectoryAt compares file identities to tell whether a handle still names the directory at a
 * path, and ReadPageBatch and BatchNames walk a filled buffer's FILE_NOTIFY_INFORMATION chain. Ask
 * needs a successful Open first, and Close waits out the pending read before closing the handle.
 */
#include "view/watch/watched_directory_win32.h"

namespace view {

namespace {
bool SameName(const FILE_NOTIFY_INFORMATION& entry, const std::wstring& name) {
    // FileNameLength is in bytes and the name carries no terminating NUL, so it is passed as a
    // WCHAR count; TRUE makes the comparison ignore case.
    const int length = static_cast<int>(entry.FileNameLength / sizeof(WCHAR));
    return CompareStringOrdinal(entry.FileName, length, name.c_str(), static_cast<int>(name.size()),
                                TRUE) == CSTR_EQUAL;
}
}  // namespace

std::string Reason(const char* what, DWORD error) {
    // text starts empty, so a failed FormatMessageA leaves just the prefix, trimmed below to
    // "what:".
    char text[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                   text, sizeof text, nullptr);
    std::string reason = std::string(what) + ": " + text;
    // System messages end with a full stop and a line break; trailing spaces, full stops, CR and
    // LF are all stripped.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == ' ' || reason.back() == '.'))
        reason.pop_back();
    return reason;
}

bool IsDirectoryAt(HANDLE handle, const std::filesystem::path& path) {
    // Access 0 with backup semantics opens the directory only to read its identity; the volume
    // serial and 64-bit file index must all match, so a directory with a different index at the
    // same path gives false.
    const HANDLE now =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (now == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION watched{};
    BY_HANDLE_FILE_INFORMATION there{};
    const bool same = GetFileInformationByHandle(handle, &watched) &&
                      GetFileInformationByHandle(now, &there) &&
                      watched.dwVolumeSerialNumber == there.dwVolumeSerialNumber &&
                      watched.nFileIndexHigh == there.nFileIndexHigh &&
                      watched.nFileIndexLow == there.nFileIndexLow;
    CloseHandle(now);
    return same;
}

bool WatchedDirectory::Open(const std::filesystem::path& path) {
    Close();
    handle = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    return handle != INVALID_HANDLE_VALUE;
}

bool WatchedDirectory::Ask(DWORD filter) {
    // The event is reset before each read so that a wait on it sees only this read's completion.
    ResetEvent(overlapped.hEvent);
    return ReadDirectoryChangesW(handle, buffer, sizeof buffer, FALSE, filter, nullptr, &overlapped,
                                 nullptr) != 0;
}

void WatchedDirectory::Close() {
    if (handle == INVALID_HANDLE_VALUE) return;
    CancelIoEx(handle, &overlapped);
    DWORD ignored = 0;
    // Waiting with TRUE blocks until the cancelled read is done, so the system no longer writes
    // buffer or overlapped once the handle is closed.
    GetOverlappedResult(handle, &overlapped, &ignored, TRUE);
    CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
}

PageBatch ReadPageBatch(const char* buffer, DWORD size, const std::wstring& page_name) {
    if (size == 0) return PageBatch::kSettled;  // the buffer overflowed: only a look tells
    bool writing = false;
    for (DWORD at = 0;;) {
        const auto* entry = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer + at);
        if (SameName(*entry, page_name)) {
            // No close is told: a file made or written may be half-written.
            if (entry->Action != FILE_ACTION_ADDED && entry->Action != FILE_ACTION_MODIFIED)
                return PageBatch::kSettled;
            writing = true;
        }
        // NextEntryOffset 0 marks the last entry; otherwise it is the distance from this entry to
        // the next.
        if (entry->NextEntryOffset == 0) break;
        at += entry->NextEntryOffset;
    }
    return writing ? PageBatch::kWriting : PageBatch::kNothing;
}

bool BatchNames(const char* buffer, DWORD size, const std::wstring& dir_name) {
    // Zero bytes means the batch overflowed and its names are lost, so the directory is taken as
    // named.
    if (size == 0) return true;
    for (DWORD at = 0;;) {
        const auto* entry = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer + at);
        if (SameName(*entry, dir_name)) return true;
        if (entry->NextEntryOffset == 0) return false;
        at += entry->NextEntryOffset;
    }
}

}  // namespace view
