/*
 * Splits a request target at its first '?' and its query at each '&' into pairs of string views
 * that point into the original text, with nothing decoded, so the target must outlive the Query.
 * Has and Find scan the pairs in order, and the first match wins. Quoted keeps at most 32
 * characters of a value for a refusal message.
 */
#include "view/http/query.h"

#include <cstddef>

namespace view {

Query::Query(std::string_view text) {
    while (!text.empty()) {
        const std::size_t end = text.find('&');
        QueryPair pair;
        pair.text = text.substr(0, end);
        const std::size_t equals = pair.text.find('=');
        pair.key = pair.text.substr(0, equals);
        pair.has_value = equals != std::string_view::npos;
        // The split is at the first '=', so "a==b" gives key "a" and value "=b".
        if (pair.has_value) pair.value = pair.text.substr(equals + 1);
        pairs_.push_back(pair);
        // A trailing '&' leaves the text empty and ends the loop, so "a=1&" gives one pair, while
        // "a=1&&b" keeps the empty middle pair.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
}

bool Query::Has(std::string_view text) const {
    for (const QueryPair& pair : pairs_)
        if (pair.text == text) return true;
    return false;
}

std::optional<std::string_view> Query::Find(std::string_view key) const {
    for (const QueryPair& pair : pairs_)
        if (pair.has_value && pair.key == key) return pair.value;
    return std::nullopt;
}

std::string Quoted(std::string_view value) { return "'" + std::string(value.substr(0, 32)) + "'"; }

RequestTarget ParseTarget(std::string_view target) {
    const std::size_t question = target.find('?');
    if (question == std::string_view::npos) return {target, Query()};
    return {target.substr(0, question), Query(target.substr(question + 1))};
}

}  // namespace view
