// lumivane-view --help, made from the tables and constants it tells of: the
// names from their tables, the bounds from their constants, the paths from
// the route table.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/page_format.h"
#include "view/http/route.h"
#include "view/lcd/lcd_picture.h"
#include "view/options.h"
#include "view/picture_file.h"

namespace view {

namespace {

// The widest a line may be; only a single word too long for what is left of its line can pass it,
// since words are never broken.
constexpr std::size_t kWidth = 80;

// `text` after `lead`, in lines of at most kWidth columns, each after the
// first indented to `column`, where the text starts when the lead is shorter.
std::string Paragraph(const std::string& lead, const std::string& text, std::size_t column) {
    std::string lines;
    // The lead is padded out to `column`, or given one space when it already reaches it: with
    // column 23, "  --help" (8 columns) gets 15 spaces and "  --encoding ENCODING" (21) gets 2.
    std::string line = lead + std::string(lead.size() < column ? column - lead.size() : 1, ' ');
    // False until the first word is placed, so that word stays on the lead's line however long it
    // is, with no joining space after the padding.
    bool line_has_text = false;
    // Words are split at single spaces: two spaces in a row give an empty word, which still adds a
    // space; an empty text leaves just the padded lead.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        // Past the space itself; after the last word this puts start beyond the end and ends the
        // loop.
        start = end + 1;
        // The test counts the joining space; a line of exactly kWidth columns is kept, one more
        // column wraps.
        if (line_has_text && line.size() + 1 + word.size() > kWidth) {
            lines += line + "\n";
            // The wrapped word starts at `column` with no joining space; with column 0, as for the
            // exit status, continuation lines are not indented.
            line = std::string(column, ' ');
        } else if (line_has_text) {
            line += ' ';
        }
        line += word;
        line_has_text = true;
    }
    // The line being built always holds at least the lead, so every paragraph ends with exactly
    // one newline.
    return lines + line + "\n";
}

std::string Number(long long value) { return std::to_string(value); }

std::string Usage() {
    // Adjacent string literals are joined at compile time, so the page folder and file macros must
    // expand to string literals.
    return "Usage: lumivane-view [--listen HOST:PORT] [--encoding ENCODING] [--size COLSxROWS]\n"
           "                     [--theme THEME] [--scale N] [--poll MS]\n"
           "                     [--token TEXT | --token-file FILE | --no-token]\n"
           "                     [--open | --no-open] [DIR]\n"
           "       lumivane-view --png FILE [--encoding ENCODING] [--size COLSxROWS]\n"
           "                     [--theme THEME] [--scale N] [DIR]\n"
           "Watches the page the Lumivane display driver writes (" LUMIVANE_PAGE_FOLDER
           "/" LUMIVANE_PAGE_FILE
           ") and serves\n"
           "a live view of it over HTTP: the screen as your character display shows it, in\n"
           "any browser, changing as the screen changes.\n";
}

// Each option and what it takes, with its default and bounds.
std::string OptionsHelp() {
    // A default-constructed Options supplies every default shown, so the help follows any change
    // to the defaults.
    const Options defaults;
    const PictureOptions largest = LargestPicture();
    // duration_cast truncates, so an age that is not a whole number of hours is shown rounded
    // down.
    const auto hours = std::chrono::duration_cast<std::chrono::hours>(HistoryLimits().age);
    const struct {
        std::string lead;
        std::string text;
    } options[] = {
        {"DIR",
         "the host's working directory (the one holding " LUMIVANE_PAGE_FOLDER
         "), or the " LUMIVANE_PAGE_FOLDER " directory itself (default: the current directory)"},
        {"--listen HOST:PORT", "where to listen (default: " + defaults.listen +
                                   "); port 0 picks a free port. Any address but loopback "
                                   "makes the view visible to the network, e.g. --listen "
                                   "0.0.0.0:8080"},
        {"--encoding ENCODING",
         "how the page's bytes become characters: " + EncodingNameList() +
             " (default: " + EncodingName(defaults.encoding) + ", what a Windows host sends); " +
             EncodingNameList(true) +
             " draw with the character ROM of an HD44780 module (A00 Japanese, the common "
             "one; A02 European), dot by dot as the module draws it"},
        {"--size COLSxROWS", "your display's size, columns 1 to " + Number(kMaxColumns) +
                                 " and rows 1 to " + Number(kRowCount) +
                                 " (default: " + DisplaySizeName(defaults.display.size) +
                                 "); the view shows that top-left area"},
        {"--theme THEME", "the panel's colours: " + ThemeNameList() +
                              " (default: " + ThemeName(defaults.display.theme) + ")"},
        {"--scale N", "pixels per dot of the picture, " + Number(kMinScale) + " to " +
                          Number(kMaxScale) + " (default: " + Number(defaults.display.scale) +
                          "); a picture has at most the pixels of " +
                          DisplaySizeName(largest.size) + " at scale " + Number(largest.scale) +
                          ", so a smaller display may take a larger scale"},
        {"--png FILE", "write the picture of the current page to FILE ('" +
                           std::string(kStandardOutputName) + "': standard output) and exit (" +
                           Number(kExitOk) + " when written; " + Number(kExitNoPicture) +
                           " when there is no page or FILE can't be written, FILE left as it "
                           "was)"},
        {"--poll MS",
         "look at the page every MS milliseconds instead of waiting for the system "
         "to tell of a change: for a network share or a file system that tells "
         "nothing (1 to " +
             Number(kMaxPollMs) + ")"},
        {"--token TEXT",
         "beyond loopback, the token every request must carry (default: a fresh "
         "random one at each start); up to " +
             Number(kMaxTokenSize) + " " + kTokenCharactersSaid},
        {"--token-file FILE",
         "the same, read from FILE, so that it is not in the process list "
         "(keep FILE to yourself: chmod 600)"},
        {"--no-token", "beyond loopback, let anyone who can reach the port watch"},
        {"--history COUNT", "the changes kept for looking back: the last " + Number(hours.count()) +
                                " hours, at most COUNT of them, 0 to " + Number(kMaxHistory) +
                                " (default: " + Number(defaults.history) + "; 0 keeps none)"},
        {"--open",
         "open the view in the default browser once it listens (on Windows the default when "
         "started from Explorer)"},
        {"--no-open", "never open a browser"},
        {"--help", "show this help and exit"},
    };
    std::string help;
    // Column 23 puts every option's text right of its lead; the longest lead, "  --encoding
    // ENCODING", ends at column 21.
    for (const auto& option : options) help += Paragraph("  " + option.lead, option.text, 23);
    return help;
}

// Every path of the route table, the paths in a column of their own.
std::string ServedHelp() {
    const std::vector<ServedPath> paths = ServedPaths();
    std::size_t column = 0;
    // Two for the "  " before each path and at least one space after it: a longest path of 13
    // characters gives column 16, its text starting after a single space.
    for (const ServedPath& served : paths) column = std::max(column, served.path.size() + 3);
    std::string help = "What it serves, to GET and HEAD only (any other path is not found):\n";
    for (const ServedPath& served : paths)
        help += Paragraph("  " + std::string(served.path), served.about, column);
    return help;
}

}  // namespace

