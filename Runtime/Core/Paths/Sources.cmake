list(APPEND CORE_SOURCES
    Paths/PathText.cpp
    Paths/PathNameUtility.cpp
)
list(APPEND CORE_TEST_SOURCES
    Tests/PathTextTests.cpp
    Tests/PathNameUtilityTests.cpp
)
