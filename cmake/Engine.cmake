# Build rules shared by every engine library, test and benchmark.

find_program(TOVAN_CCACHE ccache)
if(TOVAN_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER ${TOVAN_CCACHE})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${TOVAN_CCACHE})
endif()

# The sanitizer flavours: debug-only checks on, no debug info, and these flavours build only the
# tests they have something to say about. Instrumented code is slow to optimise, and clang builds
# both flavours: it takes about two and a half times as long over the address and undefined-behaviour
# checks at -O1 as at -O0, and about 1.7 times as long over the thread checks, far more than their
# tests then win back (a fifth of the address tests' processor time, a tenth of the thread tests').
# Both compile unoptimised.
set(CMAKE_CXX_FLAGS_RELWITHASSERT -O0 CACHE STRING "" FORCE)
set(CMAKE_C_FLAGS_RELWITHASSERT -O0 CACHE STRING "" FORCE)
# The plain build, the player as shipped and the benchmarks: the optimisation level Debian builds
# the reference libraries with (glibc, liblz4, libxxhash, TBB), no debug info. NDEBUG drops only the
# debug-only checks (DebugAssert, the C library's assert); the engine's Assert stays on.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "" FORCE)
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "" FORCE)

add_compile_options(-mcx16 -ffp-contract=off -Wall -Wextra -Wno-unused-parameter)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Library sources compile in batches (below), each batch including its sources as GCC includes
    # headers: it then takes every class of a source that names a type of that source's anonymous
    # namespace for a header's class that every unit would define differently.
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
    # GCC 12's middle end reports libstdc++'s own string copies (a short string's inline buffer
    # after inlining operator+, the move constructor or a literal's assignment) as reaching out of
    # bounds or overlapping: a known fault of that compiler, in dozens of plain concatenations. The
    # clang flavours keep their checks, and the address sanitizer checks every access at run time.
    if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        add_compile_options(-Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread -Wno-restrict)
    endif()
endif()
# Every warning of the project's own code fails the build, so that none creeps in; third-party
# headers are included as system headers, whose warnings the compilers keep quiet. Off only for
# trying a compiler other than the one the project builds with.
option(TOVAN_WARNINGS_AS_ERRORS "Fail the build on any compiler warning of the project's own code" ON)
if(TOVAN_WARNINGS_AS_ERRORS)
    add_compile_options(-Werror)
endif()
add_compile_definitions(_GNU_SOURCE)
# Paths in __FILE__ relative to the checkout so that ccache hits across clones.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)

