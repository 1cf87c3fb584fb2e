list(APPEND CORE_SOURCES
    Guid/GUID.cpp
    Guid/GUIDGeneration.cpp
)
list(APPEND CORE_TEST_SOURCES
    Tests/GUIDTests.cpp
)
