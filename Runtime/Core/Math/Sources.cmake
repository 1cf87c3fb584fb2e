list(APPEND CORE_SOURCES
    Math/HalfConversionTable.cpp
)
list(APPEND CORE_TEST_SOURCES
    Tests/HalfConversionTableTests.cpp
)