if(TOVAN_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
    set(TOVAN_SYSTEM_ALLOCATOR ON)
endif()
if(TOVAN_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
    set(TOVAN_SYSTEM_ALLOCATOR ON)
endif()
# The sanitizer flavours' executables are position-dependent: the checkers' tables of every
# library make a position-independent one carry a relocation for each of their entries (some two
# million in one that holds the whole engine), written at every link and applied at every start,
# and these flavours start their test programs, players and forked children many times over. The
# plain build stays position-independent, as shipped.
if(TOVAN_SANITIZE OR TOVAN_TSAN)
    string(APPEND CMAKE_EXE_LINKER_FLAGS " -no-pie")
endif()
if(TOVAN_SYSTEM_ALLOCATOR)
    add_compile_definitions(TOVAN_SYSTEM_ALLOCATOR=1)
endif()

# Every executable holds each engine library it reaches whole (below), so linking is a large share
# of a cold build: LLVM's linker does it several times faster than the default one. Shared libraries
# (the plug-ins tests load, whose file layout some tests cut up) keep the default linker.
option(TOVAN_LLD "Link executables with LLVM's linker (ld.lld)" ON)
if(TOVAN_LLD)
    find_program(TOVAN_LLD_PROGRAM ld.lld)
    if(TOVAN_LLD_PROGRAM)
        string(APPEND CMAKE_EXE_LINKER_FLAGS " -fuse-ld=lld")
    else()
        message(STATUS "ld.lld not found: linking with the default linker")
    endif()
endif()

# Every executable (tests, tools, benchmarks, the player) holds each engine library it reaches
# whole. Classes register through a linker section that nothing refers to by name, so a library
# linked the usual way would lose every class whose object file nothing else needs.
#
# Each engine library carries the option that loads it whole as a usage requirement, so an
# executable that reaches it by any path (directly, through another library, through the test
# support) loads it whole, once: CMake keeps one copy of each link option, while a library item may
# appear several times on a command line (CMake repeats libraries to settle order and cycles),
# which a whole-archive item cannot survive. The plain items that follow find nothing left to add.

# tovan_link_whole(<library>): every executable that links <library> loads all of it.
function(tovan_link_whole library)
    target_link_options(${library} INTERFACE "LINKER:--whole-archive,$<TARGET_FILE:${library}>,--no-whole-archive")
endfunction()

# tovan_link_engine_libraries(<target> <library>...): links engine libraries into an executable
# (or a test-support library), each whole.
function(tovan_link_engine_libraries target)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        target_link_libraries(${target} PRIVATE ${ARGN})
    else()
        target_link_libraries(${target} PUBLIC ${ARGN})
    endif()
endfunction()

# tovan_hot_sources([LEVEL <level>] <source>...): sources of the current folder whose loops run over
# every particle, value or vertex of a frame, optimised further (-O3 unless LEVEL says otherwise) in
# the plain build. The sanitizer flavours keep their own level there: instrumented code at -O2 or -O3
# takes many times as long to compile and the checks gain nothing from it. Each is compiled alone in
# every flavour, as a source with its own options is, so that the batches (and the names that must
# differ within them) stay the same.
function(tovan_hot_sources)
    cmake_parse_arguments(ARG "" "LEVEL" "" ${ARGN})
    if(NOT ARG_LEVEL)
        set(ARG_LEVEL -O3)
    endif()
    if(TOVAN_SANITIZE OR TOVAN_TSAN)
        set_source_files_properties(${ARG_UNPARSED_ARGUMENTS} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    else()
        set_source_files_properties(${ARG_UNPARSED_ARGUMENTS} PROPERTIES COMPILE_OPTIONS "${ARG_LEVEL}")
    endif()
endfunction()

# tovan_checked_sources(<source>...): sources of the current folder whose loops make up most of a
# test's run in the sanitizer flavours (random inputs compared with a plain reference over many
# rounds): those flavours compile them at -O1, alone, with the same checks; at -O0 their every
# access goes through memory. The plain build keeps its levels.
function(tovan_checked_sources)
    if(TOVAN_SANITIZE OR TOVAN_TSAN)
        set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS -O1 SKIP_UNITY_BUILD_INCLUSION ON
            SKIP_PRECOMPILE_HEADERS ON)
    endif()
endfunction()

# tovan_hot_library(<library> <level>): a whole library optimised at <level> in the plain build, for
# the same reason and with the same exception as tovan_hot_sources.
function(tovan_hot_library library level)
    if(NOT TOVAN_SANITIZE AND NOT TOVAN_TSAN)
        target_compile_options(${library} PRIVATE ${level})
    endif()
endfunction()

# Library sources compile in batches too, each batch as one unit: most of a unit's time goes to
# the headers it shares with its neighbours. Names at file scope in one library's sources must
# therefore differ (a source with its own compile options is compiled alone). Batches of 16 parse
# those headers about half as often as batches of 8 did; 32 would join most libraries into one
# unit, which then sets the wall time of a build on many cores.
option(TOVAN_UNITY_LIBRARIES "Compile each engine library's sources in batches" ON)
set(TOVAN_LIBRARY_UNITY_BATCH 16 CACHE STRING "Library sources per batch")

# A large share of a library unit's compile time goes to the standard library's headers, the same in
# nearly every unit: they are compiled once, into a precompiled header that the engine libraries
# reuse (tovan_finish_libraries, once every folder has been read). A library or source with options
# of its own (an optimisation level, exceptions, a check) parses the headers itself, since a
# precompiled header serves only units compiled as it was.
option(TOVAN_PRECOMPILED_LIBRARY_HEADERS "Precompile the standard headers once for all engine libraries" ON)
set(TOVAN_LIBRARY_PRECOMPILED_HEADERS
    <algorithm> <array> <atomic> <bit> <cerrno> <cfloat> <chrono> <climits> <cmath> <cstdarg> <cstddef>
    <cstdint> <cstdio> <cstdlib> <cstring> <ctime> <functional> <initializer_list> <limits> <map> <memory>
    <mutex> <new> <set> <string> <type_traits> <unordered_map> <utility> <vector>)
# The options every engine library compiles with, and so the shared header too.
set(TOVAN_LIBRARY_OPTIONS -fno-exceptions ${TOVAN_FUZZ_COVERAGE_OPTIONS})

# tovan_library(<Name> SOURCES ... [DEPS ...] [SYSTEM_DEPS ...])
# One static library per area or module; engine code builds without exceptions. DEPS are engine
# libraries (linked whole, and checked against the layer order); SYSTEM_DEPS are everything else.
function(tovan_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;SYSTEM_DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${name} PRIVATE ${TOVAN_LIBRARY_OPTIONS})
    if(TOVAN_UNITY_LIBRARIES)
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TOVAN_LIBRARY_UNITY_BATCH})
    endif()
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${ARG_SYSTEM_DEPS})
    tovan_link_whole(${name})
    tovan_record_layer(${name} ${ARG_DEPS})
    set_property(GLOBAL APPEND PROPERTY TOVAN_LIBRARIES ${name})
