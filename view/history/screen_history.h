// The screens the view has shown, kept for looking back: each change's time
// to the millisecond and the bytes of its rows, so that any encoding, size or
// theme can draw it later. The oldest go first past a count or an age.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "view/lcd/rows.h"

namespace view {

struct HistoryLimits {
    std::size_t count = 100000;                              // versions kept at most; 0 keeps none
    std::chrono::milliseconds age = std::chrono::hours(24);  // the oldest kept
};

struct KeptScreen {
    std::uint64_t version = 0;
    std::uint64_t position = 0;  // its place among every screen kept since the start, from 0
    std::int64_t time_ms = 0;    // when the view saw it, ms since 1970 (UTC)
    Rows bytes;                  // the rows as the host sent them
};

// A kept screen as it lies in the history: its rows are views of the kept
// bytes, valid while the history (or a copy of it) that gave them lives.
struct KeptRows {
    std::uint64_t version = 0;
    std::uint64_t position = 0;
    std::int64_t time_ms = 0;
    std::array<std::string_view, kRowCount> rows;
};

class ScreenHistory {
public:
    explicit ScreenHistory(HistoryLimits limits = {});
    // A copy is a snapshot: it shares the blocks of changes that are full,
    // which never change again, and copies only the newest, unfull one, so
    // that it is cheap to make and another thread may read it while this one
    // goes on keeping changes.
    ScreenHistory(const ScreenHistory& other);
    ScreenHistory& operator=(const ScreenHistory&) = delete;

    // Keeps the screen `bytes` of `version`, seen at `time_ms`, then drops
    // what falls outside the bounds. A screen whose bytes are those of the
    // last kept one is not kept again. A clock set back never makes a time
    // earlier than the last one kept, so the times stay in order.
    void Add(std::uint64_t version, std::int64_t time_ms, const Rows& bytes);

    // Drops the versions older than the age bound at `now_ms`.
    void DropOlderThanAge(std::int64_t now_ms);

    // The kept screen of `version`; nullopt when it is not (or no longer) kept.
    std::optional<KeptScreen> Find(std::uint64_t version) const;

    // Calls `visit` for each kept screen seen from `since_ms` to `until_ms`
    // (both included) at `from_position` or after, oldest first, at most
    // `limit` of them. True when more of the span were left out by the limit.
    bool Visit(std::int64_t since_ms, std::int64_t until_ms, std::uint64_t from_position,
               std::size_t limit, const std::function<void(const KeptScreen&)>& visit) const;
    // The same, each screen's rows left where they are kept.
    bool VisitRows(std::int64_t since_ms, std::int64_t until_ms, std::uint64_t from_position,
                   std::size_t limit, const std::function<void(const KeptRows&)>& visit) const;

    std::size_t size() const { return size_; }
    // The oldest kept screen's position: the kept ones are this and the
    // size() - 1 after it; the next one kept takes first_position() + size().
    std::uint64_t first_position() const { return dropped_screens_; }
    const HistoryLimits& limits() const { return limits_; }

private:
    // A version costs its rows' bytes and 32 bytes beside them, not four
    // strings of its own: the rows of a block's versions sit one after
    // another in its `bytes`, each entry knowing where its own start.
    struct Entry {
        std::uint64_t version;
        std::int64_t time_ms;
        std::uint32_t start;  // its first byte in its block's bytes
        std::array<std::uint16_t, kRowCount> lengths;
    };
    struct Block {
        std::uint64_t first_position = 0;  // the position of entries[0]
        std::vector<Entry> entries;
        std::string bytes;
    };
    // Where an entry is: its block's index among Blocks() and its own.
    struct Place {
        std::size_t block;
        std::size_t entry;
    };
    std::size_t Blocks() const { return full_.size() + 1; }
    const Block& BlockAt(std::size_t index) const {
        return index < full_.size() ? *full_[index] : *newest_;
    }
    // The first kept entry of block `index` (the oldest block's first ones
    // may be dropped already).
    std::size_t FirstKept(std::size_t index) const { return index == 0 ? dropped_in_first_ : 0; }
    Place End() const { return {Blocks() - 1, newest_->entries.size()}; }
    // The first kept entry for which `before` is false; `before` must be
    // true of a prefix of the kept entries and false of the rest.
    Place FirstNotBefore(const std::function<bool(const Block&, std::size_t)>& before) const;
    Place Next(Place place) const;
    KeptRows RowsOf(Place place) const;
    const Entry* Last() const;
    bool SameAsLast(const Rows& bytes) const;
    void DropOldest();

    HistoryLimits limits_;
    std::deque<std::shared_ptr<const Block>> full_;  // oldest first, never changed again
    std::shared_ptr<Block> newest_;                  // where changes are added; never shared
    std::size_t dropped_in_first_ = 0;               // entries dropped from the oldest block so far
    std::size_t size_ = 0;
    std::uint64_t dropped_screens_ = 0;  // entries dropped so far
};

}  // namespace view
