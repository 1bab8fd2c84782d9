#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# package_test.sh <project build dir> <consumer source dir> <work dir>
# Installs libsharequorum (runtime and development parts only) into a private
# prefix, then builds and runs a small outside program against it twice:
# through the CMake package and through pkg-config. Also checks that the
# library exports nothing but its public names.
set -eu
build=$1
consumer=$2
work=$3
prefix=$work/prefix

rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --component sharequorum --prefix "$prefix" >/dev/null
cmake --install "$build" --component sharequorum-dev --prefix "$prefix" >/dev/null

lib=$(find "$prefix" -name 'libsharequorum.so.*.*' | head -n 1)
test -n "$lib" || { echo "library not installed"; exit 1; }
soname=$(objdump -p "$lib" | awk '/SONAME/ { print $2 }')
test "$soname" = libsharequorum.so.1 || { echo "unexpected SONAME '$soname'"; exit 1; }
if nm -DC --defined-only "$lib" | grep -E ' [TDBR] ' | grep -v -E ' (sharequorum::|SecretkeySplit::)'; then
    echo "symbols outside the public interface are exported (above)"
    exit 1
fi
if nm -DC --defined-only "$lib" | grep -E 'sharequorum::detail|anonymous namespace'; then
    echo "internal symbols are exported (above)"
    exit 1
fi
libdir=$(dirname "$lib")

echo "-- CMake package"
cmake -S "$consumer" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
LD_LIBRARY_PATH=$libdir "$work/cmake-build/consumer"

echo "-- pkg-config"
PKG_CONFIG_PATH=$libdir/pkgconfig
export PKG_CONFIG_PATH
# The line the documentation gives, with no flags of our own: the .pc file
# must bring everything Qt's headers require.
cd "$work"
cp "$consumer/main.cpp" prog.cpp
# shellcheck disable=SC2046
c++ prog.cpp $(pkg-config --cflags --libs sharequorum)
LD_LIBRARY_PATH=$libdir ./a.out
