// The developer build's linters of the hosted CI's workflow files
// (cmake/workflow-lint.cmake): whichever they are, a workflow file with an
// error beside the hosted CI's own fails the build, and a CI that lacks them
// stops at the configure; and what cmake/lint-workflows.mjs finds, each
// fault shown in a fixture of its own beside the same fixture that passes.

#include "build.hpp"
#include "cases.hpp"
#include "child.hpp"
#include "files.hpp"
#include "require.hpp"
#include "text.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* const needs_linters =
    "the workflow linters and the Node that runs them (bash .ci/tools), which this build lacks";

// A copy of the sources in `folder` with the workflow files, and `more`
// among them where it is not empty.
void copy_with_workflows(const std::string& folder, const std::string& more = "")
{
    build::copy_sources(folder, true);
    fs::create_directories(folder + "/.github/workflows");
    for (const auto& workflow : fs::directory_iterator(PERIMETER_SOURCE_DIR "/.github/workflows")) {
        fs::copy(workflow.path(), folder + "/.github/workflows/");
    }
    fs::copy(PERIMETER_SOURCE_DIR "/.github/actionlint.yaml", folder + "/.github/");
    if (!more.empty()) {
        files::write(folder + "/.github/workflows/broken.yml", more);
    }
}

// The Linux developer build of that copy, with the linters from `tools`.
std::vector<std::string> developer_configure(const std::string& folder, const std::string& tools)
{
    return {"-S", folder, "-B", folder + "/build", "-DPERIMETER_DEVELOPER_MODE=ON",
            "-DPERIMETER_TOOLS_DIR=" + tools};
}

// A job that names no runner: an error that every workflow linter knows.
const std::string broken_workflow = "name: broken\n"
                                    "on: push\n"
                                    "jobs:\n"
                                    "  build:\n"
                                    "    steps:\n"
                                    "      - run: echo where\n";

// Configures that copy's developer build with Ninja, whose commands a test
// can list, and the linters that this build has; returns whether it could.
bool configure_with_ninja(const std::string& folder)
{
    std::vector<std::string> configure = developer_configure(folder, PERIMETER_TOOLS_DIR);
    configure.insert(configure.end(), {"-G", "Ninja", "-DCMAKE_MAKE_PROGRAM=" PERIMETER_NINJA});
    const child::Result configured = build::run_cmake(configure, "", {"CI="});
    EXPECT_EQ(configured.exit_code, 0) << configured.out << configured.err;
    return configured.exit_code == 0;
}

TEST(WorkflowLinters, AWorkflowWithAnErrorFailsTheDeveloperBuild)
{
    PERIMETER_REQUIRE({PERIMETER_LINTED, needs_linters},
                      {PERIMETER_NINJA, PERIMETER_NEEDS_NINJA});
    const files::TempDir dir;
    const std::string folder = dir / "perimeter";
    copy_with_workflows(folder, broken_workflow);
    ASSERT_TRUE(configure_with_ninja(folder));

    // The build as a developer starts it, every default target, lints the
    // broken file...
    const std::string commands = build::ninja_commands(folder + "/build", "all");
    EXPECT_EQ(text::lacking(commands, {"lint-workflows.mjs", "broken.yml"}),
              std::vector<std::string>{})
        << commands;
    // ...and that step fails, with a finding that names what is missing.
    const child::Result linted =
        build::run_cmake({"--build", folder + "/build", "--target", "lint-workflows"});
    EXPECT_NE(linted.exit_code, 0) << "the lint passed with a broken workflow file";
    EXPECT_EQ(text::lacking(linted.out, {"broken.yml", "runs-on"}), std::vector<std::string>{})
        << linted.out;
}

// The lint's own fixtures (cmake/lint-workflows.mjs): a few workflows that
// it passes, linted against a pin table and an actionlint configuration of
// their own, not the hosted CI's, so that each row of WorkflowFaults shows
// all that it feeds the lint.

// A workflow file of a fixture: its name in .github/workflows, and its text.
struct Workflow {
    std::string name;
    std::string text;
};

