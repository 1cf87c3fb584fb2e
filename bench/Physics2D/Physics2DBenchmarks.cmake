# The 2D physics kit against Debian's libbox2d 2.4.1, which only this benchmark and the kit's
# tests link; ReferenceKernels.cpp is the one unit that sees its headers.
find_package(box2d 2.4.1 REQUIRED)
tovan_benchmark(Physics2DBenchmarks
    SOURCES Physics2D/Physics2DBenchmark.cpp Physics2D/BenchInputs.cpp Physics2D/OursKernels.cpp Physics2D/ReferenceKernels.cpp
    DEPS Physics2DKit SYSTEM_DEPS box2d::box2d)
target_compile_options(Physics2DBenchmarks PRIVATE -O2)
# The 2D module's whole step on scenes of components against the same scenes in the raw kit and in
# libbox2d; contact processing, the contact table, synchronisation with 1 and 2 workers.
tovan_benchmark(Physics2DModuleBenchmarks
    SOURCES Physics2D/Physics2DModuleBenchmark.cpp Physics2D/OursKernels.cpp Physics2D/ReferenceKernels.cpp
    DEPS Physics2D Physics2DKit SUPPORT TestSupportPlayer TestSupportObjects SYSTEM_DEPS box2d::box2d)
target_compile_options(Physics2DModuleBenchmarks PRIVATE -O2)
# The 2D queries (rays, circle overlaps, circle casts) against libbox2d doing the same work, the
# ray de-duplication's cost, and 2D particle collision against the 3D scene's on one layout.
tovan_benchmark(Physics2DQueryBenchmarks
    SOURCES Physics2D/Physics2DQueryBenchmark.cpp Physics2D/QueryReferenceKernels.cpp
    DEPS Physics2D Physics Physics2DKit SUPPORT TestSupportPlayer TestSupportObjects SYSTEM_DEPS box2d::box2d)
target_compile_options(Physics2DQueryBenchmarks PRIVATE -O2)
# The path colliders and effectors against the libraries underneath them (the polygon clipper, the system
# tessellator) and the 2D module stepping balls on a merged tile map against libbox2d;
# ColliderReferenceKernels.cpp is the one unit that sees the references' headers.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_POLYCLIPPING REQUIRED IMPORTED_TARGET polyclipping)
pkg_check_modules(BENCH_GLU REQUIRED IMPORTED_TARGET glu)
tovan_benchmark(Physics2DColliderBenchmarks
    SOURCES Physics2D/Physics2DCollidersBenchmark.cpp Physics2D/ColliderReferenceKernels.cpp
    DEPS Physics2D Physics2DKit SUPPORT TestSupportPlayer TestSupportObjects
    SYSTEM_DEPS box2d::box2d PkgConfig::BENCH_POLYCLIPPING PkgConfig::BENCH_GLU)
target_compile_options(Physics2DColliderBenchmarks PRIVATE -O2)
set_source_files_properties(Physics2D/ColliderReferenceKernels.cpp PROPERTIES COMPILE_OPTIONS "-fexceptions")
