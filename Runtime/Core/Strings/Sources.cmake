list(APPEND CORE_SOURCES
    Strings/StringCompare.cpp
    Strings/StringBuild.cpp
    Strings/StringSplit.cpp
)
list(APPEND CORE_TEST_SOURCES
    Tests/StringCompareTests.cpp
    Tests/StringBuildTests.cpp
)
