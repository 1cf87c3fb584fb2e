list(APPEND CORE_SOURCES
    Hash/CityHash.cpp
    Hash/CRC32.cpp
    Hash/SpookyHash.cpp
)
list(APPEND CORE_TEST_SOURCES
    Tests/HashTests.cpp
)
