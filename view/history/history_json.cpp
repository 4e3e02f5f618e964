/*
 * Reads a request's query pairs into a HistoryQuery or a version number, refusing a bad value with
 * a one-line reason, and writes kept screens out as JSON directly into a string. Each row byte
 * goes through a 256-entry table of ready escapes, built once and copied whole into room sized
 * beforehand by CodesJsonBound, then trimmed to what was written. HistoryJson grows its answer
 * ahead of each screen VisitRows hands it, so every write goes through a raw pointer into room
 * already there.
 */
#include "view/history/history_json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "view/http/query.h"

namespace view {

namespace {
// A whole number of at most 15 digits (every time in ms up to the year 33658).
bool ParseCount(std::string_view text, std::uint64_t* value) {
    // Fifteen digits keep the value below 10^15, far under 2^63, so neither the accumulation nor
    // the later cast to int64 can overflow; an empty value, a sign or any other character is
    // refused.
    if (text.empty() || text.size() > 15 || text.find_first_not_of("0123456789") != text.npos)
        return false;
    *value = 0;
    for (const char digit : text) *value = *value * 10 + static_cast<std::uint64_t>(digit - '0');
    return true;
}
}  // namespace

bool ParseHistoryQuery(const Query& query, HistoryQuery* history, std::string* reason) {
    *history = HistoryQuery();
    // Each pair is seen in turn, so a key given twice keeps its last value, and keys other than
    // these four are passed over; each refusal sets *reason before returning false.
    return ForEachPair(query, [&](std::string_view key, std::string_view value) {
        std::uint64_t number = 0;
        if (key == "since" || key == "until") {
            if (!ParseCount(value, &number)) {
                *reason = std::string(key) + " " + Quoted(value) +
                          ": want a time in milliseconds since 1970";
                return false;
            }
            (key == "since" ? history->since_ms : history->until_ms) =
                static_cast<std::int64_t>(number);
        } else if (key == "from") {
            if (!ParseCount(value, &number)) {
                *reason = "from " + Quoted(value) + ": want a position in the history";
                return false;
            }
            history->from_position = number;
        } else if (key == "limit") {
            // limit=0 is accepted and asks for no screens, only the "first" and "count"
            // HistoryJson always adds.
            if (!ParseCount(value, &number) || number > kMaxHistoryAnswer) {
                *reason = "limit " + Quoted(value) + ": want a whole number from 0 to " +
                          std::to_string(kMaxHistoryAnswer);
                return false;
            }
            history->limit = static_cast<std::size_t>(number);
        }
        return true;
    });
}

namespace {
// Each byte as a row's JSON string holds it: the character of the same
// number, in UTF-8, escaped where JSON wants it.
struct EscapedByte {
    char text[6];
    std::uint8_t length;
};

std::array<EscapedByte, 256> EscapeTable() {
    static constexpr char kHex[] = "0123456789abcdef";
    std::array<EscapedByte, 256> table{};
    for (int code = 0; code < 256; ++code) {
        EscapedByte& out = table[code];
        const char* named = code == '\b'   ? "\\b"
                            : code == '\f' ? "\\f"
                            : code == '\n' ? "\\n"
                            : code == '\r' ? "\\r"
                            : code == '\t' ? "\\t"
                            : code == '"'  ? "\\\""
                            : code == '\\' ? "\\\\"
                                           : nullptr;
        if (named) {
            out = {{named[0], named[1]}, 2};
        } else if (code < 0x20) {
            out = {{'\\', 'u', '0', '0', kHex[code >> 4], kHex[code & 15]}, 6};
        } else if (code < 0x80) {
            out = {{static_cast<char>(code)}, 1};
        } else {
            // Bytes from 0x80 up become the two-byte UTF-8 of the code point of the same number:
            // 0xe9 gives 0xc3 0xa9.
            out = {{static_cast<char>(0xc0 | code >> 6), static_cast<char>(0x80 | (code & 0x3f))},
                   2};
        }
    }
    return table;
}

const std::array<EscapedByte, 256>& Escaped() {
    // A function-local static, built on first use; the language makes that first initialisation
    // happen once even across threads.
    static const std::array<EscapedByte, 256> table = EscapeTable();
    return table;
}

// Writes the rows' codes array at `out`, which has room for CodesJsonBound;
// returns where it ends.
char* WriteCodesJson(const std::array<std::string_view, kRowCount>& rows, char* out) {
    const std::array<EscapedByte, 256>& escapes = Escaped();
    *out++ = '[';
    for (int row = 0; row < kRowCount; ++row) {
        if (row > 0) *out++ = ',';
        *out++ = '"';
        for (const char c : rows[row]) {
            const EscapedByte& escaped = escapes[static_cast<unsigned char>(c)];
            // All six bytes are copied whatever the escape's length and only `length` counted, so
            // the buffer needs six bytes of slack past the last escape, which CodesJsonBound adds.
            std::memcpy(out, escaped.text, sizeof escaped.text);
            out += escaped.length;
        }
        *out++ = '"';
    }
    *out++ = ']';
    return out;
}

// The most the codes of `rows` can take, with room to write each byte's
// escape whole.
std::size_t CodesJsonBound(const std::array<std::string_view, kRowCount>& rows) {
    std::size_t bytes = 0;
    for (const std::string_view row : rows) bytes += row.size();
    // Six per byte for the longest escape, three per row for its quotes and comma, two for the
    // brackets, and the slack for the whole-escape copy: four rows of 20 bytes give 480 + 12 + 2 +
    // 6 = 500.
    return 6 * bytes + 3 * kRowCount + 2 + sizeof(EscapedByte::text);
}

template <typename Number>
char* WriteNumber(char* out, Number value) {
    // Twenty characters hold any 64-bit number: the 20 digits of the largest unsigned one, or a
    // sign and 19 digits.
    return std::to_chars(out, out + 20, value).ptr;
}
char* WriteText(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}
}  // namespace

void AppendCodesJson(const Rows& bytes, std::string* json) {
    std::array<std::string_view, kRowCount> rows;
    for (int row = 0; row < kRowCount; ++row) rows[row] = bytes[row];
    const std::size_t used = json->size();
    json->resize(used + CodesJsonBound(rows));
    // Written into the string's own storage after growing it to the bound, then cut back to where
    // the writing ended.
    json->resize(static_cast<std::size_t>(WriteCodesJson(rows, &(*json)[used]) - json->data()));
}

// Written out directly, each change at most one reallocation of the answer
// beside the copy of its bytes: ten thousand versions are a few megabytes.
std::string HistoryJson(const ScreenHistory& history, const HistoryQuery& query) {
    std::string json = "{\"versions\":[";
    std::size_t used = json.size();
    json.resize(std::min(query.limit, history.size()) * 512 + 64);
    const bool more =
        history.VisitRows(query.since_ms, query.until_ms, query.from_position, query.limit,
                          [&](const KeptRows& kept) {
                              // Three numbers of up to 20 characters, plus the 42 characters of
                              // key names, quotes, comma and braces around them.
                              constexpr std::size_t kNumbersAndNames = 3 * 20 + 48;
                              const std::size_t need = kNumbersAndNames + CodesJsonBound(kept.rows);
                              // Growing at least doubles the string, so resizes stay few; `out` is
                              // taken only after it, as a resize can move the storage.
                              if (json.size() - used < need)
                                  json.resize(std::max(2 * json.size(), used + need));
                              char* out = &json[used];
                              // Only the first screen follows the '[' directly; after any other
                              // the last byte written is its '}'.
                              if (json[used - 1] != '[') *out++ = ',';
                              out = WriteNumber(WriteText(out, "{\"version\":"), kept.version);
                              out = WriteNumber(WriteText(out, ",\"time\":"), kept.time_ms);
                              out = WriteNumber(WriteText(out, ",\"position\":"), kept.position);
                              out = WriteCodesJson(kept.rows, WriteText(out, ",\"codes\":"));
                              *out++ = '}';
                              used = static_cast<std::size_t>(out - json.data());
                          });
    json.resize(used);
    // VisitRows answers true when the limit stopped it with screens of the span left.
    json += more ? "],\"more\":true" : "],\"more\":false";
    json += ",\"first\":" + std::to_string(history.first_position()) +
            ",\"count\":" + std::to_string(history.size()) + "}";
    return json;
}

bool ParseVersionParameter(const Query& query, std::optional<std::uint64_t>* version,
                           std::string* reason) {
    version->reset();
    return ForEachPair(query, [&](std::string_view key, std::string_view value) {
        if (key != "version") return true;
        std::uint64_t number = 0;
        if (!ParseCount(value, &number)) {
            *reason = "version " + Quoted(value) + ": want a version number";
            return false;
        }
        *version = number;
        return true;
    });
}

}  // namespace view
