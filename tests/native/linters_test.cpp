// The hosted CI's workflow files' lint (tests/workflows: the Linux tree's
// test workflows.lint): the files as they are pass, and so they do with every
// pin moved as Dependabot moves it, and each fault put into a copy of them is
// named by its file and line; the build reads none of them, so a mistake
// fails the test run and the build goes on; where the linters are missing,
// the configure warns and the test says what to install, skipped, wherever
// it runs (where every test is required, the tests here that need the
// linters fail the run, through PERIMETER_REQUIRE).

#include "build.hpp"
#include "cases.hpp"
#include "child.hpp"
#include "files.hpp"
#include "require.hpp"
#include "text.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

using ::testing::AllOf;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

namespace fs = std::filesystem;

const char* const needs_linters =
    "the workflow linters and the Node that runs them (bash .ci/tools), which this build lacks";

// The repository's .github (its workflows and actionlint's configuration),
// copied into `folder`.
void copy_github(const std::string& folder)
{
    fs::create_directories(folder);
    fs::copy(PERIMETER_SOURCE_DIR "/.github", folder + "/.github", fs::copy_options::recursive);
}

// The lint of the workflow files under `folder`, as the test workflows.lint runs it.
child::Result lint(const std::string& folder)
{
    child::Options o;
    o.program = PERIMETER_NODE;
    o.args = {"--single-threaded", PERIMETER_SOURCE_DIR "/tests/workflows/lint.mjs", PERIMETER_ACTIONLINT,
              PERIMETER_YAML};
    for (const auto& file : fs::directory_iterator(folder + "/.github/workflows")) {
        o.args.push_back(file.path().string());
    }
    std::sort(o.args.begin() + 4, o.args.end());
    return child::run(o);
}

// The line (from 1) at which `part` first stands in `text`, or 0.
std::size_t line_of(const std::string& text, const std::string& part)
{
    const std::size_t at = text.find(part);
    return at == std::string::npos ? 0 : 1 + text::count(text.substr(0, at), "\n");
}

// A pin as Dependabot writes it and moves it, `uses: ACTION@<40 hex> # vX.Y.Z`,
// of an action that `action` (a pattern) matches. Its groups: the action, the
// commit, the release, and the release's major (as vX), minor and patch.
std::regex pin_of(const std::string& action)
{
    return std::regex("uses: (" + action + ")@([0-9a-f]{40}) # ((v[0-9]+)\\.([0-9]+)\\.([0-9]+))");
}

// `text` with each pin in it moved to another commit and the next release, as
// Dependabot moves them; `moved` counts them.
std::string moved_pins(const std::string& text, std::size_t& moved)
{
    const std::string hex = "0123456789abcdef";
    const std::regex any = pin_of("[^@\\s]+");
    std::string out;
    auto from = text.begin();
    for (std::sregex_iterator pin(text.begin(), text.end(), any), end; pin != end; ++pin, ++moved) {
        std::string commit = (*pin)[2];
        for (char& c : commit) {
            c = hex[(hex.find(c) + 1) % hex.size()];
        }
        out.append(from, (*pin)[0].first);
        out += "uses: " + (*pin)[1].str() + "@" + commit + " # " + (*pin)[4].str() + "." + (*pin)[5].str() + "."
            + std::to_string(std::stoi((*pin)[6]) + 1);
        from = (*pin)[0].second;
    }
    return out.append(from, text.end());
}

// `text` with each of the `names` in it replaced by its value.
std::string filled(std::string text, const std::vector<std::pair<std::string, std::string>>& names)
{
    for (const auto& [name, value] : names) {
        for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) {
            text.replace(at, name.size(), value);
        }
    }
    return text;
}

// A fault in one file of the copy: its one `part` replaced by `by`, which the
// lint names at the line where `at` stands (in `file`, or in `named`, the
// file that the finding names). A row of an action's pin takes the pin as it
// stands, wherever Dependabot last moved it: {commit}, {short} (its first 7
// digits), {release} and {major} in its strings are the pin's.
struct WorkflowFault : cases::Row<WorkflowFault> {
    std::string file; // under .github
    std::string pin;  // the action whose pin in `file` the row takes, or ""
    std::string part;
    std::string by;
    std::string finding;
    std::string at;    // where the finding points; `by` where empty
    std::string named; // the file it names, under .github; `file` where empty
};

class WorkflowFaults : public ::testing::TestWithParam<WorkflowFault> {};

