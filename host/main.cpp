// lumivane-host: stands in for the LCD-control host. It loads a display
// driver module, reports what the driver says about itself, starts it as a
// 4 x 80 display and then draws on it from a script, from the lines of
// standard input, or with the built-in demo.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "host/demo.h"
#include "host/driver_module.h"
#include "host/runner.h"
#include "host/script.h"
#include "platform/module_name.h"
#include "platform/page_format.h"
#include "platform/programs/platform.h"
#include "trace/trace_log.h"

namespace fs = std::filesystem;

namespace {

// Command-line choices gathered by ParseArguments; once parsing succeeds, help makes main print
// the help and exit before any script is read.
struct Options {
    std::string module;  // empty: the module beside the executable
    std::string script;  // file name, "-" for standard input, empty for none
    // Set by --lines; it replaces both a script and the demo with standard input's lines.
    bool lines = false;
    // Only passed to RunCommands, so it has no effect with --lines.
    bool fast = false;
    bool help = false;
};

// The three format arguments fill the three conversions in order: module file name, largest
// position, longest sleep; the page folder and file are macros joined into the literal at compile
// time.
void PrintHelp() {
    std::printf(
        "Usage: lumivane-host [--module PATH] [--fast] [SCRIPT | - | --lines]\n"
        "Loads a display driver module and draws on its 4 x 80 screen as an LCD-control\n"
        "host does. The driver mirrors the screen into " LUMIVANE_PAGE_FOLDER "/" LUMIVANE_PAGE_FILE
        " below the current\n"
        "directory, and keeps its log beside it.\n"
        "\n"
        "It prints the driver's name, usage text and default parameters, calls Init and\n"
        "prints its answer, then:\n"
        "  SCRIPT          runs the commands in the file SCRIPT ('-': standard input);\n"
        "  --lines         shows the last four lines of standard input on rows 1 to 4,\n"
        "                  each padded or cut to 80 columns, until the input ends;\n"
        "  (neither)       runs a short demo.\n"
        "At the end it prints the absolute paths of the page and of the log.\n"
        "\n"
        "Options:\n"
        "  --module PATH   the driver module to load (default: %s beside this program)\n"
        "  --fast          skip every sleep\n"
        "  --help          show this help and exit\n"
        "\n"
        "Script commands, one a line; blank lines and lines starting with # are skipped:\n"
        "  pos X Y         move the cursor to column X, row Y (0 to %d)\n"
        "  write TEXT      write the rest of the line after \"write \" at the cursor;\n"
        "                  escapes: \\\\ \\n \\t and \\xHH for any byte but 00\n"
        "  init            call Init again and print its answer\n"
        "  sleep MS        wait MS milliseconds (0 to %ld)\n"
        "  name            print the driver's name\n"
        "  usage           print the driver's usage text\n"
        "  defaults        print the driver's default parameters\n"
        "The whole script is checked before the driver is loaded: a malformed line is\n"
        "reported with its file and line number, and no call is made.\n"
        "\n"
        "Example: some-command | lumivane-host --lines\n"
        "\n"
        "Exit status: 0 success; 1 driver failure (module not loadable, an export missing,\n"
        "Init's flag 0, a Write returning 0); 2 bad usage or a script error.\n",
        platform::programs::kModuleFileName, host::kMaxPosition, host::kMaxSleepMilliseconds);
}

// Every command-line problem goes to standard error with a pointer to --help, and the caller
// returns the usage status unchanged.
int UsageError(const std::string& message) {
    std::fprintf(stderr, "lumivane-host: %s\nTry 'lumivane-host --help'.\n", message.c_str());
    return host::kExitUsage;
}

// Returns kExitOk, or the exit status after reporting the error.
int ParseArguments(int argc, char** argv, Options* options) {
    // Arguments are scanned left to right; a later --module overrides an earlier one, and a
    // repeated flag is harmless.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            options->help = true;
        } else if (argument == "--lines") {
            options->lines = true;
        } else if (argument == "--fast") {
            options->fast = true;
        } else if (argument == "--module") {
            // The path must be a separate, non-empty next argument, even one starting with '-'; i
            // is then advanced past it so it is not read as a script.
            if (i + 1 >= argc || argv[i + 1][0] == '\0') return UsageError("--module needs a PATH");
            options->module = argv[++i];
        } else if (argument.rfind("--module=", 0) == 0) {
            // Nine is the length of "--module=", so the rest of the argument is the path;
            // "--module=" alone is rejected.
            options->module = argument.substr(9);
            if (options->module.empty()) return UsageError("--module needs a PATH");
        } else if (argument.size() > 1 && argument[0] == '-') {
            // Any other argument starting with '-' and longer than one character is unknown; a
            // lone '-' falls through to become the script name for standard input.
            return UsageError("unknown option '" + argument + "'");
        } else if (!options->script.empty()) {
            return UsageError("one script at a time ('" + options->script + "' and '" + argument +
                              "')");
        } else {
            // The first non-option argument becomes the script; a second one is rejected by the
            // branch above.
            options->script = argument;
        }
    }
    // Checked after the loop so the order of --lines and the script on the command line does not
    // matter.
    if (options->lines && !options->script.empty())
        return UsageError("--lines reads standard input; it takes no script");
    return host::kExitOk;
}

