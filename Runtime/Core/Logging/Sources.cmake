list(APPEND CORE_SOURCES
    Logging/LogRecord.cpp
    Logging/LogStream.cpp
    Logging/CleanedLogFile.cpp
    Logging/LogMessageOnce.cpp
    Logging/LogEnvironment.cpp
)
list(APPEND CORE_TEST_SOURCES
    Tests/LogTests.cpp
    Tests/LogStreamTests.cpp
)
