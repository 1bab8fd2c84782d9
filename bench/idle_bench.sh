#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# bench/idle_bench.sh [--seconds S] [--runs N] [BUILD-DIR]
#
# What the program costs while nobody uses it, inside the test sandbox
# (private buses, every fake desktop service, Xvfb), side by side with a
# bare Qt window of the same size (startup_bare):
#
#   bare     the bare window, shown and left alone
#   closed   tarvo-service-support, shown, the chat never opened
#   open     the same after Online Support was opened over the bus and its
#            page has loaded
#
# For each it counts, over S seconds (default 60) after a settling pause,
# the context switches of every thread of the GUI process: each one is a
# wake-up (a timer, a poll timeout, a message). The busiest threads are
# named, so that a wake-up can be traced to its owner. In "open" the web
# engine's own processes are counted apart. It also sums the memory of the
# GUI process and all its descendants: resident (RSS, which counts a library
# page once in every process that maps it), anonymous, and proportional (PSS,
# which shares each such page out among the processes mapping it).
#
# Goals: "closed" 0 wake-ups/s from our code (the bare window's figure);
# "open" at most 2 wake-ups/s in the GUI process; memory (RSS) of "open" at
# most 3x that of "closed".

set -euo pipefail

self=$(readlink -f -- "${BASH_SOURCE[0]}")
repo=$(cd "${self%/*}/.." && pwd)

