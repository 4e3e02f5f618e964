/*
 * Turns lumivane-view's command line into Options. ParseArguments walks argv, and FindOption
 * matches each argument against the kKnownOptions table, either as the bare name or as
 * "--name=VALUE". The matched row's setter checks the value and stores it, answering a message
 * that UsageError reports. Any argument that matches no option and is not a dash word becomes the
 * directory, once only. Checks that span options run after the last argument, so their order on
 * the line does not matter. SplitListen is separate: it breaks a HOST:PORT string apart for
 * whoever binds the socket.
 */
#include "view/options.h"

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "platform/programs/platform.h"
#include "view/lcd/lcd_picture.h"

namespace view {

// Callers return its result as the exit status directly, so every usage failure exits with
// kExitUsage.
int UsageError(const std::string& message) {
    std::fprintf(stderr, "lumivane-view: %s\nTry 'lumivane-view --help'.\n", message.c_str());
    return kExitUsage;
}

namespace {

// Each option's setter takes its value and answers the usage error's message,
// or an empty one when the value is taken.
using Setter = std::string (*)(const std::string& value, Options* options);

// One row per accepted spelling, so "--help" and "-h" are two rows sharing SetHelp.
struct KnownOption {
    const char* name;
    bool takes_value;     // as "--name VALUE" or "--name=VALUE"
    // With nullptr the setter's own check speaks: a bare trailing "--poll" calls SetPoll("") and
    // reports its 1 to 60000 range message.
    const char* missing;  // the message when no value follows; nullptr: the setter's for ""
    Setter set;
};

std::string SetHelp(const std::string&, Options* options) {
    options->help = true;
    return "";
}

std::string SetListen(const std::string& value, Options* options) {
    if (value.empty()) return "--listen needs HOST:PORT";
    options->listen = value;
    return "";
}

std::string SetEncoding(const std::string& value, Options* options) {
    const auto encoding = ParseEncoding(value);
    if (!encoding) return "unknown encoding '" + value + "' (" + EncodingNameList() + ")";
    options->encoding = *encoding;
    return "";
}

std::string SetPoll(const std::string& value, Options* options) {
    // The five-digit cap keeps std::stoi from overflowing, and the digit-only test rules out signs
    // and spaces; "0" fails the lower bound and "99999" passes the length test but fails the upper
    // bound.
    if (value.empty() || value.size() > 5 ||
        value.find_first_not_of("0123456789") != std::string::npos || std::stoi(value) < 1 ||
        std::stoi(value) > kMaxPollMs)
        return "--poll needs a number of milliseconds from 1 to " + std::to_string(kMaxPollMs);
    options->poll_ms = std::stoi(value);
    return "";
}

std::string SetSize(const std::string& value, Options* options) {
    const auto size = ParseDisplaySize(value);
    if (!size)
        return "unknown size '" + value + "' (COLSxROWS: columns 1 to " +
               std::to_string(kMaxColumns) + ", rows 1 to " + std::to_string(kRowCount) +
               ", e.g. 20x4)";
    options->display.size = *size;
    return "";
}

std::string SetTheme(const std::string& value, Options* options) {
    const auto theme = ParseTheme(value);
    if (!theme) return "unknown theme '" + value + "' (" + ThemeNameList() + ")";
    options->display.theme = *theme;
    return "";
}

std::string SetScale(const std::string& value, Options* options) {
    const auto scale = ParseScale(value);
    if (!scale)
        return "--scale wants a whole number from " + std::to_string(kMinScale) + " to " +
               std::to_string(kMaxScale) + ", not '" + value + "'";
    options->display.scale = *scale;
    return "";
}

std::string SetPng(const std::string& value, Options* options) {
    if (value.empty()) return "--png needs a file name";
    options->png = value;
    options->png_given = true;
    return "";
}

// What is wrong with `token`; "" when nothing.
std::string TokenFault(const std::string& token) {
    // An empty token passes here, so each caller rejects empty text before calling it.
    if (token.size() > kMaxTokenSize ||
        token.find_first_not_of(kTokenCharacters) != std::string::npos)
        return "takes up to " + std::to_string(kMaxTokenSize) + " " + kTokenCharactersSaid;
    return "";
}

constexpr char kTokenTwice[] = "--token and --token-file together";

std::string SetToken(const std::string& value, Options* options) {
    if (value.empty()) return "--token needs TEXT";
    // Whichever of --token and --token-file comes second is refused; a repeated --token just
    // replaces the earlier value.
    if (!options->token_file.empty()) return kTokenTwice;
    if (const std::string fault = TokenFault(value); !fault.empty()) return "--token " + fault;
    options->token = value;
    return "";
}

std::string SetHistory(const std::string& value, Options* options) {
    // Seven digits is enough for kMaxHistory (1000000) and short enough that std::stoul cannot
    // overflow; 0 is accepted, "1000001" is not.
    if (value.empty() || value.size() > 7 ||
        value.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(value) > kMaxHistory)
        return "--history needs a number of changes from 0 to " + std::to_string(kMaxHistory);
    options->history = std::stoul(value);
    return "";
}

std::string SetTokenFile(const std::string& value, Options* options) {
    if (value.empty()) return "--token-file needs FILE";
    if (!options->token.empty()) return kTokenTwice;
    std::string token;
    if (!platform::programs::ReadWholeFile(std::filesystem::u8path(value), &token))
        return "--token-file " + value + ": cannot read it";
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
    if (token.empty()) return "--token-file " + value + ": it holds no token";
    if (const std::string fault = TokenFault(token); !fault.empty())
        return "--token-file " + value + ": the token " + fault;
    options->token = token;
    // Recorded only after the token is accepted, so ParseArguments can later name --token-file
    // rather than --token in the --no-token conflict.
    options->token_file = value;
    return "";
}

std::string SetNoToken(const std::string&, Options* options) {
    options->no_token = true;
    return "";
}

std::string SetOpen(const std::string&, Options* options) {
    options->open = true;
    return "";
}

std::string SetNoOpen(const std::string&, Options* options) {
    options->no_open = true;
    return "";
}

// FindOption takes the first row that matches; rows never clash, because a value prefix must be
// followed by '='.
constexpr KnownOption kKnownOptions[] = {
    {"--help", false, nullptr, SetHelp},
    {"-h", false, nullptr, SetHelp},
    {"--listen", true, "--listen needs HOST:PORT", SetListen},
    {"--encoding", true, "--encoding needs a name", SetEncoding},
    {"--poll", true, nullptr, SetPoll},
    {"--size", true, "--size needs COLSxROWS", SetSize},
    {"--theme", true, "--theme needs a name", SetTheme},
    {"--scale", true, nullptr, SetScale},
    {"--png", true, "--png needs a file name", SetPng},
    {"--token", true, "--token needs TEXT", SetToken},
    {"--token-file", true, "--token-file needs FILE", SetTokenFile},
    {"--no-token", false, nullptr, SetNoToken},
    {"--history", true, nullptr, SetHistory},
    {"--open", false, nullptr, SetOpen},
    {"--no-open", false, nullptr, SetNoOpen},
};

// The option `argument` names, as "--name" or, for one with a value,
// "--name=VALUE" (*inline_value then holds VALUE); nullptr for none.
const KnownOption* FindOption(const std::string& argument,
                              std::optional<std::string>* inline_value) {
    for (const KnownOption& option : kKnownOptions) {
        const std::string name = option.name;
        if (argument == name) return &option;
        // This is a starts-with test on name plus "=": "--token-file=x" does not match "--token",
        // and a flag such as "--help=1" matches no row and is reported as an unknown option.
        if (option.takes_value && argument.rfind(name + "=", 0) == 0) {
            *inline_value = argument.substr(name.size() + 1);
            return &option;
        }
    }
    return nullptr;
}

// The directory, the one argument that is not an option.
int SetDirectory(const std::string& argument, Options* options) {
    // A second non-option argument is an error that names both directories instead of replacing
    // the first.
    if (options->directory_given)
        return UsageError("one directory at a time ('" + options->directory + "' and '" + argument +
                          "')");
    options->directory = argument;
    options->directory_given = true;
    return kExitOk;
}

}  // namespace

int ParseArguments(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        std::optional<std::string> value;
        const KnownOption* option = FindOption(argument, &value);
        if (!option) {
            // A lone "-" is one character long, so it is taken as a directory name, not as an
            // option.
            if (argument.size() > 1 && argument[0] == '-')
                return UsageError("unknown option '" + argument + "'");
            if (const int status = SetDirectory(argument, options); status != kExitOk)
                return status;
            continue;
        }
        // The next argument is taken as the value even when it starts with '-': "--png --help"
        // sets png to "--help".
        if (option->takes_value && !value && i + 1 < argc) value = argv[++i];
        // Reached only when the option is the last argument; an inline "--listen=" has an empty
        // but present value, so that case goes to the setter instead.
        if (option->takes_value && !value && option->missing) return UsageError(option->missing);
        // Flags receive "" and ignore it.
        const std::string error = option->set(value.value_or(""), options);
        if (!error.empty()) return UsageError(error);
    }
    // Checked after the loop, so "--no-token --token x" fails as well as the reverse order.
    if (options->no_token && !options->token.empty())
        return UsageError(options->token_file.empty() ? "--token and --no-token together"
                                                      : "--token-file and --no-token together");
    // Size and scale are checked together only here, once both have their final values, since
    // either option may come first.
    PictureOptions picture;
    picture.size = options->display.size;
    picture.scale = options->display.scale;
    std::string reason;
    if (!WithinPixelBudget(picture, &reason)) return UsageError(reason);
    return kExitOk;
}

// Splitting at the last colon lets a bracketed IPv6 host keep its own colons: "[::1]:8080" gives
// host "::1" and port "8080", and ":8080" is refused because the host would be empty.
bool SplitListen(const std::string& listen, std::string* host, std::string* port) {
    const std::size_t colon = listen.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    *host = listen.substr(0, colon);
    *port = listen.substr(colon + 1);
    // A colon past position 0 guarantees the host is not empty, so front() has a character to
    // read.
    if (host->front() == '[') {
        // "[]" is refused: a bracketed host needs at least one character inside.
        if (host->size() < 3 || host->back() != ']') return false;
        *host = host->substr(1, host->size() - 2);
    }
    // Five digits cannot overflow std::stoul; "99999" passes here and is refused by the 65535
    // bound that follows.
    if (port->empty() || port->size() > 5 ||
        port->find_first_not_of("0123456789") != std::string::npos)
        return false;
    return std::stoul(*port) <= 65535;
}

}  // namespace view
