// The release a Windows user downloads: the zip that `cmake --workflow
// --preset package` makes. What the executable in it carries is checked by
// the Windows side (../windows/resources_test.cpp).

#include "build.hpp"
#include "cases.hpp"
#include "child.hpp"
#include "files.hpp"
#include "interpreter.hpp"
#include "require.hpp"
#include "text.hpp"
#include "wine.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;

namespace fs = std::filesystem;

const std::string zip_name = "perimeter-" PERIMETER_VERSION "-win32";

class Release : public ::testing::Test {
protected:
    void SetUp() override
    {
        PERIMETER_REQUIRE({PERIMETER_EXE, PERIMETER_NEEDS_EXE}, {PERIMETER_WINE, PERIMETER_NEEDS_WINE});
    }

    // Packs a copy of the sources in `folder`, as the README says, and
    // returns the path of the one zip that it leaves.
    static std::string pack(const std::string& folder)
    {
        build::copy_sources(folder);
        return pack_sources(folder);
    }

    // Packs the sources in `folder` as they are, with SOURCE_DATE_EPOCH as
    // `source_date_epoch` (where "", none).
    static std::string pack_sources(const std::string& folder,
                                    const std::string& source_date_epoch = "")
    {
        const child::Result packed = build::run_cmake({"--workflow", "--preset", "package"}, folder,
                                                      {"SOURCE_DATE_EPOCH=" + source_date_epoch});
        EXPECT_EQ(packed.exit_code, 0) << packed.out << packed.err;
        std::vector<std::string> zips;
        for (const auto& entry : fs::directory_iterator(folder + "/build/windows")) {
            if (entry.path().extension() == ".zip") {
                zips.push_back(entry.path().filename());
            }
        }
        EXPECT_EQ(zips, std::vector<std::string>{zip_name + ".zip"});
        return folder + "/build/windows/" + zip_name + ".zip";
    }
};

