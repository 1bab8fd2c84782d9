#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# package_build_test.sh <checkout> <output dir>: scripts/package.sh when
# TSS_PACKAGE=1 (TSS_PACKAGE_AUTOPKGTEST=1 adds the package tests), else skipped.
set -euo pipefail
if [[ ${TSS_PACKAGE:-} != 1 ]]; then
    echo "package build skipped: set TSS_PACKAGE=1 to build and lint the Debian packages"
    exit 77
fi
args=()
[[ ${TSS_PACKAGE_AUTOPKGTEST:-} == 1 ]] && args+=(--autopkgtest)
TSS_PACKAGE_DIR=$2 exec "$1/scripts/package.sh" "${args[@]}"
