// lumivane-host run as a user runs it: in an empty working directory, with
// the real driver module or a recording fake, checking its exit status, what
// it prints, the calls it makes and the page it leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/driver_module.h"
#include "tests/host/host_process.h"
#include "tests/support/driver_session.h"
#include "tests/support/module_host.h"

namespace fs = std::filesystem;
using testhost::ExpectedPage;
using testhost::HostRun;
using testhost::Lines;

namespace {

// The module the host loads when given no --module: the one built beside it.
std::string ModuleBesideHost() {
    // fs::canonical makes the program path absolute with links resolved, so this string compares
    // equal to the path the host prints on its module line; kModuleExtension supplies the
    // platform's module suffix.
    return (fs::canonical(testhost::HostProgram()).parent_path() /
            ("lumivane" + std::string(platform::programs::kModuleExtension)))
        .string();
}

// The line the host prints for the real driver's name.
std::string NameLine() { return "name: " + testhost::DriverNameOf("lumivane") + "\n"; }

// What the host prints before it draws, with the real driver.
std::string RealHeader() {
    // The four lines after the module line are the real driver's answers to DriverName, Usage,
    // DefaultParameters and Init, in the order the host calls them at start-up, as the recording
    // fake's call list below shows.
    return Lines("module: " + ModuleBesideHost() + "\n" + NameLine() +
                 "usage: my_plugin usage\n"
                 "defaults: default\n"
                 "init: Lumivane v0.1 (flag 1)\n");
}

// The same header for a fake module, whose texts are fixed; the caller passes the module path in
// the form the host will print it, which is canonical only when the host found the module itself.
std::string FakeHeader(const std::string& module) {
    return Lines("module: " + module +
                 "\n"
                 "name: fake v0\n"
                 "usage: fake usage\n"
                 "defaults: fake defaults\n"
                 "init: fake ready (flag 1)\n");
}

// Fits one row to the 80-column screen: "one" becomes "one" followed by 77 spaces, and
// std::string::resize cuts anything longer than 80.
std::string Padded(std::string text) {
    text.resize(80, ' ');
    return text;
}

// The log's bodies in a run where the host called DriverName before Init, so
// the log has no banner and begins with Init's lines.
std::vector<std::string> LogBodies(const HostRun& run, testhost::TimeWindow window) {
    // The window holds the times taken just before and just after the run, and is passed on with
    // the log's text.
    return testhost::LogBodies(run.Read("logs/lumivane.log"), window);
}

// Adds to the end in order, so the expected log is built up in the same order as the driver's
// calls.
void Append(std::vector<std::string>* all, const std::vector<std::string>& more) {
    all->insert(all->end(), more.begin(), more.end());
}

// --- command line ------------------------------------------------------------

// --help opens with the usage line and loads no driver; the rest of the
// text is the program's to word.
TEST(HostCommandLine, HelpPrintsTheUsageLineAndExitsZero) {
    HostRun run;
    ASSERT_EQ(run.Run({"--help"}), 0);
    EXPECT_EQ(run.err, "");
    // rfind with a start position of 0 can only match at position 0, so this is a prefix check:
    // only the first line's wording is fixed.
    EXPECT_EQ(
        run.out.rfind(
            Lines("Usage: lumivane-host [--module PATH] [--fast] [SCRIPT | - | --lines]\n"), 0),
        0u)
        << run.out;
    // The logs directory only appears once the driver's Init has run, so its absence shows the
    // driver was never called.
    EXPECT_FALSE(run.Exists("logs")) << "--help loads no driver";
}

// One wrong command line and the complaint the host must print after "lumivane-host: ".
struct BadCommandLine {
    std::vector<std::string> arguments;
    const char* complaint;
};

TEST(HostCommandLine, BadUsageExitsTwoBeforeAnyDriverCall) {
    // The cases cover unknown long and short options, an empty --module path in each spelling, two
    // scripts, --lines given a script, and scripts that cannot be read because they are missing or
    // are directories.
    const BadCommandLine cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--module"}, "--module needs a PATH"},
        {{"--module="}, "--module needs a PATH"},
        {{"--module", ""}, "--module needs a PATH"},
        {{"a.txt", "b.txt"}, "one script at a time ('a.txt' and 'b.txt')"},
        {{"--lines", "a.txt"}, "--lines reads standard input; it takes no script"},
        {{"missing.txt"}, "cannot read the script 'missing.txt'"},
        {{"folder"}, "cannot read the script 'folder'"},
    };
    for (const BadCommandLine& c : cases) {
        SCOPED_TRACE(c.complaint);
        // Both script files exist and are valid, and folder is a real directory, so each case
        // fails only for the reason its complaint names.
        HostRun run;
        run.Put("a.txt", "pos 1 1\n");
        run.Put("b.txt", "pos 1 1\n");
        fs::create_directory(run.work_dir() / "folder");
        EXPECT_EQ(run.Run(c.arguments), 2);
        EXPECT_EQ(run.out, "");
        // The complaint is followed by a second line pointing to --help, and nothing goes to
        // standard output.
        EXPECT_EQ(run.err, Lines(std::string("lumivane-host: ") + c.complaint +
                                 "\nTry 'lumivane-host --help'.\n"));
        EXPECT_FALSE(run.Exists("logs"));
    }
}

