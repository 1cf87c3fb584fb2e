list(APPEND CORE_SOURCES
    CommandLine/CommandLine.cpp
)
list(APPEND CORE_TEST_SOURCES
    Tests/CommandLineTests.cpp
)
