// The history is kept in blocks that a copy shares, so that another thread
// can answer from a copy while the I/O thread goes on keeping changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "view/history/history_json.h"
#include "view/history/screen_history.h"

namespace view {
namespace {

// Rows of 200 bytes and more: a few hundred changes fill several blocks.
Rows Screen(std::uint64_t version) {
    return {std::string(200, static_cast<char>('a' + version % 26)) + std::to_string(version), "",
            "row three", std::to_string(version)};
}

std::vector<std::uint64_t> PositionsOf(const ScreenHistory& history) {
    std::vector<std::uint64_t> positions;
    history.Visit(0, INT64_MAX, 0, SIZE_MAX,
                  [&](const KeptScreen& kept) { positions.push_back(kept.position); });
    return positions;
}

std::vector<std::uint64_t> Range(std::uint64_t first, std::uint64_t last) {
    std::vector<std::uint64_t> values;
    for (std::uint64_t value = first; value <= last; ++value) values.push_back(value);
    return values;
}

TEST(ScreenHistoryCopy, StaysAsItWasMadeWhateverIsKeptOrDroppedAfter) {
    ScreenHistory history(HistoryLimits{1000, std::chrono::hours(24)});
    for (std::uint64_t version = 1; version <= 1500; ++version)
        history.Add(version, static_cast<std::int64_t>(version), Screen(version));
    const ScreenHistory copy(history);
    const std::string answer = HistoryJson(copy, HistoryQuery());
    for (std::uint64_t version = 1501; version <= 3000; ++version)
        history.Add(version, static_cast<std::int64_t>(version), Screen(version));

    EXPECT_EQ(copy.size(), 1000u);
    EXPECT_EQ(copy.first_position(), 500u);
    EXPECT_EQ(PositionsOf(copy), Range(500, 1499));
    ASSERT_TRUE(copy.Find(501));
    EXPECT_EQ(copy.Find(501)->bytes, Screen(501));
    EXPECT_EQ(copy.Find(1500)->bytes, Screen(1500));
    EXPECT_FALSE(copy.Find(1501));
    EXPECT_EQ(HistoryJson(copy, HistoryQuery()), answer);

    EXPECT_EQ(PositionsOf(history), Range(2000, 2999));
    EXPECT_FALSE(history.Find(2000));
    EXPECT_EQ(history.Find(2001)->bytes, Screen(2001));
    EXPECT_EQ(history.Find(3000)->position, 2999u);
}

// Each way into the span lands on the same change, in whichever block it
// lies, and a row longer than a block is kept whole.
TEST(ScreenHistoryCopy, ASpanStartsWhereItsTimeOrPositionSaysAcrossBlocks) {
    ScreenHistory history(HistoryLimits{700, std::chrono::hours(24)});
    for (std::uint64_t version = 1; version <= 1000; ++version)
        history.Add(version * 2, static_cast<std::int64_t>(version) * 10, Screen(version));
    const struct {
        std::int64_t since;
        std::uint64_t from_position;
        std::uint64_t first_version;
    } cases[] = {
        {0, 0, 602},        // the oldest kept (position 300)
        {5005, 0, 1002},    // between two times: the later
        {0, 777, 1556},     // a position
        {9000, 777, 1800},  // the later of the two
        {0, 999, 2000},     // the newest
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first_version);
        std::vector<std::uint64_t> versions;
        history.Visit(c.since, INT64_MAX, c.from_position, 2,
                      [&](const KeptScreen& kept) { versions.push_back(kept.version); });
        ASSERT_FALSE(versions.empty());
        EXPECT_EQ(versions.front(), c.first_version);
    }
    const Rows long_rows = {std::string(65535, 'x'), std::string(40000, 'y'), "", "z"};
    history.Add(5000, 20000, long_rows);
    history.Add(5001, 20001, Screen(1));
    ASSERT_TRUE(history.Find(5000));
    EXPECT_EQ(history.Find(5000)->bytes, long_rows);
    EXPECT_EQ(history.Find(5001)->bytes, Screen(1));
}

}  // namespace
}  // namespace view
