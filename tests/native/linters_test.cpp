// The developer build's linters of the hosted CI's workflow files
// (cmake/developer.cmake): whichever they are, a workflow file with an
// error fails the build, and a CI that lacks them stops at the configure.

#include "build.hpp"
#include "cases.hpp"
#include "child.hpp"
#include "files.hpp"
#include "require.hpp"
#include "text.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A copy of the sources in `folder` with the workflow files, and `more`
// among them where it is not empty.
void copy_with_workflows(const std::string& folder, const std::string& more = "")
{
    build::copy_sources(folder, true);
    fs::create_directories(folder + "/.github/workflows");
    for (const auto& workflow : fs::directory_iterator(PERIMETER_SOURCE_DIR "/.github/workflows")) {
        fs::copy(workflow.path(), folder + "/.github/workflows/");
    }
    if (!more.empty()) {
        files::write(folder + "/.github/workflows/broken.yml", more);
    }
}

// The developer build of that copy, on the native side alone, with the
// linters from `tools`.
std::vector<std::string> developer_configure(const std::string& folder, const std::string& tools)
{
    return {"-S", folder, "-B", folder + "/build", "-DPERIMETER_DEVELOPER_MODE=ON",
            "-DPERIMETER_TEST_WINDOWS=OFF", "-DPERIMETER_TOOLS_DIR=" + tools};
}

// A job that names no runner: an error that every workflow linter knows.
const std::string broken_workflow = "name: broken\n"
                                    "on: push\n"
                                    "jobs:\n"
                                    "  build:\n"
                                    "    steps:\n"
                                    "      - run: echo where\n";

TEST(WorkflowLinters, AWorkflowWithAnErrorFailsTheDeveloperBuild)
{
    PERIMETER_REQUIRE({PERIMETER_LINTED, "the workflow linters (bash .ci/tools) and node (Debian "
                                         "package nodejs), which this build lacks"});
    const files::TempDir dir;
    const std::string folder = dir / "perimeter";
    copy_with_workflows(folder, broken_workflow);
    const child::Result configured =
        build::run_cmake(developer_configure(folder, PERIMETER_TOOLS_DIR), "", {"CI="});
    ASSERT_EQ(configured.exit_code, 0) << configured.out << configured.err;
    // The build as a developer starts it: every default target.
    const child::Result built = build::run_cmake({"--build", folder + "/build"});
    EXPECT_NE(built.exit_code, 0) << "the build passed with a broken workflow file";
    // A linter's finding names what is missing.
    EXPECT_TRUE(text::contains(built.out + built.err, "runs-on"));
}

// Without the linters, a developer is told how to get them, and CI stops.
struct MissingLintersCase {
    const char* name;
    std::string ci; // the environment's CI
    int status;     // of the configure
    std::string says;
    friend void PrintTo(const MissingLintersCase& row, std::ostream* os) { *os << row.name; }
};

// `text` with each run of blanks and line ends made one blank, as CMake's
// messages read before it wraps them.
std::string one_line(const std::string& text)
{
    std::string line;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\n' || c == '\r';
        if (!blank) {
            line += c;
        } else if (!line.empty() && line.back() != ' ') {
            line += ' ';
        }
    }
    return line;
}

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
    EXPECT_TRUE(text::contains(one_line(r.err), GetParam().says));
}

INSTANTIATE_TEST_SUITE_P(, WithoutLinters,
    ::testing::Values(MissingLintersCase{"in_ci", "true", 1, "and CI requires them"},
                      MissingLintersCase{"elsewhere", "", 0, "the workflow files are not linted"}),
    cases::by_name);

} // namespace
