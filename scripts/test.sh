#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# scripts/test.sh [ctest arguments...]
#
# Installs what is missing, configures and builds the whole project with its
# tests in build/, and runs every test (each inside the test sandbox) with
# CTest. Exits with CTest's status. Arguments go to ctest, for example
# `scripts/test.sh -R sandbox`. TSS_BUILD_DIR chooses another build folder.
# TSS_PACKAGE=1 also builds and lints the Debian packages (the test labelled
# "package", skipped otherwise; TSS_PACKAGE_AUTOPKGTEST=1 adds their tests).

set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TSS_BUILD_DIR:-$repo/build}

# Further switches (benchmarks, fuzzers) join this list as they arrive.
cmake_options=(
    -DBUILD_TESTING=ON
)

"$repo/scripts/install-deps.sh"
cmake -S "$repo" -B "$build" "${cmake_options[@]}"
cmake --build "$build" -j"$(nproc)"

status=0
ctest --test-dir "$build" --output-on-failure "$@" || status=$?

# A bounded fuzz run of the parsers of outside data (about a minute in all) and a smoke
# run of the benchmarks; skipped when only some tests were asked for.
if [[ $# -eq 0 && -z "${TSS_SKIP_FUZZ:-}" ]]; then
    TSS_JOBS=$(nproc) "$repo/scripts/fuzz.sh" || status=1
fi
exit "$status"
