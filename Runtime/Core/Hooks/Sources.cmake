list(APPEND CORE_SOURCES
    Hooks/HookTables.cpp
)
list(APPEND CORE_TEST_SOURCES
    Tests/HookTablesTests.cpp
)
