list(APPEND CORE_SOURCES
    Services/KeyedPointerTable.cpp
    Services/MemoryTotals.cpp
    Services/MeshCollisionData.cpp
    Services/RefCountedBase.cpp
    Services/WordStream.cpp
)
list(APPEND CORE_TEST_SOURCES
    Tests/SmallServicesTests.cpp
)
