#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# package_test.sh <project build dir> <consumer source dir> <work dir>
#                 [<C++ compiler> [<sanitizers>]]
# Installs libsharequorum (runtime and development parts only) into a private
# prefix, then builds and runs a small outside program against it twice:
# through the CMake package and through pkg-config. Also checks that the
# library exports nothing but its public names.
# The outside program is built with the project's compiler and, when the
# library was built with sanitizers (e.g. "address,undefined"), with the same
# ones: a sanitizer runtime must come first in the program, not arrive with
# the library.
set -eu
build=$1
consumer=$2
work=$3
cxx=${4:-c++}
sanitize=${5:-}
prefix=$work/prefix
flags=
if [ -n "$sanitize" ]; then
    flags="-fsanitize=$sanitize -fno-omit-frame-pointer"
fi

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
cmake -S "$consumer" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
LD_LIBRARY_PATH=$libdir "$work/cmake-build/consumer"

echo "-- pkg-config"
PKG_CONFIG_PATH=$libdir/pkgconfig
export PKG_CONFIG_PATH
# The line the documentation gives, with no flags of our own: the .pc file
# must bring everything Qt's headers require.  Only a sanitizer build adds
# its runtime, which must come first in the program.
cd "$work"
cp "$consumer/main.cpp" prog.cpp
# shellcheck disable=SC2046,SC2086
"$cxx" $flags prog.cpp $(pkg-config --cflags --libs sharequorum)
LD_LIBRARY_PATH=$libdir ./a.out
