list(APPEND CORE_SOURCES)
list(APPEND CORE_TEST_SOURCES
    Tests/StringTests.cpp
    Tests/DynamicArrayTests.cpp
)
