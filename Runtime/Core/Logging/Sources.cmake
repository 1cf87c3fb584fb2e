list(APPEND CORE_SOURCES
    Logging/LogAssert.cpp
)
list(APPEND CORE_TEST_SOURCES)
