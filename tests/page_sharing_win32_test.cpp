// The page among other Windows processes that hold it: readers that open it
// sharing everything (as the live view does) or through the C run-time's
// fopen, a second writer (lumivane-host) and the live view itself. The
// readers are this program started again with --reader.
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <winsock2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/driver_session.h"
#include "tests/support/files.h"
#include "tests/support/loops.h"
#include "tests/support/page_oracle.h"

namespace fs = std::filesystem;
using testhost::DriverSession;

namespace {

// --- the reader ------------------------------------------------------------------

// Reads the page whole, again and again, until `stop` exists; after its
// first whole read it makes `out` + ".ready". Then writes "<reads> <empty>
// <without refresh> <failed opens> <changes>" into `out`, changes being the
// reads that found other bytes than the read before.
int RunReader(const char* how, const char* page, const char* stop, const char* out) {
    const bool through_crt = std::strcmp(how, "crt") == 0;
    const std::string refresh = testhost::OracleRefreshLine();
    long reads = 0, empty = 0, no_refresh = 0, failed_opens = 0, changes = 0;
    static char buffer[64 * 1024];
    std::string last;
    for (long round = 0;; ++round) {
        if (round % 64 == 0 && GetFileAttributesA(stop) != INVALID_FILE_ATTRIBUTES) break;
        std::size_t size = 0;
        if (through_crt) {
            std::FILE* file = std::fopen(page, "rb");
            if (file == nullptr) {
                ++failed_opens;
                continue;
            }
            size = std::fread(buffer, 1, sizeof buffer, file);
            std::fclose(file);
        } else {
            const HANDLE file = CreateFileA(page, GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE) {
                ++failed_opens;
                continue;
            }
            DWORD got = 0;
            while (size < sizeof buffer &&
                   ReadFile(file, buffer + size, static_cast<DWORD>(sizeof buffer - size), &got,
                            nullptr) &&
                   got > 0)
                size += got;
            CloseHandle(file);
        }
        ++reads;
        const std::string bytes(buffer, size);
        if (size == 0)
            ++empty;
        else if (bytes.find(refresh) == std::string::npos)
            ++no_refresh;
        if (reads == 1) {
            std::FILE* ready = std::fopen((std::string(out) + ".ready").c_str(), "w");
            if (ready != nullptr) std::fclose(ready);
        } else if (bytes != last) {
            ++changes;
        }
        last = bytes;
    }
    std::FILE* result = std::fopen(out, "w");
    if (result == nullptr) return 2;
    std::fprintf(result, "%ld %ld %ld %ld %ld\n", reads, empty, no_refresh, failed_opens, changes);
    std::fclose(result);
    return 0;
}

// --- processes -------------------------------------------------------------------

std::string ThisProgram() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    return path;
}

// Starts `command_line` in `directory`, its standard output into `output`
// when one is given; its process handle, or null.
HANDLE Start(const std::string& command_line, const fs::path& directory,
             const fs::path& output = {}) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    HANDLE out = INVALID_HANDLE_VALUE;
    if (!output.empty()) {
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        out = CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (out == INVALID_HANDLE_VALUE) return nullptr;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = out;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    PROCESS_INFORMATION process{};
    std::string line = command_line;
    const BOOL started =
        CreateProcessA(nullptr, line.data(), nullptr, nullptr, out != INVALID_HANDLE_VALUE, 0,
                       nullptr, directory.string().c_str(), &startup, &process);
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    if (!started) return nullptr;
    CloseHandle(process.hThread);
    return process.hProcess;
}