// --- scripts -------------------------------------------------------------------

TEST(HostScript, DrawsOnTheScreenAndTheLogShowsEachCall) {
    HostRun run;
    run.Put("draw.txt",
            "# a few rows\n"
            "pos 1 1\n"
            "write Hi\n"
            "\n"
            "pos 1 2\n"
            "write <b>bold</b> A\\x41\\t\\\\\n"
            "pos 1 3\n"
            "write "
            "12345678901234567890123456789012345678901234567890123456789012345678901234567890wrap\n"
            "usage\n"
            "defaults\n"
            "name\n");
    // The end time is filled in after the run, so the window brackets every time the driver could
    // have shown.
    testhost::TimeWindow window{testhost::Now(), 0};
    ASSERT_EQ(run.Run({"draw.txt"}), 0) << run.err;
    window.after = testhost::Now();

    const std::string eighty =
        "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
    // Row 1 is the start-up title with its first two letters overwritten: "Quendalore" becomes
    // "Hi" + "endalore". Row 3 holds exactly 80 digits, and row 4 gets the spilled "wrap".
    const std::vector<std::string> rows = {"Hiendalore Initialising", "<b>bold</b> AA\t\\", eighty,
                                           "wrap"};
    EXPECT_EQ(run.Read("logs/index.htm"), ExpectedPage(rows));
    // The script's usage, defaults and name commands each print their line again, after the
    // start-up header and in script order.
    EXPECT_EQ(run.out, RealHeader() +
                           Lines("usage: my_plugin usage\n"
                                 "defaults: default\n" +
                                 NameLine()) +
                           testhost::PathLines(run.work_dir(), "lumivane"));
    EXPECT_EQ(run.err, "");

    const std::vector<std::string> log = LogBodies(run, window);
    // The fourth log body is the start-up clock line, read after its "display " prefix. It comes
    // from the log because its value depends on when Init ran, and IsStartupClock checks it
    // against the window.
    ASSERT_GE(log.size(), 4u);
    const std::string clock = log[3].substr(std::string("display ").size());
    EXPECT_TRUE(testhost::IsStartupClock(clock, window)) << clock;
    // kDriverPathSeparator is the separator the driver writes between path parts in its log.
    std::vector<std::string> expected = {std::string("Init Web Page  logs") +
                                         testhost::kDriverPathSeparator + "index.htm"};
    // Every SetPosition and Write pair is followed by a rewrite of the whole page. The start-up
    // page holds the title, the clock and two blank rows logged as a single space.
    Append(&expected, testhost::PageWriteLog({"Quendalore Initialising", clock, " ", " "}));
    Append(&expected, {"SetPosition x=1, y=1", "Write x=1, y=1", "Write Hi"});
    Append(&expected, testhost::PageWriteLog({"Hiendalore Initialising", clock, " ", " "}));
    Append(&expected, {"SetPosition x=1, y=2", "Write x=1, y=2", "Write <b>bold</b> AA\t\\"});
    Append(&expected,
           testhost::PageWriteLog({"Hiendalore Initialising", "<b>bold</b> AA\t\\", " ", " "}));
    Append(&expected, {"SetPosition x=1, y=3", "Write x=1, y=3", "Write " + eighty + "wrap"});
    Append(&expected, testhost::PageWriteLog(rows));
    // Of the three trailing query commands only name leaves log lines. The start-up DriverName
    // predates the log, so the log shows no banner.
    Append(&expected, {"Entered DriverName", "Exit DriverName"});
    EXPECT_EQ(log, expected);
}

