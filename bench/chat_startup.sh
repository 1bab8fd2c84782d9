#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# bench/chat_startup.sh [--runs N] [BUILD-DIR]
#
# Start-up of tarvo-service-support with and without the chat page's module,
# inside the test sandbox (private buses, fake desktop services, Xvfb):
#
#   module     the build as it is: the module beside the program
#   absent     no module (TSS_CHAT_MODULE names a file that does not exist)
#   linked     the web engine mapped from the start (LD_PRELOAD of its
#              widgets library), which is what linking it into the program
#              would cost
#
# For each: time from exec to the bus name, time to the window being shown,
# peak memory (VmHWM) when the window is shown, and whether the web engine
# is in the process. Then, in "module" mode, Online Support is opened over
# the bus and the web engine must appear. Prints the ratios the goal is
# phrased in: memory of "module" over "absent" (goal at most 1.1).

set -euo pipefail

self=$(readlink -f -- "${BASH_SOURCE[0]}")
repo=$(cd "${self%/*}/.." && pwd)

if [[ ${1-} == --inside ]]; then
    build=$2 runs=$3
    app=$build/app/tarvo-service-support
    mkdir -p /usr/share/tarvo-service-support/web
    cp -r "$repo/chat/web/." /usr/share/tarvo-service-support/web/
    engine_lib=$(ldd "$build/app/libtss-chatview.so" | awk '/libQt5WebEngineWidgets/ { print $3 }')

    now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
    has_name() {
        dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:com.halvin.hde.ServiceAndSupport 2>/dev/null | grep -q 'boolean true'
    }
    window_shown() {
        local id
        while read -r id; do
            xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && return 0
        done < <(xwininfo -root -tree 2>/dev/null | awk '/tarvo-service-support/ { print $1 }')
        return 1
    }
    status_kb() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }
    engine_in() { grep -q libQt5WebEngineCore "/proc/$1/maps" && echo yes || echo no; }

    run_once() { # mode -> "bus_ms window_ms hwm_kb engine [open_engine open_rss_kb]"
        local mode=$1 pid start bus=- win=- extra=""
        local -a env=()
        case $mode in
            absent) env=(TSS_CHAT_MODULE=/nonexistent/libtss-chatview.so) ;;
            linked) env=(LD_PRELOAD="$engine_lib") ;;
        esac
        start=$(now_ms)
        env "${env[@]}" "$app" >/dev/null 2>&1 &
        pid=$!
        while (( $(now_ms) - start < 60000 )); do
            [[ $bus == - ]] && has_name && bus=$(( $(now_ms) - start ))
            if [[ $bus != - ]] && window_shown; then
                win=$(( $(now_ms) - start ))
                break
            fi
            sleep 0.01
        done
        local hwm engine
        hwm=$(status_kb "$pid" VmHWM)
        engine=$(engine_in "$pid")
        if [[ $mode == module ]]; then
            dbus-send --session --type=method_call --dest=com.halvin.hde.ServiceAndSupport \
                /com/halvin/hde/ServiceAndSupport com.halvin.hde.ServiceAndSupport.ServiceSession int32:2
            sleep 4
            extra=" $(engine_in "$pid") $(status_kb "$pid" VmRSS)"
        fi
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        echo "$bus $win $hwm $engine$extra"
    }

    declare -A bus_sum win_sum hwm_sum engine_seen
    for (( r = 0; r < runs; r++ )); do
        for mode in absent module linked; do
            read -r bus win hwm engine open_engine open_rss < <(run_once "$mode")
            printf '  run %d %-7s bus %5s ms  window %5s ms  peak %7s KiB  web engine %s%s\n' \
                "$r" "$mode" "$bus" "$win" "$hwm" "$engine" \
                "${open_engine:+  | chat opened: web engine $open_engine, RSS $open_rss KiB}"
            bus_sum[$mode]=$(( ${bus_sum[$mode]:-0} + bus ))
            win_sum[$mode]=$(( ${win_sum[$mode]:-0} + win ))
            hwm_sum[$mode]=$(( ${hwm_sum[$mode]:-0} + hwm ))
            engine_seen[$mode]="${engine_seen[$mode]:-}$engine "
        done
    done
    echo
    echo "Means over $runs runs:"
    for mode in absent module linked; do
        printf '  %-7s bus %6.1f ms  window %6.1f ms  peak %8.1f KiB  web engine at start: %s\n' "$mode" \
            "$(bc -l <<<"${bus_sum[$mode]} / $runs")" "$(bc -l <<<"${win_sum[$mode]} / $runs")" \
            "$(bc -l <<<"${hwm_sum[$mode]} / $runs")" "${engine_seen[$mode]}"
    done
    echo
    echo "Ratios (goal: module / absent peak memory at most 1.1):"
    printf '  peak memory  module / absent  %.3f\n' "$(bc -l <<<"${hwm_sum[module]} / ${hwm_sum[absent]}")"
    printf '  peak memory  linked / absent  %.3f\n' "$(bc -l <<<"${hwm_sum[linked]} / ${hwm_sum[absent]}")"
    printf '  window time  module / absent  %.3f\n' "$(bc -l <<<"${win_sum[module]} / ${win_sum[absent]}")"
    printf '  window time  linked / absent  %.3f\n' "$(bc -l <<<"${win_sum[linked]} / ${win_sum[absent]}")"
    exit 0
fi

runs=5
while (( $# )); do
    case $1 in
        --runs) runs=$2; shift ;;
        *) break ;;
    esac
    shift
done
build=$(readlink -m -- "${1:-$repo/build}")
[[ -x $build/app/tarvo-service-support && -f $build/app/libtss-chatview.so ]] \
    || { echo "chat_startup: build tarvo-service-support first (in $build)" >&2; exit 1; }
exec "$repo/testing/sandbox/tss-sandbox" --display --keep "$build" -- "$self" --inside "$build" "$runs"
