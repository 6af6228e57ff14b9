// The hosted CI's workflow files' lint (tests/workflows: the Linux tree's
// test workflows.lint): the files as they are pass, and each fault put into
// a copy of them is named by its file and line; the build reads none of
// them, so a mistake fails the test run and the build goes on; where the
// linters are missing, a developer's configure warns and the test says what
// to install, skipped, and where every test is required the configure stops.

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
#include <string>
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

// A fault in one file of the copy: its one `part` replaced by `by`, which the
// lint names at the line where `at` stands (in `file`, or in `named`, the
// file that the finding names).
struct WorkflowFault : cases::Row<WorkflowFault> {
    std::string file; // under .github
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

// Puts the fault of `row` into the copy of .github in `dir`, and sets `where`
// to where the lint must name it: the file's path and the line, as
// "PATH:LINE:". Stops the test where the row does not fit the files.
void put_in(const files::TempDir& dir, const WorkflowFault& row, std::string& where)
{
    const std::string file = dir / (".github/" + row.file);
    std::string text = files::read(file);
    ASSERT_EQ(text::count(text, row.part), 1U) << "not once in " << row.file << ": " << row.part;
    text.replace(text.find(row.part), row.part.size(), row.by);
    files::write(file, text);
    const std::string named = dir / (".github/" + (row.named.empty() ? row.file : row.named));
    const std::size_t line = line_of(files::read(named), row.at.empty() ? row.by : row.at);
    ASSERT_NE(line, 0U) << "the test's row points at no line";
    where = named + ":" + std::to_string(line) + ":";
}

TEST_P(WorkflowFaults, AreNamedByFileAndLine)
{
    PERIMETER_REQUIRE({PERIMETER_NODE, needs_linters});
    const files::TempDir dir;
    copy_github(dir.path());
    std::string where;
    put_in(dir, GetParam(), where);
    if (HasFatalFailure()) {
        return;
    }
    const child::Result r = lint(dir.path());
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_THAT(r.out, AllOf(HasSubstr(where), HasSubstr(GetParam().finding)));
}

const std::string publish_needs = "    needs: [tag, ci]\n";

INSTANTIATE_TEST_SUITE_P(, WorkflowFaults,
    ::testing::Values(
        // The release, held to the tests: by GitHub's default condition,
        // which a status function would set aside, and by needing them.
        WorkflowFault{{"release_whatever_ci_ended_with"}, "workflows/release.yml", publish_needs,
                      publish_needs + "    if: ${{ !cancelled() }}\n",
                      "in job \"publish\", which may write, this if: would run it whatever",
                      "if: ${{ !cancelled() }}", ""},
        WorkflowFault{{"release_without_ci"}, "workflows/release.yml", publish_needs, "    needs: tag\n",
                      "job \"publish\" may write, and does not need the job \"ci\" that runs the tests",
                      "  publish:", ""},
        WorkflowFault{{"attestation_after_a_failure"}, "workflows/release.yml",
                      "        if: ${{ !github.event", "        if: ${{ failure() || !github.event",
                      "in job \"publish\", which may write, this if:", "failure() ||", ""},
        // The pins' shape, which Dependabot moves as one.
        WorkflowFault{{"pinned_by_a_tag"}, "workflows/release.yml",
                      "download-artifact@3e5f45b2cfb9172054b4087a40e8e0b5a5461e7c # v8.0.1",
                      "download-artifact@v8.0.1", "\"actions/download-artifact@v8.0.1\" is not pinned as",
                      "", ""},
        WorkflowFault{{"pinned_without_its_release"}, "workflows/release.yml",
                      "1e69f48acb82d1966a394da916b4c1698aa569d6 # v4.2.2",
                      "1e69f48acb82d1966a394da916b4c1698aa569d6",
                      "\"actions/attest@1e69f48acb82d1966a394da916b4c1698aa569d6\" is not pinned as",
                      "actions/attest@", ""},
        WorkflowFault{{"pinned_at_a_short_commit"}, "workflows/release.yml",
                      "attest@1e69f48acb82d1966a394da916b4c1698aa569d6", "attest@1e69f48",
                      "\"actions/attest@1e69f48\" # v4.2.2 is not pinned as", "", ""},
        // actionlint's own checks, with the labels that its configuration adds.
        WorkflowFault{{"unknown_runner"}, "workflows/ci.yml", "runner: [windows-2025,",
                      "runner: [windows-2099,", "label \"windows-2099\" is unknown", "", ""},
        WorkflowFault{{"label_no_longer_configured"}, "actionlint.yaml", "- windows-11-arm",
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

// Without the linters: where every test is required (CI as GitHub's runners
// set it, or PERIMETER_REQUIRE_ALL) the configure stops; elsewhere it warns,
// and the test says what to install and is skipped.
struct MissingLintersCase : cases::Row<MissingLintersCase> {
    std::vector<std::string> env;
    int status; // of the configure
    std::string says;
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

TEST_P(WithoutLinters, TheConfigureStopsWhereRequiredAndTheTestSkipsElsewhere)
{
    PERIMETER_REQUIRE({PERIMETER_NINJA, PERIMETER_NEEDS_NINJA});
    const files::TempDir dir;
    const std::string folder = dir / "perimeter";
    fs::create_directory(dir / "no-tools");
    const child::Result r = configure_copy(folder, dir / "no-tools", GetParam().env);
    EXPECT_EQ(r.exit_code, GetParam().status) << r.out << r.err;
    EXPECT_THAT(text::one_line(r.err), HasSubstr(GetParam().says));
    if (r.exit_code == 0) {
        expect_skipped_saying_what_to_install(folder);
    }
}

const char* const required = "the workflow files cannot be linted: actionlint, the yaml package or the "
                             "Node that runs them was not found";

INSTANTIATE_TEST_SUITE_P(, WithoutLinters,
    ::testing::Values(
        MissingLintersCase{{"in_ci"}, {"CI=true", "PERIMETER_REQUIRE_ALL="}, 1,
                           std::string(required) + " in "},
        MissingLintersCase{{"where_every_test_is_required"}, {"CI=", "PERIMETER_REQUIRE_ALL=1"}, 1,
                           "every test is required here (CI or PERIMETER_REQUIRE_ALL is set)"},
        MissingLintersCase{{"elsewhere"}, {"CI=", "PERIMETER_REQUIRE_ALL="}, 0, required}),
    cases::by_name);

} // namespace
