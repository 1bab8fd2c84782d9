#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# TEST MATERIAL ONLY.  Runs a command that trusts a fresh test CA:
#
#   with-test-ca.sh [--dir DIR] -- command [args...]
#
# Makes the CA and a server certificate for localhost/127.0.0.1/::1 in DIR
# (default: a new temporary folder) with make-test-ca.sh, then runs the
# command with
#   TSS_TEST_CA_DIR=DIR            (ca.pem, server.pem, server.key for --tls)
#   SSL_CERT_FILE=DIR/ca.pem       (trusted by OpenSSL-based tools: curl, python)
# inside a private mount namespace of its own, in which /etc/ssl/certs is a
# copy of the system store with the CA added.  The copy is needed because
# Qt 5 looks certificates up in fixed system folders and ignores
# SSL_CERT_FILE and SSL_CERT_DIR.  The namespace is created here, so the
# caller's (and the machine's) certificate store is never changed.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

if [ "${_TSS_WITH_TEST_CA_INSIDE:-}" = 1 ]; then
    unset _TSS_WITH_TEST_CA_INSIDE
    shift  # the "--"
    store="$TSS_TEST_CA_DIR/store"
    mkdir -p "$store"
    if [ -d /etc/ssl/certs ]; then
        cp -a /etc/ssl/certs/. "$store/"
    fi
    # The bundle is a copy now: appending to it leaves the system's alone.
    if [ -f "$store/ca-certificates.crt" ]; then
        if [ -L "$store/ca-certificates.crt" ]; then
            cp --remove-destination "$(readlink -f "$store/ca-certificates.crt")" "$store/ca-certificates.crt"
        fi
        cat "$TSS_TEST_CA_DIR/ca.pem" >> "$store/ca-certificates.crt"
    fi
    cp "$TSS_TEST_CA_DIR/ca.pem" "$store/tarvo-test-ca.pem"
    openssl rehash "$store" >/dev/null 2>&1 || c_rehash "$store" >/dev/null
    mkdir -p /etc/ssl/certs
    mount --bind "$store" /etc/ssl/certs
    exec "$@"
fi

dir=
while [ $# -gt 0 ]; do
    case "$1" in
        --dir) dir=$2; shift 2 ;;
        --) shift; break ;;
        *) echo "usage: $0 [--dir DIR] -- command [args...]" >&2; exit 2 ;;
    esac
done
if [ $# -eq 0 ]; then
    echo "usage: $0 [--dir DIR] -- command [args...]" >&2
    exit 2
fi
own_dir=0
if [ -z "$dir" ]; then
    dir=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-test-ca.XXXXXX")
    own_dir=1
fi
"$here/make-test-ca.sh" "$dir" >/dev/null

export TSS_TEST_CA_DIR=$dir
export SSL_CERT_FILE=$dir/ca.pem
export _TSS_WITH_TEST_CA_INSIDE=1
ns=(unshare --mount --propagation private)
if [ "$(id -u)" != 0 ]; then
    ns=(unshare --mount --map-root-user --propagation private)
fi
if [ "$own_dir" = 0 ]; then
    exec "${ns[@]}" "$0" -- "$@"
fi
status=0
"${ns[@]}" "$0" -- "$@" || status=$?
rm -rf "$dir"
exit "$status"
