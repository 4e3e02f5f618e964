/*
 * Turns a script's text into a list of Commands. ParseScript cuts the text into lines, skips blank
 * and # lines, and hands every other line to ParseCommand. ParseCommand matches the line's first
 * word against kCommands and calls that entry's parser on the rest of the line; the parser fills
 * the Command or writes what it expected. On the first error ParseScript prefixes "file:line: "
 * and empties the list, so a caller gets every command or none. The write command uses
 * DecodeEscapes to turn backslash escapes into bytes.
 */
#include "host/script.h"

#include <charconv>
#include <cstddef>

namespace host {

namespace {

// Only space and tab separate words; ParseScript strips a trailing '\r' before any line reaches
// here.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Splits `rest` at runs of blanks.
std::vector<std::string> Words(const std::string& rest) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && IsBlank(rest[i])) ++i;
        const std::size_t start = i;
        while (i < rest.size() && !IsBlank(rest[i])) ++i;
        // Trailing blanks leave i == start, so no empty word is pushed: " 3  4 " gives {"3", "4"}.
        if (i > start) words.push_back(rest.substr(start, i - start));
    }
    return words;
}

// The most digits a number may have, leading zeros included.
constexpr std::size_t kMaxDigits = 10;

// Whether the whole of `text` is one unsigned number in `base` (no sign, no
// spaces, no prefix); its value in *value.
bool ParseDigits(const char* first, const char* last, int base, unsigned long* value) {
    // The check on result.ptr rejects trailing characters ("12a"). A value too large for unsigned
    // long sets result_out_of_range, which also gives false.
    const std::from_chars_result result = std::from_chars(first, last, *value, base);
    return first != last && result.ec == std::errc() && result.ptr == last;
}

// A plain decimal number from 0 to `limit`; no sign, no spaces.
bool ParseWhole(const std::string& word, long limit, long* value) {
    unsigned long number = 0;
    // The length check counts leading zeros, so "0000000005" passes and an 11-digit "00000000005"
    // fails.
    if (word.size() > kMaxDigits ||
        !ParseDigits(word.data(), word.data() + word.size(), 10, &number) ||
        number > static_cast<unsigned long>(limit))
        return false;
    *value = static_cast<long>(number);
    return true;
}

const char kEscapesExpected[] = "expected \\\\, \\n, \\t or \\xHH";

// Each command's reading of the rest of its line after its word: the
// command's arguments into *command, or false with what was expected.
bool ParseWrite(const std::string&, const std::string& rest, Command* command, std::string* error) {
    // Exactly one space separates the word from the text, and any further blanks are part of the
    // text: "write  hi" writes " hi". A tab after the word is an error.
    if (rest.empty() || rest[0] != ' ') {
        *error = "expected \"write TEXT\": one space after write, then the text";
        return false;
    }
    return DecodeEscapes(rest.substr(1), &command->text, error);
}

bool ParsePos(const std::string&, const std::string& rest, Command* command, std::string* error) {
    const std::vector<std::string> arguments = Words(rest);
    long x = 0;
    long y = 0;
    // A sign is not a digit, so "pos -1 2" fails, and so do "pos 5" and "pos 5 7 9".
    if (arguments.size() != 2 || !ParseWhole(arguments[0], kMaxPosition, &x) ||
        !ParseWhole(arguments[1], kMaxPosition, &y)) {
        *error = "expected \"pos X Y\" with X and Y whole numbers from 0 to " +
                 std::to_string(kMaxPosition);
        return false;
    }
    command->x = static_cast<int>(x);
    command->y = static_cast<int>(y);
    return true;
}

bool ParseSleep(const std::string&, const std::string& rest, Command* command, std::string* error) {
    const std::vector<std::string> arguments = Words(rest);
    if (arguments.size() != 1 ||
        !ParseWhole(arguments[0], kMaxSleepMilliseconds, &command->milliseconds)) {
        *error = "expected \"sleep MS\" with MS a whole number of milliseconds from 0 to " +
                 std::to_string(kMaxSleepMilliseconds);
        return false;
    }
    return true;
}

// A command that takes nothing after its word.
bool ParseAlone(const std::string& word, const std::string& rest, Command*, std::string* error) {
    if (!Words(rest).empty()) {
        *error = "expected \"" + word + "\" alone on its line";
        return false;
    }
    return true;
}

