#!/usr/bin/env bash
# Runs the project's tests stage by stage, each in its own tree below build/,
# installing first what the stage needs when it is missing.
#   scripts/test.sh                 every stage, in the order of the table
#   scripts/test.sh native fuzz     the stages named, in the order given
#   scripts/test.sh --list          the stages and what each needs
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

# The stages: name, the Debian packages it needs (the groups are in
# scripts/lib.sh), and the npm folders it installs with `npm ci`. A stage
# `x` runs the function stage_x below.
STAGES=(
    # name   | Debian packages                                  | npm folders
    "format  | clang-format                                     |"
    "native  | ${BUILD_PACKAGES[*]} ${TEST_LIBRARY_PACKAGES[*]} ${LUMIVANE_VIEW_PACKAGES[*]}
               ${BROWSER_PACKAGES[*]}                           | tests/browser ${LUMIVANE_VIEW_NPM[*]}"
    "plain   | ${BUILD_PACKAGES[*]}                             |"
    "asan    | ${BUILD_PACKAGES[*]} ${TEST_LIBRARY_PACKAGES[*]} ${LUMIVANE_VIEW_PACKAGES[*]} | ${LUMIVANE_VIEW_NPM[*]}"
    "fuzz    | cmake make clang-14 libclang-rt-14-dev            |"
    "win32   | ${BUILD_PACKAGES[*]} googletest ${MINGW_PACKAGES[*]} ${WINE_PACKAGES[*]}
               ${I386_MACHINE_PACKAGES[*]} ${LUMIVANE_VIEW_PACKAGES[*]} | ${LUMIVANE_VIEW_NPM[*]}"
    "win64   | ${BUILD_PACKAGES[*]} googletest ${MINGW64_PACKAGES[*]} ${WINE64_PACKAGES[*]}
               ${LUMIVANE_VIEW_PACKAGES[*]}                     | ${LUMIVANE_VIEW_NPM[*]}"
    "release | ${BUILD_PACKAGES[*]} ${MINGW_PACKAGES[*]} ${WINE_PACKAGES[*]}
               ${I386_MACHINE_PACKAGES[*]} ${LUMIVANE_VIEW_PACKAGES[*]}
               ${RELEASE_CHECK_PACKAGES[*]}                     | ${LUMIVANE_VIEW_NPM[*]}"
)

# Every C++ file as .clang-format has it.
stage_format() { scripts/check-format.sh; }

# The native suite: build/native, every test in it, whatever its label (the
# browser tests and the fault-injection tests included).
stage_native() { run_workflow native; }

# A build with every option at its default, where GoogleTest, Google Benchmark
# and the live view's headers can't be found: the module and lumivane-host
# must build with a compiler and CMake alone (build/plain).
stage_plain() {
    cmake -DSOURCE="$PWD" -DBINARY="$PWD/build/plain" "-DGENERATOR=Unix Makefiles" -DCXX=g++ \
        -P cmake/check_plain_build.cmake
}

# The native suite once more under AddressSanitizer and UndefinedBehaviorSanitizer
# (build/asan): any overrun (the module's static arrays included), leak or
# undefined behaviour fails the test that caused it. The asan presets leave
# out the benchmark and the browser tests (CMakePresets.json says why).
stage_asan() { run_workflow asan; }

