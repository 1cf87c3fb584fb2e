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
# Physics2D.RaycastNonAlloc from a script against the limited query it reaches, with libbox2d's
# ray cast over the same boxes as the physics reference; in the Mono benchmarks' data folder with
# the 2D module's assembly.
if(TARGET MonoBenchData AND TARGET Physics2D)
    set(PHYSICS2D_RAYCAST_BENCH_SCRIPTS ${MONO_BENCH_DATA}/Managed/Physics2DRaycastBenchScripts.dll)
    add_custom_command(
        OUTPUT ${PHYSICS2D_RAYCAST_BENCH_SCRIPTS}
        COMMAND ${CMAKE_COMMAND} -E copy ${TOVAN_PHYSICS2D_MODULE_DLL} ${MONO_BENCH_DATA}/Managed/
        COMMAND ${TOVAN_MCS} -noconfig -nologo -target:library -optimize+ -out:${PHYSICS2D_RAYCAST_BENCH_SCRIPTS} -r:${TOVAN_CORE_MODULE_DLL}
            -r:${TOVAN_PHYSICS2D_MODULE_DLL} ${CMAKE_CURRENT_SOURCE_DIR}/Physics2D/Physics2DRaycastBenchScripts.cs
        DEPENDS MonoBenchData ${TOVAN_PHYSICS2D_MODULE_DLL} ${CMAKE_CURRENT_SOURCE_DIR}/Physics2D/Physics2DRaycastBenchScripts.cs
        VERBATIM)
    add_custom_target(Physics2DRaycastBenchData DEPENDS ${PHYSICS2D_RAYCAST_BENCH_SCRIPTS})
    tovan_benchmark(Physics2DRaycastBindingBenchmarks
        SOURCES Physics2D/Physics2DRaycastBindingBenchmark.cpp Physics2D/QueryReferenceKernels.cpp
        DEPS Physics2D Physics2DKit Mono PlatformLinux SUPPORT TestSupportMono TestSupportPlayer TestSupportObjects SYSTEM_DEPS box2d::box2d)
    add_dependencies(Physics2DRaycastBindingBenchmarks Physics2DRaycastBenchData)
    target_compile_definitions(Physics2DRaycastBindingBenchmarks PRIVATE TOVAN_MONO_BENCH_DATA="${MONO_BENCH_DATA}")
    target_compile_options(Physics2DRaycastBindingBenchmarks PRIVATE -O2)
endif()
