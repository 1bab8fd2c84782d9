#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# scripts/run.sh [--screenshot FILE] [--xvfb] [--timeout SECONDS] [--settle SECONDS]
#                [--page N] [--lang LOCALE] [--state DIR] [--fresh] [--no-build] [--dark]
#                [--chat-demo] [--consults-demo error|success|tickets|unknown] [--size WxH] [--menu]
#                [-- program arguments...]
#
# Installs the Debian packages that are missing (scripts/install-deps.sh),
# builds tarvo-service-support when needed (in build/, or $TSS_BUILD_DIR)
# and starts it inside the test sandbox: private buses with the fake desktop
# services (a signed-in demo user, network online), a private product folder,
# /tmp and journal. Nothing of the machine's own desktop or data is touched.
#
# With a usable DISPLAY the window opens there and the script ends with the
# program. Without one (or with --xvfb) the program runs under a private
# Xvfb: once its window is up and has had --settle seconds to paint, the
# screen is saved as PNG (default screenshots/run-<time>.png), the file's path
# is printed on standard output, and the program is ended. The program's log
# (its journal entries and its output) goes beside the picture, as .log.
# --page N opens a page once the window is up, through the program's session
# bus interface (0 Self-Service, 1 Consults, 2 Online Support, 3 Contact Us;
# Contact Us fetches the support data, which the agent then stores).
# The product folder (/usr/share/tarvo-service-support inside the sandbox)
# persists between runs in --state DIR (default build/run-state/product), so
# what the agent stored is there at the next start; --fresh empties it first.
# --lang LOCALE (for example zh_CN) runs the program in that locale; the
# build's translations are where the program loads them from in every run.
# --no-build runs what the build folder holds as it is.
# --dark starts the program with the dark theme.
# --chat-demo (with Xvfb) plays a conversation on Online Support (with a
# reconnection and a message typed offline, each also saved as a picture
# beside the screenshot) before the
# picture is taken: a question to the reference server's robot, the hand-over
# to its agent, a file sent through the file button and one the agent sends.
# --consults-demo MODE (with Xvfb) fills in Consults and submits it: "error"
# with the server answering 500, "success" (the confirmation with the ticket
# number), "tickets" (then My tickets with what was sent), "unknown" (a file
# attached, the server stores the ticket and closes the connection without
# an answer; the same form is then filed on a second try, and My tickets
# shows both).
# --size WxH (with Xvfb) resizes the window before the picture, as a window
# manager would (the window keeps to the sizes it allows).
# --menu (with Xvfb) opens the title bar's menu and its theme submenu before
# the picture is taken.

set -euo pipefail

self=$(readlink -f -- "${BASH_SOURCE[0]}")
repo=$(cd "${self%/*}/.." && pwd)
build=${TSS_BUILD_DIR:-$repo/build}
app=$build/app/tarvo-service-support

die() {
    printf 'run: %s\n' "$*" >&2
    exit 1
}

# --- hooks -----------------------------------------------------------------
# What later joins a run. Each runs inside the sandbox, after the buses and
# fake services are up and before the program starts; app_args holds the
# program's arguments and may be changed (a local support server would put
# its host and port there).