if [[ ${1-} == --inside ]]; then
    build=$2 seconds=$3 runs=$4
    app=$build/app/tarvo-service-support
    bare=$build/bench/startup_bare
    mkdir -p /usr/share/tarvo-service-support/web
    cp -r "$repo/chat/web/." /usr/share/tarvo-service-support/web/
    export TSS_CHAT_MODULE=$build/app/libtss-chatview.so

    window_shown() { # title
        local id
        while read -r id; do
            xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && return 0
        done < <(xwininfo -root -tree 2>/dev/null | awk -v t="$1" 'index($0, t) { print $1 }')
        return 1
    }
    wait_shown() { # title pid
        local i
        for (( i = 0; i < 3000; i++ )); do
            window_shown "$1" && return 0
            kill -0 "$2" 2>/dev/null || return 1
            sleep 0.01
        done
        return 1
    }
    descendants() { # pid -> its descendants, one a line
        local p
        for p in $(awk -v parent="$1" '$4 == parent { print $1 }' /proc/[0-9]*/stat 2>/dev/null); do
            echo "$p"
            descendants "$p"
        done
    }
    # "tid comm switches" for every thread of a process
    switches() {
        local task tid comm v n
        for task in /proc/"$1"/task/*; do
            tid=${task##*/}
            comm=$(<"$task/comm") 2>/dev/null || continue
            v=$(awk '$1 == "voluntary_ctxt_switches:" { print $2 }' "$task/status" 2>/dev/null) || continue
            n=$(awk '$1 == "nonvoluntary_ctxt_switches:" { print $2 }' "$task/status" 2>/dev/null) || continue
            echo "$tid ${comm// /_} $(( v + n ))"
        done
    }
    # "rss anonymous pss" of one process, in KiB
    mem_kb() {
        awk '$1 == "Rss:" { r = $2 } $1 == "Anonymous:" { a = $2 } $1 == "Pss:" { p = $2 }
             END { print r + 0, a + 0, p + 0 }' /proc/"$1"/smaps_rollup 2>/dev/null || echo "0 0 0"
    }
    # "rss anonymous pss" summed over a process and its descendants
    tree_mem_kb() {
        local rss anon pss r a s p
        read -r rss anon pss < <(mem_kb "$1")
        for p in $(descendants "$1"); do
            read -r r a s < <(mem_kb "$p")
            rss=$(( rss + r )) anon=$(( anon + a )) pss=$(( pss + s ))
        done
        echo "$rss $anon $pss"
    }
    # Wake-ups of the process over the window, total and the busiest threads.
    count() { # pid label -> prints a line, sets $wakeups
        local before after
        before=$(switches "$1")
        sleep "$seconds"
        after=$(switches "$1")
        local report
        report=$(join <(sort <<<"$before") <(sort <<<"$after") \
            | awk '{ d = $5 - $3; if (d > 0) { sum += d; by[$2] += d } }
                   END { printf "%d", sum; for (c in by) printf " %s:%d", c, by[c] }')
        wakeups=${report%% *}
        local threads=${report#"$wakeups"}
        threads=$(tr ' ' '\n' <<<"$threads" | sort -t: -k2 -nr | head -5 | tr '\n' ' ')
        printf '  %-7s %6.2f wake-ups/s over %ss  busiest: %s\n' "$2" "$(bc -l <<<"$wakeups / $seconds")" \
            "$seconds" "${threads:-none}"
    }
    engine_wakeups() { # pid of the GUI -> wake-ups of its descendants over the window
        local p before=0 after=0 kids
        kids=$(descendants "$1")
        for p in $kids; do before=$(( before + $(switches "$p" | awk '{ s += $3 } END { print s + 0 }') )); done
        sleep "$seconds"
        for p in $kids; do after=$(( after + $(switches "$p" | awk '{ s += $3 } END { print s + 0 }') )); done
        echo $(( after - before ))
    }
    stop() { kill -TERM "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; }

    declare -a bare_w closed_w open_w engine_w bare_m closed_m open_m bare_a closed_a open_a bare_p closed_p open_p
    for (( r = 0; r < runs; r++ )); do
        echo "run $r"
        "$bare" >/dev/null 2>&1 &
        pid=$!
        wait_shown bare "$pid" || { echo "bare window not shown" >&2; exit 1; }
        sleep 2
        count "$pid" bare
        bare_w+=("$wakeups")
        read -r m a p < <(tree_mem_kb "$pid"); bare_m+=("$m"); bare_a+=("$a"); bare_p+=("$p")
        stop "$pid"

        "$app" >/dev/null 2>&1 &
        pid=$!
        wait_shown tarvo-service-support "$pid" || wait_shown Support "$pid" \
            || { echo "program window not shown" >&2; exit 1; }
        sleep 2
        count "$pid" closed
        closed_w+=("$wakeups")
        read -r m a p < <(tree_mem_kb "$pid"); closed_m+=("$m"); closed_a+=("$a"); closed_p+=("$p")

        dbus-send --session --type=method_call --dest=com.halvin.hde.ServiceAndSupport \
            /com/halvin/hde/ServiceAndSupport com.halvin.hde.ServiceAndSupport.ServiceSession int32:2
        # Page load, first paint and the engine's start-up work.
        sleep 8
        count "$pid" open
        open_w+=("$wakeups")
        engine=$(engine_wakeups "$pid")
        engine_w+=("$engine")
        printf '  %-7s %6.2f wake-ups/s in the web engine'"'"'s processes (measured after the above)\n' "engine" \
            "$(bc -l <<<"$engine / $seconds")"
        read -r m a p < <(tree_mem_kb "$pid"); open_m+=("$m"); open_a+=("$a"); open_p+=("$p")
        printf '  memory, process and descendants, RSS / anonymous / PSS KiB: bare %d / %d / %d, closed %d / %d / %d, open %d / %d / %d\n' \
            "${bare_m[-1]}" "${bare_a[-1]}" "${bare_p[-1]}" "${closed_m[-1]}" "${closed_a[-1]}" "${closed_p[-1]}" \
            "${open_m[-1]}" "${open_a[-1]}" "${open_p[-1]}"
        stop "$pid"
    done

    median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
    per_s() { bc -l <<<"$1 / $seconds"; }
    echo
    echo "Medians over $runs runs of ${seconds}s:"
    printf '  wake-ups/s  bare %.2f  closed %.2f (goal: as bare)  open %.2f (goal <= 2)  web engine %.2f\n' \
        "$(per_s "$(median "${bare_w[@]}")")" "$(per_s "$(median "${closed_w[@]}")")" \
        "$(per_s "$(median "${open_w[@]}")")" "$(per_s "$(median "${engine_w[@]}")")"
    # The spread of a figure: its smallest and largest value over the runs.
    spread() { printf '%s\n' "$@" | sort -n | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.1f-%.1f", lo / 1024, hi / 1024 }'; }
    for kind in RSS anonymous PSS; do
        case $kind in
            RSS) bm=$(median "${bare_m[@]}") cm=$(median "${closed_m[@]}") om=$(median "${open_m[@]}")
                 cs=$(spread "${closed_m[@]}") os=$(spread "${open_m[@]}") ;;
            anonymous) bm=$(median "${bare_a[@]}") cm=$(median "${closed_a[@]}") om=$(median "${open_a[@]}")
                 cs=$(spread "${closed_a[@]}") os=$(spread "${open_a[@]}") ;;
            PSS) bm=$(median "${bare_p[@]}") cm=$(median "${closed_p[@]}") om=$(median "${open_p[@]}")
                 cs=$(spread "${closed_p[@]}") os=$(spread "${open_p[@]}") ;;
        esac
        printf '  memory (%s, all processes)  bare %.1f MiB  closed %.1f MiB (%s)  open %.1f MiB (%s)  open / closed %.2f%s  closed / bare %.2f\n' \
            "$kind" "$(bc -l <<<"$bm / 1024")" "$(bc -l <<<"$cm / 1024")" "$cs" "$(bc -l <<<"$om / 1024")" "$os" \
            "$(bc -l <<<"$om / $cm")" "$([[ $kind == RSS ]] && echo ' (goal <= 3)')" "$(bc -l <<<"$cm / $bm")"
    done
    exit 0
fi

seconds=60 runs=1
while (( $# )); do
    case $1 in
        --seconds) seconds=$2; shift ;;
        --runs) runs=$2; shift ;;
        *) break ;;
    esac
    shift
done
build=$(readlink -m -- "${1:-$repo/build}")
[[ -x $build/app/tarvo-service-support && -x $build/bench/startup_bare ]] \
    || { echo "idle_bench: build tarvo-service-support and startup_bare first (in $build)" >&2; exit 1; }
exec "$repo/testing/sandbox/tss-sandbox" --display --keep "$build" -- "$self" --inside "$build" "$seconds" "$runs"