TEST(HostScript, EveryCommandReachesTheDriverWithExactArguments) {
    HostRun run;
    const std::string module = testhost::FakeModule("recording");
    // pos 0 255 uses both ends of the allowed range. "write " sends an empty string, sleep makes
    // no call, and init calls Init a second time.
    ASSERT_EQ(run.Run({"--module", module, "-"},
                      "pos 0 255\n"
                      "write a\\tb\\x80\n"
                      "write \n"
                      "sleep 1\n"
                      "init\n"
                      "name\n"
                      "usage\n"
                      "defaults\n"),
              0)
        << run.err;
    // The fake records each Write as its byte count and bytes: "a\tb\x80" is 4 bytes, with 0x80
    // passed through raw. Init's first two arguments match the 80-column, four-row screen.
    EXPECT_EQ(run.Read("fake-calls.txt"),
              "DriverName\nUsage\nDefaultParameters\nInit 80 4 0\n"
              "SetPosition 0 255\nWrite 4:a\tb\x80\nWrite 0:\n"
              "Init 80 4 0\nDriverName\nUsage\nDefaultParameters\n");
    // The script's init prints the init line again, then name, usage and defaults answer in script
    // order. The paths name the log after the fake's module file.
    EXPECT_EQ(run.out, FakeHeader(module) +
                           Lines("init: fake ready (flag 1)\n"
                                 "name: fake v0\n"
                                 "usage: fake usage\n"
                                 "defaults: fake defaults\n") +
                           testhost::PathLines(run.work_dir(), "fake_recording"));
    EXPECT_EQ(run.err, "");
}

TEST(HostScript, ReadFromStandardInputWithDash) {
    HostRun run;
    // "-" takes the script from standard input, and the text lands on row 4 where pos put it.
    ASSERT_EQ(run.Run({"-"}, "pos 1 4\nwrite from stdin\n"), 0) << run.err;
    EXPECT_EQ(testhost::PageRow(run.Read("logs/index.htm"), 4), "from stdin");
}