// One row of the command table: the command's word, the kind it sets, and the parser for the rest
// of its line.
struct CommandSyntax {
    const char* word;
    CommandKind kind;
    bool (*parse)(const std::string& word, const std::string& rest, Command* command,
                  std::string* error);
};

// Every command, in the order an unknown one's message names them.
constexpr CommandSyntax kCommands[] = {
    {"pos", CommandKind::kPos, ParsePos},
    {"write", CommandKind::kWrite, ParseWrite},
    {"init", CommandKind::kInit, ParseAlone},
    {"sleep", CommandKind::kSleep, ParseSleep},
    {"name", CommandKind::kName, ParseAlone},
    {"usage", CommandKind::kUsage, ParseAlone},
    {"defaults", CommandKind::kDefaults, ParseAlone},
};

// Parses one line that is neither blank nor a comment: its first word names
// the command, which reads the rest.
bool ParseCommand(const std::string& line, Command* command, std::string* error) {
    std::size_t start = 0;
    while (start < line.size() && IsBlank(line[start])) ++start;
    std::size_t end = start;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    const std::string word = line.substr(start, end - start);
    for (const CommandSyntax& syntax : kCommands) {
        if (word != syntax.word) continue;
        command->kind = syntax.kind;
        // The rest starts at the blank that ended the word, or is empty, so each parser sees the
        // separator; ParseWrite depends on this.
        return syntax.parse(word, line.substr(end), command, error);
    }
    *error = "unknown command \"" + word + "\"; expected ";
    for (const CommandSyntax& syntax : kCommands)
        *error += (&syntax == &kCommands[0] ? "" : ", ") + std::string(syntax.word);
    *error += " or a # comment";
    return false;
}

}  // namespace

bool DecodeEscapes(const std::string& raw, std::string* decoded, std::string* error) {
    decoded->clear();
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            decoded->push_back(raw[i]);
            continue;
        }
        // Catches a backslash that is the last character of raw, which has nothing after it to
        // escape.
        if (i + 1 >= raw.size()) {
            *error = std::string("a lone \\ ends the text; ") + kEscapesExpected;
            return false;
        }
        const char kind = raw[++i];
        if (kind == '\\') {
            decoded->push_back('\\');
        } else if (kind == 'n') {
            decoded->push_back('\n');
        } else if (kind == 't') {
            decoded->push_back('\t');
        } else if (kind == 'x') {
            unsigned long byte = 0;
            // Here i is at the 'x', and both raw[i+1] and raw[i+2] must exist. The base-16 parse
            // accepts either case, so "\x0a" gives byte 10; "\x4g" fails because the parse stops
            // before the end.
            if (i + 2 >= raw.size() || !ParseDigits(&raw[i + 1], &raw[i + 3], 16, &byte)) {
                *error = "expected two hex digits after \\x";
                return false;
            }
            if (byte == 0) {
                *error = "\\x00 cannot be written: a NUL byte ends the driver's text";
                return false;
            }
            decoded->push_back(static_cast<char>(byte));
            // Skips the two hex digits; the loop's ++i then moves on to the next character.
            i += 2;
        } else {
            *error = std::string("unknown escape \\") + kind + "; " + kEscapesExpected;
            return false;
        }
    }
    return true;
}

bool ParseScript(const std::string& text, const std::string& file_name,
                 std::vector<Command>* commands, std::string* error) {
    commands->clear();
    std::size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // Moves past the '\n'. A last line without one is still read, and a trailing '\n' adds no
        // empty line because the loop stops at the end.
        start = end + 1;
        // Blank and comment lines are counted too, so error line numbers match the file.
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();  // scripts saved with CR LF

        std::size_t first = 0;
        while (first < line.size() && IsBlank(line[first])) ++first;
        if (first == line.size() || line[first] == '#') continue;

        // Value-initialised, so any field a command's parser does not set stays zero.
        Command command{};
        command.line = number;
        std::string expected;
        if (!ParseCommand(line, &command, &expected)) {
            *error = file_name + ":" + std::to_string(number) + ": " + expected;
            // Discards the commands already parsed, so a failed script never yields a partial
            // list.
            commands->clear();
            return false;
        }
        commands->push_back(command);
    }
    return true;
}

}  // namespace host
