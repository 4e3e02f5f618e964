// The Windows directory watch's parts that decide what a directory handle is
// and what a batch of its changes says: a handle with its pending
// ReadDirectoryChangesW, whether it still is the directory at its path, and
// what the names in a batch tell. dir_watch_win32.cpp puts them to work.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

namespace view {

// "what: the system's message", without its trailing full stop and line end.
std::string Reason(const char* what, DWORD error);

// True when `handle` is the directory at `path` now, not one removed since
// (Wine tells nothing on a removed directory's handle).
bool IsDirectoryAt(HANDLE handle, const std::filesystem::path& path);

// One directory handle with its pending read of changes.
struct WatchedDirectory {
    HANDLE handle = INVALID_HANDLE_VALUE;
    OVERLAPPED overlapped{};
    alignas(DWORD) char buffer[16384];

    // Opens the directory at `path` now (closing the one before).
    bool Open(const std::filesystem::path& path);
    // Asks for the next batch of changes that `filter` names.
    bool Ask(DWORD filter);
    // Cancels the pending read, waits for it, and closes the handle.
    void Close();

    bool open() const { return handle != INVALID_HANDLE_VALUE; }
};

// What a batch of the page's directory's changes says about the page.
enum class PageBatch {
    kNothing,  // no word of the page
    kWriting,  // made or written: no close is told, so it may be half-written
    kSettled,  // renamed, removed, or the batch overflowed: look now
};
PageBatch ReadPageBatch(const char* buffer, DWORD size, const std::wstring& page_name);

// True when a batch of the parent's changes names `dir_name`, or overflowed
// (zero bytes: the names are lost).
bool BatchNames(const char* buffer, DWORD size, const std::wstring& dir_name);

}  // namespace view