// The fixtures' actionlint configuration: a runner label that actionlint
// does not know, added as .github/actionlint.yaml adds those of GitHub's
// that it does not know yet.
const std::string lint_config = "self-hosted-runner:\n"
                                "  labels:\n"
                                "    - perimeter-arm\n";

// The fixtures' pin table, laid out as cmake/pinned-actions.json is: each
// action's commit and version, the inputs it declares, and the permissions
// that its documentation asks for and those that its job needs, which the
// lint holds the job to.
const std::string pins = R"json({
  "actions/checkout": {"version": "v1.0.0", "commit": "1111111111111111111111111111111111111111",
                       "inputs": ["persist-credentials", "ref"]},
  "actions/upload-artifact": {"version": "v2.0.0",
                              "commit": "2222222222222222222222222222222222222222",
                              "inputs": ["if-no-files-found", "name", "path"]},
  "actions/attest-build-provenance": {
    "version": "v3.0.0", "commit": "3333333333333333333333333333333333333333",
    "public": "attestations for public repositories",
    "permissions": {
      "documented": {"id-token": "write", "attestations": "write", "artifact-metadata": "write"},
      "needs": {"id-token": "write", "attestations": "write"},
      "why": "artifact-metadata is for an image pushed to a registry"},
    "inputs": ["subject-path"]}
})json";

// The fixtures' presets, as CMakePresets.json includes a file of them: a
// workflow that builds, and one with a test step.
const std::string presets = R"json({"version": 6, "include": ["cmake/workflows.json"]})json";
const std::string workflow_presets = R"json({"version": 6, "workflowPresets": [
  {"name": "gcc-build", "steps": [{"type": "configure", "name": "gcc"}, {"type": "build", "name": "gcc"}]},
  {"name": "gcc-test", "steps": [{"type": "configure", "name": "gcc"}, {"type": "build", "name": "gcc"},
                                 {"type": "test", "name": "gcc"}]}]})json";

// A label that actionlint knows, and the one that its configuration adds.
const std::string runners = R"yml(on: push
jobs:
  build:
    strategy:
      matrix:
        runner: [windows-2025, perimeter-arm]
    runs-on: ${{ matrix.runner }}
    steps:
      - run: echo here
)yml";

// Rows that the workflow picks as it runs, as JSON that fromJSON reads: a
// runner hosted for public repositories only, where the repository is public.
const std::string json_runners = R"yml(on: push
jobs:
  build:
    strategy:
      matrix:
        runner: ${{ fromJSON(github.event.repository.private && '["windows-2025"]' || '["windows-2022", "perimeter-arm", "ubuntu-24.04-arm"]') }}
    runs-on: ${{ matrix.runner }}
    steps:
      - run: echo here
)yml";

// Two actions pinned as the table has them, with inputs that they declare:
// one on its step's first line, one after its step's name: and if:, with
// an input after a multi-line one.
const std::string steps = R"yml(on: push
jobs:
  build:
    runs-on: ubuntu-24.04
    steps:
      - uses: actions/checkout@1111111111111111111111111111111111111111 # v1.0.0
        with:
          persist-credentials: false
      - name: Keep what was built
        if: always()
        uses: actions/upload-artifact@2222222222222222222222222222222222222222 # v2.0.0
        with:
          path: |
            build/one
            build/two
          if-no-files-found: error
)yml";

// A reusable workflow of this repository's own, which runs the tests with
// every test required, and asks for no more permissions than its caller
// grants; and a call of it that gives the input that it declares (its
// `with:` in flow style, before its `uses:`), with a job after it that
// writes, which needs it through the job between them.
const std::string called = R"yml(on:
  workflow_call:
    inputs:
      ref:
        type: string
permissions:
  contents: read
env:
  PERIMETER_REQUIRE_ALL: "1"
jobs:
  build:
    runs-on: ubuntu-24.04
    steps:
      - run: ./check
)yml";
const std::string caller = R"yml(on: push
permissions: {}
jobs:
  ci:
    with: { ref: main }
    uses: ./.github/workflows/called.yml
    permissions:
      contents: read
  pack:
    needs: ci
    runs-on: ubuntu-24.04
    steps:
      - run: echo pack
  publish:
    needs: [pack]
    runs-on: ubuntu-24.04
    permissions:
      contents: write
    steps:
      - run: echo publish
)yml";

