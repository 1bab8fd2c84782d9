# SPDX-License-Identifier: GPL-3.0-or-later
# Project-wide compile settings: warnings, strict Qt string handling, the
# opt-in sanitizer switch (TSS_SANITIZE=address,undefined or thread) and the
# opt-in static analysis while compiling (TSS_CLANG_TIDY).

add_compile_options(-Wall -Wextra)

option(TSS_WERROR "Treat compiler warnings as errors" OFF)
if(TSS_WERROR)
    add_compile_options(-Werror)
endif()

add_compile_definitions(
    QT_NO_CAST_TO_ASCII
    QT_NO_URL_CAST_FROM_STRING
    QT_USE_QSTRINGBUILDER
    QT_NO_FOREACH
    QT_DISABLE_DEPRECATED_BEFORE=0x050F00)

set(TSS_SANITIZE "" CACHE STRING "Comma separated sanitizers to build with (address,undefined | thread)")
if(TSS_SANITIZE)
    add_compile_options(-fsanitize=${TSS_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=${TSS_SANITIZE})
endif()

# clang-tidy runs beside the compiler on every C++ source, with the checks of
# the top-level .clang-tidy. Off by default: it triples the build time.
option(TSS_CLANG_TIDY "Run clang-tidy (checks in .clang-tidy) while compiling" OFF)
if(TSS_CLANG_TIDY)
    find_program(TSS_CLANG_TIDY_EXE NAMES clang-tidy clang-tidy-14 REQUIRED)
    # Headers of the source tree only, not the generated ones of the build tree.
    set(CMAKE_CXX_CLANG_TIDY "${TSS_CLANG_TIDY_EXE}"
        "--header-filter=^${PROJECT_SOURCE_DIR}/(agent|app|bench|chat|common|consultation|htk|pages|platform|server|sharequorum|simplelog|supportdata|testing|tools)/")
    # Sources generated into the build tree (moc, resources, bus adaptors
    # and proxies) are not ours to fix: below the build tree only one
    # check runs, one that generated code does not trip.
    file(WRITE "${PROJECT_BINARY_DIR}/.clang-tidy"
         "Checks: '-*,bugprone-use-after-move'\nInheritParentConfig: false\nHeaderFilterRegex: ''\n")
endif()
