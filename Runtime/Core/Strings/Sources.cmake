list(APPEND CORE_SOURCES
    Strings/StringCompare.cpp
    Strings/StringBuild.cpp
    Strings/StringBuilder.cpp
    Strings/StringSplit.cpp
)
list(APPEND CORE_TEST_SOURCES
    Tests/StringCompareTests.cpp
    Tests/StringBuildTests.cpp
    Tests/StringBuilderTests.cpp
)
