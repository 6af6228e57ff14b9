// The tests' own machinery, where it decides a verdict: each part must be
// able to say no. (How a test's child ends, and what it leaves running:
// ending_test.cpp.)

#include "build.hpp"
#include "cases.hpp"
#include "child.hpp"
#include "files.hpp"
#include "require.hpp"
#include "text.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// Two users' builds that differ are a failure, named after what was made.
void two_folders_that_differ()
{
    build::same_from_two_folders(
        "builds", [](const std::string& folder) { return "made in " + folder; }, "thing");
}

TEST(Machinery, SameFromTwoFoldersFailsWhereTheyDiffer)
{
    EXPECT_NONFATAL_FAILURE(two_folders_that_differ(), "the two things differ");
    EXPECT_EQ(build::same_from_two_folders(
                  "builds", [](const std::string&) { return std::string("the same"); }, "thing"),
              "the same");
}

// Sets an environment variable for one test, and puts back what was there.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name); old != nullptr) {
            old_ = old;
        }
        ::setenv(name, value, 1);
    }
    ~ScopedVariable()
    {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
    ScopedVariable(ScopedVariable&&) = delete;
    ScopedVariable& operator=(ScopedVariable&&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

void needs_what_is_missing()
{
    PERIMETER_REQUIRE({"", "a tool that is not here"});
}

void needs_what_cannot_be_had()
{
    PERIMETER_REQUIRE(require::met_unless("a device that this machine lacks"));
}

void needs_two_of_which_the_second_is_missing()
{
    PERIMETER_REQUIRE({"here", "a tool that is here"}, {"", "a second tool that is not here"});
}

// Where CI requires every test, a missing need fails the test rather than
// skipping it, whichever way the need is put, and wherever it stands among
// the test's needs.
TEST(Machinery, MissingNeedFailsWhereRequired)
{
    const ScopedVariable required("PERIMETER_REQUIRE_ALL", "1");
    EXPECT_FATAL_FAILURE(needs_what_is_missing(), "not found: a tool that is not here");
    EXPECT_FATAL_FAILURE(needs_what_cannot_be_had(), "not found: a device that this machine lacks");
    EXPECT_FATAL_FAILURE(needs_two_of_which_the_second_is_missing(),
                         "not found: a second tool that is not here");
}

// The processes whose environment names the Wine prefix `prefix`, as
// tests/windows/wine.sh runs each (Xvfb, Wine's server and processes).
std::vector<std::string> of_the_prefix(const std::string& prefix)
{
    const std::string named = "WINEPREFIX=" + prefix + std::string(1, '\0');
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename();
        std::ifstream environ_file(entry.path() / "environ");
        const std::string environment((std::istreambuf_iterator<char>(environ_file)),
                                      std::istreambuf_iterator<char>());
        if (pid.find_first_not_of("0123456789") == std::string::npos
            && environment.find(named) != std::string::npos) {
            std::string command;
            std::getline(std::ifstream(entry.path() / "cmdline"), command);
            std::replace(command.begin(), command.end(), '\0', ' ');
            command.insert(0, pid + " ");
            found.push_back(command);
        }
    }
    return found;
}

// What of_the_prefix(prefix) still shows after `limit`, or as soon as it
// shows nothing.
std::vector<std::string> still_of_the_prefix(const std::string& prefix, child::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<std::string> running;
    while (!(running = of_the_prefix(prefix)).empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(child::poll_step);
    }
    return running;
}

// The Wine fixtures of a test run that is stopped before its last fixtures
// (its process group ended, as ./check ends the Windows tree's run where a
// Linux step fails) leave no display, server or other process behind them.
// Here the run is a shell that a signal ends, and its prefix one that needs
// no making, which is all that Wine's server needs. The test holds the shell
// until it has looked: the driver ends what is left as the shell goes
// (contain), where the fixtures must have ended it before.
TEST(WineFixtures, OfARunStoppedEarlyLeaveNothingRunning)
{
    PERIMETER_REQUIRE({PERIMETER_WINE, PERIMETER_NEEDS_WINE}, {PERIMETER_XVFB, PERIMETER_NEEDS_XVFB});
    const files::TempDir dir;
    std::filesystem::create_directories(dir / "prefix");
    std::filesystem::create_directories(dir / "bin");
    files::write(dir / "prefix/.made", "");
    // Nor Wine's services, whose start (wineboot) would first fill it with
    // all of Wine (1.3 GB): a stand-in starts none.
    files::write(dir / "bin/wineboot", "#!/bin/sh\n", true);
    child::Options run;
    run.program = "/bin/sh";
    run.args = {"-c",
                R"(sh "$0" start-display "$1" && sh "$0" start-server "$1" && echo both started &&
                   exec sleep 600)",
                PERIMETER_SOURCE_DIR "/tests/windows/wine.sh", dir.path()};
    run.env = {"PATH=" + dir / "bin:" + std::getenv("PATH")};
    run.inherit_env = true;
    child::Process p(run);
    ASSERT_TRUE(p.await_output("both started")) << p.end().err;
    const std::vector<std::string> running = of_the_prefix(dir / "prefix");
    ASSERT_GE(running.size(), 2U) << "no display and server to watch";
    // The run, as wine.sh knows it.
    ASSERT_EQ(::kill(std::stoi(files::read(dir / "run")), SIGTERM), 0);
    p.wait();
    EXPECT_EQ(still_of_the_prefix(dir / "prefix", child::end_within), std::vector<std::string>{})
        << "still running after the run was stopped";
}

