# Fuzz targets for the readers of outside bytes.
#
# The fuzz flavour (-DTOVAN_FUZZ=ON, clang only) builds every engine library with coverage
# instrumentation for libFuzzer (-fsanitize=fuzzer-no-link) under the address and
# undefined-behaviour sanitizers, and links one libFuzzer executable that serves every target
# (Runtime/Testing/Fuzz/FuzzTargetDispatch.cpp): each target's harness is an object library under
# the target's name, and <build>/fuzz/<Name> is a link to that executable, which picks the harness
# by the name it was started under, so each target keeps its own command line. One instrumented
# link of the engine replaces one per target. Other flavours build no fuzz target at all. tools/run-fuzz.sh builds this flavour and replays every target's
# seeds and reproducers (the CI run), or explores with mutation when asked.
#
# The same build is the test command's address and undefined-behaviour flavour: its test
# executables (TOVAN_ADDRESS_SANITIZER_TESTS) link the very libraries the fuzz targets link, so the
# engine compiles once for both. Only the libraries carry the coverage instrumentation; a test
# executable without libFuzzer gets the sanitizer runtime's empty coverage callbacks.
#
# tovan_fuzz_target(<Name> SOURCES <harness.cpp...> DEPS <libs...> [SEEDS <source>...]
#                   [REPRODUCERS <folder>] [RUNS <n>] [OWN_EXECUTABLE])
#   SEEDS: where the starting corpus comes from, one argument per source:
#     SELF        the harness writes its own seeds: run with TOVAN_FUZZ_WRITE_SEEDS=<folder>, its
#                 LLVMFuzzerInitialize writes there and exits (Runtime/Testing/Fuzz/FuzzSeeds.h);
#     a folder    relative to the calling CMakeLists.txt: its files are copied;
#     a command   text run from the checkout root, with the corpus folder appended as its last
#                 argument (split on spaces, never through a shell).
#   REPRODUCERS: a folder relative to the calling CMakeLists.txt (by habit Reproducers/<Name>)
#     holding inputs that once broke the reader, one whole input per file. The CI run replays
#     each; an exploration starts from them and says where to save what it finds. The folder may
#     not exist yet.
#   RUNS: the number of inputs an exploration by count tries (TOVAN_FUZZ_RUNS=recorded; default
#     20000).
#   OWN_EXECUTABLE: the target is linked on its own, for a harness that sets something for the
#     whole process the other targets must not inherit (the sanitizers' default options).
#
# Each target is recorded at configure time in <build>/fuzz/targets.tsv, one line per target:
# name, executable, seed sources (joined by '|'), runs, reproducer folder (relative to the
# checkout root, or empty); separated by tabs.

option(TOVAN_FUZZ "Build the libFuzzer targets (clang; with the address and undefined-behaviour sanitizers)" OFF)

set(TOVAN_FUZZ_MANIFEST ${CMAKE_BINARY_DIR}/fuzz/targets.tsv)
if(TOVAN_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "TOVAN_FUZZ needs clang (libFuzzer): configure with CC=clang CXX=clang++")
    endif()
    # Read by cmake/Engine.cmake, which adds the sanitizer flags and the system allocator.
    set(TOVAN_SANITIZE ON)
    # Applied by tovan_library (cmake/Engine.cmake) to the engine libraries. Only an exploration
    # needs it, to steer its mutations; a replay runs each stored input once through the same
    # checks without it. It costs a third more compile time in every library, and every comparison
    # of the instrumented code calls into the runtime in the tests' runs too, so the test command
    # (a replay) builds without it.
    option(TOVAN_FUZZ_COVERAGE "Instrument the engine libraries for the fuzzers' coverage (needed to explore)" ON)
    if(TOVAN_FUZZ_COVERAGE)
        set(TOVAN_FUZZ_COVERAGE_OPTIONS -fsanitize=fuzzer-no-link)
    endif()
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    file(WRITE ${TOVAN_FUZZ_MANIFEST} "")
    if(NOT TARGET FuzzTargets)
        add_custom_target(FuzzTargets)
    endif()
endif()