// A release after the tests: the attestation, an action that needs
// permissions, in a job that grants them where the workflow grants none
// (those that it needs, not all that its documentation asks for), left out
// where the repository is private; and the publishing job after it either
// way.
const std::string release = R"yml(on: push
permissions: {}
jobs:
  ci:
    uses: ./.github/workflows/called.yml
    with: { ref: main }
    permissions:
      contents: read
  attest:
    needs: ci
    if: ${{ !github.event.repository.private }}
    runs-on: ubuntu-24.04
    permissions:
      id-token: write
      attestations: write
    steps:
      - uses: actions/attest-build-provenance@3333333333333333333333333333333333333333 # v3.0.0
        with:
          subject-path: perimeter.zip
  publish:
    needs: [ci, attest]
    if: ${{ !cancelled() && needs.ci.result == 'success' && needs.attest.result != 'failure' }}
    runs-on: ubuntu-24.04
    permissions:
      contents: write
    steps:
      - run: echo publish
)yml";

// Steps that build, named like tests but running none, beside steps that
// run tests with PERIMETER_REQUIRE_ALL in the step's env: or the job's.
const std::string tests = R"yml(on: push
jobs:
  linux:
    strategy:
      matrix:
        compiler: [gcc]
    runs-on: ubuntu-24.04
    steps:
      - run: cmake --workflow --preset ${{ matrix.compiler }}-build
      - run: cmake --build build --target windows-tests
      - env:
          PERIMETER_REQUIRE_ALL: "1"
        run: bash .ci/run --here
  windows:
    runs-on: windows-2025
    env:
      PERIMETER_REQUIRE_ALL: "1"
    steps:
      - run: ./windows-tests.exe
)yml";

// A fixture in `dir`: `workflows` in .github/workflows, the configuration
// beside them, the pin table as pinned-actions.json, and the presets.
void write_fixture(const files::TempDir& dir, const std::vector<Workflow>& workflows)
{
    fs::create_directories(dir / ".github/workflows");
    fs::create_directories(dir / "cmake");
    files::write(dir / ".github/actionlint.yaml", lint_config);
    files::write(dir / "pinned-actions.json", pins);
    files::write(dir / "CMakePresets.json", presets);
    files::write(dir / "cmake/workflows.json", workflow_presets);
    for (const Workflow& workflow : workflows) {
        files::write(dir / (".github/workflows/" + workflow.name), workflow.text);
    }
}

// lint-workflows.mjs with `args`, then every workflow file of the fixture in
// `dir`, reading moved actions from dir/source, and finding the tools that
// it asks .ci/tools for where this build has them.
child::Result lint_script(const files::TempDir& dir, const std::vector<std::string>& args)
{
    child::Options o;
    o.program = PERIMETER_NODE;
    o.args = {PERIMETER_SOURCE_DIR "/cmake/lint-workflows.mjs"};
    o.args.insert(o.args.end(), args.begin(), args.end());
    for (const auto& file : fs::directory_iterator(dir / ".github/workflows")) {
        o.args.push_back(file.path().string());
    }
    o.env = {"PERIMETER_ACTIONS_SOURCE=" + dir / "source", "PERIMETER_TOOLS_DIR=" PERIMETER_TOOLS_DIR};
    o.inherit_env = true;
    return child::run(o);
}

// The lint of the fixture in `dir` against its own pin table.
child::Result lint_fixture(const files::TempDir& dir)
{
    return lint_script(dir, {PERIMETER_ACTIONLINT, PERIMETER_YAML, dir / "pinned-actions.json"});
}

// `text` with its one `part` replaced by `by`.
std::string replaced(std::string text, const std::string& part, const std::string& by)
{
    EXPECT_EQ(text::count(text, part), 1U) << "not once in " << text::shown(text) << ": " << part;
    const std::size_t at = text.find(part);
    return at == std::string::npos ? text : text.replace(at, part.size(), by);
}

