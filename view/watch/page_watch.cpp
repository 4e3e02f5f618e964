/*
 * PageWatch turns looks at one page file into a ScreenState. Poll reads the file only when its
 * stamp moved or the previous Poll saw a change, while Read reads it regardless. Both go through
 * Look, which decodes rows only when their bytes differ and needs two misses in a row before
 * calling the page gone. PageFollow drives a PageWatch from Boost.Asio timers and directory
 * notifications: a settled notification or a settle timer reads at once, a writing notification
 * first waits out settle_time, and a repeating tick either polls or, with notifications, rewatches
 * and takes a safety look. Each look that changes the state calls the changed callback.
 */
#include "view/watch/page_watch.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace view {

PageWatch::PageWatch(std::filesystem::path page, Encoding encoding)
    : page_(std::move(page)), directory_(page_.parent_path()), encoding_(encoding) {}

std::optional<platform::programs::FileStamp> PageWatch::Stamp() {
    // Nothing is read through a link, the page's directory included.
    const bool through_link = platform::programs::IsLink(directory_);
    // said_link_ limits the message to one per stretch of the directory being a link; it is
    // cleared once the directory stops being one, so a later link is reported again.
    if (through_link && !said_link_)
        std::fprintf(stderr, "lumivane-view: %s is a link; no page is read through it\n",
                     directory_.u8string().c_str());
    said_link_ = through_link;
    platform::programs::FileStamp now;
    if (through_link || !platform::programs::ReadFileStamp(page_, &now)) return std::nullopt;
    return now;
}

bool PageWatch::Poll() {
    const std::optional<platform::programs::FileStamp> stamp = Stamp();
    // The first Poll always counts as a change, since stamp_ holds nothing meaningful before any
    // look.
    const bool file_changed = !looked_ || stamp != stamp_;
    if (!file_changed && !recheck_) return false;
    // With an unchanged stamp, one extra read happens only after a Poll that saw a change: changed
    // (read, recheck_ true), then same (read again, recheck_ false), then same (returns false
    // without reading).
    recheck_ = file_changed;
    return Look(stamp);
}

bool PageWatch::Read() {
    const std::optional<platform::programs::FileStamp> stamp = Stamp();
    // Told of the change, this look sees it; a later one is told again.
    recheck_ = false;
    return Look(stamp);
}

// stamp_ is saved even when the read fails, so a later Poll with the same missing stamp reads
// again only when recheck_ asks.
bool PageWatch::Look(const std::optional<platform::programs::FileStamp>& stamp) {
    looked_ = true;
    stamp_ = stamp;
    bool whole = false;
    if (stamp) {
        ++reads_;
        whole =
            platform::programs::ReadWholeFile(page_, &bytes_) && ReadRowBytes(bytes_, &read_rows_);
    }
    if (!whole) {
        // A page rewritten in place can be caught half-written: only a second
        // miss in a row says the page is gone. The rows stay as they were.
        if (++misses_ >= 2 && state_.found) {
            state_.found = false;
            return true;
        }
        return false;
    }
    misses_ = 0;

    bool changed = false;
    if (!state_.found) {
        state_.found = true;
        changed = true;
    }
    // version 0 forces a decode on the first good read, even when its bytes equal the empty
    // initial rows.
    if (state_.version == 0 || read_rows_ != state_.bytes) {
        for (int row = 0; row < kRowCount; ++row)
            DecodeInto(read_rows_[row], encoding_, &state_.rows[row]);
        // The old rows' strings take the next read, room and all.
        std::swap(state_.bytes, read_rows_);
        ++state_.version;
        changed = true;
    }
    return changed;
}

PageFollow::PageFollow(boost::asio::io_context& io, PageWatch& watch, FollowSettings settings,
                       std::function<void()> changed)
    : watch_(watch),
      settings_(settings),
      changed_(std::move(changed)),
      dir_watch_(io, watch.page(), [this](DirWatch::Change change) { OnChange(change); }),
      tick_(io),
      settle_(io) {}

void PageFollow::Start() {
    const char* notified_only = std::getenv("LUMIVANE_TEST_NOTIFIED_ONLY");
    if (notified_only != nullptr && std::string(notified_only) == "1")
        settings_.safety_look = false;
    // The watch goes first, so that a change during the first look is told.
    std::string why;
    // notifying_ is true only when notify is on and DirWatch::Start succeeded; otherwise the tick
    // below runs at poll_interval.
    notifying_ = settings_.notify && dir_watch_.Start(&why);
    if (settings_.notify && !notifying_)
        std::fprintf(stderr,
                     "lumivane-view: no change notifications for %s (%s); looking at the page "
                     "every %lld ms instead\n",
                     watch_.page().parent_path().u8string().c_str(), why.c_str(),
                     static_cast<long long>(settings_.poll_interval.count()));
    LookNow(true);
    ArmTick(notifying_ ? settings_.safety_interval : settings_.poll_interval);
}

void PageFollow::Stop() {
    // stopped_ makes any handler already queued return without looking.
    stopped_ = true;
    dir_watch_.Stop();
    tick_.cancel();
    settle_.cancel();
}

void PageFollow::OnChange(DirWatch::Change change) {
    if (stopped_) return;
    if (change == DirWatch::Change::kWriting) {
        ++counts_.told_writing;
        // A writing notification only starts the settle timer; ArmSettle leaves an armed one
        // alone, so the look comes settle_time after the first write of a stream.
        return ArmSettle(settings_.settle_time);
    }
    if (change == DirWatch::Change::kSettled) ++counts_.told_settled;
    if (change == DirWatch::Change::kWatchedAgain) {
        ++counts_.watched_again;
        std::fprintf(stderr, "lumivane-view: %s is back; watching it for changes again\n",
                     watch_.page().parent_path().parent_path().u8string().c_str());
    }
    LookNow(true);
}

bool PageFollow::LookNow(bool read) {
    if (settle_armed_) {
        ++settle_round_;  // a wait already ended, its handler queued, is dropped too
        // Any look replaces a pending settle look, since it sees the same file.
        settle_.cancel();
        settle_armed_ = false;
    }
    const bool changed = read ? watch_.Read() : watch_.Poll();
    if (changed) changed_();
    // After a first miss a confirm look is armed for confirm_time; that look either finds the page
    // or, by a second miss, clears found.
    if (watch_.Unsure()) ArmSettle(settings_.confirm_time);
    return changed;
}

void PageFollow::ArmSettle(std::chrono::milliseconds after) {
    if (settle_armed_) return;  // a stream of writes must not put the look off for ever
    settle_armed_ = true;
    settle_.expires_after(after);
    settle_.async_wait(
        [self = shared_from_this(), round = settle_round_](const boost::system::error_code& error) {
            if (error || self->stopped_ || round != self->settle_round_) return;
            self->settle_armed_ = false;
            self->LookNow(true);
        });
}

void PageFollow::ArmTick(std::chrono::milliseconds after) {
    tick_.expires_after(after);
    tick_.async_wait([self = shared_from_this(), after](const boost::system::error_code& error) {
        if (error || self->stopped_) return;
        ++self->counts_.ticks;
        // Rewatch runs on every tick while notifying, even with safety_look off.
        if (self->notifying_) self->dir_watch_.Rewatch();
        // Ticks use Poll, so an unchanged stamp costs no read.
        if ((!self->notifying_ || self->settings_.safety_look) && self->LookNow(false))
            ++self->counts_.tick_changes;
        self->ArmTick(after);
    });
}

}  // namespace view