std::string HelpText() {
    // The example at the end is built from the same name functions the option texts use.
    return Usage() + "\n" + OptionsHelp() +
           "\n"
           "At start it prints the URL to open and the page it watches. Beyond loopback the\n"
           "URL carries the token (http://HOST:PORT/?token=...), one line for each of the\n"
           "machine's addresses when listening on all of them; a browser that opens it\n"
           "keeps the token in a cookie, and any request without it gets 403. Without a token\n"
           "only a request to an IP address or localhost is answered (421 for any other name).\n"
           "A missing page is waited for; a page deleted later shows as not found until it\n"
           "comes back.\n"
           "\n" +
           ServedHelp() +
           "Nothing else on disk is ever served.\n"
           "\n"
           "It stops on Ctrl-C or SIGTERM.\n" +
           Paragraph("Exit status:",
                     Number(kExitOk) + " after a clean stop; " + Number(kExitCannotListen) +
                         " when it cannot start (it cannot listen, or the system gives no "
                         "random token); " +
                         Number(kExitUsage) + " bad usage.",
                     0) +
           "\n"
           "Example: lumivane-view --size 20x4 --encoding " +
           EncodingName(Encoding::kHd44780A00) + " --theme " + ThemeName(Theme::kBlue) + "\n";
}

// fputs adds no newline; the help already ends with one.
void PrintHelp() { std::fputs(HelpText().c_str(), stdout); }

}  // namespace view
