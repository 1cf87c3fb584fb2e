list(APPEND CORE_SOURCES
    Version/BuildInfo.cpp
    Version/DateTime.cpp
    Version/EngineVersion.cpp
)
list(APPEND CORE_TEST_SOURCES
    Tests/VersionTests.cpp
    Tests/DateTimeTests.cpp
)

# Build identification: the source revision comes from git when the tree is a checkout. It is read
# at configure time and reaches only BuildInfo.cpp, so a new revision recompiles one file.
set(TOVAN_BUILD_REVISION "000000000000")
find_package(Git QUIET)
if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse HEAD
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE tovan_git_head OUTPUT_STRIP_TRAILING_WHITESPACE
        ERROR_QUIET RESULT_VARIABLE tovan_git_result)
    if(tovan_git_result EQUAL 0 AND tovan_git_head MATCHES "^[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]")
        string(SUBSTRING "${tovan_git_head}" 0 12 TOVAN_BUILD_REVISION)
    endif()
endif()
set(tovan_build_configuration "${CMAKE_BUILD_TYPE}")
if(tovan_build_configuration STREQUAL "")
    set(tovan_build_configuration "default")
endif()
set_source_files_properties(Version/BuildInfo.cpp PROPERTIES COMPILE_DEFINITIONS
    "TOVAN_BUILD_REVISION=\"${TOVAN_BUILD_REVISION}\";TOVAN_BUILD_BRANCH=\"2017.2/linux64/${tovan_build_configuration}\"")
