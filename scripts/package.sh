#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Builds the Debian packages and lints them, so that packaging is checked,
# not remembered.
#
#   scripts/package.sh                  # source + binary packages, then lintian
#   scripts/package.sh --autopkgtest    # also run debian/tests on THIS machine
#
# The build starts from a clean copy of the checkout (the files git knows,
# committed or not, minus the ignored build trees), so leftovers never reach
# the source package. Results go to build-package/ (TSS_PACKAGE_DIR):
# the .deb, .dsc and .changes files and lintian.log. Fails when the build
# fails or lintian reports any error or warning (`lintian -EvIL +pedantic`).
#
# --autopkgtest runs the package tests with autopkgtest's null runner, which
# installs the packages on this machine and runs the agent test as root:
# meant for CI containers and throw-away machines. The packages are purged
# afterwards.
#
# TSS_JOBS sets the build's parallel jobs (default: nproc); TSS_CMAKE_FLAGS
# passes CMake options to the package build (for example a compiler
# launcher, or -DTSS_LOG_PUBLIC_KEY=...). Needs debhelper, dpkg-dev,
# lintian and the build dependencies (`apt-get build-dep ./`).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${TSS_PACKAGE_DIR:-$repo/build-package}
jobs=${TSS_JOBS:-$(nproc)}
autopkgtest=0
for arg in "$@"; do
    case $arg in
        --autopkgtest) autopkgtest=1 ;;
        -h|--help) sed -n '3,24p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "package.sh: unknown argument $arg" >&2; exit 2 ;;
    esac
done

for tool in dpkg-buildpackage dh lintian; do
    command -v "$tool" >/dev/null || { echo "package.sh: $tool is missing (apt-get install dpkg-dev debhelper lintian)" >&2; exit 1; }
done

rm -rf "$out"
mkdir -p "$out"
src=$out/tarvo-service-support
mkdir -p "$src"
echo "== copying the checkout to $src"
(cd "$repo" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do
        [[ -e $f || -L $f ]] && printf '%s\0' "$f"
    done | tar --null -T - -cf -) | tar -xf - -C "$src"

cd "$src"
if ! dpkg-checkbuilddeps; then
    echo "package.sh: install the build dependencies first: apt-get build-dep $repo" >&2
    exit 1
fi

echo "== dpkg-buildpackage (log: $out/build.log)"
if ! TSS_CMAKE_FLAGS="${TSS_CMAKE_FLAGS:-}" dpkg-buildpackage -us -uc -j"$jobs" >"$out/build.log" 2>&1; then
    tail -n 60 "$out/build.log"
    echo "package.sh: the package build failed (whole log: $out/build.log)" >&2
    exit 1
fi
ls -1 "$out"/*.deb

echo "== lintian -EvIL +pedantic (log: $out/lintian.log)"
changes=$(ls "$out"/*.changes)
status=0
lintian -EvIL +pedantic --fail-on error,warning $changes >"$out/lintian.log" 2>&1 || status=$?
grep -E '^[EWIPX]: ' "$out/lintian.log" || true
for level in E W I P; do
    printf '%s: %s  ' "$level" "$(grep -c "^$level: " "$out/lintian.log" || true)"
done
echo
if (( status != 0 )); then
    echo "package.sh: lintian found errors or warnings (above)" >&2
    exit 1
fi

if (( autopkgtest )); then
    command -v autopkgtest >/dev/null || { echo "package.sh: autopkgtest is missing" >&2; exit 1; }
    echo "== autopkgtest (null runner, on this machine)"
    packages=()
    for deb in "$out"/*.deb; do
        [[ $deb == *-dbgsym_* ]] || packages+=("$deb")
    done
    status=0
    autopkgtest -o "$out/autopkgtest" -B "${packages[@]}" "$src/" -- null || status=$?
    names=()
    for deb in "${packages[@]}"; do
        names+=("$(dpkg-deb -f "$deb" Package)")
    done
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -q "${names[@]}" >/dev/null || true
    # 2 means some tests were skipped, which is fine
    if (( status != 0 && status != 2 )); then
        echo "package.sh: autopkgtest failed (status $status, logs in $out/autopkgtest)" >&2
        exit 1
    fi
fi
echo "== packages in $out"
