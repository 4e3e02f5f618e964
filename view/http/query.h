// A request's target read once: its path, and its query as the pairs every
// part of the view reads (the token, the picture's options, the history's
// span). Nothing here is decoded: the view's own values need no escapes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace view {

// One '&'-separated part of a query: "key=value", or "key" alone (an empty
// value). The views point into the target the query was read from.
struct QueryPair {
    std::string_view text;  // the whole pair, as it stands
    std::string_view key;
    std::string_view value;
    bool has_value = false;  // an '=' follows the key
};

class Query {
public:
    Query() = default;
    // The pairs of `text`, the target after its '?', in order; empty pairs
    // ("a=1&&b=2") are kept as they stand.
    explicit Query(std::string_view text);

    const std::vector<QueryPair>& pairs() const { return pairs_; }
    // True when a pair is exactly `text` ("bare=1").
    bool Has(std::string_view text) const;
    // The value of the first pair "key=..."; nullopt when there is none.
    std::optional<std::string_view> Find(std::string_view key) const;

private:
    std::vector<QueryPair> pairs_;
};

// Each pair's key and value in order, while `visit` answers true; false when
// it stopped.
template <typename Visit>
bool ForEachPair(const Query& query, Visit visit) {
    for (const QueryPair& pair : query.pairs())
        if (!visit(pair.key, pair.value)) return false;
    return true;
}

// A value as a reason for refusing it quotes it, cut short.
std::string Quoted(std::string_view value);

// An origin-form target ("/path?query") split at its first '?'.
struct RequestTarget {
    std::string_view path;
    Query query;
};
RequestTarget ParseTarget(std::string_view target);

}  // namespace view
