// Windows side of the page's directory watch: ReadDirectoryChangesW,
// overlapped, on the page's directory and on its parent, waited for by one
// small thread that posts what it sees to the I/O thread. At most one post is
// on its way at a time, in memory of the watch's own: what is seen meanwhile
// rides along with it, and the watch allocates nothing per change.
#include <windows.h>

#include <atomic>
#include <boost/asio/post.hpp>
#include <cstddef>
#include <thread>
#include <utility>

#include "view/watch/dir_watch.h"
#include "view/watch/post_memory.h"
#include "view/watch/watched_directory_win32.h"

namespace view {

namespace net = boost::asio;

namespace {
constexpr DWORD kDirFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                             FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE |
                             FILE_NOTIFY_CHANGE_ATTRIBUTES;
constexpr DWORD kParentFilter = FILE_NOTIFY_CHANGE_DIR_NAME;

}  // namespace

struct DirWatch::Impl : std::enable_shared_from_this<Impl> {
    Impl(net::io_context& io, const std::filesystem::path& page, Handler handler)
        : io(io),
          dir(page.parent_path()),
          parent(dir.parent_path()),
          page_name(page.filename().wstring()),
          dir_name(dir.filename().wstring()),
          handler(std::move(handler)) {}

    ~Impl() {
        if (stop_event) CloseHandle(stop_event);
        if (rewatch_event) CloseHandle(rewatch_event);
        if (dir_watch.overlapped.hEvent) CloseHandle(dir_watch.overlapped.hEvent);
        if (parent_watch.overlapped.hEvent) CloseHandle(parent_watch.overlapped.hEvent);
    }

    // Watches whatever directory is at the page's directory's path now.
    void WatchDir() {
        if (!dir_watch.Open(dir) || !dir_watch.Ask(kDirFilter)) dir_watch.Close();
    }

    // A watch back outweighs a settled change, which outweighs a file still
    // being written.
    static constexpr unsigned kWritingSeen = 1;
    static constexpr unsigned kSettledSeen = 2;
    static constexpr unsigned kWatchedAgainSeen = 4;

    // What the I/O thread runs: the changes seen since the last post.
    struct Delivery {
        std::shared_ptr<Impl> self;
        using allocator_type = PostAllocator<Delivery>;
        allocator_type get_allocator() const noexcept { return allocator_type(&self->post_memory); }
        void operator()() const {
            const unsigned seen = self->seen.exchange(0);
            if (self->stopped) return;
            self->handler(seen & kWatchedAgainSeen ? Change::kWatchedAgain
                          : seen & kSettledSeen    ? Change::kSettled
                                                   : Change::kWriting);
        }
    };

    void Tell(Change change) {
        const unsigned bit = change == Change::kWatchedAgain ? kWatchedAgainSeen
                             : change == Change::kSettled    ? kSettledSeen
                                                             : kWritingSeen;
        if (seen.fetch_or(bit) != 0) return;  // the post on its way takes it along
        net::post(io, Delivery{shared_from_this()});
    }

    void Run() {
        for (;;) {
            HANDLE waits[4] = {stop_event, rewatch_event, parent_watch.overlapped.hEvent,
                               dir_watch.overlapped.hEvent};
            const DWORD count = dir_watch.open() ? 4 : 3;
            const DWORD which = WaitForMultipleObjects(count, waits, FALSE, INFINITE);
            if (which == WAIT_OBJECT_0 || which == WAIT_FAILED) break;
            if (which == WAIT_OBJECT_0 + 1) {
                OnRewatch();
            } else if (which == WAIT_OBJECT_0 + 2) {
                OnParent();
            } else if (which == WAIT_OBJECT_0 + 3) {
                OnDir();
            }
        }
        dir_watch.Close();
        parent_watch.Close();
    }

    // The parent's watch, put back once a directory is at its path where it
    // was lost or watches one removed since; the directory's follows.
    void OnRewatch() {
        if (parent_watch.open() && IsDirectoryAt(parent_watch.handle, parent)) return;
        if (!parent_watch.Open(parent) || !parent_watch.Ask(kParentFilter)) {
            parent_watch.Close();
            ResetEvent(parent_watch.overlapped.hEvent);
            return;
        }
        WatchDir();
        Tell(Change::kWatchedAgain);
    }

    void OnParent() {
        DWORD size = 0;
        const bool ok =
            GetOverlappedResult(parent_watch.handle, &parent_watch.overlapped, &size, FALSE);
        const bool moved = !ok || BatchNames(parent_watch.buffer, size, dir_name);
        if (moved) {
            WatchDir();
            Tell(Change::kSettled);
        }
        if (!parent_watch.Ask(kParentFilter)) parent_watch.Close();
        if (!parent_watch.open()) ResetEvent(parent_watch.overlapped.hEvent);
    }

    void OnDir() {
        DWORD size = 0;
        const bool ok = GetOverlappedResult(dir_watch.handle, &dir_watch.overlapped, &size, FALSE);
        if (!ok) {
            // The directory went away under the handle: the parent's watch
            // tells when another comes.
            dir_watch.Close();
            WatchDir();
            Tell(Change::kSettled);
            return;
        }
        switch (ReadPageBatch(dir_watch.buffer, size, page_name)) {
            case PageBatch::kSettled:
                Tell(Change::kSettled);
                break;
            case PageBatch::kWriting:
                Tell(Change::kWriting);
                break;
            case PageBatch::kNothing:
                break;
        }
        if (!dir_watch.Ask(kDirFilter)) {
            dir_watch.Close();
            WatchDir();
        }
    }

    net::io_context& io;
    const std::filesystem::path dir;
    const std::filesystem::path parent;
    const std::wstring page_name;
    const std::wstring dir_name;
    const Handler handler;
    HANDLE stop_event = nullptr;
    HANDLE rewatch_event = nullptr;  // auto-reset: Rewatch asks the thread to look
    WatchedDirectory dir_watch;
    WatchedDirectory parent_watch;
    std::thread thread;
    std::atomic<bool> stopped{false};
    std::atomic<unsigned> seen{0};  // changes not yet delivered
    PostMemory post_memory;
};

DirWatch::DirWatch(net::io_context& io, std::filesystem::path page, Handler handler)
    : impl_(std::make_shared<Impl>(io, page, std::move(handler))) {}

DirWatch::~DirWatch() { Stop(); }

bool DirWatch::Start(std::string* why) {
    Impl& impl = *impl_;
    impl.stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    impl.rewatch_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    impl.dir_watch.overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    impl.parent_watch.overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!impl.stop_event || !impl.rewatch_event || !impl.dir_watch.overlapped.hEvent ||
        !impl.parent_watch.overlapped.hEvent) {
        *why = Reason("CreateEvent", GetLastError());
        return false;
    }
    // A share that gives no notifications refuses the first request.
    if (!impl.parent_watch.Open(impl.parent) || !impl.parent_watch.Ask(kParentFilter)) {
        *why = Reason("ReadDirectoryChangesW", GetLastError());
        impl.parent_watch.Close();
        return false;
    }
    impl.WatchDir();
    impl.thread = std::thread([self = impl_] { self->Run(); });
    return true;
}

void DirWatch::Rewatch() {
    if (!impl_->stopped && impl_->rewatch_event) SetEvent(impl_->rewatch_event);
}

void DirWatch::Stop() {
    if (impl_->stopped.exchange(true)) return;
    if (impl_->thread.joinable()) {
        SetEvent(impl_->stop_event);
        impl_->thread.join();
    }
}

}  // namespace view
