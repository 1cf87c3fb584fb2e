# Script buttons through the GUI pass against Dear ImGui (Debian's libimgui-dev, a static library
# over libstb, the reference only: the engine never links it), in the Mono benchmarks' data folder
# with the GUI module's assembly and the GUI test scripts.
if(NOT TARGET IMGUI OR NOT DEFINED MONO_BENCH_DATA OR NOT TARGET IMGUIScriptingTestData)
    return()
endif()
find_package(PkgConfig REQUIRED)
pkg_check_modules(TOVAN_DEAR_IMGUI REQUIRED IMPORTED_TARGET imgui)
set(IMGUI_BENCH_SCRIPTS ${MONO_BENCH_DATA}/Managed/IMGUITestScripts.dll)
add_custom_command(
    OUTPUT ${IMGUI_BENCH_SCRIPTS}
    COMMAND ${CMAKE_COMMAND} -E copy ${TOVAN_IMGUI_MODULE_DLL} ${CMAKE_BINARY_DIR}/Runtime/Mono/TestData/Managed/IMGUITestScripts.dll
        ${MONO_BENCH_DATA}/Managed/
    DEPENDS MonoBenchData IMGUIScriptingTestData ${TOVAN_IMGUI_MODULE_DLL} ${CMAKE_BINARY_DIR}/Runtime/Mono/TestData/Managed/IMGUITestScripts.dll
    VERBATIM)
add_custom_target(IMGUIBenchData DEPENDS ${IMGUI_BENCH_SCRIPTS})
tovan_benchmark(IMGUIBenchmarks SOURCES IMGUI/IMGUIBenchmark.cpp
    DEPS IMGUI TextRendering TextureScripting Mono PlatformLinux SUPPORT TestSupportScripts TestSupportMono SYSTEM_DEPS PkgConfig::TOVAN_DEAR_IMGUI)
add_dependencies(IMGUIBenchmarks IMGUIBenchData)
target_compile_definitions(IMGUIBenchmarks PRIVATE TOVAN_MONO_BENCH_DATA="${MONO_BENCH_DATA}")
