# Helpers shared by every subsystem folder.

# korvata_library(NAME SOURCES ... [DEPS ...])
# One static library per subsystem; DEPS are linked publicly.
function(korvata_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    if(NOT ARG_SOURCES)
        # A subsystem without code yet still gives a linkable target.
        set(_empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
        file(WRITE ${_empty} "// no sources yet\n")
        set(ARG_SOURCES ${_empty})
    endif()
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    target_compile_options(${name} PRIVATE ${KORVATA_WARNINGS})
endfunction()

# korvata_test(NAME SOURCES ... [DEPS ...] [OWN_MAIN])
# A GoogleTest executable registered with CTest; runs under the offscreen platform. Every test
# process makes its own configuration, cache, data, runtime and temporary folders
# (tests/support/testprocessfolders.h), so parallel tests share no state. OWN_MAIN: the sources
# bring their own main (an application object), which calls PrepareTestProcessFolders() first.
function(korvata_test name)
    cmake_parse_arguments(ARG "OWN_MAIN" "" "SOURCES;DEPS" ${ARGN})
    if(NOT ARG_OWN_MAIN)
        list(APPEND ARG_SOURCES ${PROJECT_SOURCE_DIR}/tests/support/testmain.cpp)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} korvata_testfolders GTest::gtest GTest::gmock)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
    target_compile_options(${name} PRIVATE ${KORVATA_WARNINGS})
    target_compile_definitions(${name} PRIVATE
        KORVATA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        KORVATA_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 120
        PROPERTIES ENVIRONMENT
        "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;KORVATA_BIN_DIR=${PROJECT_BINARY_DIR}/bin;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;ASAN_OPTIONS=detect_leaks=1:abort_on_error=0")
endfunction()

# korvata_fuzz(NAME SOURCE CORPUS DEPS ...)
# A libFuzzer target when KORVATA_FUZZ is on; otherwise a replay test that feeds every
# file of tests/data/fuzz/CORPUS through the same entry point.
function(korvata_fuzz name)
    cmake_parse_arguments(ARG "" "SOURCE;CORPUS" "DEPS" ${ARGN})
    if(KORVATA_FUZZ)
        add_executable(${name} ${ARG_SOURCE})
        target_link_libraries(${name} PRIVATE ${ARG_DEPS})
        target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    else()
        add_executable(${name}_replay ${ARG_SOURCE} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
        target_link_libraries(${name}_replay PRIVATE ${ARG_DEPS})
        add_test(NAME ${name}_replay
                 COMMAND ${name}_replay ${PROJECT_SOURCE_DIR}/tests/data/fuzz/${ARG_CORPUS})
        set_tests_properties(${name}_replay PROPERTIES ENVIRONMENT
            "QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
    endif()
endfunction()
