#!/usr/bin/env bash
# Runs chosen tests of a built tree many times beside busy processes
# (stress-ng's CPU workers), and says how many runs of each failed. A
# measurement for HACKING.md, not a test: its figures are read, not asserted.
#   scripts/load-test.sh [--runs N] [--workers N] [--build DIR] REGEX...
# Each REGEX selects tests as ctest -R does; every run runs each selection
# once, one test at a time. Defaults: 20 runs, one worker per core, build/native.
set -uo pipefail
runs=20
workers=$(nproc)
build=build/native
while [ $# -gt 0 ]; do
    case $1 in
    --runs) runs=$2; shift 2 ;;
    --workers) workers=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    -h | --help) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) break ;;
    esac
done
[ $# -gt 0 ] || { echo "load-test.sh: name the tests (ctest -R regexes)" >&2; exit 2; }
command -v stress-ng >/dev/null || { echo "load-test.sh: needs stress-ng (apt-get install stress-ng)" >&2; exit 2; }

log=$(mktemp "${TMPDIR:-/tmp}/lumivane-load-XXXXXX")
stress-ng --cpu "$workers" --quiet &
stress_pid=$!
trap 'kill "$stress_pid" 2>/dev/null; wait "$stress_pid" 2>/dev/null; rm -f "$log"' EXIT

declare -A failed=()
declare -A tests=()
echo "$runs runs beside $workers CPU workers (stress-ng --cpu $workers), in $build"
for regex in "$@"; do
    while IFS= read -r name; do tests[$name]=$regex; done < <(
        ctest --test-dir "$build" -N -R "$regex" | sed -n 's/^ *Test *#[0-9]*: \(.*\)$/\1/p' |
            sed 's/ *# GetParam.*$//')
done
for run in $(seq "$runs"); do
    started=$SECONDS
    for regex in "$@"; do
        ctest --test-dir "$build" -R "$regex" --timeout 600 --output-on-failure >"$log" 2>&1
        failures=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (\(Failed\|Timeout\|Not Run\|SEGFAULT\|Subprocess aborted\|Exception\|Child aborted\))$/\1/p' "$log" |
            sed 's/ *# GetParam.*$//')
        [ -n "$failures" ] || continue
        mkdir -p "$build/load-test"
        cp "$log" "$build/load-test/run-$run-$(printf '%s' "$regex" | tr -c 'A-Za-z0-9_.-' _).log"
        while IFS= read -r name; do
            failed[$name]=$((${failed[$name]:-0} + 1))
            echo "run $run: FAILED $name (its output: $build/load-test/)" >&2
        done <<<"$failures"
    done
    echo "run $run of $runs: $((SECONDS - started)) s"
done

total=0
echo
echo "| test | runs | failed |"
echo "|---|---:|---:|"
for name in $(printf '%s\n' "${!tests[@]}" | sort); do
    echo "| $name | $runs | ${failed[$name]:-0} |"
    total=$((total + ${failed[$name]:-0}))
done
echo
echo "$total failed runs of ${#tests[@]} tests x $runs"
[ "$total" -eq 0 ]
