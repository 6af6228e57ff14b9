// The tests' own machinery, where it decides a verdict: each part must be
// able to say no.

#include "build.hpp"
#include "cases.hpp"
#include "child.hpp"
#include "files.hpp"
#include "require.hpp"
#include "text.hpp"

#include <gtest/gtest-spi.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <optional>
#include <regex>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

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

// A child that a signal ends has no exit status: a crash of the program
// under test can never read as status 0.
TEST(Machinery, ChildEndedByASignalHasNoExitStatus)
{
    child::Options o;
    o.program = "/bin/sh";
    o.args = {"-c", "kill -SEGV $$"};
    const child::Result r = child::run(o);
    EXPECT_EQ(r.exit_code, -1);
    EXPECT_EQ(r.signal, SIGSEGV);
}

// Whether process `pid` ends within `limit`: is gone, or has ended and waits
// to be reaped by whichever process it was handed to.
bool ends_within(pid_t pid, child::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (::kill(pid, 0) != 0 && errno == ESRCH) {
            return true;
        }
        std::string stat;
        std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), stat);
        if (const std::size_t name_end = stat.rfind(") "); name_end != std::string::npos
                                                           && stat.compare(name_end + 2, 1, "Z") == 0) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(child::poll_step);
    }
}

// A child that the test gives up on fails the test, saying so, and ends
// with all it started, also what no longer has it as a parent (as Wine's
// processes are started): here the background job of a shell that has
// ended. Nor can it read as a success.
TEST(Machinery, ChildGivenUpOnEndsWithAllItStarted)
{
    child::Options o;
    o.program = "/bin/sh";
    o.args = {"-c", "sh -c 'sleep 600 & echo $!'; exec sleep 600"};
    child::Process p(o);
    ASSERT_TRUE(p.await_output("\n", child::prompt_limit));
    child::Result r;
    EXPECT_NONFATAL_FAILURE(r = p.wait(child::milliseconds(100)),
                            "/bin/sh -c sh -c 'sleep 600 & echo $!'; exec sleep 600 did not end within 0.1 s");
    EXPECT_TRUE(r.timed_out);
    EXPECT_EQ(r.exit_code, -1);
    EXPECT_NE(r.signal, 0);
    const pid_t left = std::stoi(r.out);
    EXPECT_TRUE(ends_within(left, child::end_limit)) << "what it started, process " << left << ", still runs";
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

// The Wine fixtures of a test run that is stopped before its last fixtures
// (its process group ended, as ./check ends the Windows tree's run where a
// Linux step fails) leave no display, server or other process behind them.
// Here the run is a child whose group the driver ends, and its prefix one
// that needs no making, which is all that Wine's server needs.
TEST(WineFixtures, OfARunStoppedEarlyLeaveNothingRunning)
{
    PERIMETER_REQUIRE({PERIMETER_WINE, PERIMETER_NEEDS_WINE}, {PERIMETER_XVFB, PERIMETER_NEEDS_XVFB});
    const files::TempDir dir;
    std::filesystem::create_directories(dir / "prefix");
    files::write(dir / "prefix/.made", "");
    child::Options run;
    run.program = "/bin/sh";
    run.args = {"-c",
                R"(sh "$0" start-display "$1" && sh "$0" start-server "$1" && echo both started &&
                   exec sleep 600)",
                PERIMETER_SOURCE_DIR "/tests/windows/wine.sh", dir.path()};
    run.inherit_env = true;
    child::Process p(run);
    ASSERT_TRUE(p.await_output("both started", child::prompt_limit));
    std::vector<std::string> running = of_the_prefix(dir / "prefix");
    ASSERT_GE(running.size(), 2U) << "no display and server to watch";
    EXPECT_NONFATAL_FAILURE(p.wait(child::milliseconds(100)), "did not end within");
    const auto deadline = std::chrono::steady_clock::now() + child::end_limit;
    while (!(running = of_the_prefix(dir / "prefix")).empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(child::poll_step);
    }
    EXPECT_EQ(running, std::vector<std::string>{}) << "still running after the run was stopped";
    // Where they are not gone, the last fixtures, as the next run would.
    if (!running.empty()) {
        run.args = {"-c", R"(sh "$0" stop-server "$1"; sh "$0" stop-display "$1")",
                    PERIMETER_SOURCE_DIR "/tests/windows/wine.sh", dir.path()};
        child::run(run);
    }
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
    ASSERT_TRUE(first_run.await_output("holding", child::prompt_limit));
    const std::string holder = files::read(dir / "run");
    const child::Result second = wine_sh({"start-display", dir.path()});
    EXPECT_EQ(second.exit_code, 1) << second.out << second.err;
    EXPECT_THAT(second.out, HasSubstr("another test run (process " + holder.substr(0, holder.find('\n'))
                                      + ") uses the Wine prefix"));
    EXPECT_NONFATAL_FAILURE(first_run.wait(child::milliseconds(10)), "did not end within");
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

// How both sides make a test program and hand its tests to CTest
// (tests/add-test.cmake, with test-support's main), as CTest then runs a
// real GoogleTest program, where a skip may be and where every test is
// required (by PERIMETER_REQUIRE_ALL, or by CI as GitHub's runners set it):
// every test that the program has runs, the second of a suite and a table's
// rows too; a test that skips itself (here by hand, as GTEST_SKIP in a test
// that only real Windows reaches would) is shown as skipped, or fails; one
// that fails with GoogleTest's skip mark in its output (a program's that it
// ran) fails; one that GoogleTest's DISABLED_ prefix would keep back runs as
// any other (one that fails shows it), also where the program runs without
// CTest.
struct RequiredCase : cases::Row<RequiredCase> {
    std::vector<std::string> env; // PERIMETER_REQUIRE_ALL and CI
    bool required;                // every test is required
    const char* skipped;          // what CTest shows of the test that skips itself
    int status;                   // ctest's
    int by_hand;                  // the program's, run by hand
};

class Registered : public ::testing::TestWithParam<RequiredCase> {};

// In `dir`, a GoogleTest program of `tests` (a source's text) on a
// test-support of `support` (its sources'), made by perimeter_add_test, and
// built in dir/build.
void build_tests(const files::TempDir& dir, const std::string& tests,
                 const std::vector<std::string>& support)
{
    files::write(dir / "tests.cpp", tests);
    std::string sources;
    for (const std::string& source : support) {
        sources += " [[" PERIMETER_SOURCE_DIR "/tests/support/" + source + "]]";
    }
    files::write(dir / "CMakeLists.txt",
                 "cmake_minimum_required(VERSION 3.25)\nproject(tests CXX)\n"
                 "set(CMAKE_CXX_STANDARD 17)\nset(CMAKE_CXX_STANDARD_REQUIRED ON)\n"
                 "find_package(GTest REQUIRED)\nenable_testing()\n"
                 "add_library(perimeter-warnings INTERFACE)\n"
                 "add_library(test-support STATIC" + sources + ")\n"
                 "target_include_directories(test-support PUBLIC [[" PERIMETER_SOURCE_DIR
                 "/tests/support]])\ntarget_link_libraries(test-support PUBLIC GTest::gtest util)\n"
                 "include([[" PERIMETER_SOURCE_DIR "/tests/add-test.cmake]])\n"
                 "perimeter_add_test(tests label SOURCES tests.cpp PROPERTIES ${properties})\n");
    build::cmake({"-S", dir.path(), "-B", dir / "build", std::string("-DCMAKE_CXX_COMPILER=") + PERIMETER_CXX});
    build::cmake({"--build", dir / "build"});
}

// Whether CTest's output `out` shows each of the seven tests of the
// program below, with its verdict (`skipped`: the one that skips itself).
::testing::AssertionResult shows_every_test(const std::string& out, const std::string& skipped)
{
    const std::vector<std::pair<std::string, std::string>> verdicts{
        {R"(Need\.IsMissing)", skipped},      {R"(Kept\.Back)", "Passed"},
        {R"(Kept\.AfterTheFirst)", "Passed"}, {R"(Fails\.WithTheSkipMark)", "Failed"},
        {R"(Fails\.WhereItRuns)", "Failed"},  {R"(Table/Rows\.Each/0)", "Passed"},
        {R"(Table/Rows\.Each/1)", "Passed"}};
    for (const auto& [test, verdict] : verdicts) {
        std::string pattern = R"(tests\.)";
        pattern += test;
        pattern += R"( \.*\s*\**)";
        pattern += verdict;
        if (!std::regex_search(out, std::regex(pattern))) {
            return ::testing::AssertionFailure() << "no " << pattern << " in\n" << out;
        }
    }
    if (out.find(" out of 7\n") == std::string::npos) {
        return ::testing::AssertionFailure() << "not 7 tests in\n" << out;
    }
    return ::testing::AssertionSuccess();
}

TEST_P(Registered, TestsAreShownSkippedOrFailAndNeverKeptBack)
{
    const files::TempDir dir;
    build_tests(dir, "#include <gtest/gtest.h>\n"
                     "TEST(Need, IsMissing) { GTEST_SKIP() << \"for want of a tool\"; }\n"
                     "TEST(Kept, DISABLED_Back) { SUCCEED(); }\n"
                     "TEST(Kept, AfterTheFirst) { SUCCEED(); }\n"
                     "TEST(Fails, WithTheSkipMark) { FAIL() << \"[  SKIPPED ] Other.Test\"; }\n"
                     "TEST(Fails, DISABLED_WhereItRuns) { FAIL() << \"it ran\"; }\n"
                     "class Rows : public testing::TestWithParam<int> {};\n"
                     "TEST_P(Rows, Each) { SUCCEED(); }\n"
                     "INSTANTIATE_TEST_SUITE_P(Table, Rows, testing::Values(1, 2));\n",
                {"main.cpp", "child.cpp", "child_posix.cpp"});
    child::Options ctest;
    ctest.program = PERIMETER_CTEST;
    ctest.args = {"--test-dir", dir / "build"};
    ctest.env = GetParam().env;
    ctest.inherit_env = true;
    const child::Result ran = child::run(ctest);
    EXPECT_TRUE(shows_every_test(ran.out, GetParam().skipped)) << ran.err;
    EXPECT_THAT(ran.out, Not(HasSubstr("Disabled")));
    EXPECT_EQ(ran.exit_code, GetParam().status) << ran.out << ran.err;

    // The program by hand, as the hosted Windows jobs run theirs.
    child::Options direct;
    direct.program = dir / "build/tests";
    direct.args = {"--gtest_filter=-Fails.*"};
    direct.env = ctest.env;
    direct.inherit_env = true;
    const child::Result by_hand = child::run(direct);
    EXPECT_EQ(by_hand.exit_code, GetParam().by_hand) << by_hand.out;
    EXPECT_EQ(::testing::Value(by_hand.out, HasSubstr("[       OK ] Kept.DISABLED_Back")), GetParam().required)
        << by_hand.out;
}

INSTANTIATE_TEST_SUITE_P(, Registered,
    ::testing::Values(
        RequiredCase{{"where_a_skip_may_be"}, {"PERIMETER_REQUIRE_ALL=", "CI="}, false, "Skipped", 8, 77},
        RequiredCase{{"where_ci_is_false"}, {"PERIMETER_REQUIRE_ALL=", "CI=false"}, false, "Skipped", 8, 77},
        RequiredCase{{"where_every_test_is_required"}, {"PERIMETER_REQUIRE_ALL=1", "CI="}, true, "Failed", 8, 1},
        RequiredCase{{"in_ci"}, {"PERIMETER_REQUIRE_ALL=", "CI=true"}, true, "Failed", 8, 1}),
    cases::by_name);

// What a test run makes of a program's listing: a program that lists no
// tests stops the run, saying so; a configure that changes the tests'
// properties after a run (the program not built again) has them listed
// again.
struct ListingCase : cases::Row<ListingCase> {
    const char* tests;    // the program's source
    const char* changed;  // the properties that a configure after a first run sets, or ""
    const char* shows;    // what the (last) run shows, a regex
};

class RegisteredListing : public ::testing::TestWithParam<ListingCase> {};

TEST_P(RegisteredListing, IsWhatTheRunReads)
{
    const files::TempDir dir;
    build_tests(dir, GetParam().tests, {"main.cpp", "child.cpp", "child_posix.cpp"});
    child::Options ctest;
    ctest.program = PERIMETER_CTEST;
    ctest.args = {"--test-dir", dir / "build"};
    ctest.inherit_env = true;
    if (*GetParam().changed != '\0') {
        const child::Result first = child::run(ctest);
        ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
        build::cmake({dir / "build", std::string("-Dproperties=") + GetParam().changed});
    }
    const child::Result ran = child::run(ctest);
    EXPECT_TRUE(std::regex_search(ran.out + ran.err, std::regex(GetParam().shows))) << ran.out << ran.err;
    EXPECT_NE(ran.exit_code, 0) << ran.out << ran.err;
}

INSTANTIATE_TEST_SUITE_P(, RegisteredListing,
    ::testing::Values(
        ListingCase{{"of_no_tests"}, "#include <gtest/gtest.h>\n", "", "tests lists no tests"},
        ListingCase{{"after_a_configure_that_changed_a_property"},
                    "#include <gtest/gtest.h>\nTEST(Passes, Once) { SUCCEED(); }\n", "WILL_FAIL;TRUE",
                    R"(tests\.Passes\.Once \.*\s*\**Failed)"}),
    cases::by_name);

// The hung test's program (in dir/build) stopped, as a whole run is stopped
// (by Ctrl-C, or ./check ending its group): it ends its child's group before
// it ends.
void stopped_as_a_whole_run(const files::TempDir& dir)
{
    std::filesystem::remove(dir / "build/left");
    child::Options by_hand;
    by_hand.program = dir / "build/tests";
    by_hand.cwd = dir / "build";
    by_hand.inherit_env = true;
    child::Process stopped(by_hand);
    const auto deadline = std::chrono::steady_clock::now() + child::prompt_limit;
    while (files::read(dir / "build/left").empty()) {
        ASSERT_TRUE(stopped.stays_running(child::poll_step) && std::chrono::steady_clock::now() < deadline)
            << "the test's child did not start";
    }
    EXPECT_NONFATAL_FAILURE(stopped.wait(child::milliseconds(100)), "did not end within");
    const pid_t left_by_hand = std::stoi(files::read(dir / "build/left"));
    EXPECT_TRUE(ends_within(left_by_hand, child::end_limit))
        << "what the stopped test's child started, process " << left_by_hand << ", still runs";
}

// A test that hangs in a child is failed by the driver, which names its
// limit, ends the child with all it started, and says so, before CTest's
// limit for the test would end it (which would say only "Timeout", and end
// the test's children by their parents, leaving what they left behind): here
// a wait with no limit of its own, in a test run whose time is scaled down,
// as both CTest's limit and the driver's are. Then the same program stopped
// by hand (stopped_as_a_whole_run).
TEST(Machinery, HungTestIsFailedByTheDriverAndLeavesNothingRunning)
{
    const files::TempDir dir;
    build_tests(dir, "#include \"child.hpp\"\n#include <gtest/gtest.h>\n"
                     "TEST(Child, Hangs) {\n"
                     "    child::Options o;\n    o.program = \"/bin/sh\";\n"
                     "    o.args = {\"-c\", \"sh -c 'sleep 600 & echo $! >left'; exec sleep 600\"};\n"
                     "    child::Process(o).wait(std::chrono::hours(1));\n}\n",
                {"main.cpp", "child.cpp", "child_posix.cpp"});
    // A hundredth of this run's own scale: a test's time of 12 s, here.
    const long long thousandths = child::guard(child::milliseconds(10)).count();
    std::ostringstream scale;
    scale << thousandths / 1000 << "." << std::setw(3) << std::setfill('0') << thousandths % 1000;
    child::Options ctest;
    ctest.program = PERIMETER_CTEST;
    ctest.args = {"--test-dir", dir / "build", "--output-on-failure"};
    ctest.env = {"PERIMETER_TIME_SCALE=" + scale.str()};
    ctest.inherit_env = true;
    const child::Result ran = child::run(ctest);
    EXPECT_TRUE(std::regex_search(ran.out, std::regex(R"(tests\.Child\.Hangs \.*\**Failed)"))) << ran.out;
    EXPECT_THAT(ran.out, AllOf(HasSubstr("exec sleep 600 did not end within "),
                               HasSubstr("when the test's own time ran out"), Not(HasSubstr("Timeout"))));
    const pid_t left = std::stoi(files::read(dir / "build/left"));
    EXPECT_TRUE(ends_within(left, child::end_limit)) << "what the test's child started, process " << left
                                                     << ", still runs";

    stopped_as_a_whole_run(dir);
}


} // namespace
