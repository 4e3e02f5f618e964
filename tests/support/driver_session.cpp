/*
 * Gives each driver session its own scenario directory holding a copy of the built module, makes
 * its work directory current, and binds the module's exports to the session. The destructor
 * unloads the module, restores the old directory and deletes the tree. The free helpers build
 * expected log lines and pages with the platform's line end, and check each log line's stamp
 * against a window of times taken around the calls.
 */
#include "tests/support/driver_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "host/driver_module.h"
#include "tests/support/files.h"
#include "tests/support/module_host.h"
#include "tests/support/page_oracle.h"

namespace fs = std::filesystem;

namespace testhost {

// The steady clock's ticks are read once, and a static counter is bumped on every try.
// create_directory returns false for a name that already exists, so the loop moves on to the next
// counter value until it makes a new directory.
fs::path MakeScenarioRoot() {
    static unsigned counter = 0;
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    for (;;) {
        fs::path candidate = fs::temp_directory_path() / ("lumivane-test-" + std::to_string(ticks) +
                                                          "-" + std::to_string(++counter));
        if (fs::create_directory(candidate)) return candidate;
    }
}

// Delegates with the module path the build supplies.
DriverSession::DriverSession(const std::string& module_name)
    : DriverSession(module_name, LUMIVANE_MODULE_PATH) {}

DriverSession::DriverSession(const std::string& module_name, const std::string& built_module)
    : module_name_(module_name) {
    root_ = MakeScenarioRoot();
    work_dir_ = root_ / "work";
    fs::create_directory(work_dir_);
    fs::create_directory(root_ / "module");
    module_path_ = root_ / "module" / (module_name + platform::programs::kModuleExtension);
    fs::copy_file(built_module, module_path_);

    // The old directory is saved for the destructor to restore. With work_dir_ current, relative
    // paths the module uses resolve below work_dir_, which is where Read, Exists and GrowLogTo
    // look.
    previous_dir_ = fs::current_path();
    fs::current_path(work_dir_);

    std::string error;
    module_ = platform::programs::LoadModule(module_path_.string(), &error);
    EXPECT_NE(module_, nullptr) << "cannot load " << module_path_ << ": " << error;
    // If loading fails, module_ stays null and the destructor skips the unload. Each export
    // BindDriver reports as missing becomes its own test failure, but the session is kept.
    if (!module_) return;
    for (const std::string& name : host::BindDriver(module_, this))
        ADD_FAILURE() << "export " << name << " missing";
}

DriverSession::~DriverSession() {
    if (module_) platform::programs::UnloadModule(module_);
    // The error_code overloads keep the destructor from throwing.
    std::error_code ignored;
    fs::current_path(previous_dir_, ignored);
    // Unloading the module closed its log, so nothing below the scenario's
    // directory is held open any more, on Windows either.
    fs::remove_all(root_, ignored);
}

// Failures here go into error_ as text instead of being reported as test failures.
LoadedModule::LoadedModule(const fs::path& file) {
    module_ = platform::programs::LoadModule(file.string(), &error_);
    if (module_ == nullptr) return;
    for (const std::string& name : host::BindDriver(module_, this))
        error_ += "export " + name + " missing; ";
}

LoadedModule::~LoadedModule() {
    if (module_) platform::programs::UnloadModule(module_);
}

std::string DriverSession::CallInit(unsigned char* flag) {
    const char* result = Init(80, 4, 0, flag);
    // A null result becomes "<null>" so that comparisons can still print it.
    return result ? result : "<null>";
}

void DriverSession::GrowLogTo(std::uintmax_t size) {
    SetPosition(1, 1);
    Write(std::string(4 * 80, 'x').c_str());  // back at 1, 1
    // At this point the log ends with the line for the 4 * 80 write.
    const std::uintmax_t now = fs::file_size(work_dir_ / LogPath());
    // These are the bytes the final Write adds besides its x's: a cursor line at 1, 1 and a "Write
    // " line. For example, with now = 1000 and lines = 60, a target of 1500 writes 440 x's, and
    // 1000 + 60 + 440 = 1500.
    const std::uintmax_t lines = LogLineSize("Write x=1, y=1") + LogLineSize("Write ");
    // This stops the call before size - now - lines could underflow. An ASSERT failure here only
    // returns from GrowLogTo.
    ASSERT_GE(size, now + lines) << "the log is already " << now << " bytes";
    Write(std::string(size - now - lines, 'x').c_str());
    ASSERT_EQ(fs::file_size(work_dir_ / LogPath()), size);
}

std::string DriverSession::Read(const std::string& relative) const {
    return ReadFile(work_dir_ / relative);
}

bool DriverSession::Exists(const std::string& relative) const {
    return fs::exists(work_dir_ / relative);
}

std::string DriverSession::RelativePagePath() const {
    // Both paths are relative to work_dir_ and are joined with the driver's separator, not the
    // host's.
    return std::string("logs") + kDriverPathSeparator + "index.htm";
}

std::string DriverSession::LogPath() const {
    return std::string("logs") + kDriverPathSeparator + module_name_ + ".log";
}

// Each '\n' becomes kLineEnd. For example, "a\nb" becomes "a", kLineEnd, "b".
std::string Lines(const std::string& text) {
    std::string stored;
    for (char c : text) {
        if (c == '\n')
            stored += kLineEnd;
        else
            stored += c;
    }
    return stored;
}

// A line feed inside a row is a line end like any other: where text files
// store CR LF, the row's own line feeds become CR LF too.
std::string ExpectedPage(const std::vector<std::string>& rows) {
    std::vector<std::string> stored;
    for (const std::string& row : rows) stored.push_back(Lines(row));
    return OraclePage(stored, kLineEnd);
}

std::vector<std::string> PageRows(const std::string& page) {
    return OraclePageRows(page, kLineEnd);
}

std::string PageRow(const std::string& page, int row) {
    const std::vector<std::string> rows = PageRows(page);
    // Rows are counted from 1. An out-of-range row yields a marker instead of throwing, so the
    // mismatch shows up in the assertion.
    return row >= 1 && row <= static_cast<int>(rows.size()) ? rows[row - 1] : "<no such row>";
}

const char kPageWriteStart[] = "Display -------------------------------------------";
const char kPageWriteEnd[] = "Display ...........................................";

// The bodies expected for a page write: the start rule, one "display " line per row, then the end
// rule.
std::vector<std::string> PageWriteLog(const std::vector<std::string>& rows) {
    std::vector<std::string> lines = {kPageWriteStart};
    for (const std::string& row : rows) lines.push_back("display " + row);
    lines.push_back(kPageWriteEnd);
    return lines;
}

std::vector<std::string> PageWriteFailureLog(const std::string& failure,
                                             const std::string& page_path, int error) {
    // A failed write has the start rule but no end rule.
    return {kPageWriteStart, "Display_screen " + failure, "display_screen " + page_path,
            "display_screen error " + std::to_string(error)};
}

std::string CursorLine(const std::string& label, int x, int y) {
    return label + " x=" + std::to_string(x) + ", y=" + std::to_string(y);
}

std::vector<std::string> Concat(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::uintmax_t LogLineSize(const std::string& body) {
    // Only the length counts, so zeros stand in for the stamp.
    return Lines(std::string(kStampSize, '0') + " " + body + "\n").size();
}

std::time_t Now() { return std::time(nullptr); }

namespace {
// Reads "HH:MM:SS dd/mm/yy" (or, without seconds, "HH:MM dd/mm/yy") back
// into a local time; -1 when the text has another shape.
std::time_t ParseStamp(const std::string& stamp, bool with_seconds) {
    // A '9' in the shape marks a position that must be a digit. Every other character must match
    // the shape exactly.
    const char* shape = with_seconds ? "99:99:99 99/99/99" : "99:99 99/99/99";
    if (stamp.size() != std::char_traits<char>::length(shape)) return -1;
    for (std::size_t i = 0; i < stamp.size(); ++i) {
        const bool digit = stamp[i] >= '0' && stamp[i] <= '9';
        if ((shape[i] == '9') != digit || (!digit && stamp[i] != shape[i])) return -1;
    }
    std::tm parts{};
    int year = 0;
    if (with_seconds)
        std::sscanf(stamp.c_str(), "%d:%d:%d %d/%d/%d", &parts.tm_hour, &parts.tm_min,
                    &parts.tm_sec, &parts.tm_mday, &parts.tm_mon, &year);
    else
        std::sscanf(stamp.c_str(), "%d:%d %d/%d/%d", &parts.tm_hour, &parts.tm_min, &parts.tm_mday,
                    &parts.tm_mon, &year);
    parts.tm_mon -= 1;
    // tm_year counts from 1900, so a two-digit year yy is read as 20yy.
    parts.tm_year = year + 100;
    // A value of -1 lets mktime decide whether daylight saving applies.
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}
}  // namespace

std::vector<std::string> LogBodies(const std::string& log, TimeWindow window) {
    std::vector<std::string> bodies;
    const std::string line_end = kLineEnd;
    std::size_t start = 0;
    while (start < log.size()) {
        const std::size_t end = log.find(line_end, start);
        // Text after the last line end becomes one placeholder body, and splitting stops there.
        if (end == std::string::npos) {
            ADD_FAILURE() << "log ends without a line end: " << log.substr(start);
            bodies.push_back("<bad line: " + log.substr(start) + ">");
            break;
        }
        const std::string line = log.substr(start, end - start);
        start = end + line_end.size();

        const std::time_t stamp =
            line.size() > kStampSize ? ParseStamp(line.substr(0, kStampSize), true) : -1;
        // The size test before the || guarantees that line[kStampSize] exists.
        if (stamp == -1 || line[kStampSize] != ' ') {
            ADD_FAILURE() << "malformed log line: " << line;
            // A placeholder keeps the body count in step, so later bodies still line up in
            // comparisons.
            bodies.push_back("<bad line: " + line + ">");
            continue;
        }
        EXPECT_GE(stamp, window.before) << line;
        EXPECT_LE(stamp, window.after) << line;
        bodies.push_back(line.substr(kStampSize + 1));
    }
    return bodies;
}

::testing::AssertionResult LogIs(const std::string& log, const std::vector<std::string>& bodies,
                                 TimeWindow window) {
    std::size_t at = 0;
    for (std::size_t line = 0; line < bodies.size(); ++line) {
        // Each expected body is compared together with its stored line end, so a log whose last
        // line lacks one fails.
        const std::string rest = " " + Lines(bodies[line] + "\n");
        // Near the end of the log, substr returns fewer than kStampSize characters, and ParseStamp
        // rejects them because the size differs.
        const std::time_t stamp = ParseStamp(log.substr(at, kStampSize), true);
        if (stamp == -1 || log.compare(at + kStampSize, rest.size(), rest) != 0)
            return ::testing::AssertionFailure()
                   << "log line " << line << " differs; expected body \""
                   << bodies[line].substr(0, 200) << "\", log from there: \"" << log.substr(at, 200)
                   << "\"";
        if (stamp < window.before || stamp > window.after)
            return ::testing::AssertionFailure()
                   << "log line " << line << " is stamped outside the calls: \""
                   << log.substr(at, kStampSize) << "\"";
        at += kStampSize + rest.size();
    }
    // Text left after the last expected body counts as extra lines.
    if (at != log.size())
        return ::testing::AssertionFailure()
               << "log has more lines: \"" << log.substr(at, 200) << "\"";
    return ::testing::AssertionSuccess();
}

bool IsStartupClock(const std::string& text, TimeWindow window) {
    const std::time_t minute = ParseStamp(text, false);
    // A stamp without seconds names the start of its minute, so it may fall up to 59 seconds
    // before window.before.
    return minute != -1 && minute >= window.before - 59 && minute <= window.after;
}

// The version macro is joined to " v" as adjacent string literals.
std::string DriverNameOf(const std::string& base) { return base + " v" LUMIVANE_VERSION_TEXT; }

std::vector<std::string> Banner(const std::string& name) {
    const std::string rule = "===================================";
    return {rule + " " + rule, "Log File opened for  " + name, rule + " " + rule};
}

}  // namespace testhost
