# SPDX-License-Identifier: GPL-3.0-or-later
#
# tss_add_test(<name>
#     SOURCES <files...>
#     [LIBS <targets...>]
#     [DISPLAY]            # run under a private Xvfb (widgets, web view)
#     [NO_SERVICES]        # private buses, but no fake desktop services on them
#     [SANDBOX_ARGS <...>] # further options for the sandbox launcher
#     [TIMEOUT <seconds>]
#     [LABELS <labels...>])
#
# Builds one Qt Test executable and registers it with CTest.  Every test runs
# through testing/sandbox/tss-sandbox: a private mount namespace with private
# tmpfs over /tmp and the product folder, a private session bus, a second
# private bus standing in for the system bus, the fake desktop services and,
# with DISPLAY, an Xvfb server.  Nothing of the machine's own buses, product
# folder or process-id file is ever touched by a test.

set(TSS_SANDBOX "${PROJECT_SOURCE_DIR}/testing/sandbox/tss-sandbox" CACHE INTERNAL "")

function(tss_add_test name)
    cmake_parse_arguments(T "DISPLAY;NO_SERVICES" "TIMEOUT" "SOURCES;LIBS;SANDBOX_ARGS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt5::Test ${T_LIBS})
    target_compile_definitions(${name} PRIVATE
        TSS_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        TSS_BINARY_DIR="${PROJECT_BINARY_DIR}")

    set(launcher "${TSS_SANDBOX}")
    if(T_DISPLAY)
        list(APPEND launcher --display)
    endif()
    if(T_NO_SERVICES)
        list(APPEND launcher --no-services)
    endif()
    add_test(NAME ${name}
             COMMAND ${launcher} ${T_SANDBOX_ARGS} -- $<TARGET_FILE:${name}>)
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set(env
        "TSS_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
        "TSS_BINARY_DIR=${PROJECT_BINARY_DIR}"
        "QT_LOGGING_TO_CONSOLE=1")
    if(NOT T_DISPLAY)
        list(APPEND env "QT_QPA_PLATFORM=offscreen")
    endif()
    if(TSS_SANITIZE MATCHES "address")
        list(APPEND env
            "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/testing/sandbox/lsan.supp:print_suppressions=0"
            "ASAN_OPTIONS=fast_unwind_on_malloc=0")
    endif()
    if(TSS_SANITIZE MATCHES "thread")
        # Qt's own threads are invisible to TSan; see the file for what is silenced.
        list(APPEND env "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/testing/sandbox/tsan.supp second_deadlock_stack=1")
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "${env}")
    if(T_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
    endif()
endfunction()