// Reads the script named on the command line; false with *error on failure.
bool ReadScript(const std::string& name, std::string* text, std::string* error) {
    std::ostringstream content;
    if (name == "-") {
        // With "-" the whole of standard input is read to its end, leaving nothing for later
        // reads.
        content << std::cin.rdbuf();
    } else {
        std::error_code ignored;
        // Binary mode hands the bytes to the parser without newline translation.
        std::ifstream file(name, std::ios::binary);
        // A directory may open as a stream yet yield nothing readable, so it is rejected too; the
        // ignored error code makes a failed test count as not a directory.
        if (!file || fs::is_directory(name, ignored)) {
            *error = "cannot read the script '" + name + "'";
            return false;
        }
        content << file.rdbuf();
    }
    *text = content.str();
    return true;
}

// The log's file name, as the driver names it: its module file's base name,
// cut as the driver cuts it, and the log's extension.
std::string LogFileName(const std::string& module_path) {
    // Only the file name part of the path matters; its folder is dropped.
    const std::string file = fs::path(module_path).filename().string();
    std::size_t length = 0;
    // BaseNameIn gives the base name's start within the file name and its length through length;
    // that length is capped at kLogBaseNameRoom before the log's extension is appended.
    const std::size_t start = platform::BaseNameIn(file.data(), file.size(), &length);
    return file.substr(start, std::min(length, trace::kLogBaseNameRoom)) + trace::kLogExtension;
}

// The command line's checks beyond its syntax: the script read and parsed
// whole before any module is loaded, into *commands.
int CheckScript(const Options& options, const std::string& script_name,
                std::vector<host::Command>* commands) {
    // Without a script there is nothing to check, and commands stays empty.
    if (options.script.empty()) return host::kExitOk;
    std::string text;
    std::string error;
    // A read failure counts as bad usage and gets the --help hint; a parse error is printed as the
    // parser formatted it, without the hint.
    if (!ReadScript(options.script, &text, &error)) return UsageError(error);
    if (!host::ParseScript(text, script_name, commands, &error)) {
        std::fprintf(stderr, "lumivane-host: %s\n", error.c_str());
        return host::kExitUsage;
    }
    return host::kExitOk;
}