// The whole script is checked before the module is loaded: a malformed line
// means no call at all, so no log, no page, and nothing recorded by the fake.
TEST(HostScript, MalformedLineIsReportedWithFileAndLineAndNoCallIsMade) {
    const std::string script =
        "# fine\n"
        "pos 1 1\n"
        "write before the error\n"
        "pos 1\n"
        "write after the error\n";
    const std::string pos_expected =
        "expected \"pos X Y\" with X and Y whole numbers from 0 to 255";
    struct Case {
        std::vector<std::string> arguments;
        const char* where;
    };
    const std::string fake = testhost::FakeModule("recording");
    // The same error is located in a named file, on standard input as <stdin>, and with the fake
    // loaded. The fake case proves the check comes before the module is loaded.
    const Case cases[] = {
        {{"bad.txt"}, "bad.txt:4: "},
        {{"-"}, "<stdin>:4: "},
        {{"--module", fake, "bad.txt"}, "bad.txt:4: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        HostRun run;
        run.Put("bad.txt", script);
        // The script is both written to bad.txt and fed on standard input, and each case reads
        // only the source its arguments name.
        EXPECT_EQ(run.Run(c.arguments, script), 2);
        EXPECT_EQ(run.err, Lines("lumivane-host: " + std::string(c.where) + pos_expected + "\n"));
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(run.Exists("logs"));
        // The fake records even start-up calls, so a missing call file shows not even DriverName
        // was called.
        EXPECT_FALSE(run.Exists("fake-calls.txt"));
    }
}

// --- driver failures -------------------------------------------------------------

TEST(HostFailure, WriteReturningZeroStopsWithExitOneAndNoFurtherCall) {
    // One run against the failing fake: its input, the calls expected after the four start-up
    // calls, and the complaint.
    struct Case {
        std::vector<std::string> arguments;
        const char* input;
        std::string calls;  // after the start-up calls
        const char* complaint;
    };
    // This fake returns 0 from Write, which the host treats as fatal.
    const std::string module = testhost::FakeModule("failing_write");
    const Case cases[] = {
        {{"--module", module, "-"},
         "pos 2 3\nwrite a\nname\nwrite b\n",
         "SetPosition 2 3\nWrite 1:a\n",
         "<stdin>:2: Write returned 0: the page file could not be written"},
        {{"--module", module, "--lines"},
         "first\nsecond\n",
         "SetPosition 1 1\nWrite 320:" + Padded("first") + std::string(240, ' ') + "\n",
         "input line 1: Write returned 0: the page file could not be written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.complaint);
        HostRun run;
        EXPECT_EQ(run.Run(c.arguments, c.input), 1);
        EXPECT_EQ(run.Read("fake-calls.txt"),
                  "DriverName\nUsage\nDefaultParameters\nInit 80 4 0\n" + c.calls);
        // Standard output stops at the header: no path lines follow a failure.
        EXPECT_EQ(run.out, FakeHeader(module));
        EXPECT_EQ(run.err, Lines("lumivane-host: " + std::string(c.complaint) + "\n"));
    }
}

TEST(HostFailure, InitFlagZeroExitsOneInEveryMode) {
    const std::vector<std::vector<std::string>> modes = {{"draw.txt"}, {"--lines"}, {"--fast"}};
    for (const auto& arguments : modes) {
        // The first argument of each mode labels its trace.
        SCOPED_TRACE(arguments[0]);
        HostRun run;
        run.Put("draw.txt", "write never\n");
        // A directory where the page file should be makes the real driver's Init fail and return
        // flag 0, while its log can still be written.
        fs::create_directories(run.work_dir() / "logs" /
                               "index.htm");  // the page cannot be written
        // The script, the --lines input and the --fast demo all hold text that must never reach
        // the driver.
        EXPECT_EQ(run.Run(arguments, "never\n"), 1);
        EXPECT_EQ(run.out, Lines("module: " + ModuleBesideHost() + "\n" + NameLine() +
                                 "usage: my_plugin usage\n"
                                 "defaults: default\n"
                                 "init: Failed to create web page (flag 0)\n"));
        EXPECT_EQ(run.err, Lines("lumivane-host: Init reported a failure (flag 0)\n"));
        // The log exists because Init wrote it, so searching it for "never" shows no Write
        // followed the failed Init.
        EXPECT_EQ(run.Read("logs/lumivane.log").find("never"), std::string::npos)
            << "nothing written after Init";
    }
}

TEST(HostFailure, MissingExportsAreEachNamedAndNoCallIsMade) {
    HostRun run;
    // This fake lacks two of the exports the host needs.
    const std::string module = testhost::FakeModule("incomplete");
    EXPECT_EQ(run.Run({"--module", module}), 1);
    // Every missing export gets its own line in one run. Standard output stays empty because the
    // exports are checked before the first call prints anything.
    EXPECT_EQ(run.err, Lines("lumivane-host: " + module + ": missing export DISPLAYDLL_Usage\n" +
                             "lumivane-host: " + module +
                             ": missing export DISPLAYDLL_DefaultParameters\n"));
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(run.Exists("fake-calls.txt"));
}

TEST(HostFailure, ModuleThatCannotBeLoadedExitsOne) {
    // One path names no file; the other is a plain text file, so the loader itself rejects it.
    for (const char* module : {"no-such-module.so", "not-a-module.so"}) {
        SCOPED_TRACE(module);
        HostRun run;
        run.Put("not-a-module.so", "just text\n");
        EXPECT_EQ(run.Run({"--module", module}), 1);
        const std::string prefix =
            std::string("lumivane-host: cannot load the driver module ") + module + ": ";
        EXPECT_EQ(run.err.rfind(prefix, 0), 0u) << run.err;
        // The +1 requires more than a bare line end after the prefix, so some loader reason must
        // be printed.
        EXPECT_GT(run.err.size(), prefix.size() + 1) << "the loader's reason follows";
        EXPECT_EQ(run.out, "");
    }
}

// The log the host names is the one the driver wrote, named after the
// module's file, whatever the driver's name text holds: DriverName cuts a
// long base name that the log keeps whole.
TEST(HostModule, NamesTheLogTheDriverWrote) {
    // A base name with a dot and a 120-character base name both name the log in full.
    for (const std::string& base : {std::string("mirror.v2"), std::string(120, 'm')}) {
        SCOPED_TRACE(base);
        HostRun run;
        const std::string module = base + platform::programs::kModuleExtension;
        // This is the real driver copied under a new file name into the working directory, so only
        // the name differs.
        fs::copy_file(ModuleBesideHost(), run.work_dir() / module);
        ASSERT_EQ(run.Run({"--fast", "--module", module, "-"}, "write x\n"), 0) << run.err;
        const std::string paths = testhost::PathLines(run.work_dir(), base);
        ASSERT_GE(run.out.size(), paths.size());
        // The output must end with the path lines for the page and for the log named after the
        // base.
        EXPECT_EQ(run.out.substr(run.out.size() - paths.size()), paths);
        EXPECT_TRUE(run.Exists("logs/" + base + ".log"));
    }
}

// Without --module the host loads the module file beside its own program
// file, whatever the working directory.
TEST(HostModule, DefaultIsTheModuleBesideTheProgram) {
    HostRun run;
    // The program is copied into its own bin directory under the run's root, away from the working
    // directory.
    const fs::path bin = run.root() / "bin";
    fs::create_directory(bin);
    const fs::path program = bin / fs::path(testhost::HostProgram()).filename();
    fs::copy_file(testhost::HostProgram(), program);
    const fs::path module = bin / ("lumivane" + std::string(platform::programs::kModuleExtension));
    // The recording fake goes beside the copy under the default module name, so the fake header
    // proves the default was taken from the program's own directory.
    fs::copy_file(testhost::FakeModule("recording"), module);

    ASSERT_EQ(run.RunProgram(program.string(), {"-"}, "write x\n"), 0) << run.err;
    EXPECT_EQ(run.out, FakeHeader(fs::canonical(module).string()) +
                           testhost::PathLines(run.work_dir(), "lumivane"));
    // The script has no pos, so Write follows Init directly with no SetPosition call.
    EXPECT_EQ(run.Read("fake-calls.txt"),
              "DriverName\nUsage\nDefaultParameters\nInit 80 4 0\nWrite 1:x\n");
}

// --- follow mode ------------------------------------------------------------------

TEST(HostLines, ShowsTheLastFourLinesEachFittedToEightyColumns) {
    // One input for --lines: the four rows the page must end with, and how many input lines the
    // host should read.
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> rows;
        int lines;
    };
    const std::string eighty_x(80, 'x');
    // The six-line case keeps the last four lines. "l3" loses its CR, the 100 x's are cut to 80,
    // the tab expands to the next 8-column stop ("a" plus 7 spaces), and a last line with no line
    // end still counts.
    const Case cases[] = {
        {"two lines: blank rows below",
         "one\ntwo\n",
         {Padded("one"), Padded("two"), Padded(""), Padded("")},
         2},
        {"six lines: the last four, cut, tab, CR LF, no final line end",
         "l1\nl2\nl3\r\n" + std::string(100, 'x') + "\na\tb\nlast",
         {Padded("l3"), eighty_x, Padded("a       b"), Padded("last")},
         6},
        {"markup passes through",
         "<b>bold</b>\n",
         {Padded("<b>bold</b>"), Padded(""), Padded(""), Padded("")},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostRun run;
        testhost::TimeWindow window{testhost::Now(), 0};
        ASSERT_EQ(run.Run({"--lines"}, c.input), 0) << run.err;
        window.after = testhost::Now();
        EXPECT_EQ(run.Read("logs/index.htm"), ExpectedPage(c.rows));
        EXPECT_EQ(run.out, RealHeader() + testhost::PathLines(run.work_dir(), "lumivane"));

        // One Write of the whole screen from column 1 of row 1 per input line.
        int writes = 0;
        int page_writes = 0;
        // Each bool comparison adds 0 or 1 to its count.
        for (const std::string& body : LogBodies(run, window)) {
            writes += body == "Write x=1, y=1";
            page_writes += body == testhost::kPageWriteStart;
        }
        EXPECT_EQ(writes, c.lines);
        // Init writes the page once, and each input line writes it once more.
        EXPECT_EQ(page_writes, 1 + c.lines);
    }
}

TEST(HostLines, NoInputLeavesTheStartUpPicture) {
    HostRun run;
    // With no input lines there is no Write call, so the page keeps the start-up title on row 1.
    ASSERT_EQ(run.Run({"--lines"}, ""), 0) << run.err;
    EXPECT_EQ(testhost::PageRow(run.Read("logs/index.htm"), 1), "Quendalore Initialising");
    EXPECT_EQ(run.Read("logs/lumivane.log").find("Write"), std::string::npos);
}

// --- demo ---------------------------------------------------------------------------

TEST(HostDemo, EndsWithTheClosingScreenAndTheAbsolutePathsOfPageAndLog) {
    HostRun run;
    // --fast runs the demo with no script; the demo line still announces its normal length.
    ASSERT_EQ(run.Run({"--fast"}), 0) << run.err;
    EXPECT_EQ(run.out, RealHeader() + Lines("demo: a title, a clock, wrapping text (about 8 s)\n") +
                           testhost::PathLines(run.work_dir(), "lumivane"));
    EXPECT_EQ(run.err, "");
    // The work directory is absolute, so the path lines the host prints must be absolute too.
    EXPECT_TRUE(fs::path(run.work_dir()).is_absolute());
    // The demo ends on a four-row closing screen, each row padded to 80 columns.
    EXPECT_EQ(run.Read("logs/index.htm"),
              ExpectedPage({Padded("<b>Lumivane</b> demo finished."),
                            Padded("Run your own script: lumivane-host script.txt   (commands: "
                                   "lumivane-host --help)"),
                            Padded("Mirror any output:   some-command | lumivane-host --lines"),
                            Padded("The browser reloads this page every 5 s; the driver's log is "
                                   "beside it in logs.")}));
    EXPECT_TRUE(run.Exists("logs/lumivane.log"));
}

}  // namespace
