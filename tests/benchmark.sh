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
# test, as ./check does.
#   bash tests/benchmark.sh
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
clone="$scratch/perimeter"
export PERIMETER_REQUIRE_ALL=1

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

timed "fresh clone to its verdict" sh -c "git clone -q '$source' '$clone' && cd '$clone' && ./check"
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