// A display fixture started again in the same run (as CTest's --repeat
// starts each test again) leaves one display, which its stop then stops:
// none is left running. The run holds its shell until the test has looked.
TEST(WineFixtures, StartedTwiceInARunLeaveNoDisplayRunning)
{
    PERIMETER_REQUIRE({PERIMETER_XVFB, PERIMETER_NEEDS_XVFB});
    const files::TempDir dir;
    child::Options run;
    run.program = "/bin/sh";
    run.args = {"-c",
                R"(sh "$0" start-display "$1" && sh "$0" start-display "$1" &&
                   sh "$0" stop-display "$1" && echo stopped && exec sleep 600)",
                PERIMETER_SOURCE_DIR "/tests/windows/wine.sh", dir.path()};
    run.inherit_env = true;
    child::Process p(run);
    ASSERT_TRUE(p.await_output("stopped")) << p.end().err;
    EXPECT_EQ(still_of_the_prefix(dir / "prefix", child::end_within), std::vector<std::string>{})
        << "a display still runs after the run's fixtures stopped theirs";
    p.end();
}

// The shared Wine prefix (tests/windows/wine.sh), on stand-ins for Wine's
// own commands: making it waits until every process that the making started
// has ended (one left behind would hold the lock and the build's output);
// and a second test run, while another runs, is refused.
class WinePrefix : public ::testing::Test {
protected:
    files::TempDir dir;

    // wine.sh with `args`, the stand-ins first on PATH.
    [[nodiscard]] child::Result wine_sh(const std::vector<std::string>& args) const
    {
        child::Options o;
        o.program = "/bin/sh";
        o.args = {PERIMETER_SOURCE_DIR "/tests/windows/wine.sh"};
        o.args.insert(o.args.end(), args.begin(), args.end());
        o.env = {"PATH=" + dir / "bin" + ":/usr/bin:/bin"};
        o.inherit_env = true;
        return child::run(o);
    }
};

TEST_F(WinePrefix, IsMadeOnceWhatTheMakingStartedHasEnded)
{
    std::filesystem::create_directories(dir / "bin");
    // wineboot leaves a device behind it for a moment, as Wine's leaves
    // winedevice.exe; wineserver --wait waits for it.
    files::write(dir / "bin/wineboot", "#!/bin/sh\nmkdir -p \"$WINEPREFIX/drive_c\"\n"
                                       "sleep 3 </dev/null >/dev/null 2>&1 &\necho $! >\"" + dir / "device" + "\"\n",
                 true);
    files::write(dir / "bin/wineserver", "#!/bin/sh\n[ \"$1\" = --wait ] || exit 0\n"
                                         "while kill -0 \"$(cat \"" + dir / "device" + "\")\" 2>/dev/null; do sleep 0.1; done\n",
                 true);
    const child::Result made = wine_sh({"make-prefix", dir.path()});
    ASSERT_EQ(made.exit_code, 0) << made.out << made.err;
    const pid_t device = std::stoi(files::read(dir / "device"));
    EXPECT_NE(::kill(device, 0), 0) << "what the making started, process " << device
                                    << ", still runs once the prefix is made";
}

TEST_F(WinePrefix, IsRefusedToASecondTestRunWhileOneRuns)
{
    // The first run: a process that runs on, and holds the folder.
    child::Options first;
    first.program = "/bin/sh";
    first.args = {"-c", R"(echo "$$" >"$0/run"; echo holding; exec sleep 600)", dir.path()};
    child::Process first_run(first);
    ASSERT_TRUE(first_run.await_output("holding"));
    const std::string holder = files::read(dir / "run");
    const child::Result second = wine_sh({"start-display", dir.path()});
    EXPECT_EQ(second.exit_code, 1) << second.out << second.err;
    EXPECT_NE(second.out.find("another test run (process " + holder.substr(0, holder.find('\n'))
                              + ") uses the Wine prefix"),
              std::string::npos)
        << second.out;
    first_run.end();
}

// The run file holds the folder for the test run that it names only while
// that process runs: not once it has ended (a run that was killed, a machine
// restarted), nor while it waits, ended, to be reaped. Another run's
// stop-display leaves the display to a run that holds the folder, and
// otherwise stops it.
struct RunFileCase : cases::Row<RunFileCase> {
    const char* holder; // sh, with the folder as $0: names a process in $0/run, then says "named"
    bool holds;
};

class WinePrefixRunFile : public WinePrefix, public ::testing::WithParamInterface<RunFileCase> {};

