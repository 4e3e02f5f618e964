// lumivane-view's command line: its options, their parsing and its help.
#pragma once

#include <cstddef>
#include <string>

#include "view/history/screen_history.h"
#include "view/lcd/display_options.h"
#include "view/lcd/encodings.h"

namespace view {

constexpr int kExitOk = 0;
constexpr int kExitCannotListen = 1;
constexpr int kExitNoPicture = 1;
constexpr int kExitUsage = 2;

// The bounds of the options' values.
constexpr int kMaxPollMs = 60000;
constexpr std::size_t kMaxHistory = 1000000;
constexpr std::size_t kMaxTokenSize = 256;
// What a token may be made of, and the same as a person says it.
constexpr char kTokenCharacters[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.~";
constexpr char kTokenCharactersSaid[] = "letters, digits, '-', '_', '.' and '~'";

// What the command line asks for.
struct Options {
    std::string listen = "127.0.0.1:8080";
    Encoding encoding = Encoding::kWindows1252;
    int poll_ms = 0;  // 0: follow the OS's notifications
    DisplayOptions display;
    std::string png;  // --png: write the picture there and exit
    bool png_given = false;
    std::string directory = ".";
    bool directory_given = false;
    std::string token;       // --token or --token-file's; empty: a fresh one beyond loopback
    std::string token_file;  // --token-file: where the token was read
    bool no_token = false;
    std::size_t history = HistoryLimits().count;  // --history: changes kept for looking back
    bool open = false;     // --open: open the view in the default browser once it listens
    bool no_open = false;  // --no-open: never, whatever else says so
    bool help = false;
};

// The help text (help.cpp), made from the tables it tells of; PrintHelp puts
// it on standard output.
std::string HelpText();
void PrintHelp();

// Reports `message` on standard error, with where to find help; returns
// kExitUsage.
int UsageError(const std::string& message);

// Returns kExitOk, or the exit status after reporting the error.
int ParseArguments(int argc, char** argv, Options* options);

// HOST:PORT, HOST in brackets for IPv6 ("[::1]:8080"). False when malformed.
bool SplitListen(const std::string& listen, std::string* host, std::string* port);

}  // namespace view