# The driver-call fuzzer (libFuzzer, ASan, UBSan) built in build/fuzz and run
# for LUMIVANE_FUZZ_SECONDS (60 by default). Any finding fails the stage; the
# input that caused it is left in build/fuzz/artifacts/.
stage_fuzz() {
    cmake --preset fuzz >/dev/null
    cmake --build --preset fuzz -j "$(nproc)"
    # The scratch directory sees a page write for most calls: in memory it
    # runs about twice as many inputs in the same time.
    local tmp=${TMPDIR:-}
    if [ -z "$tmp" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then tmp=/dev/shm; fi
    # New inputs go into build/fuzz/corpus; the seeds in fuzz/corpus are only
    # read. The running commentary goes to build/fuzz/run.log; a finding prints it.
    mkdir -p build/fuzz/corpus build/fuzz/artifacts
    local seconds=${LUMIVANE_FUZZ_SECONDS:-60}
    if ! TMPDIR=${tmp:-/tmp} build/fuzz/lumivane_calls_fuzzer -max_total_time="$seconds" \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix=build/fuzz/artifacts/ build/fuzz/corpus fuzz/corpus \
        >build/fuzz/run.log 2>&1; then
        tail -n 80 build/fuzz/run.log
        echo "fuzzer: a finding; the input is in build/fuzz/artifacts/" >&2
        return 1
    fi
    grep -E '^(Done|stat::)' build/fuzz/run.log
    echo "fuzzer: no findings in $seconds s"
}

# The Windows suite: build/win32 cross-built with MinGW-w64, every test under
# 32-bit Wine in a prefix of its own (build/win32/wineprefix). Where the
# kernel runs no 32-bit program, Wine runs in the emulated i386 machine
# (cmake/wine-run.sh), set up, booted and given its prefix while the tree
# builds; a machine where that fails fails the stage.
stage_win32() {
    cmake --preset win32
    stop_i386_machine_at_exit
    prepare_32bit_wine "$PWD/build/win32/wineprefix" >build/win32/wine-setup.log 2>&1 &
    local setup=$!
    CMAKE_BUILD_PARALLEL_LEVEL="$(nproc)" cmake --build --preset win32
    if ! wait "$setup"; then
        cat build/win32/wine-setup.log >&2
        return 1
    fi
    cat build/win32/wine-setup.log
    # A test cut short (a crash, a time-out) leaves its scenario directory in
    # the Wine prefix's temp folder: clear earlier runs' here.
    rm -rf build/win32/wineprefix/drive_c/users/*/Temp/lumivane-*
    # Emulated, each call costs many times more: the long loops run a fifth.
    # No test bounds the machine's time: each waits for the event it is about.
    # The emulated machine's wineserver has crashed twice while driver_tests'
    # load cycles counted the system's handles beside other tests' programs,
    # and in neither of the two runs of driver_tests alone: there it runs
    # first, on its own (HACKING.md).
    if [ "$(cmake/wine-run.sh --how)" = emulated ]; then
        export LUMIVANE_TEST_LOOPS_PERCENT=${LUMIVANE_TEST_LOOPS_PERCENT:-20}
        ctest --preset win32 -R '^driver_tests$'
        CTEST_PARALLEL_LEVEL="$(nproc)" ctest --preset win32 -E '^driver_tests$'
    else
        CTEST_PARALLEL_LEVEL="$(nproc)" ctest --preset win32
    fi
    echo "Ran under 32-bit Wine ($(cmake/wine-run.sh --how)):" \
        "$(tests_through build/win32 cmake/wine-run.sh)"
}

# tests_through TREE PROGRAM: the CTest tests of TREE whose command names PROGRAM.
tests_through() {
    ctest --test-dir "$1" --show-only=json-v1 | python3 -c '
import json, sys
tests = json.load(sys.stdin)["tests"]
print(" ".join(test["name"] for test in tests
               if any(word.endswith(sys.argv[1]) for word in test.get("command", []))))
' "$2"
}

# The same sources and tests built for 64-bit Windows (build/win64), under
# 64-bit Wine in a prefix of its own (build/win64/wineprefix): the Windows
# code tested on any x86-64 kernel, and its 64-bit faults (a pointer or a
# size cut to 32 bits) found. Not released; the tests about the 32-bit
# calling convention are left out of this tree.
stage_win64() {
    cmake/wine-run.sh --arch win64 "$PWD/build/win64/wineprefix" --init
    rm -rf build/win64/wineprefix/drive_c/users/*/Temp/lumivane-*
    run_workflow win64
}

# The release packages made, unpacked and run as a user would
# (scripts/test-release.sh; Wine's prefix is the win32 stage's, its programs
# run as there).
stage_release() { scripts/test-release.sh; }

# --- running them ---------------------------------------------------------------
field() { # field LINE N: the Nth |-separated field of a table line, trimmed
    local value
    value=$(tr '\n' ' ' <<<"$1" | cut -d'|' -f"$2")
    echo $value
}

declare -A packages=() npm_folders=()
order=()
for line in "${STAGES[@]}"; do
    name=$(field "$line" 1)
    order+=("$name")
    packages[$name]=$(field "$line" 2)
    npm_folders[$name]=$(field "$line" 3)
done

if [ "${1:-}" = "--list" ]; then
    for name in "${order[@]}"; do
        printf '%-8s %s%s\n' "$name" "${packages[$name]}" \
            "${npm_folders[$name]:+ (npm: ${npm_folders[$name]})}"
    done
    exit 0
fi

chosen=("$@")
[ ${#chosen[@]} -eq 0 ] && chosen=("${order[@]}")
for name in "${chosen[@]}"; do
    if [ -z "${packages[$name]+set}" ]; then
        echo "scripts/test.sh: no stage '$name'; the stages are: ${order[*]}" >&2
        exit 2
    fi
done

for name in "${chosen[@]}"; do
    echo "== stage $name"
    # shellcheck disable=SC2086  # a list of package names
    ensure_apt_packages ${packages[$name]}
    for folder in ${npm_folders[$name]}; do ensure_npm_packages "$folder"; done
    "stage_$name"
done
