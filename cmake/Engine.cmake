# Build rules shared by every engine library, test and benchmark.

find_program(TOVAN_CCACHE ccache)
if(TOVAN_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER ${TOVAN_CCACHE})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${TOVAN_CCACHE})
endif()

# Optimised, asserts on, no debug info: fast to build and fast to run in CI.
set(CMAKE_CXX_FLAGS_RELWITHASSERT "-O1" CACHE STRING "" FORCE)
set(CMAKE_C_FLAGS_RELWITHASSERT "-O1" CACHE STRING "" FORCE)

add_compile_options(-mcx16 -ffp-contract=off -Wall -Wextra -Wno-unused-parameter)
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
if(TOVAN_SYSTEM_ALLOCATOR)
    add_compile_definitions(TOVAN_SYSTEM_ALLOCATOR=1)
endif()

# tovan_library(<Name> SOURCES ... [DEPS ...] [SYSTEM_DEPS ...])
# One static library per area or module; engine code builds without exceptions.
function(tovan_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;SYSTEM_DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${name} PRIVATE -fno-exceptions)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${ARG_SYSTEM_DEPS})
    tovan_record_layer(${name} ${ARG_DEPS})
endfunction()

# tovan_tests(<Name> SOURCES ... DEPS ...): one GoogleTest executable per library.
function(tovan_tests name)
    if(NOT TOVAN_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    find_package(GTest REQUIRED)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} TestSupport GTest::gtest GTest::gtest_main GTest::gmock)
    include(GoogleTest)
    # One CTest entry per executable keeps start-up cheap; gtest runs the cases inside.
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES TIMEOUT 900)
endfunction()
