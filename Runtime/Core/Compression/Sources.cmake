# LZ4 and LZMA come from the system's liblz4 and liblzma.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TOVAN_LZ4 REQUIRED IMPORTED_TARGET GLOBAL liblz4)
pkg_check_modules(TOVAN_LZMA REQUIRED IMPORTED_TARGET GLOBAL liblzma)
list(APPEND CORE_SYSTEM_LIBS PkgConfig::TOVAN_LZ4 PkgConfig::TOVAN_LZMA)

list(APPEND CORE_SOURCES
    Compression/Compression.cpp
    Compression/LZ4Codec.cpp
    Compression/LZMADecompressor.cpp
)
list(APPEND CORE_TEST_SOURCES
    Tests/CompressionTests.cpp
)
