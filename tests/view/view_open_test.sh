#!/usr/bin/env bash
# lumivane-view opening itself in a browser on Linux: a stand-in xdg-open
# first on PATH records each address it is handed. --open hands it the
# address of the first start line, token and all, once; without --open, or
# with --no-open in either order, it is never started; with no xdg-open at
# all the view says so and serves on.
#   view_open_test.sh LUMIVANE_VIEW
set -uo pipefail
VIEW=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/lumivane-view-open-XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

mkdir -p "$work/bin" "$work/no-programs"
cat >"$work/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$work/opened"
EOF
chmod +x "$work/bin/xdg-open"

# run_view SEARCH_PATH ARGS...: starts a view with PATH=SEARCH_PATH, reads
# one GET of /screen.json from it and stops it; a browser it opens is
# started before it ends. Its standard output goes through a FIFO whose
# reader ends only once every process holding it has: the view and all it
# started, a stand-in xdg-open included.
# Sets start_line, answer, and the view's standard error in $work/err.
run_view() {
    local search_path=$1
    shift
    rm -f "$work/opened" "$work/out.fifo"
    mkfifo "$work/out.fifo"
    cat "$work/out.fifo" >"$work/out" &
    local reader=$!
    (cd "$work" && PATH=$search_path exec "$VIEW" --listen 127.0.0.1:0 "$@") >"$work/out.fifo" \
        2>"$work/err" &
    local pid=$!
    pids+=("$pid")
    # The start line is the event; 30 s only ends a view that never starts.
    for _ in $(seq 600); do
        grep -q '^Lumivane view: ' "$work/out" 2>/dev/null && break
        sleep 0.05
    done
    start_line=$(head -n 1 "$work/out")
    local port
    port=$(sed -n 's|^Lumivane view: http://[^ ]*:\([0-9]*\)/[^ ]* .*|\1|p' <<<"$start_line")
    answer=""
    if [ -n "$port" ] && exec 3<>"/dev/tcp/127.0.0.1/$port"; then
        printf 'GET /screen.json HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n' >&3
        answer=$(timeout 5 head -n 1 <&3 | tr -d '\r')
        exec 3<&-
    fi
    kill "$pid"
    wait "$pid"
    wait "$reader"
}

# The address the first start line names.
start_address() { sed -n 's|^Lumivane view: \([^ ]*\) .*|\1|p' <<<"$start_line"; }

# Each case: the options, and whether the browser is opened.
cases=(
    "--open|opened"
    "|not opened"
    "--no-open|not opened"
    "--open --no-open|not opened"
    "--no-open --open|not opened"
)
for case in "${cases[@]}"; do
    options=${case%%|*}
    expected=${case#*|}
    # shellcheck disable=SC2086 # the options are words
    run_view "$work/bin:$PATH" $options
    [ "$answer" = "HTTP/1.1 200 OK" ] || fail "$options: no answer: $answer $(cat "$work/err")"
    address=$(start_address)
    [ -n "$address" ] || fail "$options: no start line: $(cat "$work/out" "$work/err")"
    if [ "$expected" = opened ]; then
        [ "$(cat "$work/opened" 2>/dev/null)" = "$address" ] ||
            fail "$options: xdg-open was handed '$(cat "$work/opened" 2>/dev/null)', not '$address'"
    else
        [ -e "$work/opened" ] && fail "$options: xdg-open was started: $(cat "$work/opened")"
    fi
    [ -s "$work/err" ] && fail "$options: standard error: $(cat "$work/err")"
done
# Beyond loopback the address carries the token, as the start line does.
run_view "$work/bin:$PATH" --open --listen 0.0.0.0:0
opened=$(cat "$work/opened" 2>/dev/null)
[[ $opened == http://*:*/?token=?????????????????????? && $opened == "$(start_address)" ]] ||
    fail "beyond loopback: opened '$opened' for the start line '$start_line'"

# No xdg-open anywhere: said, and the view serves on.
run_view "$work/no-programs" --open
address=$(start_address)
[ "$(cat "$work/err")" = "lumivane-view: cannot open $address in a browser: xdg-open: No such file or directory" ] ||
    fail "no xdg-open: standard error: $(cat "$work/err")"
[ "$answer" = "HTTP/1.1 200 OK" ] || fail "no xdg-open: the view stopped serving: $answer"

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)" >&2
    exit 1
fi
echo "all passed"
