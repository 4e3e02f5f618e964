/*
 * Keeps a bounded run of distinct screens in blocks of packed row bytes: Add appends to the newest
 * block, closing it into the shared list of full ones when its entry or byte room runs out, then
 * drops the oldest screens past the count or age limit. Positions count from the first screen ever
 * kept and run on across drops. Lookups binary-search the blocks, then one block, and hand out
 * rows as views into a block's bytes.
 */
#include "view/history/screen_history.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace view {

namespace {
// A block's room: full blocks keep exactly what they hold, so these bound
// only what the newest wastes and what a copy of the history copies.
constexpr std::size_t kBlockBytes = 32 * 1024;
constexpr std::size_t kBlockEntries = 512;
}  // namespace

ScreenHistory::ScreenHistory(HistoryLimits limits)
    : limits_(limits), newest_(std::make_shared<Block>()) {}

// Full blocks are shared with `other`, since neither changes them; only the newest, which Add and
// DropOldest change, is copied.
ScreenHistory::ScreenHistory(const ScreenHistory& other)
    : limits_(other.limits_),
      full_(other.full_),
      newest_(std::make_shared<Block>(*other.newest_)),
      dropped_in_first_(other.dropped_in_first_),
      size_(other.size_),
      dropped_screens_(other.dropped_screens_) {}

void ScreenHistory::Add(std::uint64_t version, std::int64_t time_ms, const Rows& bytes) {
    if (limits_.count == 0 || SameAsLast(bytes)) return;
    // Times are held never to fall, which the binary search on time depends on: a screen stamped
    // 900 after one at 1000 is kept at 1000.
    if (const Entry* last = Last()) time_ms = std::max(time_ms, last->time_ms);
    Entry entry{version, time_ms, 0, {}};
    std::size_t total = 0;
    for (int row = 0; row < kRowCount; ++row) {
        // A page is at most 64 KiB, so a row always fits its length's type.
        entry.lengths[row] = static_cast<std::uint16_t>(
            std::min<std::size_t>(bytes[row].size(), std::numeric_limits<std::uint16_t>::max()));
        total += entry.lengths[row];
    }
    // A block closes only when it already holds something, so a screen larger than kBlockBytes
    // still goes into an empty block, and the next screen opens a new one.
    if (!newest_->entries.empty() &&
        (newest_->entries.size() == kBlockEntries || newest_->bytes.size() + total > kBlockBytes)) {
        // Full: shared from now on, never changed again.
        newest_->entries.shrink_to_fit();
        newest_->bytes.shrink_to_fit();
        const std::uint64_t next = newest_->first_position + newest_->entries.size();
        full_.push_back(std::move(newest_));
        newest_ = std::make_shared<Block>();
        newest_->first_position = next;
    }
    if (newest_->entries.empty()) {
        newest_->entries.reserve(kBlockEntries);
        newest_->bytes.reserve(std::max(kBlockBytes, total));
    }
    // The entry records only where its bytes start and each row's length; RowsOf walks the lengths
    // to cut the rows back out.
    entry.start = static_cast<std::uint32_t>(newest_->bytes.size());
    for (int row = 0; row < kRowCount; ++row)
        newest_->bytes.append(bytes[row].data(), entry.lengths[row]);
    newest_->entries.push_back(entry);
    ++size_;
    while (size_ > limits_.count) DropOldest();
    DropOlderThanAge(time_ms);
}

void ScreenHistory::DropOlderThanAge(std::int64_t now_ms) {
    // A screen exactly at the age boundary is kept: with an age of 3,600,000 ms and now at
    // 10,000,000, one at 6,400,000 stays and one at 6,399,999 goes.
    while (size_ > 0 &&
           BlockAt(0).entries[dropped_in_first_].time_ms < now_ms - limits_.age.count())
        DropOldest();
}

void ScreenHistory::DropOldest() {
    ++dropped_in_first_;
    ++dropped_screens_;
    --size_;
    // A drop only moves the first block's start; its bytes are freed when the whole block goes.
    if (dropped_in_first_ < BlockAt(0).entries.size()) return;
    dropped_in_first_ = 0;
    if (!full_.empty()) {
        full_.pop_front();
        return;
    }
    // The newest block is never shared: emptied in place.
    newest_->entries.clear();
    newest_->bytes.clear();
    newest_->bytes.shrink_to_fit();
    // With every screen dropped, the next screen's position is the count dropped so far, so
    // positions run on.
    newest_->first_position = dropped_screens_;
}

const ScreenHistory::Entry* ScreenHistory::Last() const {
    if (size_ == 0) return nullptr;
    return newest_->entries.empty() ? &full_.back()->entries.back() : &newest_->entries.back();
}