// A fixture that the lint passes, one fault put in the first of its files,
// and what the lint must say of that: runner labels that actionlint knows or
// its configuration adds, each action pinned as the table has read it, with
// the inputs that it declares and the permissions that it needs; a call of
// a reusable workflow held to the inputs that the called file declares and
// to the permissions that its jobs ask for; a job that writes held to
// needing the call; and a step that runs tests held to PERIMETER_REQUIRE_ALL.
struct WorkflowFault : cases::Row<WorkflowFault> {
    std::vector<Workflow> workflows;
    std::string sound; // in the first of them, replaced by `fault`
    std::string fault;
    std::string finding;
};

class WorkflowFaults : public ::testing::TestWithParam<WorkflowFault> {};

TEST_P(WorkflowFaults, AreNamedByTheLint)
{
    PERIMETER_REQUIRE({PERIMETER_NODE, needs_linters});
    const WorkflowFault& row = GetParam();
    const files::TempDir dir;
    write_fixture(dir, row.workflows);
    const child::Result sound = lint_fixture(dir);
    EXPECT_EQ(sound.exit_code, 0) << sound.out << sound.err;
    EXPECT_EQ(sound.out, "");

    const Workflow& first = row.workflows.front();
    files::write(dir / (".github/workflows/" + first.name), replaced(first.text, row.sound, row.fault));
    const child::Result broken = lint_fixture(dir);
    EXPECT_EQ(broken.exit_code, 1) << broken.out << broken.err;
    EXPECT_TRUE(text::contains(broken.out, row.finding));
}

// The rows of one kind of fault, each finding made from the fault. A label
// of the runners fixture replaced by `by`, which the lint names as unknown:
WorkflowFault unknown_label(const char* name, const std::string& label, const std::string& by)
{
    return {{name}, {{"ci.yml", runners}}, label, by, "label \"" + by + "\" is unknown"};
}

// An input of `action` in the steps fixture misspelt as `by`:
WorkflowFault misspelt(const char* name, const std::string& action, const std::string& input,
                       const std::string& by)
{
    return {{name}, {{"ci.yml", steps}}, input + ":", by + ":",
            "input \"" + by + "\" is not defined in action \"" + action + "\""};
}

// A `uses:` of the steps fixture that names a pin the table has not read:
WorkflowFault unread(const char* name, const std::string& part, const std::string& by,
                     const std::string& finding)
{
    return {{name}, {{"ci.yml", steps}}, part, by, finding};
}

// The release fixture's attest job with `permission` no longer granted:
WorkflowFault ungranted(const char* name, const std::string& part, const std::string& by,
                        const std::string& permission)
{
    return {{name}, {{"release.yml", release}, {"called.yml", called}}, part, by,
            R"(action "actions/attest-build-provenance" needs the permission ")" + permission
                + R"(", which its job does not grant (pinned-actions.json))"};
}

// A step that runs `program` without PERIMETER_REQUIRE_ALL:
WorkflowFault unrequired(const char* name, const std::vector<Workflow>& workflows,
                         const std::string& part, const std::string& by, const std::string& program)
{
    return {{name}, workflows, part, by,
            "this step runs tests (" + program + ") without PERIMETER_REQUIRE_ALL in its env:"};
}

// The release fixture's attest job's own block of permissions.
const std::string job_permissions = "\n    permissions:\n      id-token: write\n      attestations: write";

