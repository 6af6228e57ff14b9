// Builds the project as someone who only builds it would: from a copy of
// its sources, in a folder of the test's own, with CMake.
#pragma once

#include "child.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace build {

// Copies what a user builds from (the build description, its presets and
// the folders it reads) into `folder`, which is made if need be; with
// `tests`, also the tests and .ci/ (its tools), which a developer build reads.
void copy_sources(const std::string& folder, bool tests = false);

// Runs CMake with `args` in the folder `cwd` (empty: the test's own) and the
// test's own environment with `env` (NAME=value; NAME= removes) applied, and
// returns how it ended.
child::Result run_cmake(const std::vector<std::string>& args, const std::string& cwd = "",
                        const std::vector<std::string>& env = {});

// The same, throwing with CMake's output when it fails.
void cmake(const std::vector<std::string>& args, const std::string& cwd = "");

// What the build tree `tree` runs to build `target` ("all": its default
// targets), as ninja lists the commands, one a line; a listing that fails
// fails the test.
std::string ninja_commands(const std::string& tree, const std::string& target);

// Copies the sources into `folder`, builds them there as a user would, with
// `configure` added to the configure command, and returns the bytes of the
// executable named `executable`.
std::string program_from_copy(const std::string& folder, const std::vector<std::string>& configure,
                              const std::string& executable);

// Makes the same thing with `make` from two folders with other names in
// other places under `dir`, as two users would (the second's name has a
// blank, letters outside ASCII and characters that a shell treats specially), checks that both give the
// same bytes (`what` names them where they differ), and returns those bytes.
std::string same_from_two_folders(const std::string& dir,
                                  const std::function<std::string(const std::string&)>& make,
                                  const std::string& what);

// Edits the manifest in the copy of the sources at `source`, then builds
// `build_args` (cmake --build's) again: the next build must carry the edit.
// Whether `built` (a file that the build makes) carries it once.
::testing::AssertionResult manifest_edit_reaches(const std::string& source,
                                                 const std::vector<std::string>& build_args,
                                                 const std::string& built);

// In `dir`, a GoogleTest program of `tests` (a source's text) on this
// tree's test-support (its main, the child driver), made by
// perimeter_add_test as a tree makes its test programs, built in dir/build
// with `compiler` (the tree's, whose objects it links); the
// CMake variable `properties` (-Dproperties=... at a later configure) is its
// tests' PROPERTIES.
void test_program(const std::string& dir, const std::string& tests, const std::string& compiler);

} // namespace build