KeptRows ScreenHistory::RowsOf(Place place) const {
    const Block& block = BlockAt(place.block);
    const Entry& entry = block.entries[place.entry];
    KeptRows kept;
    kept.version = entry.version;
    kept.time_ms = entry.time_ms;
    kept.position = block.first_position + place.entry;
    std::size_t start = entry.start;
    for (int row = 0; row < kRowCount; ++row) {
        // The views stay good only while the block's bytes are neither changed nor freed.
        kept.rows[row] = std::string_view(block.bytes).substr(start, entry.lengths[row]);
        start += entry.lengths[row];
    }
    return kept;
}

bool ScreenHistory::SameAsLast(const Rows& bytes) const {
    if (size_ == 0) return false;
    const bool in_newest = !newest_->entries.empty();
    const KeptRows last =
        RowsOf(in_newest ? Place{Blocks() - 1, newest_->entries.size() - 1}
                         : Place{full_.size() - 1, full_.back()->entries.size() - 1});
    for (int row = 0; row < kRowCount; ++row)
        if (bytes[row] != last.rows[row]) return false;
    return true;
}

ScreenHistory::Place ScreenHistory::FirstNotBefore(
    const std::function<bool(const Block&, std::size_t)>& before) const {
    if (size_ == 0) return End();
    // The first block whose last entry is not before; then within it.
    std::size_t low = 0, high = Blocks();
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        const Block& block = BlockAt(middle);
        // Empty blocks count as before and are skipped; `before` must be false from some entry on,
        // as it is for rising times and positions.
        if (block.entries.empty() || before(block, block.entries.size() - 1))
            low = middle + 1;
        else
            high = middle;
    }
    if (low == Blocks()) return End();
    const Block& block = BlockAt(low);
    // FirstKept skips entries already dropped; the block's last entry is known not to be before,
    // so the search settles on an entry.
    std::size_t first = FirstKept(low), last = block.entries.size() - 1;
    while (first < last) {
        const std::size_t middle = (first + last) / 2;
        if (before(block, middle))
            first = middle + 1;
        else
            last = middle;
    }
    return {low, first};
}

ScreenHistory::Place ScreenHistory::Next(Place place) const {
    ++place.entry;
    if (place.entry == BlockAt(place.block).entries.size() && place.block + 1 < Blocks())
        return {place.block + 1, 0};
    return place;
}

std::optional<KeptScreen> ScreenHistory::Find(std::uint64_t version) const {
    // The search takes kept versions to rise with position; when the first place not below
    // `version` holds another version, the answer is nullopt.
    const Place found = FirstNotBefore([version](const Block& block, std::size_t entry) {
        return block.entries[entry].version < version;
    });
    if (found.block == End().block && found.entry == End().entry) return std::nullopt;
    const KeptRows rows = RowsOf(found);
    if (rows.version != version) return std::nullopt;
    KeptScreen screen;
    screen.version = rows.version;
    screen.position = rows.position;
    screen.time_ms = rows.time_ms;
    for (int row = 0; row < kRowCount; ++row) screen.bytes[row] = std::string(rows.rows[row]);
    return screen;
}

bool ScreenHistory::VisitRows(std::int64_t since_ms, std::int64_t until_ms,
                              std::uint64_t from_position, std::size_t limit,
                              const std::function<void(const KeptRows&)>& visit) const {
    const Place since = FirstNotBefore([since_ms](const Block& block, std::size_t entry) {
        return block.entries[entry].time_ms < since_ms;
    });
    const Place from = FirstNotBefore([from_position](const Block& block, std::size_t entry) {
        return block.first_position + entry < from_position;
    });
    Place at = std::tie(since.block, since.entry) < std::tie(from.block, from.entry) ? from : since;
    const Place end = End();
    for (std::size_t visited = 0; at.block != end.block || at.entry != end.entry;
         at = Next(at), ++visited) {
        // Checked before the limit, so a span that ends exactly at the limit reports no more.
        if (BlockAt(at.block).entries[at.entry].time_ms > until_ms) break;
        // Reaching the limit with a screen still in the span answers true; limit 0 answers true
        // whenever the span holds any screen.
        if (visited == limit) return true;
        visit(RowsOf(at));
    }
    return false;
}

bool ScreenHistory::Visit(std::int64_t since_ms, std::int64_t until_ms, std::uint64_t from_position,
                          std::size_t limit,
                          const std::function<void(const KeptScreen&)>& visit) const {
    // The visitor gets the same screen each time, rewritten in place, so it must copy whatever it
    // keeps beyond the call.
    KeptScreen screen;  // one for all, its rows' room kept
    return VisitRows(since_ms, until_ms, from_position, limit, [&](const KeptRows& kept) {
        screen.version = kept.version;
        screen.position = kept.position;
        screen.time_ms = kept.time_ms;
        for (int row = 0; row < kRowCount; ++row) screen.bytes[row].assign(kept.rows[row]);
        visit(screen);
    });
}

}  // namespace view