// The port in the view's start line ("Lumivane view: http://127.0.0.1:PORT/ ..."),
// once `output` holds it (5 minutes at most, which only a hung view takes); 0
// without one.
int ViewPort(const fs::path& output) {
    const std::string start = "Lumivane view: http://127.0.0.1:";
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (std::chrono::steady_clock::now() < give_up) {
        const std::string text = testhost::ReadFile(output);
        const std::size_t at = text.find(start);
        if (at != std::string::npos && text.find('/', at + start.size()) != std::string::npos)
            return std::atoi(text.c_str() + at + start.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

// The screen's version the view at `port` serves now (1 for the first page it
// saw, one more for each change it saw since); -1 when it can't be asked.
long ScreenVersion(int port) {
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return -1;
    long version = -1;
    const SOCKET peer = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string request =
        "GET /screen.json HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (peer != INVALID_SOCKET &&
        connect(peer, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        send(peer, request.data(), static_cast<int>(request.size()), 0) ==
            static_cast<int>(request.size())) {
        std::string reply;
        char buffer[4096];
        for (int got; (got = recv(peer, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, got);
        const std::size_t at = reply.find("\"version\":");
        if (at != std::string::npos) version = std::atol(reply.c_str() + at + 10);
    }
    if (peer != INVALID_SOCKET) closesocket(peer);
    WSACleanup();
    return version;
}

// Waits for the process (at most `seconds`) and returns its exit code; -1
// when it is still running then.
int Finish(HANDLE process, DWORD seconds = 300) {
    if (process == nullptr) return -1;
    DWORD code = 0;
    const bool ended = WaitForSingleObject(process, seconds * 1000) == WAIT_OBJECT_0;
    if (ended) GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return ended ? static_cast<int>(code) : -1;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

struct ReaderCounts {
    long reads = -1, empty = -1, no_refresh = -1, failed_opens = -1, changes = -1;
};

ReaderCounts ReadCounts(const fs::path& out) {
    ReaderCounts counts;
    const std::string text = testhost::ReadFile(out);
    std::sscanf(text.c_str(), "%ld %ld %ld %ld %ld", &counts.reads, &counts.empty,
                &counts.no_refresh, &counts.failed_opens, &counts.changes);
    return counts;
}

// One writer, 3,000 Writes (fewer in a slow run: testhost::Loops), and two readers holding the page
// all along: one sharing everything, one through fopen. No reader ever sees an empty page or one
// without its refresh element, no Write answers 0, and under 1% of the readers' opens fail. The
// writing starts once each reader has read the page, and each reader shows that it read while the
// writer wrote: a reader that only read before and after saw one change at most.
TEST(PageSharing, OneWriterWithTwoReadersHoldingThePage) {
    DriverSession driver;
    unsigned char flag = 0;
    ASSERT_EQ(driver.CallInit(&flag), "Lumivane v0.1");
    const fs::path page = driver.work_dir() / driver.RelativePagePath();
    const fs::path stop = driver.work_dir() / "stop";
    std::vector<HANDLE> readers;
    std::vector<fs::path> outs;
    for (const char* how : {"share", "crt"}) {
        outs.push_back(driver.work_dir() / (std::string("reader-") + how + ".txt"));
        readers.push_back(Start(Quoted(ThisProgram()) + " --reader " + how + " " +
                                    Quoted(page.string()) + " " + Quoted(stop.string()) + " " +
                                    Quoted(outs.back().string()),
                                driver.work_dir()));
        ASSERT_NE(readers.back(), nullptr);
    }
    // The readers are reading: each has read the page once. The time-out ends a hung reader.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    for (const fs::path& out : outs)
        while (!fs::exists(out.string() + ".ready") && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));

    int answered_0 = 0;
    const int writes = testhost::Loops(3000);
    for (int i = 0; i < writes; ++i) {
        driver.SetPosition(1, 3);
        const std::string text = "write " + std::to_string(i) + (i % 2 ? " and a longer tail" : "");
        if (driver.Write(text.c_str()) != 1) ++answered_0;
    }
    testhost::WriteFile(stop, "");
    for (HANDLE reader : readers) EXPECT_EQ(Finish(reader), 0);

    EXPECT_EQ(answered_0, 0);
    int readers_overlapping = 0;
    for (const fs::path& out : outs) {
        const ReaderCounts counts = ReadCounts(out);
        std::printf(
            "%s: %ld reads, %ld empty, %ld without the refresh element, %ld failed opens, "
            "%ld changes seen\n",
            out.filename().string().c_str(), counts.reads, counts.empty, counts.no_refresh,
            counts.failed_opens, counts.changes);
        if (counts.changes >= 2) ++readers_overlapping;
        EXPECT_GT(counts.reads, 0) << out;
        EXPECT_EQ(counts.empty, 0) << out;
        EXPECT_EQ(counts.no_refresh, 0) << out;
        // A handle with delete access on the new page would refuse the C
        // run-time's opens until it is closed; Wine renames without one.
        EXPECT_LT(counts.failed_opens * 100, counts.reads + counts.failed_opens) << out;
    }
    EXPECT_EQ(readers_overlapping, 2) << "a reader never read a page the writer wrote midway";
    EXPECT_EQ(testhost::Listing(driver.work_dir() / "logs"),
              (std::vector<std::string>{"index.htm", "lumivane.log"}));
}

// Two writers (this process and lumivane-host) and the live view watching
// the page: no Write of either answers 0 (the host exits 1 when one does).
// The writers start once the view has looked at the page, and the view shows
// that it followed them: it saw changes beyond the first page and the last.
TEST(PageSharing, TwoWritersAndTheViewNeverAnswer0) {
    const std::string view_program = LUMIVANE_VIEW_PROGRAM;
    if (view_program.empty()) GTEST_SKIP() << "lumivane-view is not built";
    DriverSession driver;
    unsigned char flag = 0;
    ASSERT_EQ(driver.CallInit(&flag), "Lumivane v0.1");

    const int writes = testhost::Loops(1500);
    std::string script;
    for (int i = 0; i < writes; ++i)
        script += "pos 1 4\nwrite host " + std::to_string(i) + (i % 2 ? " with a tail" : "") + "\n";
    testhost::WriteFile(driver.work_dir() / "writes.txt", script);

    const fs::path view_output = driver.work_dir() / "view.txt";
    const HANDLE view =
        Start(Quoted(view_program) + " --listen 127.0.0.1:0 " + Quoted(driver.work_dir().string()),
              driver.work_dir(), view_output);
    ASSERT_NE(view, nullptr);
    // Its start line comes once it listens: the writers start then.
    const int port = ViewPort(view_output);
    ASSERT_NE(port, 0) << testhost::ReadFile(view_output);
    const HANDLE host = Start(Quoted(LUMIVANE_HOST_PROGRAM) + " --fast --module " +
                                  Quoted(driver.module_path().string()) + " writes.txt",
                              driver.work_dir());
    ASSERT_NE(host, nullptr);

    int answered_0 = 0;
    for (int i = 0; i < writes; ++i) {
        driver.SetPosition(1, 3);
        const std::string text = "test " + std::to_string(i) + (i % 2 ? " with a tail" : "");
        if (driver.Write(text.c_str()) != 1) ++answered_0;
    }
    EXPECT_EQ(Finish(host), 0) << "a Write of lumivane-host answered 0";
    const long version = ScreenVersion(port);
    std::printf("the view saw %ld versions of the screen\n", version);
    EXPECT_GE(version, 3) << "the view saw no page the writers wrote midway";
    TerminateProcess(view, 0);
    Finish(view, 10);

    EXPECT_EQ(answered_0, 0);
    EXPECT_EQ(testhost::PageRows(driver.Page()).size(), 4u);  // whichever wrote last, whole
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "--reader") == 0)
        return RunReader(argv[2], argv[3], argv[4], argv[5]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
