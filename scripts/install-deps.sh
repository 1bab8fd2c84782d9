#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Installs on Debian 12 every package needed to build and test the project,
# skipping what is already there. This list is the one place that names
# them: add a package here (with the reason) when the project starts to need it.

set -euo pipefail

packages=(
    # build
    build-essential cmake pkg-config
    qtbase5-dev qtbase5-dev-tools qttools5-dev qttools5-dev-tools
    libqt5websockets5-dev qtwebengine5-dev libqt5webchannel5-dev libqt5svg5-dev
    libsystemd-dev libssl-dev
    libsimdjson-dev                   # reads the device tree (supportdata/) and day files for the archive index
    libgfshare-dev libgfshare-bin
    libbenchmark-dev                  # bench/
    libsqlite3-dev                    # the archive index's bulk inserts; bench/archive_bench's bare FTS5 query
    libqt5sql5-sqlite                 # the archive's search index
    libxcb1-dev                       # bench/startup_bench sees windows being mapped
    python3-qrcode python3-png        # draws the official-account QR code (pages/)
    fonts-noto-color-emoji            # the chat's emoticon images are drawn from it at build time
    clang libclang-rt-14-dev          # fuzzers and sanitizer builds
    llvm                              # llvm-symbolizer: the fuzz leak check matches suppressions by name
    clang-tidy                        # TSS_CLANG_TIDY builds
    # test sandbox (testing/sandbox/tss-sandbox) and fake desktop services
    util-linux                        # unshare, mount
    dbus dbus-daemon dbus-bin
    python3 python3-dbus python3-gi python3-dbusmock python3-aiohttp
    python3-qrcode python3-pil        # the reference server's QR codes and pictures
    xvfb xauth x11-apps x11-utils imagemagick
    xdotool                           # run.sh: the chat demo's clicks, window sizes, the title-bar menu
    fonts-dejavu-core                 # so that windows under Xvfb render text
    fonts-wqy-microhei                # ... and Chinese text (run.sh --lang zh_CN)
    # programs the client runs or its tests use
    zip openssl
    unzip                             # the Consults tests list and read the log archive
    desktop-file-utils                # validates the menu entry
    appstream                         # validates the AppStream file
    man-db                            # checks the manual pages
    zbar-tools                        # reads back the QR codes the reference server draws
    systemd-journal-remote            # turns export-format fixtures into journal files
    at-spi2-core python3-pyatspi      # the accessibility test walks the window as a screen reader does
    qttranslations5-l10n              # Qt's own texts (file dialog, context menus) in the user's language
)

# Only for the package build and lint (scripts/package.sh, TSS_PACKAGE=1).
if [[ -n ${TSS_PACKAGE:-} ]]; then
    packages+=(dpkg-dev debhelper lintian fakeroot autopkgtest)
fi

missing=()
for p in "${packages[@]}"; do
    if [[ $(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null) != ii* ]]; then
        missing+=("$p")
    fi
done
if (( ${#missing[@]} == 0 )); then
    exit 0
fi

if (( EUID == 0 )); then
    as_root=()
elif command -v sudo >/dev/null; then
    as_root=(sudo)
else
    echo "install-deps: need root (or sudo) to install: ${missing[*]}" >&2
    exit 1
fi

echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends "${missing[@]}"