endfunction()

# tovan_finish_libraries(): gives the engine libraries the shared precompiled standard headers.
# Called once every folder has been read, when each library's and source's own options are known.
function(tovan_finish_libraries)
    if(NOT TOVAN_PRECOMPILED_LIBRARY_HEADERS)
        return()
    endif()
    set(source ${CMAKE_BINARY_DIR}/LibraryStandardHeaders.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled standard headers of the engine libraries are built with this unit.\n")
    add_library(LibraryStandardHeaders OBJECT ${source})
    target_compile_options(LibraryStandardHeaders PRIVATE ${TOVAN_LIBRARY_OPTIONS})
    target_compile_definitions(LibraryStandardHeaders PRIVATE ${TOVAN_PRECOMPILED_HEADER_DEFINITIONS})
    target_precompile_headers(LibraryStandardHeaders PRIVATE ${TOVAN_LIBRARY_PRECOMPILED_HEADERS})
    get_target_property(shared_options LibraryStandardHeaders COMPILE_OPTIONS)
    get_property(libraries GLOBAL PROPERTY TOVAN_LIBRARIES)
    foreach(library IN LISTS libraries)
        get_target_property(options ${library} COMPILE_OPTIONS)
        if(NOT options STREQUAL shared_options)
            continue()
        endif()
        tovan_reuse_precompiled_headers(${library} LibraryStandardHeaders)
    endforeach()
endfunction()

# tovan_reuse_precompiled_headers(<target> <headers target>): <target> compiles with the shared
# precompiled headers of <headers target>, but for its sources with options of their own.
function(tovan_reuse_precompiled_headers target headers)
    target_precompile_headers(${target} REUSE_FROM ${headers})
    target_compile_definitions(${target} PRIVATE ${TOVAN_PRECOMPILED_HEADER_DEFINITIONS})
    get_target_property(sources ${target} SOURCES)
    get_target_property(folder ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
        if(NOT IS_ABSOLUTE ${source})
            set(source ${folder}/${source})
        endif()
        foreach(property COMPILE_OPTIONS COMPILE_FLAGS COMPILE_DEFINITIONS)
            get_source_file_property(value ${source} TARGET_DIRECTORY ${target} ${property})
            if(value)
                set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
            endif()
        endforeach()
    endforeach()
endfunction()

# tovan_build_targets(<out> <folder>): every target made in <folder> and the folders below it.
function(tovan_build_targets out folder)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    foreach(subfolder IN LISTS subfolders)
        tovan_build_targets(below ${subfolder})
        list(APPEND targets ${below})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# tovan_finish_support_targets(): the other C++ static libraries and executables with no
# precompiled header of their own (the tools, the test-support libraries, the fuzz harnesses)
# compile with shared precompiled standard headers too. Each of their units otherwise parses the
# standard headers itself, about a second of a unit that takes one or two. A header serves only
# units compiled with its options: targets with the engine libraries' options reuse the libraries'
# header, and each other set of options that enough targets share gets a header of its own. Shared
# libraries (plug-ins) compile position-independent code and keep to themselves.
set(TOVAN_SHARED_HEADER_MIN_TARGETS 8)
function(tovan_finish_support_targets)
    if(NOT TOVAN_PRECOMPILED_LIBRARY_HEADERS)
        return()
    endif()
    get_target_property(library_options LibraryStandardHeaders COMPILE_OPTIONS)
    get_property(libraries GLOBAL PROPERTY TOVAN_LIBRARIES)
    tovan_build_targets(targets ${PROJECT_SOURCE_DIR})
    set(groups "")
    foreach(target IN LISTS targets)
        if(target IN_LIST libraries OR target MATCHES "StandardHeaders[0-9]*$|FrameworkHeaders$")
            continue()
        endif()
        get_target_property(type ${target} TYPE)
        get_target_property(harness ${target} TOVAN_FUZZ_HARNESS)
        if(NOT type STREQUAL "STATIC_LIBRARY" AND NOT type STREQUAL "EXECUTABLE" AND NOT harness)
            continue()
        endif()
        get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
        get_target_property(own ${target} PRECOMPILE_HEADERS)
        if(reused OR own)
            continue()
        endif()
        # Only C++ targets: a C source would look for a C header that is not made.
        get_target_property(sources ${target} SOURCES)
        set(cxx OFF)
        set(other OFF)
        foreach(file IN LISTS sources)
            if(file MATCHES "\\.(cpp|cc|cxx)$")
                set(cxx ON)
            elseif(file MATCHES "\\.(c|m|mm|s|S|asm)$")
                set(other ON)
            endif()
        endforeach()
        if(NOT cxx OR other)
            continue()
        endif()
        get_target_property(options ${target} COMPILE_OPTIONS)
        if(NOT options)
            set(options "")
        endif()
        if(options STREQUAL library_options)
            tovan_reuse_precompiled_headers(${target} LibraryStandardHeaders)
            continue()
        endif()
        # Targets grouped by their options, each group a list named after its first member.
        set(found "")
        foreach(group IN LISTS groups)
            if(options STREQUAL "${options_${group}}")
                set(found ${group})
                break()
            endif()
        endforeach()
        if(NOT found)
            set(found ${target})
            list(APPEND groups ${found})
            set(options_${found} "${options}")
        endif()
        list(APPEND members_${found} ${target})
    endforeach()
    set(index 0)
    foreach(group IN LISTS groups)
        list(LENGTH members_${group} count)
        if(count LESS TOVAN_SHARED_HEADER_MIN_TARGETS)
            continue()
        endif()
        math(EXPR index "${index} + 1")
        set(headers SharedStandardHeaders${index})
        set(source ${CMAKE_BINARY_DIR}/${headers}.cpp)
        file(CONFIGURE OUTPUT ${source} CONTENT "// Precompiled standard headers shared by targets with one set of options are built with this unit.\n")
        add_library(${headers} OBJECT ${source})
        if(options_${group})
            target_compile_options(${headers} PRIVATE ${options_${group}})
        endif()
        target_compile_definitions(${headers} PRIVATE ${TOVAN_PRECOMPILED_HEADER_DEFINITIONS})
        target_precompile_headers(${headers} PRIVATE ${TOVAN_LIBRARY_PRECOMPILED_HEADERS})
        foreach(target IN LISTS members_${group})
            tovan_reuse_precompiled_headers(${target} ${headers})
        endforeach()
    endforeach()
endfunction()

# tovan_library_sources(<library> SOURCES ...): adds sources of the current folder to <library>,
# declared in this folder or a parent one, for a library that spans sub-folders. Each folder's
# sources are batched apart, in batches of the usual size, so a file-scope name need differ only
# from those of its own folder, as in a library of its own.
function(tovan_library_sources library)
    cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
    target_sources(${library} PRIVATE ${ARG_SOURCES})
    if(NOT TOVAN_UNITY_LIBRARIES)
        return()
    endif()
    set_target_properties(${library} PROPERTIES UNITY_BUILD_MODE GROUP)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    string(MAKE_C_IDENTIFIER "${folder}" prefix)
    set(index 0)
    foreach(source IN LISTS ARG_SOURCES)
        math(EXPR batch "${index} / ${TOVAN_LIBRARY_UNITY_BATCH}")
        set_source_files_properties(${source} TARGET_DIRECTORY ${library} PROPERTIES UNITY_GROUP ${prefix}_${batch})
        math(EXPR index "${index} + 1")
    endforeach()
endfunction()

# Test sources are most of the compile time, and most of each test unit is the GoogleTest headers:
# a test executable compiles its sources in batches, each batch as one unit. Names at file scope
# in test sources (anonymous namespaces included) must therefore differ across one executable.
# The batches are large, so that nearly every test executable is one unit: each further unit of
# one executable parses the same engine headers and emits the same inline functions again (a fifth
# of the test compile time at batches of 8).
option(TOVAN_UNITY_TESTS "Compile each test executable's sources in batches" ON)
set(TOVAN_TEST_UNITY_BATCH 64 CACHE STRING "Test sources per batch")
# Test executables whose sources repeat file-scope helper names (fixtures, comparison helpers)
# across files a large batch would join: they keep batches of 8, within which those names do not
# meet.
set(TOVAN_SMALL_BATCH_TESTS ImageTests ObjectsTests GfxDeviceGLESTests GfxDeviceVulkanTests
    AssetBundleTests PhysicsTests ParticleSystemTests)
set(TOVAN_SMALL_TEST_UNITY_BATCH 8)

# tovan_tests_wanted(<out> <Name>): whether this flavour builds the test executable <Name>. A
# sanitizer flavour builds it only when the name is in that flavour's list
# (TOVAN_ADDRESS_SANITIZER_TESTS, TOVAN_THREAD_SANITIZER_TESTS in the top CMakeLists.txt).
function(tovan_tests_wanted out name)
    set(wanted ${TOVAN_BUILD_TESTS})
    if(TOVAN_SANITIZE AND NOT name IN_LIST TOVAN_ADDRESS_SANITIZER_TESTS)
        set(wanted OFF)
    endif()
    if(TOVAN_TSAN AND NOT name IN_LIST TOVAN_THREAD_SANITIZER_TESTS)
        set(wanted OFF)
    endif()
    set(${out} ${wanted} PARENT_SCOPE)
endfunction()

# GoogleTest's and GoogleMock's headers take longer to compile than most test batches themselves:
# they are compiled once, into a precompiled header that every test executable reuses. Test
# executables therefore share the options that shape it (TOVAN_TEST_CODE_OPTIONS below).
option(TOVAN_PRECOMPILED_TEST_HEADERS "Precompile the test framework headers once for all test executables" ON)
# GCC refuses a precompiled header in a unit whose macros differ from the header's where the C
# library looks: SDL2's compile flags define _REENTRANT (which _GNU_SOURCE makes a no-op), so every
# unit that reuses a shared header, and the header itself, define it too.
set(TOVAN_PRECOMPILED_HEADER_DEFINITIONS _REENTRANT)

# A test unit's own code (the framework's macros and matchers, fixtures, expected values) costs more
# to optimise than its run ever wins back, while the engine code it checks stays at the flavour's
# level: it compiles unoptimised in every flavour. In the plain build a test batch takes about two
# thirds of its -O1 time at -O0, and the tests' runs take no longer.
set(TOVAN_TEST_CODE_OPTIONS -O0)

# tovan_test_headers_target(<out>): the target holding the shared precompiled test headers,
# created with the first test executable; "" when they are off.
function(tovan_test_headers_target out)
    set(${out} "" PARENT_SCOPE)
    if(NOT TOVAN_PRECOMPILED_TEST_HEADERS)
        return()
    endif()
    if(NOT TARGET TestFrameworkHeaders)
        set(source ${CMAKE_BINARY_DIR}/TestFrameworkHeaders.cpp)
        file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled test framework headers are built with this unit.\n")
        add_library(TestFrameworkHeaders OBJECT ${source})
        target_link_libraries(TestFrameworkHeaders PRIVATE GTest::gtest GTest::gmock)
        target_precompile_headers(TestFrameworkHeaders PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
        target_compile_options(TestFrameworkHeaders PRIVATE ${TOVAN_TEST_CODE_OPTIONS})
        target_compile_definitions(TestFrameworkHeaders PRIVATE ${TOVAN_PRECOMPILED_HEADER_DEFINITIONS})
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_compile_options(TestFrameworkHeaders PRIVATE -Wno-subobject-linkage)
        endif()
    endif()
    set(${out} TestFrameworkHeaders PARENT_SCOPE)
endfunction()

# Every test executable of this flavour, and through them what they need: the sanitizer flavours
# build this target rather than everything (tools/run-tests.sh).
add_custom_target(TestExecutables)

# tovan_tests(<Name> SOURCES ... DEPS ...): one GoogleTest executable per library, when this
# flavour wants it (tovan_tests_wanted).
function(tovan_tests name)
    tovan_tests_wanted(wanted ${name})
    if(NOT wanted)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    find_package(GTest REQUIRED)
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${TOVAN_TEST_CODE_OPTIONS})
    target_compile_definitions(${name} PRIVATE ${TOVAN_PRECOMPILED_HEADER_DEFINITIONS})
    if(TOVAN_UNITY_TESTS)
        set(batch ${TOVAN_TEST_UNITY_BATCH})
        if(name IN_LIST TOVAN_SMALL_BATCH_TESTS)
            set(batch ${TOVAN_SMALL_TEST_UNITY_BATCH})
        endif()
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
        # A batch includes its sources like headers, so fixtures in anonymous namespaces would warn.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
        endif()
    endif()
    tovan_link_engine_libraries(${name} ${ARG_DEPS})
    target_link_libraries(${name} PRIVATE TestSupport GTest::gtest GTest::gtest_main GTest::gmock)
    tovan_test_headers_target(headers)
    if(headers)
        target_precompile_headers(${name} REUSE_FROM ${headers})
    endif()
    # One CTest entry per executable keeps start-up cheap; gtest runs the cases inside.
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES TIMEOUT 900)
    add_dependencies(TestExecutables ${name})
endfunction()

# tovan_module_test_assembly(<Target> <assembly>): copies a module's managed assembly into the
# runtime data folder that player runs and script tests load, as the always-built <Target>.
# Without mcs or the managed assemblies there is nothing to copy.
function(tovan_module_test_assembly target assembly)
    if(NOT TARGET ManagedAssemblies OR NOT TOVAN_MCS)
        return()
    endif()
    set(folder ${CMAKE_BINARY_DIR}/Runtime/Mono/TestData/Managed)
    get_filename_component(name ${assembly} NAME)
    add_custom_command(
        OUTPUT ${folder}/${name}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND ${CMAKE_COMMAND} -E copy ${assembly} ${folder}/${name}
        DEPENDS ManagedAssemblies ${assembly}
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${folder}/${name})
endfunction()

# tovan_finish_batches(): writes the batches of every target compiled in batches (UNITY_BUILD, with
# its batch size or, in GROUP mode, its sources' UNITY_GROUP), as CMake would, but naming each source
# by its path in the checkout rather than its absolute one. A compile cache then finds a batch by its
# text in any clone of the project, and so needs no preprocessor run to look up a unit it has not
# seen (tools/build.sh). Called once every folder has been read. The sources CMake leaves out of its
# batches stay out: those marked SKIP_UNITY_BUILD_INCLUSION or HEADER_FILE_ONLY, and those with
# options, definitions or include folders of their own.
function(tovan_finish_batches)
    tovan_build_targets(targets ${PROJECT_SOURCE_DIR})
    foreach(target IN LISTS targets)
        get_target_property(unity ${target} UNITY_BUILD)
        if(NOT unity)
            continue()
        endif()
        get_target_property(size ${target} UNITY_BUILD_BATCH_SIZE)
        get_target_property(mode ${target} UNITY_BUILD_MODE)
        get_target_property(sources ${target} SOURCES)
        get_target_property(folder ${target} SOURCE_DIR)
        get_target_property(binary ${target} BINARY_DIR)
        set(kept "")
        set(groups "")
        set(count_C 0)
        set(count_CXX 0)
        foreach(source IN LISTS sources)
            set(path ${source})
            if(NOT source MATCHES "^\\$<" AND NOT IS_ABSOLUTE ${path})
                set(path ${folder}/${source})
            endif()
            set(language "")
            if(source MATCHES "^\\$<")
            elseif(path MATCHES "\\.(cpp|cc|cxx)$")
                set(language CXX)
            elseif(path MATCHES "\\.c$")
                set(language C)
            endif()
            if(language)
                foreach(property SKIP_UNITY_BUILD_INCLUSION HEADER_FILE_ONLY COMPILE_OPTIONS COMPILE_DEFINITIONS
                        COMPILE_FLAGS INCLUDE_DIRECTORIES)
                    get_source_file_property(value ${path} TARGET_DIRECTORY ${target} ${property})
                    if(value)
                        set(language "")
                        break()
                    endif()
                endforeach()
            endif()
            if(language AND mode STREQUAL "GROUP")
                get_source_file_property(group ${path} TARGET_DIRECTORY ${target} UNITY_GROUP)
                if(NOT group)
                    set(language "")
                endif()
            endif()
            if(NOT language)
                list(APPEND kept ${source})
                continue()
            endif()
            if(mode STREQUAL "GROUP")
                set(batch ${group})
            elseif(size)
                math(EXPR batch "${count_${language}} / ${size}")
            else()
                set(batch 0)
            endif()
            math(EXPR count_${language} "${count_${language}} + 1")
            set(name ${batch}_${language})
            if(NOT name IN_LIST groups)
                list(APPEND groups ${name})
                set(content_${name} "/* One batch of ${target}'s sources, written by tovan_finish_batches. */\n")
            endif()
            file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
            if(relative MATCHES "^\\.\\./")
                set(relative ${path})
            endif()
            string(APPEND content_${name} "#include \"${relative}\"\n")
        endforeach()
        if(NOT groups)
            continue()
        endif()
        foreach(name IN LISTS groups)
            if(name MATCHES "_CXX$")
                set(file ${binary}/${target}Batches/batch_${name}.cxx)
            else()
                set(file ${binary}/${target}Batches/batch_${name}.c)
            endif()
            file(CONFIGURE OUTPUT ${file} CONTENT "${content_${name}}" @ONLY)
            list(APPEND kept ${file})
        endforeach()
        set_target_properties(${target} PROPERTIES SOURCES "${kept}" UNITY_BUILD OFF)
        target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
    endforeach()
endfunction()
