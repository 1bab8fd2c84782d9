#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Starts the reference support server in the background for scripts (the
# run command, shell-driven tests) and prints "PORT PID" once it listens.
#
# Usage: start-server.sh STATE_DIR [tarvo-support-server options...]
# STATE_DIR receives port, requests.jsonl, server.log and data/.
# Stop it with: kill PID
set -euo pipefail

if [ $# -lt 1 ]; then
    echo "usage: $0 STATE_DIR [server options...]" >&2
    exit 2
fi
state=$1
shift
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mkdir -p "$state"
rm -f "$state/port"

"$here/tarvo-support-server" --port-file "$state/port" --request-log "$state/requests.jsonl" \
    --data-dir "$state/data" "$@" >"$state/server.log" 2>&1 </dev/null &
pid=$!

for _ in $(seq 200); do
    if [ -s "$state/port" ]; then
        echo "$(cat "$state/port") $pid"
        exit 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "$0: tarvo-support-server exited:" >&2
        cat "$state/server.log" >&2
        exit 1
    fi
    sleep 0.05
done
echo "$0: tarvo-support-server did not start within 10 s" >&2
kill "$pid" 2>/dev/null || true
exit 1
