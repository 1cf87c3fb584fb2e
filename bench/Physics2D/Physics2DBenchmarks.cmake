# The 2D physics kit against Debian's libbox2d 2.4.1, which only this benchmark and the kit's
# tests link; ReferenceKernels.cpp is the one unit that sees its headers.
find_package(box2d 2.4.1 REQUIRED)
tovan_benchmark(Physics2DBenchmarks
    SOURCES Physics2D/Physics2DBenchmark.cpp Physics2D/BenchInputs.cpp Physics2D/OursKernels.cpp Physics2D/ReferenceKernels.cpp
    DEPS Physics2DKit SYSTEM_DEPS box2d::box2d)
target_compile_options(Physics2DBenchmarks PRIVATE -O2)
