# Core codecs and hashes against the libraries they wrap or compete with.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TOVAN_XXHASH REQUIRED IMPORTED_TARGET libxxhash)
tovan_benchmark(CoreBenchmarks
    SOURCES Core/CompressionBenchmark.cpp Core/HashBenchmark.cpp Core/TextEncodingBenchmark.cpp
    DEPS Core SYSTEM_DEPS PkgConfig::TOVAN_XXHASH)
