#!/usr/bin/env bash
# How long the developer's loops take here, and how big the build trees
# grow, in a fresh clone of this work tree's last commit (removed after):
#   1. the README's test command (./check, which finds everything
#      installed) on a fresh clone, to its verdict: both trees
#   2. the loops' trees (windows-loop, loop), made once
#   3. one edited native test file, built and run as HACKING.md says
#   4. one edited Windows test file, the same
#   5. build/ after all that
# It needs what the tests need (./check installs it), and requires every
# test, as ./check does. With --cores N it runs on the first N cores alone
# (taskset), as a machine of N cores would; with COMMIT, on that commit of
# the work tree's history instead of the last. It says how many cores it had.
#   bash tests/benchmark.sh [--cores N] [COMMIT]
set -euo pipefail
if [ "${1:-}" = --cores ]; then
    cores=${2:?usage: bash tests/benchmark.sh [--cores N] [COMMIT]}
    shift 2
    exec taskset -c "0-$((cores - 1))" bash "$0" "$@"
fi
source=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$source" rev-parse "${1:-HEAD}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
clone="$scratch/perimeter"
export PERIMETER_REQUIRE_ALL=1
# How many at once, as a new developer's shell leaves it: ./check's choice.
unset CTEST_PARALLEL_LEVEL CMAKE_BUILD_PARALLEL_LEVEL
echo "benchmark: ${commit:0:12} on $(nproc) cores" \
    "(of $(nproc --all)), load $(cut -d' ' -f1-3 /proc/loadavg)"

# timed WHAT COMMAND...: runs COMMAND, quietly, and says how long it took.
timed() {
    local what=$1 start end
    shift
    start=$(date +%s.%N)
    if ! (cd "$scratch" && "$@") >"$scratch/log" 2>&1; then
        cat "$scratch/log"
        echo "benchmark: $what failed" >&2
        exit 1
    fi
    end=$(date +%s.%N)
    printf 'benchmark: %-30s %6.1f s   (%s)\n' "$what" "$(echo "$end - $start" | bc)" "${*:3}"
}

timed "fresh clone to its verdict" sh -c "git clone -q '$source' '$clone' && cd '$clone' &&
    git checkout -q '$commit' && ./check"
# The loops' tests as HACKING.md runs them: as many at once as there are
# cores (./check, above, chose for itself, as it does for a new developer).
export CTEST_PARALLEL_LEVEL=$(nproc)
timed "the loops' trees, once" sh -c "cd '$clone' &&
    cmake --preset windows-loop && cmake --build --preset windows-loop &&
    cmake --preset loop && cmake --build --preset loop"
echo "// edited" >>"$clone/tests/native/behaviour_test.cpp"
timed "one edited native test file" sh -c "cd '$clone' && cmake --build --preset loop &&
    ctest --preset loop -R 'Arguments\\.'"
echo "// edited" >>"$clone/tests/windows/behaviour_test.cpp"
timed "one edited Windows test file" sh -c "cd '$clone' && cmake --build --preset windows-loop &&
    ctest --preset windows-loop -R 'windows-tests\\.Arguments\\.'"
echo "benchmark: build/ after them: $(du -sh "$clone/build" | cut -f1)" \
    "($(du -sb "$clone/build" | cut -f1) bytes, du -sb build)"