start_support_server() {
    # The reference server (supportserver/) stands in for the real one unless
    # the command line already names a server.
    (( ${#app_args[@]} >= 2 )) && return 0
    local state=/tmp/tarvo-support-server started port
    # Beside the screenshot, the request log outlives the run.
    [[ $log != - ]] && state=${log%.log}-server
    started=$("$repo/supportserver/start-server.sh" "$state") \
        || die "the reference support server did not start (see $state/server.log)"
    port=${started%% *}
    echo "run: reference support server on http://127.0.0.1:$port, request log $state/requests.jsonl" >&2
    (( ${#app_args[@]} == 0 )) && app_args=(127.0.0.1 "$port")
    return 0
}

start_agent() {
    # The bus starts the agent from the build tree at the GUI's first call,
    # as the installed bus starts the installed one. The stand-in system bus
    # is already up, so its configuration gains the agent's activation and
    # policy folders and the daemon reads it again.
    local services=$build/agent/system-services policy=$build/agent/system.d
    local conf=$TSS_SANDBOX_DIR/system-bus.conf text
    if [[ ! -x $build/agent/tarvo-agent || ! -d $services ]]; then
        echo "run: no tarvo-agent in $build: support data will not be stored" >&2
        return 0
    fi
    text=$(<"$conf")
    printf '%s  <servicedir>%s</servicedir>\n  <includedir>%s</includedir>\n</busconfig>\n' \
        "${text%</busconfig>*}" "$services" "$policy" >"$conf"
    dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.ReloadConfig >/dev/null \
        || die "the system bus did not take the agent's activation file"
}

# Copies the journal entries the program writes (sd-journal's datagrams to
# the sandbox's private journal socket) into a log, one line per entry.
start_journal_relay() {
    /usr/bin/python3 - "$1" <<'PY' &
import os, socket, struct, sys
path = '/run/systemd/journal/socket'
try:
    os.unlink(path)
except FileNotFoundError:
    pass
sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
sock.bind(path)
out = open(sys.argv[1], 'a', buffering=1) if sys.argv[1] != '-' else sys.stderr
while True:
    data = sock.recv(1 << 20)
    fields, pos = {}, 0
    while pos < len(data):
        eol = data.find(b'\n', pos)
        if eol < 0:
            break
        line = data[pos:eol]
        if b'=' in line:
            name, _, value = line.partition(b'=')
            pos = eol + 1
        else:
            if eol + 9 > len(data):
                break
            size = struct.unpack('<Q', data[eol + 1:eol + 9])[0]
            name, value = line, data[eol + 9:eol + 9 + size]
            pos = eol + 10 + size
        fields[name] = value
    out.write('journal: ' + fields.get(b'MESSAGE', b'').decode(errors='replace').rstrip('\n') + '\n')
PY
    local i
    for (( i = 0; i < 100; i++ )); do
        [[ -S /run/systemd/journal/socket ]] && return 0
        sleep 0.02
    done
    echo "run: the journal relay did not start; the program's journal entries are lost" >&2
}

# The sandbox gives every run an empty product folder; a run keeps its own
# between starts, as an installed system keeps /usr/share.
use_product_dir() {
    mkdir -p "$1"
    mount --bind "$1" /usr/share/tarvo-service-support \
        || die "cannot use $1 as the product folder"
    # The installed data a package would bring: the support organisation's
    # values (renewed each run, as an upgrade would).
    install -D -m 644 "$repo/data/ini/support_organisation.json" \
        /usr/share/tarvo-service-support/ini/support_organisation.json
}

# The build's translations where the installed program finds them
# (/usr/share/halvin-tarvo-service-support is private to the sandbox).
use_translations() {
    local dir=/usr/share/halvin-tarvo-service-support/translations
    mkdir -p "$dir"
    cp -- "$build"/data/*.qm "$dir"/ 2>/dev/null \
        || echo "run: the build has no translations (target tss_translations)" >&2
    # Only the program's environment: Qt reads the locale's name from it,
    # even when the C library has no such locale generated.
    app_env=(env)
    if [[ -n ${TSS_RUN_LANG-} ]]; then
        app_env+=(LANG="$TSS_RUN_LANG.UTF-8" LC_ALL="$TSS_RUN_LANG.UTF-8" LANGUAGE="$TSS_RUN_LANG")
    fi
}

# The chat page is installed data; a run takes the checkout's current copy.
install_chat_page() {
    mkdir -p /usr/share/tarvo-service-support/web
    cp -r "$repo/chat/web/." /usr/share/tarvo-service-support/web/ \
        || die "cannot put the chat page into the product folder"
}

# Asks the running program to open a page, as the desktop would.
open_page() {
    local deadline=$(( SECONDS + 20 ))
    until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:com.halvin.hde.ServiceAndSupport 2>/dev/null \
            | grep -q 'boolean true'; do
        (( SECONDS < deadline )) || { echo "run: the program's bus interface did not appear" >&2; return 1; }
        sleep 0.2
    done
    dbus-send --session --type=method_call --dest=com.halvin.hde.ServiceAndSupport \
        /com/halvin/hde/ServiceAndSupport com.halvin.hde.ServiceAndSupport.ServiceSession "int32:$1"
}

# The toolkit's per-application theme choice, as the user would set it.
use_theme() {
    [[ $1 == dark ]] || return 0
    mkdir -p "$HOME/.config/htk"
    printf '[Theme]\nPaletteType=dark\n' >"$HOME/.config/htk/tarvo-service-support.conf"
}

# A conversation on Online Support, played with the mouse and the keyboard
# where a user would click and type (positions relative to the 820 x 650
# window), and with the reference server's control calls where its agent acts.
chat_demo() {
    local window=$1 server="http://127.0.0.1:${app_args[1]-}"
    open_page 2 || return 1
    sleep 6
    xdotool mousemove --window "$window" 500 534 click 1
    xdotool type --delay 15 'How do I back up my files?'
    xdotool key Return
    sleep 3
    # "Talk to a real agent" in the page's header
    xdotool mousemove --window "$window" 721 83 click 1
    sleep 3
    mkdir -p /tmp/tarvo-demo
    printf 'Backup of /home/demo stopped at 62%%: disk full\n' >/tmp/tarvo-demo/backup-error.txt
    # the file button, then the file dialog
    xdotool mousemove --window "$window" 214 463 click 1
    sleep 2
    xdotool type --delay 10 /tmp/tarvo-demo/backup-error.txt
    xdotool key Return
    sleep 3
    curl -fsS -X POST -H 'Content-Type: application/json' -d '{"kind": "file"}' \
        "$server/_control/chat/push" >/dev/null \
        || echo "run: the agent's file could not be pushed" >&2
    sleep 3
    # The server goes away for a while: the header says it is reconnecting,
    # a message typed meanwhile waits and goes by itself once it is back.
    control() {
        curl -fsS -X POST -H 'Content-Type: application/json' -d "$2" "$server/_control/$1" >/dev/null \
            || echo "run: the server's control call $1 failed" >&2
    }
    control faults '{"routes": {"/im/v1/chat": {"status": 503}}}'
    control chat/drop '{"mode": "close", "code": 1001}'
    sleep 1
    xdotool mousemove --window "$window" 500 534 click 1
    xdotool type --delay 15 'Is my message kept while you reconnect?'
    xdotool key Return
    sleep 2
    xdotool mousemove 5 5
    import -window root "${shot%.png}-reconnecting.png" || true
    control faults '{"routes": {"/im/v1/chat": null}}'
    sleep 4
    # The network goes off and on again: what is typed meanwhile waits.
    network() {
        dbus-send --system --type=method_call --dest=org.freedesktop.NetworkManager \
            /org/freedesktop/NetworkManager org.freedesktop.DBus.Mock.SetState "uint32:$1" \
            || echo "run: the network state could not be set" >&2
    }
    network 20
    sleep 1
    xdotool mousemove --window "$window" 500 534 click 1
    xdotool type --delay 15 'Typed while offline'
    xdotool key Return
    sleep 1
    xdotool mousemove 5 5
    import -window root "${shot%.png}-offline.png" || true
    network 70
    sleep 4
    # the pointer off the page, so that no hover is in the picture
    xdotool mousemove 5 5
}

# A consultation typed and submitted where a user would (positions relative
# to the 820 x 650 window).
consults_demo() {
    local window=$1 mode=$2 server="http://127.0.0.1:${app_args[1]-}"
    open_page 1 || return 1
    sleep 2
    faults() {
        curl -fsS -X POST -H 'Content-Type: application/json' -d "$1" "$server/_control/faults" >/dev/null \
            || echo "run: the server's fault could not be set" >&2
    }
    if [[ $mode == error ]]; then
        faults '{"routes": {"/api/createticker": {"status": 500, "body": "raw", "raw": "Internal Server Error"}}}'
    elif [[ $mode == unknown ]]; then
        faults '{"routes": {"/api/createticker": {"drop_after_handler": true}}}'
    fi
    xdotool mousemove --window "$window" 533 142 click 1
    xdotool type --delay 10 'Black screen after resume'
    xdotool mousemove --window "$window" 538 262 click 1
    xdotool type --delay 5 'After waking from suspend the screen stays black; the fan runs.'
    xdotool mousemove --window "$window" 533 469 click 1
    xdotool type --delay 10 'demo@example.org'
    if [[ $mode == unknown ]]; then
        # Last, as the attachment's row moves the fields below it.
        mkdir -p /tmp/tarvo-demo
        printf 'PM: suspend exit\ni915 0000:00:02.0: [drm] *ERROR* flip_done timed out\n' >/tmp/tarvo-demo/resume.log
        # "Add attachments", then the file dialog
        xdotool mousemove --window "$window" 652 361 click 1
        sleep 2
        xdotool type --delay 10 /tmp/tarvo-demo/resume.log
        xdotool key Return
        sleep 1
    fi
    xdotool mousemove --window "$window" 594 611 click 1
    sleep 3
    if [[ $mode == unknown ]]; then
        # The message that the outcome is not known, then Submit again.
        xdotool key Return
        sleep 1
        faults '{"routes": {"/api/createticker": null}}'
        xdotool mousemove --window "$window" 594 611 click 1
        sleep 3
    fi
    if [[ $mode == tickets || $mode == unknown ]]; then
        open_page 1 || return 1
        sleep 1
        # "My tickets" beside "Capture what just happened"
        xdotool mousemove --window "$window" 601 582 click 1
        sleep 1
    fi
    xdotool mousemove 5 5
}

# Resizes the window as a window manager would, and moves it so that it
# stays on the screen.
resize_window() {
    local window=$1 size=$2
    xdotool windowsize "$window" "${size%x*}" "${size#*x}" windowmove "$window" 0 0 \
        || echo "run: the window could not be resized" >&2
    sleep 1
    xwininfo -id "$window" | awk '/Width:|Height:/ { printf "run: window %s %s\n", $1, $2 }' >&2
}

# Opens the title bar's menu (its button is the fourth from the right edge
# of a window without a maximise button, the third with one) and the theme
# submenu in it, with the keyboard.
open_title_menu() {
    local window=$1 width
    width=$(xwininfo -id "$window" | awk '/Width:/ { print $2 }')
    xdotool mousemove --window "$window" $(( width - 5 - 40 * 2 - 20 )) 25 click 1
    sleep 1
    xdotool key Down Right
    sleep 1
}

# Prints the id of the program's window once it is shown.
wait_for_window() {
    local timeout=$1 pid=$2 id
    local deadline=$(( SECONDS + timeout ))
    while (( SECONDS < deadline )); do
        kill -0 "$pid" 2>/dev/null || return 1
        while read -r id; do
            if xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then
                echo "$id"
                return 0
            fi
        done < <(xwininfo -root -tree 2>/dev/null | awk '/tarvo-service-support/ { print $1 }')
        sleep 0.2
    done
    return 1
}

# --- inside the sandbox ------------------------------------------------------
if [[ ${1-} == --inside ]]; then
    mode=$2 shot=$3 log=$4 timeout=$5 settle=$6 page=$7 product=$8
    shift 8
    [[ ${1-} == -- ]] && shift
    app_args=("$@")

    use_product_dir "$product"
    use_translations
    use_theme "${TSS_RUN_THEME-light}"
    install_chat_page
    start_journal_relay "$log"
    start_support_server
    start_agent

    if [[ $mode == host ]]; then
        status=0
        "${app_env[@]}" "$app" "${app_args[@]}" &
        app_pid=$!
        [[ $page == - ]] || open_page "$page" || true
        wait "$app_pid" || status=$?
        exit "$status"
    fi

    "${app_env[@]}" "$app" "${app_args[@]}" >>"$log" 2>&1 &
    app_pid=$!
    if ! window=$(wait_for_window "$timeout" "$app_pid"); then
        if kill -0 "$app_pid" 2>/dev/null; then
            echo "run: no window of tarvo-service-support within ${timeout}s" >&2
        else
            wait "$app_pid" && status=0 || status=$?
            echo "run: tarvo-service-support ended (status $status) before showing a window" >&2
        fi
        tail -n 30 "$log" >&2
        exit 1
    fi
    [[ $page == - ]] || open_page "$page" || true
    [[ ${TSS_RUN_DEMO-} == 1 ]] && { chat_demo "$window" || echo "run: the chat demo stopped" >&2; }
    [[ -n ${TSS_RUN_CONSULTS_DEMO-} ]] \
        && { consults_demo "$window" "$TSS_RUN_CONSULTS_DEMO" || echo "run: the consults demo stopped" >&2; }
    [[ -n ${TSS_RUN_SIZE-} ]] && resize_window "$window" "$TSS_RUN_SIZE"
    [[ ${TSS_RUN_MENU-} == 1 ]] && open_title_menu "$window"
    echo "run: window $window is up; waiting ${settle}s for it to paint" >&2
    sleep "$settle"
    import -window root "$shot" || die "import could not save $shot"
    kill -TERM "$app_pid" 2>/dev/null || true
    exit 0
fi

# --- outside: build, then enter the sandbox ----------------------------------
shot=
force_xvfb=0
no_build=0
timeout=90
settle=3
page=-
state=$build/run-state
fresh=0
app_args=()
while (( $# )); do
    case $1 in
        --screenshot) (( $# >= 2 )) || die "--screenshot needs a file"; shot=$2; shift ;;
        --xvfb) force_xvfb=1 ;;
        --no-build) no_build=1 ;;
        --timeout) (( $# >= 2 )) || die "--timeout needs seconds"; timeout=$2; shift ;;
        --settle) (( $# >= 2 )) || die "--settle needs seconds"; settle=$2; shift ;;
        --page) [[ ${2-} =~ ^[0-9]+$ ]] || die "--page needs a number"; page=$2; shift ;;
        --state) (( $# >= 2 )) || die "--state needs a folder"; state=$2; shift ;;
        --lang) [[ ${2-} =~ ^[a-z]{2,3}(_[A-Z]{2})?$ ]] || die "--lang needs a locale such as zh_CN"
                export TSS_RUN_LANG=$2; shift ;;
        --fresh) fresh=1 ;;
        --dark) export TSS_RUN_THEME=dark ;;
        --chat-demo) export TSS_RUN_DEMO=1 ;;
        --consults-demo) [[ ${2-} =~ ^(error|success|tickets|unknown)$ ]] \
                             || die "--consults-demo needs error, success, tickets or unknown"
                         export TSS_RUN_CONSULTS_DEMO=$2; shift ;;
        --size) [[ ${2-} =~ ^[0-9]+x[0-9]+$ ]] || die "--size needs WIDTHxHEIGHT"
                export TSS_RUN_SIZE=$2; shift ;;
        --menu) export TSS_RUN_MENU=1 ;;
        -h|--help) sed -n '3,45p' "$self" | sed 's/^# \{0,1\}//'; exit 0 ;;
        --) shift; app_args=("$@"); break ;;
        *) die "unknown option '$1' (see --help)" ;;
    esac
    shift
done

# What the build and the run need (compilers, Qt, Xvfb, the buses, the fake
# services' Python), installed when missing: the same step as scripts/test.sh,
# which does nothing when everything is there.
"$repo/scripts/install-deps.sh" >&2 || die "the packages the run needs could not be installed"

if (( ! no_build )); then
    if [[ ! -f $build/CMakeCache.txt ]]; then
        cmake -S "$repo" -B "$build" >&2
    fi
    cmake --build "$build" -j"$(nproc)" --target tarvo-service-support tarvo-agent tss_translations >&2
fi
[[ -x $app ]] || die "the build left no program at $app"

state=$(readlink -m -- "$state")
product=$state/product
(( fresh )) && rm -rf -- "$product"
mkdir -p -- "$product"

if (( ! force_xvfb )) && [[ -n ${DISPLAY-} ]] && xdpyinfo >/dev/null 2>&1; then
    exec "$repo/testing/sandbox/tss-sandbox" --host-display --keep "$build" --keep "$state" -- \
        "$self" --inside host - - "$timeout" "$settle" "$page" "$product" -- "${app_args[@]}"
fi

[[ -n $shot ]] || shot=$repo/screenshots/run-$(date +%Y%m%d-%H%M%S).png
shot=$(readlink -m -- "$shot")
mkdir -p -- "${shot%/*}"
log=${shot%.png}.log
: >"$log"
status=0
"$repo/testing/sandbox/tss-sandbox" --display --keep "$build" --keep "${shot%/*}" --keep "$state" -- \
    "$self" --inside xvfb "$shot" "$log" "$timeout" "$settle" "$page" "$product" -- "${app_args[@]}" || status=$?
(( status == 0 )) || die "no screenshot (log: $log)"
[[ -s $shot ]] || die "no screenshot was written (log: $log)"
echo "$shot"