INSTANTIATE_TEST_SUITE_P(, WorkflowFaults,
    ::testing::Values(
        unknown_label("unknown_runner", "windows-2025", "windows-2099"),
        // A label that begins with one that the configuration adds.
        unknown_label("unconfigured_runner", "perimeter-arm", "perimeter-arm64"),
        // In the rows of a matrix that fromJSON reads, which actionlint sees as an expression.
        WorkflowFault{{"unknown_runner_in_json_rows"}, {{"ci.yml", json_runners}}, "\"windows-2022\"",
                      "\"windows-2099\"", "ci.yml:6:9: label \"windows-2099\" is unknown"},
        WorkflowFault{{"unconfigured_runner_in_json_rows"}, {{"ci.yml", json_runners}},
                      "\"perimeter-arm\"", "\"perimeter-arm64\"", "label \"perimeter-arm64\" is unknown"},
        // What works only in a public repository, in a private one's run too.
        WorkflowFault{{"public_runner_in_a_static_row"}, {{"ci.yml", runners}}, "perimeter-arm]",
                      "ubuntu-24.04-arm]",
                      "ci.yml:6:17: runner \"ubuntu-24.04-arm\" is hosted for public repositories only"},
        WorkflowFault{{"public_runner_in_every_json_row"}, {{"ci.yml", json_runners}},
                      "github.event.repository.private && '[\"windows-2025\"]' || ", "",
                      "runner \"ubuntu-24.04-arm\" is hosted for public repositories only"},
        WorkflowFault{{"attestation_in_a_private_repository"}, {{"release.yml", release}, {"called.yml", called}},
                      "    needs: ci\n    if: ${{ !github.event.repository.private }}\n", "    needs: ci\n",
                      "release.yml:9:3: job \"attest\" uses actions/attest-build-provenance, which works in "
                      "public repositories (pinned-actions.json: attestations for public repositories)"},
        WorkflowFault{{"skipped_with_the_attestation"}, {{"release.yml", release}, {"called.yml", called}},
                      "    if: ${{ !cancelled() && needs.ci.result == 'success' && needs.attest.result != 'failure' }}\n",
                      "", "release.yml:20:3: job \"publish\" needs \"attest\", which a private repository leaves out"},
        misspelt("misspelt_input", "actions/checkout", "persist-credentials", "persist-credential"),
        misspelt("misspelt_input_after_a_multiline_one", "actions/upload-artifact",
                 "if-no-files-found", "if-no-file-found"),
        unread("pin_not_read", "checkout@1111111111111111111111111111111111111111", "checkout@v4",
               "\"actions/checkout@v4\" (v1.0.0) is not the pin that pinned-actions.json has read: "
               "actions/checkout@1111111111111111111111111111111111111111 # v1.0.0; "
               "to move it, run: node cmake/lint-workflows.mjs --update-pins"),
        unread("version_not_read", "# v1.0.0", "# v1.0.1",
               "(v1.0.1) is not the pin that pinned-actions.json has read"),
        unread("action_not_read", "actions/checkout@", "someone/checkout@",
               "action \"someone/checkout\" is not in pinned-actions.json"),
        // A step whose uses: follows its name: and if:, not on the step's first line.
        unread("pin_not_read_after_a_name", "upload-artifact@2222222222222222222222222222222222222222",
               "upload-artifact@v2", "\"actions/upload-artifact@v2\" (v2.0.0) is not the pin"),
        ungranted("permission_not_granted", "\n      id-token: write", "", "id-token: write"),
        // The job's own block gone, the workflow's (none) holds; or one for all, read only.
        ungranted("permissions_of_the_workflow", job_permissions, "", "id-token: write"),
        ungranted("permissions_read_all", job_permissions, "\n    permissions: read-all",
                  "attestations: write"),
        ungranted("read_where_write_is_needed", "attestations: write", "attestations: read",
                  "attestations: write"),
        // Renamed in the called file; the call gives the old name.
        WorkflowFault{{"reusable_input_renamed"}, {{"called.yml", called}, {"caller.yml", caller}},
                      "      ref:", "      reference:",
                      "input \"ref\" is not declared by the workflow_call of "
                      ".github/workflows/called.yml. declared inputs are \"reference\""},
        WorkflowFault{{"reusable_input_not_declared"}, {{"caller.yml", caller}, {"called.yml", called}},
                      "{ ref: main }", "{ ref: main, description: the tag }",
                      "caller.yml:5:24: input \"description\" is not declared by the workflow_call of "
                      ".github/workflows/called.yml"},
        // GitHub refuses it only when the call runs.
        WorkflowFault{{"reusable_asks_more_than_granted"}, {{"called.yml", called}, {"caller.yml", caller}},
                      "  contents: read", "  contents: write",
                      "caller.yml:6:5: .github/workflows/called.yml asks for \"contents: write\", which "
                      "the job \"ci\" that calls it does not grant"},
        // The job between them no longer needs the call: publishing would
        // not wait for the tests.
        WorkflowFault{{"writes_before_the_tests"}, {{"caller.yml", caller}, {"called.yml", called}},
                      "    needs: ci\n", "",
                      "caller.yml:13:3: job \"publish\" writes (\"contents: write\") without needing "
                      "the job \"ci\" that calls .github/workflows/called.yml"},
        unrequired("ctest_without_require_all", {{"ci.yml", tests}},
                   "cmake --build build --target windows-tests", "ctest --test-dir build", "ctest"),
        // A workflow preset whose name is made by an expression, from the
        // presets that CMakePresets.json includes.
        unrequired("test_preset_without_require_all", {{"ci.yml", tests}}, "}}-build", "}}-test",
                   "the workflow preset \"gcc-test\", which has a test step"),
        unrequired("require_all_of_the_step_gone", {{"ci.yml", tests}},
                   "      - env:\n          PERIMETER_REQUIRE_ALL: \"1\"\n        run:", "      - run:",
                   ".ci/run"),
        unrequired("require_all_of_the_job_gone", {{"ci.yml", tests}},
                   "    env:\n      PERIMETER_REQUIRE_ALL: \"1\"\n", "", "windows-tests.exe"),
        unrequired("require_all_of_the_workflow_gone", {{"called.yml", called}, {"caller.yml", caller}},
                   "env:\n  PERIMETER_REQUIRE_ALL: \"1\"\n", "", "./check")),
    cases::by_name);

