# Helpers shared by every subsystem folder.

# The display modules of Qt. A headless component reaches none of the widget libraries over its
# link graph; a core-only component none of them (QtCore alone).
set(KORVATA_DISPLAY_LIBRARIES Qt6::Gui Qt6::Widgets Qt6::PrintSupport Qt6::Svg)

# korvata_record_component(TARGET COMPONENT LEVEL DEPS...)
# LEVEL is "core" (QtCore alone), "headless" (no widget library) or "display".
# Records a component (a folder under src/), its target and what it links, for the table of
# allowed dependencies that the layering test reads (korvata_write_layering).
function(korvata_record_component target component level)
    set_property(GLOBAL APPEND PROPERTY KORVATA_COMPONENT_TARGETS ${target})
    set_target_properties(${target} PROPERTIES
        KORVATA_COMPONENT ${component}
        KORVATA_LEVEL ${level}
        KORVATA_LINKS "${ARGN}")
endfunction()

# korvata_library(NAME SOURCES ... [DEPS ...] [PRIVATE_DEPS ...] [COMPONENT NAME]
#                 [HEADLESS | CORE_ONLY])
# One static library per component. DEPS are linked publicly (their headers are part of this
# library's interface), PRIVATE_DEPS privately (third-party libraries no public header exposes).
# COMPONENT names the folder under src/ (default: the folder of the calling CMakeLists.txt).
# HEADLESS: the library and everything it links use no widget library (they run without a
# display); CORE_ONLY: they use QtCore alone.
function(korvata_library name)
    cmake_parse_arguments(ARG "HEADLESS;CORE_ONLY" "COMPONENT" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
    if(NOT ARG_SOURCES)
        message(FATAL_ERROR "korvata_library(${name}): no SOURCES")
    endif()
    if(NOT ARG_COMPONENT)
        file(RELATIVE_PATH ARG_COMPONENT ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    target_compile_options(${name} PRIVATE ${KORVATA_WARNINGS})
    set(_level display)
    if(ARG_CORE_ONLY)
        set(_level core)
    elseif(ARG_HEADLESS)
        set(_level headless)
    endif()
    korvata_record_component(${name} ${ARG_COMPONENT} ${_level} ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
endfunction()

# korvata_write_layering(FILE)
# Writes one line per component: "component|level|components it links|display libraries it
# links directly". The layering test checks every include and the link graph against it.
function(korvata_write_layering file)
    get_property(_targets GLOBAL PROPERTY KORVATA_COMPONENT_TARGETS)
    set(_text "")
    foreach(target IN LISTS _targets)
        get_target_property(_component ${target} KORVATA_COMPONENT)
        get_target_property(_level ${target} KORVATA_LEVEL)
        get_target_property(_links ${target} KORVATA_LINKS)
        set(_components "")
        set(_display "")
        foreach(dep IN LISTS _links)
            if(TARGET ${dep})
                get_target_property(_dep_component ${dep} KORVATA_COMPONENT)
                if(_dep_component)
                    list(APPEND _components ${_dep_component})
                endif()
            endif()
            if(dep IN_LIST KORVATA_DISPLAY_LIBRARIES)
                list(APPEND _display ${dep})
            endif()
        endforeach()
        list(JOIN _components " " _components)
        list(JOIN _display " " _display)
        string(APPEND _text "${_component}|${_level}|${_components}|${_display}\n")
    endforeach()
    file(WRITE ${file}.new "${_text}")
    file(COPY_FILE ${file}.new ${file} ONLY_IF_DIFFERENT)
    file(REMOVE ${file}.new)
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
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120)
    # The discovered tests get their environment from a script CTest reads after the list of
    # tests: gtest_discover_tests' own PROPERTIES would split the variables into separate
    # properties, and only the first would reach the tests.
    set(_environment
        "QT_QPA_PLATFORM=offscreen"
        "LC_ALL=C.UTF-8"
        "KORVATA_BIN_DIR=${PROJECT_BINARY_DIR}/bin"
        "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
        "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
        "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0")
    set(_script "${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake")
    file(WRITE "${_script}"
        "if(${name}_TESTS)\n"
        "    set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT \"${_environment}\")\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_script}")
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
