# Path queries over a tiled maze against Debian's Recast/Detour 1.5.1, which is the reference
# only: it is linked into this benchmark and nothing of the engine includes it.
find_library(TOVAN_DETOUR_LIBRARY Detour REQUIRED)
find_path(TOVAN_DETOUR_INCLUDE DetourNavMeshQuery.h PATH_SUFFIXES recastnavigation REQUIRED)
tovan_benchmark(NavMeshBenchmarks SOURCES AI/NavMeshPathBenchmark.cpp DEPS AI SUPPORT TestSupportNavMesh SYSTEM_DEPS ${TOVAN_DETOUR_LIBRARY})
target_include_directories(NavMeshBenchmarks SYSTEM PRIVATE ${TOVAN_DETOUR_INCLUDE})
# The navmesh manager's sample and ray queries and the load of a navmesh data asset.
tovan_benchmark(NavMeshManagerBenchmarks SOURCES AI/NavMeshManagerBenchmark.cpp DEPS AI SUPPORT TestSupportNavMesh TestSupportObjects SYSTEM_DEPS ${TOVAN_DETOUR_LIBRARY})
target_include_directories(NavMeshManagerBenchmarks SYSTEM PRIVATE ${TOVAN_DETOUR_INCLUDE})
# The crowd update against Recast/Detour's DetourCrowd, the reference only as above.
find_library(TOVAN_DETOUR_CROWD_LIBRARY DetourCrowd REQUIRED)
tovan_benchmark(CrowdBenchmarks SOURCES AI/CrowdBenchmark.cpp DEPS AI Jobs SUPPORT TestSupportNavMesh
    SYSTEM_DEPS ${TOVAN_DETOUR_CROWD_LIBRARY} ${TOVAN_DETOUR_LIBRARY})
target_include_directories(CrowdBenchmarks SYSTEM PRIVATE ${TOVAN_DETOUR_INCLUDE})
# The tile carve against Recast/Detour's DetourTileCache rebuilding the tile, the reference only.
find_library(TOVAN_DETOUR_TILE_CACHE_LIBRARY DetourTileCache REQUIRED)
tovan_benchmark(NavMeshCarveBenchmarks SOURCES AI/NavMeshCarveBenchmark.cpp DEPS AI SUPPORT TestSupportNavMesh
    SYSTEM_DEPS ${TOVAN_DETOUR_TILE_CACHE_LIBRARY} ${TOVAN_DETOUR_LIBRARY})
target_include_directories(NavMeshCarveBenchmarks SYSTEM PRIVATE ${TOVAN_DETOUR_INCLUDE})
# The runtime navmesh build against Debian's Recast driven by a plain per-tile loop of the same
# calls (the engine links the same library for its voxel steps).
tovan_benchmark(NavMeshBuildBenchmarks SOURCES AI/NavMeshBuildBenchmark.cpp DEPS AI SUPPORT TestSupportObjects)
target_include_directories(NavMeshBuildBenchmarks SYSTEM PRIVATE ${TOVAN_RECAST_INCLUDE})

# The navigation frames of agent components and of carving obstacles, each against its own work
# done plainly (the crowd step alone; the carve jobs back to back on one thread).
tovan_benchmark(NavigationFrameBenchmarks SOURCES AI/NavigationFrameBenchmark.cpp DEPS AI Jobs SUPPORT TestSupportNavMesh TestSupportObjects
    SYSTEM_DEPS ${TOVAN_DETOUR_LIBRARY})
target_include_directories(NavigationFrameBenchmarks SYSTEM PRIVATE ${TOVAN_DETOUR_INCLUDE})

# NavMesh.SamplePosition from a script against the manager's query it reaches, and a 10-corner
# path from a script against the same in C++, in the Mono benchmarks' data folder with the
# navigation module's assembly.
if(TARGET MonoBenchData AND TOVAN_AI_MODULE_DLL)
    set(NAVIGATION_BENCH_SCRIPTS ${CMAKE_CURRENT_BINARY_DIR}/MonoBenchData/Managed/NavigationBenchScripts.dll)
    add_custom_command(
        OUTPUT ${NAVIGATION_BENCH_SCRIPTS}
        COMMAND ${CMAKE_COMMAND} -E copy ${TOVAN_AI_MODULE_DLL} ${CMAKE_CURRENT_BINARY_DIR}/MonoBenchData/Managed/
        COMMAND ${TOVAN_MCS} -noconfig -nologo -target:library -optimize+ -out:${NAVIGATION_BENCH_SCRIPTS} -r:${TOVAN_CORE_MODULE_DLL}
            -r:${TOVAN_AI_MODULE_DLL} ${CMAKE_CURRENT_SOURCE_DIR}/AI/NavigationBenchScripts.cs
        DEPENDS MonoBenchData ${TOVAN_AI_MODULE_DLL} ${CMAKE_CURRENT_SOURCE_DIR}/AI/NavigationBenchScripts.cs
        VERBATIM)
    add_custom_target(NavigationBenchScripts DEPENDS ${NAVIGATION_BENCH_SCRIPTS})
    tovan_benchmark(NavigationBindingBenchmarks SOURCES AI/NavigationBindingBenchmark.cpp DEPS AI PlatformLinux SUPPORT TestSupportMono TestSupportNavMesh
        SYSTEM_DEPS ${TOVAN_DETOUR_LIBRARY})
    target_include_directories(NavigationBindingBenchmarks SYSTEM PRIVATE ${TOVAN_DETOUR_INCLUDE})
    add_dependencies(NavigationBindingBenchmarks NavigationBenchScripts)
    target_compile_definitions(NavigationBindingBenchmarks PRIVATE TOVAN_MONO_BENCH_DATA="${CMAKE_CURRENT_BINARY_DIR}/MonoBenchData")
endif()