// A moved pin: the lint names the one command to run, which brings the table
// up to date from the action's own action.yml at the new commit (here a
// stand-in in dir/source, laid out as GitHub is: OWNER/REPO/COMMIT/action.yml),
// and the lint then passes. The pin moves as Dependabot moves it, the commit
// and its version comment; or the commit alone, as where a release's tag
// was moved.
struct PinMove : cases::Row<PinMove> {
    std::string version; // in the comment after the move
};

class PinUpdate : public ::testing::TestWithParam<PinMove> {};

// What the pin table `table` lacks of a pin moved from `from` to `to` at
// `version`, with the stand-in action.yml's runs and new input; and `from`,
// where the table still has it.
std::vector<std::string> not_moved(const std::string& table, const std::string& from,
                                   const std::string& to, const std::string& version)
{
    std::vector<std::string> wrong =
        text::lacking(table, {to, "\"" + version + "\"", "\"node99\"", "\"a-new-one\""});
    const std::vector<std::string> kept = text::found(table, {from});
    wrong.insert(wrong.end(), kept.begin(), kept.end());
    return wrong;
}

TEST_P(PinUpdate, BringsTheTableUpToDateFromTheMovedActionsOwnActionYml)
{
    PERIMETER_REQUIRE({PERIMETER_NODE, needs_linters});
    const files::TempDir dir;
    const std::string old_commit(40, '1');
    const std::string moved(40, 'a');
    write_fixture(dir, {{"ci.yml", replaced(steps, old_commit + " # v1.0.0",
                                            moved + " # " + GetParam().version)}});
    fs::create_directories(dir / ("source/actions/checkout/" + moved));
    files::write(dir / ("source/actions/checkout/" + moved + "/action.yml"),
                 "name: Checkout\ninputs:\n  ref:\n    description: x\n  persist-credentials:\n"
                 "    default: true\n  a-new-one:\n    description: y\nruns:\n  using: node99\n"
                 "  main: dist/index.js\n");
    const std::string table = dir / "pinned-actions.json";

    const child::Result before = lint_fixture(dir);
    EXPECT_TRUE(text::contains(before.out, "to move it, run: node cmake/lint-workflows.mjs "
                                           "--update-pins cmake/pinned-actions.json"));
    const child::Result updated = lint_script(dir, {"--update-pins", table});
    EXPECT_EQ(updated.exit_code, 0) << updated.out << updated.err;
    EXPECT_EQ(not_moved(files::read(table), old_commit, moved, GetParam().version),
              std::vector<std::string>{});
    const child::Result after = lint_fixture(dir);
    EXPECT_EQ(after.exit_code, 0) << after.out << after.err;
}

