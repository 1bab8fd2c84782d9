# SPDX-License-Identifier: GPL-3.0-or-later
# Project-wide compile settings: warnings, strict Qt string handling and the
# opt-in sanitizer switch (TSS_SANITIZE=address,undefined or thread).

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