TEST(WorkflowLint, PassesTheHostedCisOwnFiles)
{
    PERIMETER_REQUIRE({PERIMETER_NODE, needs_linters});
    const files::TempDir dir;
    copy_github(dir.path());
    const child::Result r = lint(dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
}

// Every pin moved, as Dependabot's pull request of the whole group moves
// them: the lint passes it as it stands.
TEST(WorkflowLint, PassesEveryPinMovedAsDependabotMovesIt)
{
    PERIMETER_REQUIRE({PERIMETER_NODE, needs_linters});
    const files::TempDir dir;
    copy_github(dir.path());
    std::size_t moved = 0;
    for (const auto& file : fs::directory_iterator(dir / ".github/workflows")) {
        files::write(file.path().string(), moved_pins(files::read(file.path().string()), moved));
    }
    ASSERT_GT(moved, 0U) << "no pin as Dependabot writes it";
    const child::Result r = lint(dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
}

// Puts the fault of `row` into the copy of .github in `dir`, and sets `where`
// to where the lint must name it, as "PATH:LINE:", and `finding` to what it
// says there. Stops the test where the row does not fit the files.
void put_in(const files::TempDir& dir, const WorkflowFault& row, std::string& where, std::string& finding)
{
    const std::string file = dir / (".github/" + row.file);
    std::string text = files::read(file);
    std::vector<std::pair<std::string, std::string>> pin;
    if (!row.pin.empty()) {
        const std::regex shape = pin_of(row.pin);
        const std::sregex_iterator found(text.begin(), text.end(), shape);
        ASSERT_EQ(std::distance(found, std::sregex_iterator()), 1)
            << "not one pin of " << row.pin << " in " << row.file << " as Dependabot writes it";
        pin = {{"{commit}", (*found)[2].str()}, {"{short}", (*found)[2].str().substr(0, 7)},
               {"{release}", (*found)[3].str()}, {"{major}", (*found)[4].str()}};
    }
    const std::string part = filled(row.part, pin);
    const std::string by = filled(row.by, pin);
    ASSERT_EQ(text::count(text, part), 1U) << "not once in " << row.file << ": " << part;
    text.replace(text.find(part), part.size(), by);
    files::write(file, text);
    const std::string named = dir / (".github/" + (row.named.empty() ? row.file : row.named));
    const std::size_t line = line_of(files::read(named), row.at.empty() ? by : filled(row.at, pin));
    ASSERT_NE(line, 0U) << "the test's row points at no line";
    where = named + ":" + std::to_string(line) + ":";
    finding = filled(row.finding, pin);
}

TEST_P(WorkflowFaults, AreNamedByFileAndLine)
{
    PERIMETER_REQUIRE({PERIMETER_NODE, needs_linters});
    const files::TempDir dir;
    copy_github(dir.path());
    std::string where;
    std::string finding;
    put_in(dir, GetParam(), where, finding);
    if (HasFatalFailure()) {
        return;
    }
    const child::Result r = lint(dir.path());
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_THAT(r.out, AllOf(HasSubstr(where), HasSubstr(finding)));
}

const std::string publish_needs = "    needs: [tag, ci]\n";

INSTANTIATE_TEST_SUITE_P(, WorkflowFaults,
    ::testing::Values(
        // The release, held to the tests: by GitHub's default condition,
        // which a status function would set aside, and by needing them.
        WorkflowFault{{"release_whatever_ci_ended_with"}, "workflows/release.yml", "", publish_needs,
                      publish_needs + "    if: ${{ !cancelled() }}\n",
                      "in job \"publish\", which may write, this if: would run it whatever",
                      "if: ${{ !cancelled() }}", ""},
        WorkflowFault{{"release_unless_ci_passed"}, "workflows/release.yml", "", publish_needs,
                      publish_needs + "    if: ${{ !Success() }}\n",
                      "in job \"publish\", which may write, this if: would run it whatever", "if: ${{ !Success",
                      ""},
        WorkflowFault{{"release_without_ci"}, "workflows/release.yml", "", publish_needs, "    needs: tag\n",
                      "job \"publish\" may write, and does not need the job \"ci\" that runs the tests",
                      "  publish:", ""},
        WorkflowFault{{"attestation_after_a_failure"}, "workflows/release.yml", "",
                      "        if: ${{ !github.event", "        if: ${{ failure() || !github.event",
                      "in job \"publish\", which may write, this if:", "failure() ||", ""},
        WorkflowFault{{"release_after_anything"}, "workflows/release.yml", "", "      - env:\n          GH_TOKEN:",
                      "      - if: always()\n        env:\n          GH_TOKEN:",
                      "in job \"publish\", which may write, this if:", "if: always()", ""},
        // The pins' shape, which Dependabot moves as one.
        WorkflowFault{{"pinned_by_a_tag"}, "workflows/release.yml", "actions/download-artifact",
                      "download-artifact@{commit} # {release}", "download-artifact@{release}",
                      "\"actions/download-artifact@{release}\" is not pinned as", "", ""},
        WorkflowFault{{"pinned_without_its_release"}, "workflows/release.yml", "actions/attest",
                      "{commit} # {release}", "{commit}", "\"actions/attest@{commit}\" is not pinned as",
                      "actions/attest@", ""},
        WorkflowFault{{"pinned_with_its_major_only"}, "workflows/release.yml", "actions/download-artifact",
                      "{commit} # {release}", "{commit} # {major}",
                      "\"actions/download-artifact@{commit}\" # {major} is not pinned as", "actions/download-artifact@",
                      ""},
        WorkflowFault{{"pinned_at_a_short_commit"}, "workflows/release.yml", "actions/attest",
                      "attest@{commit}", "attest@{short}", "\"actions/attest@{short}\" # {release} is not pinned as",
                      "", ""},
        // actionlint's own checks, with the labels that its configuration adds.
        WorkflowFault{{"unknown_runner"}, "workflows/ci.yml", "", "runner: [windows-2025,",
                      "runner: [windows-2099,", "label \"windows-2099\" is unknown", "", ""},
        WorkflowFault{{"label_no_longer_configured"}, "actionlint.yaml", "", "- windows-11-arm",
                      "- windows-12-arm", "label \"windows-11-arm\" is unknown", "windows-11-arm]",
                      "workflows/ci.yml"}),
    cases::by_name);

// A copy of the sources with a broken workflow file, configured as a
// developer configures it, with the linters that this build has; `env`
// changes the configure's environment.
child::Result configure_copy(const std::string& folder, const std::string& tools,
                             const std::vector<std::string>& env)
{
    build::copy_sources(folder, true);
    copy_github(folder);
    const std::string job_without_a_runner = "on: push\njobs:\n  build:\n    steps:\n      - run: echo where\n";
    files::write(folder + "/.github/workflows/broken.yml", job_without_a_runner);
    return build::run_cmake({"-S", folder, "-B", folder + "/build", "-G", "Ninja",
                             std::string("-DCMAKE_MAKE_PROGRAM=") + PERIMETER_NINJA, "-DPERIMETER_DEVELOPER_MODE=ON",
                             "-DPERIMETER_TOOLS_DIR=" + tools},
                            "", env);
}

// The lint's test in the tree under `folder`, run by CTest.
child::Result ctest_lint(const std::string& folder)
{
    child::Options o;
    o.program = PERIMETER_CTEST;
    o.args = {"--test-dir", folder + "/build", "-R", "^workflows\\.lint$", "-V"};
    o.inherit_env = true;
    return child::run(o);
}

// A job without a runner: the test run fails on it, naming the file and the
// line, and the build, which reads no workflow file, goes on over it.
TEST(WorkflowLint, AMistakeFailsTheTestRunAndNotTheBuild)
{
    PERIMETER_REQUIRE({PERIMETER_NODE, needs_linters}, {PERIMETER_NINJA, PERIMETER_NEEDS_NINJA});
    const files::TempDir dir;
    const std::string folder = dir / "perimeter";
    const child::Result configured = configure_copy(folder, PERIMETER_TOOLS_DIR, {});
    ASSERT_EQ(configured.exit_code, 0) << configured.out << configured.err;
    EXPECT_THAT(build::ninja_commands(folder + "/build", "all"), Not(HasSubstr("lint.mjs")));
    const child::Result r = ctest_lint(folder);
    EXPECT_NE(r.exit_code, 0) << r.out;
    EXPECT_THAT(r.out, HasSubstr("broken.yml:3:3: \"runs-on\" section is missing"));
}

// Without the linters, in every environment (CI as GitHub's runners set it,
// PERIMETER_REQUIRE_ALL, neither): the configure warns, and the lint's test
// says what to install and is skipped.
struct MissingLintersCase : cases::Row<MissingLintersCase> {
    std::vector<std::string> env;
};

class WithoutLinters : public ::testing::TestWithParam<MissingLintersCase> {};

// The lint's test in the tree under `folder`, where the linters are missing:
// skipped, saying what to install.
void expect_skipped_saying_what_to_install(const std::string& folder)
{
    const child::Result skipped = ctest_lint(folder);
    EXPECT_EQ(skipped.exit_code, 0) << skipped.out;
    EXPECT_THAT(skipped.out, ContainsRegex("workflows\\.lint \\.+\\*+Skipped"));
    EXPECT_THAT(text::one_line(skipped.out), HasSubstr("bash .ci/tools installs them"));
}

TEST_P(WithoutLinters, TheConfigureWarnsAndTheTestSaysWhatToInstall)
{
    PERIMETER_REQUIRE({PERIMETER_NINJA, PERIMETER_NEEDS_NINJA});
    const files::TempDir dir;
    const std::string folder = dir / "perimeter";
    fs::create_directory(dir / "no-tools");
    const child::Result r = configure_copy(folder, dir / "no-tools", GetParam().env);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_THAT(text::one_line(r.err), HasSubstr("the workflow files cannot be linted: actionlint, the yaml "
                                                 "package or the Node that runs them was not found in "));
    expect_skipped_saying_what_to_install(folder);
}

INSTANTIATE_TEST_SUITE_P(, WithoutLinters,
    ::testing::Values(MissingLintersCase{{"in_ci"}, {"CI=true", "PERIMETER_REQUIRE_ALL="}},
                      MissingLintersCase{{"where_every_test_is_required"}, {"CI=", "PERIMETER_REQUIRE_ALL=1"}},
                      MissingLintersCase{{"elsewhere"}, {"CI=", "PERIMETER_REQUIRE_ALL="}}),
    cases::by_name);

} // namespace
