list(APPEND CORE_SOURCES
    CommandLine/CommandLine.cpp
    CommandLine/MemoryOptionsFromCommandLine.cpp
)
list(APPEND CORE_TEST_SOURCES
    Tests/CommandLineTests.cpp
)
