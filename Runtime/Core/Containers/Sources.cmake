list(APPEND CORE_SOURCES)
list(APPEND CORE_TEST_SOURCES
    Tests/StringTests.cpp
    Tests/DynamicArrayTests.cpp
)
list(APPEND CORE_SOURCES
    Containers/IndexFreeList.cpp
    Containers/PagedArray.cpp
    Containers/ScriptHandleTable.cpp
)
list(APPEND CORE_TEST_SOURCES
    Tests/IndexFreeListTests.cpp
    Tests/PagedArrayTests.cpp
    Tests/ScriptHandleTableTests.cpp
)