TEST_P(WinePrefixRunFile, HoldsTheFolderOnlyWhileTheRunThatItNamesRuns)
{
    child::Options o;
    o.program = "/bin/sh";
    o.args = {"-c", GetParam().holder, dir.path()};
    child::Process holder(o); // ends, with all it started, at the end of the test
    ASSERT_TRUE(holder.await_output("named", child::prompt_within));
    const std::string named = files::read(dir / "run");
    files::write(dir / "display", ":1\n");
    const child::Result r = wine_sh({"stop-display", dir.path()});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(std::filesystem::exists(dir / "display"), GetParam().holds)
        << "the run file names process " << named;
}

INSTANTIATE_TEST_SUITE_P(
    , WinePrefixRunFile,
    ::testing::Values(
        RunFileCase{{"names_a_live_run"}, R"(echo "$$" >"$0/run"; echo named; exec sleep 600)", true},
        RunFileCase{{"names_an_ended_process"},
                    R"(sh -c 'echo "$$"' >"$0/run"; echo named; exec sleep 600)", false},
        // The process ends after it is named, its parent then sleep,
        // which never reaps it.
        RunFileCase{{"names_an_ended_process_not_reaped"},
                    R"((sleep 0.5 & echo "$!" >"$0/run"; exec sleep 600) &
                       until { read -r pid <"$0/run" && read -r stat <"/proc/$pid/stat" &&
                               case $stat in *") Z "*) ;; *) false ;; esac; } 2>/dev/null
                       do sleep 0.1; done
                       echo named; exec sleep 600)",
                    false}),
    cases::by_name);

// Every place where a part stands counts, not only the first.
TEST(Machinery, CountFindsEveryPlace)
{
    EXPECT_EQ(text::count("16\r\n16\r\n16", "16"), 3U);
    EXPECT_EQ(text::count("aaaa", "aa"), 2U) << "places that overlap count once";
    EXPECT_EQ(text::count("16\n", "\r\n"), 0U);
}

// The variables named PERIMETER_ENV_* that /usr/bin/env shows a child
// started with `options`, sorted.
std::vector<std::string> child_variables(child::Options options)
{
    options.program = "/usr/bin/env";
    std::vector<std::string> seen;
    std::istringstream lines(child::run(options).out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("PERIMETER_ENV_", 0) == 0) {
            seen.push_back(line);
        }
    }
    std::sort(seen.begin(), seen.end());
    return seen;
}

// The driver's environment for a child: the test's own with each change in
// place of the variable it names ("NAME=" removing it), or only what the
// test gives.
TEST(Machinery, ChildEnvironmentIsTheTestsOwnWithEachChangeInPlace)
{
    const ScopedVariable kept("PERIMETER_ENV_KEPT", "kept");
    const ScopedVariable changed("PERIMETER_ENV_CHANGED", "old");
    const ScopedVariable removed("PERIMETER_ENV_REMOVED", "old");
    child::Options inherited;
    inherited.inherit_env = true;
    inherited.env = {"PERIMETER_ENV_CHANGED=new", "PERIMETER_ENV_REMOVED=",
                     "PERIMETER_ENV_ADDED=added"};
    EXPECT_EQ(child_variables(inherited),
              (std::vector<std::string>{"PERIMETER_ENV_ADDED=added", "PERIMETER_ENV_CHANGED=new",
                                        "PERIMETER_ENV_KEPT=kept"}));
    child::Options own;
    own.env = {"PERIMETER_ENV_ADDED=added"};
    EXPECT_EQ(child_variables(own), std::vector<std::string>{"PERIMETER_ENV_ADDED=added"});
}

// Linux has every standard output that the tables name: the table of failed
// writes loses no row on this side.
TEST(Machinery, LinuxTakesEveryRowOfTheFailedWrites)
{
    std::vector<std::string> all;
    for (const cases::WriteFailure& row : cases::write_failures()) {
        all.emplace_back(row.name);
    }
    std::vector<std::string> here;
    for (const cases::WriteFailure& row : cases::on_this_system(cases::write_failures())) {
        here.emplace_back(row.name);
    }
    EXPECT_EQ(here, all);
}

// How a child takes a key, as await_key tells it, for children that wait
// for the key and that do not.
struct KeyWaitCase : cases::Row<KeyWaitCase> {
    std::string script; // for /bin/sh -c
    child::KeyWait seen;
};

class AwaitKey : public ::testing::TestWithParam<KeyWaitCase> {};

TEST_P(AwaitKey, SaysWhatTheChildDid)
{
    child::Options o;
    o.program = "/bin/sh";
    o.args = {"-c", GetParam().script};
    child::Process p(o);
    const child::KeyWait seen = p.await_key("ready", "k\n");
    EXPECT_EQ(seen.prompted, GetParam().seen.prompted);
    EXPECT_EQ(seen.waited, GetParam().seen.waited);
    EXPECT_EQ(seen.ended, GetParam().seen.ended);
}

INSTANTIATE_TEST_SUITE_P(, AwaitKey,
    ::testing::Values(KeyWaitCase{{"waits_for_the_key"}, "printf ready; read key", {true, true, true}},
                      KeyWaitCase{{"ends_at_once"}, "printf ready", {true, false, true}},
                      KeyWaitCase{{"never_prompts"}, "printf other", {false, false, false}}),
    cases::by_name);

} // namespace