INSTANTIATE_TEST_SUITE_P(, PinUpdate,
    ::testing::Values(PinMove{{"to_a_new_version"}, "v99.1.0"}, PinMove{{"under_the_same_version"}, "v1.0.0"}),
    cases::by_name);

// The developer build lints again when a file that the lint reads changes,
// not only a workflow file (the DEPENDS of cmake/workflow-lint.cmake): in a
// build that has linted the hosted CI's files, `file` made to fail the lint
// fails the next build.
struct LintInput : cases::Row<LintInput> {
    std::string file; // in the copy of the sources
    std::string part; // replaced by `by`
    std::string by;
    std::string finding;
};

class WorkflowLintReruns : public ::testing::TestWithParam<LintInput> {};

TEST_P(WorkflowLintReruns, WhenAFileThatItReadsChanges)
{
    PERIMETER_REQUIRE({PERIMETER_LINTED, needs_linters},
                      {PERIMETER_NINJA, PERIMETER_NEEDS_NINJA});
    const LintInput& row = GetParam();
    const files::TempDir dir;
    const std::string folder = dir / "perimeter";
    copy_with_workflows(folder);
    ASSERT_TRUE(configure_with_ninja(folder));
    const std::vector<std::string> lint = {"--build", folder + "/build", "--target", "lint-workflows"};
    const child::Result first = build::run_cmake(lint);
    ASSERT_EQ(first.exit_code, 0) << first.out << first.err;

    const std::string file = folder + "/" + row.file;
    files::write(file, replaced(files::read(file), row.part, row.by));
    const child::Result again = build::run_cmake(lint);
    EXPECT_NE(again.exit_code, 0) << "the build did not lint again after " << row.file
                                  << " changed:\n" << again.out;
    EXPECT_TRUE(text::contains(again.out, row.finding));
}

INSTANTIATE_TEST_SUITE_P(, WorkflowLintReruns,
    ::testing::Values(
        LintInput{{"pins"}, "cmake/pinned-actions.json", "\"actions/checkout\": {",
                  "\"someone/checkout\": {", "action \"actions/checkout\" is not in pinned-actions.json"},
        LintInput{{"actionlint_configuration"}, ".github/actionlint.yaml", "- windows-11-arm",
                  "- windows-12-arm", "label \"windows-11-arm\" is unknown"},
        // The zip job's workflow preset made one that runs tests.
        LintInput{{"presets"}, "cmake/workflows.json", "\"type\": \"package\"", "\"type\": \"test\"",
                  "the workflow preset \"package\", which has a test step"}),
    cases::by_name);

// Without the linters, a developer is told how to get them, and CI stops.
struct MissingLintersCase : cases::Row<MissingLintersCase> {
    std::string ci; // the environment's CI
    int status;     // of the configure
    std::string says;
};

class WithoutLinters : public ::testing::TestWithParam<MissingLintersCase> {};

TEST_P(WithoutLinters, TheConfigureStopsInCiAndWarnsElsewhere)
{
    const files::TempDir dir;
    const std::string folder = dir / "perimeter";
    copy_with_workflows(folder);
    fs::create_directory(dir / "no-tools");
    const child::Result r = build::run_cmake(developer_configure(folder, dir / "no-tools"), "",
                                             {"CI=" + GetParam().ci});
    EXPECT_EQ(r.exit_code, GetParam().status) << r.out << r.err;
    EXPECT_TRUE(text::contains(text::one_line(r.err), GetParam().says));
}

INSTANTIATE_TEST_SUITE_P(, WithoutLinters,
    ::testing::Values(MissingLintersCase{{"in_ci"}, "true", 1, "and CI requires them"},
                      MissingLintersCase{{"elsewhere"}, "", 0, "the workflow files are not linted"}),
    cases::by_name);

} // namespace