// The files under `folder`, by their paths inside it, sorted.
std::vector<std::string> listing(const std::string& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        files.push_back(fs::relative(entry.path(), folder).generic_string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Whether a process on this machine maps `file`, as Wine maps the program
// that it runs.
bool mapped(const std::string& file)
{
    const std::string path = fs::canonical(file).string();
    for (const auto& process : fs::directory_iterator("/proc")) {
        const std::string name = process.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream maps(process.path() / "maps");
        for (std::string line; std::getline(maps, line);) {
            if (line.size() > path.size()
                && line.compare(line.size() - path.size() - 1, std::string::npos, " " + path) == 0) {
                return true;
            }
        }
    }
    return false;
}

// Run in the folder `folder`, the program there gives its report and one
// prompt (in the order that Wine writes them, see interpreter::redirected), and
// ends with status 0 after a key; while it waits for the key, it is the
// program of that folder that runs.
void expect_runs_in(const std::string& folder)
{
    const std::string exe = folder + "/perimeter.exe";
    child::Process p(wine::options(exe, child::Sink::pipe, folder));
    ASSERT_TRUE(p.await_output(wine::prompt())) << "no prompt";
    EXPECT_TRUE(mapped(exe)) << "no process runs " << exe;
    p.send("k");
    const child::Result r = p.wait();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, interpreter::redirected(interpreter::Runtime::wine, wine::pause_output()));
}

// The zip's README.txt, as its user reads it in Notepad: how to run the
// program, what Windows says of an unsigned program the first time, in its
// own words, with the way past it and the checks to make first; plain ASCII,
// with Windows' line ends, under a title underlined to its length.
void expect_readme_for_its_user(const std::string& readme)
{
    const std::string title = "perimeter " PERIMETER_VERSION;
    EXPECT_THAT(readme, AllOf(HasSubstr("Double-click perimeter.exe"), HasSubstr(title),
                              HasSubstr("\"Windows protected your PC\""), HasSubstr("\"More info\""),
                              HasSubstr("\"Run anyway\""), HasSubstr("\"Unblock\""),
                              HasSubstr("Unblock-File " + zip_name), HasSubstr("Get-FileHash " + zip_name),
                              HasSubstr("gh attestation verify " + zip_name + ".zip -R OWNER/REPO\r\n"
                                        "--signer-workflow OWNER/REPO/.github/workflows/release.yml\r\n")))
        << readme;
    EXPECT_EQ(text::count(readme, "\n"), text::count(readme, "\r\n"))
        << "the text's lines do not end as Windows' do";
    EXPECT_TRUE(std::all_of(readme.begin(), readme.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        << "the text is not plain ASCII, which Notepad may show otherwise";
    EXPECT_EQ(readme.substr(0, readme.find("\r\n\r\n")),
              title + "\r\n" + std::string(title.size(), '='))
        << "the title is not underlined to its length";
}

// The same sources packed in two folders give the same zip, which holds the
// program as the tests know it and a text for its user, and nothing else.
// Unpacked into an empty folder, the program runs there.
TEST_F(Release, ZipIsTheSameFromAnyFolderAndRunsUnpacked)
{
    const files::TempDir dir;
    const std::string bytes = build::same_from_two_folders(
        dir.path(), [](const std::string& folder) { return files::read(pack(folder)); }, "zip");
    ASSERT_FALSE(bytes.empty());
    const std::string zip = dir / (zip_name + ".zip");
    files::write(zip, bytes);

    build::cmake({"-E", "tar", "xf", zip}, dir.path());
    const std::string folder = dir / zip_name;
    EXPECT_EQ(listing(folder), (std::vector<std::string>{"README.txt", "perimeter.exe"}));
    EXPECT_TRUE(files::read(folder + "/perimeter.exe") == files::read(PERIMETER_EXE))
        << "the zip's program differs from the one the tests run";
    expect_readme_for_its_user(files::read(folder + "/README.txt"));
    expect_runs_in(folder);
}

// A day before `when` ("@SECONDS +0000"), or "" for "".
std::string authored(const std::string& when)
{
    if (when.empty()) {
        return "";
    }
    const std::size_t end = when.find(' ');
    return "@" + std::to_string(std::stoll(when.substr(1, end - 1)) - 86400) + when.substr(end);
}

// Runs git with `args` in `folder`, with none of the user's settings, and
// with `when` as the time of any commit it makes (and a day before that as
// the time that its author wrote it: the commit's time is the one that
// counts).
void git(const std::string& folder, const std::vector<std::string>& args,
         const std::string& when = "")
{
    child::Options o;
    o.program = PERIMETER_GIT;
    o.args = {"-c", "user.name=perimeter", "-c", "user.email=perimeter@example.invalid"};
    o.args.insert(o.args.end(), args.begin(), args.end());
    o.env = {"PATH=/usr/bin:/bin", "HOME=" + folder, "GIT_CONFIG_NOSYSTEM=1",
             "GIT_AUTHOR_DATE=" + authored(when), "GIT_COMMITTER_DATE=" + when};
    o.cwd = folder;
    const child::Result r = child::run(o);
    ASSERT_EQ(r.exit_code, 0) << "git failed: " << r.out << r.err;
}

// In a git clone, as every real one is, the times in the zip are those of
// the last commit, not of the clock when it was packed; where
// SOURCE_DATE_EPOCH is set, its time wins over the commit's. A copy of the
// sources inside another repository (a folder of a user's own one) is no
// clone: its zip takes the fixed time, not that repository's.
struct SourceTimeCase : cases::Row<SourceTimeCase> {
    const char* source_date_epoch; // "" for none
    std::time_t expected;
    bool enclosing = false; // the repository is the folder around the sources
};

const std::time_t committed = 1622548800; // 2021-06-01 12:00:00 UTC

class ReleaseTimes : public Release, public ::testing::WithParamInterface<SourceTimeCase> {};

TEST_P(ReleaseTimes, ZipFromAGitCloneTakesTheSourcesTime)
{
    PERIMETER_REQUIRE({PERIMETER_GIT, "git (install the Debian package git)"});
    const files::TempDir dir;
    const std::string folder = dir / "perimeter";
    build::copy_sources(folder);
    const std::string repository = GetParam().enclosing ? dir.path() : folder;
    git(repository, {"init", "-q"});
    git(repository, {"add", "-A"});
    git(repository, {"commit", "-q", "-m", "the sources"}, "@" + std::to_string(committed) + " +0000");
    const std::string zip = pack_sources(folder, GetParam().source_date_epoch);

    build::cmake({"-E", "tar", "xf", zip}, dir.path());
    for (const char* file : {"perimeter.exe", "README.txt"}) {
        struct stat unpacked {};
        ASSERT_EQ(::stat((dir / (zip_name + "/") + file).c_str(), &unpacked), 0) << file;
        EXPECT_EQ(unpacked.st_mtime, GetParam().expected) << file << " has another time";
    }
}

INSTANTIATE_TEST_SUITE_P(, ReleaseTimes,
    ::testing::Values(SourceTimeCase{{"last_commit"}, "", committed, false},
                      SourceTimeCase{{"source_date_epoch"}, "1700000000", 1700000000, false}, // 2023-11-14
                      SourceTimeCase{{"inside_another_repository"}, "", 1577836800, true}), // 2020-01-01
    cases::by_name);

} // namespace