// Loads the module and binds its six exports into *driver.
int LoadDriver(const std::string& module_path, host::DriverCalls* driver) {
    std::string load_error;
    // A null module means loading failed, with load_error saying why.
    void* module = platform::programs::LoadModule(module_path, &load_error);
    if (!module) {
        std::fprintf(stderr, "lumivane-host: cannot load the driver module %s: %s\n",
                     module_path.c_str(), load_error.c_str());
        return host::kExitDriverFailure;
    }
    // Binding continues past a missing export, so all missing names are listed before the failure
    // status is returned.
    const std::vector<std::string> missing = host::BindDriver(module, driver);
    for (const std::string& name : missing)
        std::fprintf(stderr, "lumivane-host: %s: missing export %s\n", module_path.c_str(),
                     name.c_str());
    return missing.empty() ? host::kExitOk : host::kExitDriverFailure;
}

// Draws on the started driver: standard input's lines, the script, or the
// demo.
int Draw(const host::DriverCalls& driver, const Options& options,
         const std::vector<host::Command>& commands, const std::string& script_name) {
    // --lines takes precedence; the parsed commands run only when a script was given, and they
    // were already checked before the module was loaded.
    if (options.lines) return host::FollowLines(driver, std::cin);
    if (!options.script.empty())
        return host::RunCommands(driver, commands, script_name, options.fast);
    std::vector<host::Command> demo;
    std::string error;
    // The demo text is built from the current time and goes through the same parser as a user
    // script; a parse failure here is reported with the usage status.
    if (!host::ParseScript(host::DemoScript(std::time(nullptr)), "demo", &demo, &error)) {
        std::fprintf(stderr, "lumivane-host: %s\n", error.c_str());
        return host::kExitUsage;
    }
    std::printf("demo: a title, a clock, wrapping text (about 8 s)\n");
    // Flushed so the notice appears before the demo's sleeps begin, even when standard output is a
    // pipe.
    std::fflush(stdout);
    return host::RunCommands(driver, demo, "demo", options.fast);
}

// What a host does with a loaded driver: asks what it is, starts it, draws,
// and tells where the page and the log are.
int Run(const host::DriverCalls& driver, const Options& options, const std::string& module_path,
        const std::vector<host::Command>& commands, const std::string& script_name) {
    // The driver is asked for its name, usage text and defaults before Init, and nothing is drawn
    // unless CallInit succeeds.
    std::printf("module: %s\n", module_path.c_str());
    host::PrintName(driver);
    host::PrintUsage(driver);
    host::PrintDefaults(driver);
    // A failed Init stops here: no drawing, and the page and log paths are not printed.
    if (const int status = host::CallInit(driver); status != host::kExitOk) return status;
    if (const int status = Draw(driver, options, commands, script_name); status != host::kExitOk)
        return status;
    // The page folder is resolved against the current directory, where the driver writes it; the
    // log path is built from the module's file name to match the driver's own naming.
    const fs::path folder = fs::absolute(page_format::kFolder);
    std::printf("page: %s\n", (folder / page_format::kFile).string().c_str());
    std::printf("log: %s\n", (folder / LogFileName(module_path)).string().c_str());
    return host::kExitOk;
}

}  // namespace

// The steps run in a fixed order: arguments, help, script check, module load, then the run; any
// non-zero status ends the program at that step, so a bad script never loads the module.
int main(int argc, char** argv) {
    Options options;
    if (const int status = ParseArguments(argc, argv, &options); status != host::kExitOk)
        return status;
    if (options.help) {
        PrintHelp();
        return host::kExitOk;
    }
    // A script read from standard input is named "<stdin>" in parser and runner messages.
    const std::string script_name = options.script == "-" ? "<stdin>" : options.script;
    std::vector<host::Command> commands;
    if (const int status = CheckScript(options, script_name, &commands); status != host::kExitOk)
        return status;

    // Without --module the platform's default path is used.
    const std::string module_path =
        options.module.empty() ? platform::programs::DefaultModulePath() : options.module;
    // LoadDriver fills the driver's slots, and Run is reached only when every export was found.
    host::DriverCalls driver;
    if (const int status = LoadDriver(module_path, &driver); status != host::kExitOk) return status;
    return Run(driver, options, module_path, commands, script_name);
}
