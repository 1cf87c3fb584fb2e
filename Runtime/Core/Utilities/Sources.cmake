list(APPEND CORE_SOURCES
    Utilities/BitArray.cpp
    Utilities/IndexedSlotAllocator.cpp
    Utilities/ProcessorFeatures.cpp
    Utilities/RadixSort.cpp
    Utilities/TriangleAdjacency.cpp
    Utilities/TriangleStripBuilder.cpp
    Utilities/TriangleStrips.cpp
)
list(APPEND CORE_TEST_SOURCES
    Tests/BitArrayTests.cpp
    Tests/ByteReaderWriterTests.cpp
    Tests/IndexedSlotAllocatorTests.cpp
    Tests/ProcessorFeaturesTests.cpp
    Tests/RadixSortTests.cpp
    Tests/TriangleStripTests.cpp
)
