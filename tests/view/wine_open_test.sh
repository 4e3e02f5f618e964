#!/usr/bin/env bash
# lumivane-view.exe under Wine opening itself in the default browser: the
# desktop stand-in is registered as the browser for http and records each
# address it is handed, and starts the view as Explorer does (a console of
# its own) or as a command prompt does (the prompt's console, shared). From
# its own console the view opens the address of its first start line, once;
# from a shared one only with --open; --no-open keeps it from opening.
#   wine_open_test.sh WINE_RUN PREFIX LUMIVANE_VIEW_EXE DESKTOP_STAND_IN_EXE
set -uo pipefail
WINE_RUN=$1
PREFIX=$2
VIEW=$3
STAND_IN=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/lumivane-view-wine-open-XXXXXX")
# Wine reads the browser from the machine's classes alone (HKCU's Classes
# are not merged into HKEY_CLASSES_ROOT): the prefix's own command is saved
# first and put back at the end, and no other test of the prefix opens a
# browser meanwhile.
key='HKLM\Software\Classes\http\shell\open\command'
view_pid=""
cleanup() {
    exec 5>&- 2>/dev/null
    [ -n "$view_pid" ] && kill "$view_pid" 2>/dev/null && wait "$view_pid"
    [ -s "$work/http.reg" ] && "$WINE_RUN" "$PREFIX" reg import "$(windows "$work/http.reg")" >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# windows PATH: PATH as a program under Wine names it (drive Z: is /).
windows() {
    local path
    path=$(realpath "$1")
    echo "Z:${path//\//\\}"
}

"$WINE_RUN" "$PREFIX" reg export "$key" "$(windows "$work")\\http.reg" /y >"$work/reg.out" 2>&1 ||
    fail "reg export: $(cat "$work/reg.out")"
"$WINE_RUN" "$PREFIX" reg add "$key" /ve /f \
    /d "\"$(windows "$STAND_IN")\" browser \"$(windows "$work")\\opened.txt\" \"%1\"" >"$work/reg.out" 2>&1 ||
    fail "reg add: $(cat "$work/reg.out")"

# status_of PORT TARGET: the status line of one GET (bash's own TCP).
status_of() {
    exec 3<>"/dev/tcp/127.0.0.1/$1" || return 1
    printf 'GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n' "$2" >&3
    timeout 10 head -n 1 <&3 | tr -d '\r'
    exec 3<&-
}

# run_view HOW ARGS...: the stand-in starts the view as HOW (explorer or
# prompt) says, and waits for its start line and one answer. Sets address: the address of its first start line.
run_view() {
    local how=$1 name=$1${2:-}
    shift
    rm -f "$work/in"
    mkfifo "$work/in"
    "$WINE_RUN" "$PREFIX" "$STAND_IN" "$how" "$(windows "$VIEW")" --listen 127.0.0.1:0 "$@" \
        <"$work/in" >"$work/$name.out" 2>"$work/$name.err" &
    view_pid=$!
    exec 5>"$work/in"
    # A console of its own takes Wine many seconds to make, more emulated.
    for _ in $(seq 1800); do
        grep -q '^Lumivane view: ' "$work/$name.out" 2>/dev/null && break
        kill -0 "$view_pid" 2>/dev/null || break
        sleep 0.1
    done
    address=$(sed -n '1s|^Lumivane view: \(http://127\.0\.0\.1:[0-9]*/\) .*|\1|p' "$work/$name.out" | tr -d '\r')
    [ -n "$address" ] || fail "$how $*: no start line: $(cat "$work/$name.out" "$work/$name.err")"
    local port=${address##*:}
    port=${port%/}
    [ "$(status_of "$port" /screen.json)" = "HTTP/1.1 200 OK" ] || fail "$how $*: not serving"
}

# end_view: the view the stand-in started stops on Ctrl-C, cleanly, and
# the stand-in ends once what the view started has ended too.
end_view() {
    exec 5>&-
    wait "$view_pid" || fail "the view's exit status: $?"
    view_pid=""
}

# recorded EXPECTED: the stand-in browser's record, waited for until it
# holds as many lines as EXPECTED, is EXPECTED.
recorded() {
    local expected=$1 lines
    lines=$(printf '%s\n' "$expected" | wc -l)
    for _ in $(seq 600); do
        [ "$(cat "$work/opened.txt" 2>/dev/null | wc -l)" -ge "$lines" ] && break
        sleep 0.1
    done
    [ "$(tr -d '\r' <"$work/opened.txt" 2>/dev/null)" = "$expected" ]
}

# First the starts that open nothing: a browser one of them opened by mistake
# would have recorded its address before their end, and so before the later
# ones record theirs.
run_view prompt
end_view
run_view explorer --no-open
end_view
run_view prompt --open
recorded "$address" || fail "prompt --open: recorded '$(cat "$work/opened.txt" 2>/dev/null)', not '$address'"
first=$address
end_view
run_view explorer
recorded "$first"$'\n'"$address" ||
    fail "explorer: recorded '$(cat "$work/opened.txt" 2>/dev/null)', not '$first' then '$address'"
end_view
grep -q . "$work"/*.err && fail "standard error: $(cat "$work"/*.err)"
echo "all passed"