function(tovan_fuzz_target name)
    if(NOT TOVAN_FUZZ)
        return()
    endif()
    cmake_parse_arguments(ARG "OWN_EXECUTABLE" "RUNS;REPRODUCERS" "SOURCES;DEPS;SEEDS" ${ARGN})
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "tovan_fuzz_target(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT ARG_RUNS)
        set(ARG_RUNS 20000)
    endif()
    set(reproducers "")
    if(ARG_REPRODUCERS)
        if(IS_ABSOLUTE ${ARG_REPRODUCERS})
            message(FATAL_ERROR "tovan_fuzz_target(${name}): REPRODUCERS names a folder relative to ${CMAKE_CURRENT_SOURCE_DIR}")
        endif()
        file(RELATIVE_PATH reproducers ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_REPRODUCERS})
    endif()
    if(ARG_OWN_EXECUTABLE)
        add_executable(${name} ${ARG_SOURCES})
        target_link_libraries(${name} PRIVATE ${ARG_DEPS})
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
        add_dependencies(FuzzTargets ${name})
    else()
        add_library(${name} OBJECT ${ARG_SOURCES})
        target_link_libraries(${name} PUBLIC ${ARG_DEPS})
        target_compile_definitions(${name} PRIVATE
            LLVMFuzzerTestOneInput=TovanFuzzRun_${name} LLVMFuzzerInitialize=TovanFuzzStart_${name})
        # Read by tovan_finish_support_targets (cmake/Engine.cmake): the harness reuses a shared
        # precompiled header as the other support targets do.
        set_target_properties(${name} PROPERTIES TOVAN_FUZZ_HARNESS ON)
        set_property(GLOBAL APPEND PROPERTY TOVAN_SHARED_FUZZ_TARGETS ${name})
    endif()
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_options(${name} PRIVATE -fno-exceptions -fsanitize=fuzzer)

    set(seeds)
    foreach(seed IN LISTS ARG_SEEDS)
        if(seed STREQUAL "SELF")
            list(APPEND seeds "self")
        elseif(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${seed})
            file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${seed})
            list(APPEND seeds "dir:${folder}")
        else()
            list(APPEND seeds "cmd:${seed}")
        endif()
    endforeach()
    list(JOIN seeds "|" seedText)
    file(APPEND ${TOVAN_FUZZ_MANIFEST} "${name}\t${CMAKE_BINARY_DIR}/fuzz/${name}\t${seedText}\t${ARG_RUNS}\t${reproducers}\n")
endfunction()

# tovan_finish_fuzz_targets(): links the executable that serves every target not linked on its own,
# and the link under each target's name. Called once every folder has been read.
function(tovan_finish_fuzz_targets)
    if(NOT TOVAN_FUZZ)
        return()
    endif()
    get_property(targets GLOBAL PROPERTY TOVAN_SHARED_FUZZ_TARGETS)
    if(NOT targets)
        return()
    endif()
    set(table "")
    foreach(target IN LISTS targets)
        string(APPEND table "TOVAN_FUZZ_TARGET(${target})\n")
    endforeach()
    set(folder ${CMAKE_BINARY_DIR}/fuzz/dispatch)
    file(CONFIGURE OUTPUT ${folder}/FuzzTargetTable.inc CONTENT "${table}")
    add_executable(FuzzTargetDispatch ${PROJECT_SOURCE_DIR}/Runtime/Testing/Fuzz/FuzzTargetDispatch.cpp)
    target_include_directories(FuzzTargetDispatch PRIVATE ${folder})
    target_compile_options(FuzzTargetDispatch PRIVATE -fno-exceptions)
    target_link_libraries(FuzzTargetDispatch PRIVATE ${targets})
    target_link_options(FuzzTargetDispatch PRIVATE -fsanitize=fuzzer)
    set_target_properties(FuzzTargetDispatch PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    foreach(target IN LISTS targets)
        add_custom_command(TARGET FuzzTargetDispatch POST_BUILD
            COMMAND ${CMAKE_COMMAND} -E create_symlink FuzzTargetDispatch ${CMAKE_BINARY_DIR}/fuzz/${target})
    endforeach()
    add_dependencies(FuzzTargets FuzzTargetDispatch)
endfunction()
