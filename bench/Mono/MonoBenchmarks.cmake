# The binary read of script fields against memcpy of the same bytes. It runs scripts on the real
# runtime, so it assembles a small data folder of its own: the runtime behind the shim, the
# runtime's configuration, the core library, the engine's assemblies and the benchmark's script.
if(NOT TARGET MonoExportShim OR NOT TARGET ManagedAssemblies)
    return()
endif()
set(MONO_BENCH_DATA ${CMAKE_CURRENT_BINARY_DIR}/MonoBenchData)
set(MONO_BENCH_SCRIPT ${MONO_BENCH_DATA}/Managed/BenchScripts.dll)
add_custom_command(
    OUTPUT ${MONO_BENCH_SCRIPT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MONO_BENCH_DATA}/Managed ${MONO_BENCH_DATA}/MonoBleedingEdge/x86_64
        ${MONO_BENCH_DATA}/MonoBleedingEdge/etc
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:MonoExportShim> ${MONO_BENCH_DATA}/MonoBleedingEdge/x86_64/libmonobdwgc-2.0.so
    COMMAND ${CMAKE_COMMAND} -E copy_directory /etc/mono ${MONO_BENCH_DATA}/MonoBleedingEdge/etc/mono
    COMMAND ${CMAKE_COMMAND} -E copy /usr/lib/mono/4.5/mscorlib.dll ${TOVAN_CORE_MODULE_DLL} ${TOVAN_FACADE_DLL}
        ${TOVAN_TILEMAP_MODULE_DLL} ${TOVAN_PHYSICS_MODULE_DLL} ${MONO_BENCH_DATA}/Managed/
    COMMAND ${TOVAN_MCS} -noconfig -nologo -target:library -optimize+ -out:${MONO_BENCH_SCRIPT} -r:${TOVAN_CORE_MODULE_DLL}
        ${CMAKE_CURRENT_SOURCE_DIR}/Mono/BenchScripts.cs
    DEPENDS MonoExportShim ManagedAssemblies ${TOVAN_CORE_MODULE_DLL} ${TOVAN_FACADE_DLL} ${CMAKE_CURRENT_SOURCE_DIR}/Mono/BenchScripts.cs
    VERBATIM)
add_custom_target(MonoBenchData DEPENDS ${MONO_BENCH_SCRIPT})
tovan_benchmark(MonoBenchmarks SOURCES Mono/ScriptBinaryReadBenchmark.cpp
    DEPS Mono Serialization PlatformLinux SUPPORT TestSupportMono)
add_dependencies(MonoBenchmarks MonoBenchData)
target_compile_definitions(MonoBenchmarks PRIVATE TOVAN_MONO_BENCH_DATA="${MONO_BENCH_DATA}")
target_compile_options(MonoBenchmarks PRIVATE -O2)

# Script behaviours' per-frame calls against the runtime's raw invoke, on the test game's scripts
# compiled into the same data folder.
set(MONO_BENCH_GAME_SCRIPTS ${MONO_BENCH_DATA}/Managed/Assembly-CSharp.dll)
add_custom_command(
    OUTPUT ${MONO_BENCH_GAME_SCRIPTS}
    COMMAND ${TOVAN_MCS} -noconfig -nologo -target:library -optimize+ -out:${MONO_BENCH_GAME_SCRIPTS} -r:${TOVAN_CORE_MODULE_DLL}
        ${PROJECT_SOURCE_DIR}/Runtime/Mono/Tests/Managed/AssemblyCSharp.cs ${CMAKE_CURRENT_SOURCE_DIR}/Mono/BindingBenchScripts.cs
        ${PROJECT_SOURCE_DIR}/Runtime/Mono/Tests/Managed/UnloadScripts.cs ${CMAKE_CURRENT_SOURCE_DIR}/Mono/RendererBenchScripts.cs
        ${CMAKE_CURRENT_SOURCE_DIR}/Mono/InputRandomBenchScripts.cs ${CMAKE_CURRENT_SOURCE_DIR}/Audio/ScriptFilterBenchScripts.cs
        ${CMAKE_CURRENT_SOURCE_DIR}/Mono/MathBenchScripts.cs ${CMAKE_CURRENT_SOURCE_DIR}/Mono/MaterialBenchScripts.cs
        ${CMAKE_CURRENT_SOURCE_DIR}/Mono/TextureBenchScripts.cs ${CMAKE_CURRENT_SOURCE_DIR}/Mono/LightBenchScripts.cs
        ${CMAKE_CURRENT_SOURCE_DIR}/Director/PlayableBenchScripts.cs ${CMAKE_CURRENT_SOURCE_DIR}/Mono/RenderTargetBenchScripts.cs
        ${CMAKE_CURRENT_SOURCE_DIR}/Mono/SpriteBenchScripts.cs
    DEPENDS ${MONO_BENCH_SCRIPT} ${CMAKE_CURRENT_SOURCE_DIR}/Audio/ScriptFilterBenchScripts.cs ${PROJECT_SOURCE_DIR}/Runtime/Mono/Tests/Managed/AssemblyCSharp.cs
        ${CMAKE_CURRENT_SOURCE_DIR}/Mono/BindingBenchScripts.cs ${PROJECT_SOURCE_DIR}/Runtime/Mono/Tests/Managed/UnloadScripts.cs
        ${CMAKE_CURRENT_SOURCE_DIR}/Mono/RendererBenchScripts.cs ${CMAKE_CURRENT_SOURCE_DIR}/Mono/InputRandomBenchScripts.cs
        ${CMAKE_CURRENT_SOURCE_DIR}/Mono/MaterialBenchScripts.cs
        ${CMAKE_CURRENT_SOURCE_DIR}/Mono/MathBenchScripts.cs ${CMAKE_CURRENT_SOURCE_DIR}/Mono/TextureBenchScripts.cs
        ${CMAKE_CURRENT_SOURCE_DIR}/Mono/LightBenchScripts.cs ${CMAKE_CURRENT_SOURCE_DIR}/Director/PlayableBenchScripts.cs
        ${CMAKE_CURRENT_SOURCE_DIR}/Mono/RenderTargetBenchScripts.cs ${CMAKE_CURRENT_SOURCE_DIR}/Mono/SpriteBenchScripts.cs
    VERBATIM)
add_custom_target(MonoScriptCallBenchData DEPENDS ${MONO_BENCH_GAME_SCRIPTS})
# Blocks mixed through 1, 8 and 32 script filters against native units that copy their block.
tovan_benchmark(ScriptFilterBenchmarks SOURCES Audio/ScriptFilterBenchmark.cpp
    DEPS Audio Mono PlatformLinux SUPPORT TestSupportMono TestSupportScripts TestSupportObjects)
add_dependencies(ScriptFilterBenchmarks MonoScriptCallBenchData)
target_compile_definitions(ScriptFilterBenchmarks PRIVATE TOVAN_MONO_BENCH_DATA="${MONO_BENCH_DATA}")
tovan_benchmark(MonoScriptCallBenchmarks SOURCES Mono/ScriptCallBenchmark.cpp
    DEPS Mono PlatformLinux SUPPORT TestSupportMono TestSupportScripts)
add_dependencies(MonoScriptCallBenchmarks MonoScriptCallBenchData)
target_compile_definitions(MonoScriptCallBenchmarks PRIVATE TOVAN_MONO_BENCH_DATA="${MONO_BENCH_DATA}")
target_compile_options(MonoScriptCallBenchmarks PRIVATE -O2)

# JsonUtility's write and read of one script object against RapidJSON with hand-written
# assignment, in the same data folder with the JSON module's assembly.
if(TARGET JSONSerialize)
    set(MONO_BENCH_JSON_SCRIPTS ${MONO_BENCH_DATA}/Managed/JsonBenchScripts.dll)
    add_custom_command(
        OUTPUT ${MONO_BENCH_JSON_SCRIPTS}
        COMMAND ${CMAKE_COMMAND} -E copy ${TOVAN_JSON_SERIALIZE_MODULE_DLL} ${MONO_BENCH_DATA}/Managed/
        COMMAND ${TOVAN_MCS} -noconfig -nologo -target:library -optimize+ -out:${MONO_BENCH_JSON_SCRIPTS} -r:${TOVAN_CORE_MODULE_DLL}
            ${CMAKE_CURRENT_SOURCE_DIR}/Mono/JsonBenchScripts.cs
        DEPENDS ${MONO_BENCH_SCRIPT} ${TOVAN_JSON_SERIALIZE_MODULE_DLL} ${CMAKE_CURRENT_SOURCE_DIR}/Mono/JsonBenchScripts.cs
        VERBATIM)
    add_custom_target(MonoJsonBenchData DEPENDS ${MONO_BENCH_JSON_SCRIPTS})
    tovan_benchmark(ScriptJSONBenchmarks SOURCES Mono/ScriptJSONBenchmark.cpp
        DEPS JSONSerialize Mono PlatformLinux SUPPORT TestSupportMono)
    add_dependencies(ScriptJSONBenchmarks MonoJsonBenchData)
    target_compile_definitions(ScriptJSONBenchmarks PRIVATE TOVAN_MONO_BENCH_DATA="${MONO_BENCH_DATA}")
    target_compile_options(ScriptJSONBenchmarks PRIVATE -O2)
endif()

# The transport's script calls against its native manager, in the same data folder with the
# transport module's assembly.
if(TARGET VIVERE AND TOVAN_VIVERE_MODULE_DLL)
    set(MONO_BENCH_TRANSPORT_SCRIPTS ${MONO_BENCH_DATA}/Managed/TransportBenchScripts.dll)
    add_custom_command(
        OUTPUT ${MONO_BENCH_TRANSPORT_SCRIPTS}
        COMMAND ${CMAKE_COMMAND} -E copy ${TOVAN_VIVERE_MODULE_DLL} ${MONO_BENCH_DATA}/Managed/
        COMMAND ${TOVAN_MCS} -noconfig -nologo -target:library -optimize+ -out:${MONO_BENCH_TRANSPORT_SCRIPTS} -r:${TOVAN_CORE_MODULE_DLL}
            -r:${TOVAN_VIVERE_MODULE_DLL} ${CMAKE_CURRENT_SOURCE_DIR}/Transport/TransportBenchScripts.cs
        DEPENDS ${MONO_BENCH_SCRIPT} ${TOVAN_VIVERE_MODULE_DLL} ${CMAKE_CURRENT_SOURCE_DIR}/Transport/TransportBenchScripts.cs
        VERBATIM)
    add_custom_target(MonoTransportBenchData DEPENDS ${MONO_BENCH_TRANSPORT_SCRIPTS})
    tovan_benchmark(TransportScriptBenchmarks SOURCES Transport/TransportScriptBenchmark.cpp
        DEPS VIVERE Mono PlatformLinux SUPPORT TestSupportMono)
    add_dependencies(TransportScriptBenchmarks MonoTransportBenchData)
    target_compile_definitions(TransportScriptBenchmarks PRIVATE TOVAN_MONO_BENCH_DATA="${MONO_BENCH_DATA}")
    target_compile_options(TransportScriptBenchmarks PRIVATE -O2)
endif()

# Crossings between native and managed code: internal calls, invocations and messages by name,
# the clock's delta time, string arguments and the core table's registration.
tovan_benchmark(MonoBindingBenchmarks SOURCES Mono/ScriptBindingBenchmark.cpp
    DEPS Mono PlatformLinux PlayerStartup SUPPORT TestSupportMono TestSupportScripts TestSupportPlayer)
add_dependencies(MonoBindingBenchmarks MonoScriptCallBenchData)
target_compile_definitions(MonoBindingBenchmarks PRIVATE TOVAN_MONO_BENCH_DATA="${MONO_BENCH_DATA}")
target_compile_options(MonoBindingBenchmarks PRIVATE -O2)

# Unloading unused assets, without and with the managed liveness walk, on the same data folder.
tovan_benchmark(UnloadingBenchmarks SOURCES Unloading/UnloadUnusedAssetsBenchmark.cpp
    DEPS Unloading Mono PlatformLinux SUPPORT TestSupportMono TestSupportScripts)
add_dependencies(UnloadingBenchmarks MonoScriptCallBenchData)
target_compile_definitions(UnloadingBenchmarks PRIVATE TOVAN_MONO_BENCH_DATA="${MONO_BENCH_DATA}")
target_compile_options(UnloadingBenchmarks PRIVATE -O2)

# A script's transform position writes and reads against empty calls of the same shape plus the
# engine's own loop, and a component query by type against an empty call.
tovan_benchmark(TransformBindingBenchmarks SOURCES Mono/TransformBindingBenchmark.cpp
    DEPS Mono PlatformLinux PlayerStartup SUPPORT TestSupportMono TestSupportScripts TestSupportPlayer)
add_dependencies(TransformBindingBenchmarks MonoScriptCallBenchData)
target_compile_definitions(TransformBindingBenchmarks PRIVATE TOVAN_MONO_BENCH_DATA="${MONO_BENCH_DATA}")
target_compile_options(TransformBindingBenchmarks PRIVATE -O2)

# A script's camera point conversion and property-block float write, each against an empty call of
# the same shape plus the engine's own loop; a renderer's shared material read and a command
# buffer's mesh draw recording against the native calls.
# A sprite renderer's colour set and read from a script against empty calls of the same shape.
tovan_benchmark(SpriteBindingBenchmarks SOURCES Mono/SpriteBindingBenchmark.cpp
    DEPS Sprites Mono PlatformLinux PlayerStartup SUPPORT TestSupportMono TestSupportScripts TestSupportPlayer)
add_dependencies(SpriteBindingBenchmarks MonoScriptCallBenchData)
target_compile_definitions(SpriteBindingBenchmarks PRIVATE TOVAN_MONO_BENCH_DATA="${MONO_BENCH_DATA}")
target_compile_options(SpriteBindingBenchmarks PRIVATE -O2)
tovan_benchmark(RendererBindingBenchmarks SOURCES Mono/RendererBindingBenchmark.cpp
    DEPS CameraRendering RendererScripting MeshScripting Mono PlatformLinux PlayerStartup SUPPORT TestSupportMono TestSupportScripts TestSupportPlayer)
add_dependencies(RendererBindingBenchmarks MonoScriptCallBenchData)
target_compile_definitions(RendererBindingBenchmarks PRIVATE TOVAN_MONO_BENCH_DATA="${MONO_BENCH_DATA}")
target_compile_options(RendererBindingBenchmarks PRIVATE -O2)

# A script's Texture2D.GetPixels32 of 1024 x 1024 against a managed array filled by memcpy, and its
# GL.Vertex3 against an empty call of the same shape plus the device's own vertex loop.
tovan_benchmark(TextureBindingBenchmarks SOURCES Mono/TextureBindingBenchmark.cpp
    DEPS TextureScripting CameraRendering Mono PlatformLinux PlayerStartup SUPPORT TestSupportMono TestSupportScripts TestSupportPlayer)
add_dependencies(TextureBindingBenchmarks MonoScriptCallBenchData)
target_compile_definitions(TextureBindingBenchmarks PRIVATE TOVAN_MONO_BENCH_DATA="${MONO_BENCH_DATA}")
target_compile_options(TextureBindingBenchmarks PRIVATE -O2)

# A script's SetRenderTarget recordings naming a texture object against the same by name id.
tovan_benchmark(RenderTargetBindingBenchmarks SOURCES Mono/RenderTargetBindingBenchmark.cpp
    DEPS CameraRendering Mono PlatformLinux PlayerStartup SUPPORT TestSupportMono TestSupportScripts TestSupportPlayer)
add_dependencies(RenderTargetBindingBenchmarks MonoScriptCallBenchData)
target_compile_definitions(RenderTargetBindingBenchmarks PRIVATE TOVAN_MONO_BENCH_DATA="${MONO_BENCH_DATA}")
target_compile_options(RenderTargetBindingBenchmarks PRIVATE -O2)

# A script's Light.intensity and RenderSettings.fogColor against empty calls of the same shape plus
# the engine's own setters.
tovan_benchmark(LightBindingBenchmarks SOURCES Mono/LightBindingBenchmark.cpp
    DEPS CameraRendering Mono PlatformLinux PlayerStartup SUPPORT TestSupportMono TestSupportScripts TestSupportPlayer)
add_dependencies(LightBindingBenchmarks MonoScriptCallBenchData)
target_compile_definitions(LightBindingBenchmarks PRIVATE TOVAN_MONO_BENCH_DATA="${MONO_BENCH_DATA}")
target_compile_options(LightBindingBenchmarks PRIVATE -O2)

# A script's Material.SetFloat against an empty call of the same shape plus the material's own loop
# in C++.
tovan_benchmark(MaterialBindingBenchmarks SOURCES Mono/MaterialBindingBenchmark.cpp
    DEPS CameraRendering Mono PlatformLinux PlayerStartup SUPPORT TestSupportMono TestSupportScripts TestSupportPlayer)
add_dependencies(MaterialBindingBenchmarks MonoScriptCallBenchData)
target_compile_definitions(MaterialBindingBenchmarks PRIVATE TOVAN_MONO_BENCH_DATA="${MONO_BENCH_DATA}")
target_compile_options(MaterialBindingBenchmarks PRIVATE -O2)

# A script's key read and random draw against empty calls of the same shape plus the engine's own
# read in C++.
tovan_benchmark(InputRandomBindingBenchmarks SOURCES Mono/InputRandomBindingBenchmark.cpp
    DEPS Input Mono PlatformLinux PlayerStartup SUPPORT TestSupportMono TestSupportScripts TestSupportPlayer)
add_dependencies(InputRandomBindingBenchmarks MonoScriptCallBenchData)
target_compile_definitions(InputRandomBindingBenchmarks PRIVATE TOVAN_MONO_BENCH_DATA="${MONO_BENCH_DATA}")
target_compile_options(InputRandomBindingBenchmarks PRIVATE -O2)

# A script's curve evaluation, quaternion slerp and matrix build against empty calls of the same
# shape plus the engine's own routines in C++.
tovan_benchmark(MathBindingBenchmarks SOURCES Mono/MathBindingBenchmark.cpp
    DEPS Mono PlatformLinux PlayerStartup SUPPORT TestSupportMono TestSupportScripts TestSupportPlayer)
add_dependencies(MathBindingBenchmarks MonoScriptCallBenchData)
target_compile_definitions(MathBindingBenchmarks PRIVATE TOVAN_MONO_BENCH_DATA="${MONO_BENCH_DATA}")
target_compile_options(MathBindingBenchmarks PRIVATE -O2)

# A script clip's reader against the same block made natively, with the audio module's assembly.
if(TOVAN_AUDIO_MODULE_DLL)
    # One copy of the audio module's assembly for both audio benchmarks' scripts: two rules copying
    # it into the same place at once made the build fail now and then.
    set(BENCH_AUDIO_MODULE_DLL ${MONO_BENCH_DATA}/Managed/TovanEngine.AudioModule.dll)
    add_custom_command(
        OUTPUT ${BENCH_AUDIO_MODULE_DLL}
        COMMAND ${CMAKE_COMMAND} -E copy ${TOVAN_AUDIO_MODULE_DLL} ${MONO_BENCH_DATA}/Managed/
        DEPENDS ${MONO_BENCH_SCRIPT} ${TOVAN_AUDIO_MODULE_DLL}
        VERBATIM)
    add_custom_target(AudioModuleBenchData DEPENDS ${BENCH_AUDIO_MODULE_DLL})

    set(CLIP_READER_BENCH_SCRIPTS ${MONO_BENCH_DATA}/Managed/ClipReaderBenchScripts.dll)
    add_custom_command(
        OUTPUT ${CLIP_READER_BENCH_SCRIPTS}
        COMMAND ${TOVAN_MCS} -noconfig -nologo -target:library -optimize+ -out:${CLIP_READER_BENCH_SCRIPTS} -r:${TOVAN_CORE_MODULE_DLL}
            -r:${TOVAN_AUDIO_MODULE_DLL} ${CMAKE_CURRENT_SOURCE_DIR}/Audio/ClipReaderBenchScripts.cs
        DEPENDS ${MONO_BENCH_SCRIPT} ${BENCH_AUDIO_MODULE_DLL} ${CMAKE_CURRENT_SOURCE_DIR}/Audio/ClipReaderBenchScripts.cs
        VERBATIM)
    add_custom_target(ClipReaderBenchData DEPENDS ${CLIP_READER_BENCH_SCRIPTS})
    add_dependencies(ClipReaderBenchData AudioModuleBenchData)
    tovan_benchmark(ScriptClipReaderBenchmarks SOURCES Audio/ScriptClipReaderBenchmark.cpp
        DEPS Audio Mono PlatformLinux SUPPORT TestSupportMono)
    add_dependencies(ScriptClipReaderBenchmarks ClipReaderBenchData MonoBenchData)
    target_compile_definitions(ScriptClipReaderBenchmarks PRIVATE TOVAN_MONO_BENCH_DATA="${MONO_BENCH_DATA}")

    # AudioSource.volume from a script against internal calls that do nothing.
    set(SOURCE_VOLUME_BENCH_SCRIPTS ${MONO_BENCH_DATA}/Managed/SourceVolumeBenchScripts.dll)
    add_custom_command(
        OUTPUT ${SOURCE_VOLUME_BENCH_SCRIPTS}
        COMMAND ${TOVAN_MCS} -noconfig -nologo -target:library -optimize+ -out:${SOURCE_VOLUME_BENCH_SCRIPTS} -r:${TOVAN_CORE_MODULE_DLL}
            -r:${TOVAN_AUDIO_MODULE_DLL} ${CMAKE_CURRENT_SOURCE_DIR}/Audio/SourceVolumeBenchScripts.cs
        DEPENDS ${MONO_BENCH_SCRIPT} ${BENCH_AUDIO_MODULE_DLL} ${CMAKE_CURRENT_SOURCE_DIR}/Audio/SourceVolumeBenchScripts.cs
        VERBATIM)
    add_custom_target(SourceVolumeBenchData DEPENDS ${SOURCE_VOLUME_BENCH_SCRIPTS})
    add_dependencies(SourceVolumeBenchData AudioModuleBenchData)
    tovan_benchmark(SourceVolumeBindingBenchmarks SOURCES Audio/SourceVolumeBindingBenchmark.cpp
        DEPS Audio Mono PlatformLinux SUPPORT TestSupportMono)
    add_dependencies(SourceVolumeBindingBenchmarks SourceVolumeBenchData MonoBenchData)
    target_compile_definitions(SourceVolumeBindingBenchmarks PRIVATE TOVAN_MONO_BENCH_DATA="${MONO_BENCH_DATA}")
endif()

# Physics.Raycast from a script against the scene query it reaches, in the same data folder with
# the physics module's assembly.
if(TARGET Physics)
    set(PHYSICS_RAYCAST_BENCH_SCRIPTS ${MONO_BENCH_DATA}/Managed/PhysicsRaycastBenchScripts.dll)
    add_custom_command(
        OUTPUT ${PHYSICS_RAYCAST_BENCH_SCRIPTS}
        COMMAND ${TOVAN_MCS} -noconfig -nologo -target:library -optimize+ -out:${PHYSICS_RAYCAST_BENCH_SCRIPTS} -r:${TOVAN_CORE_MODULE_DLL}
            -r:${TOVAN_PHYSICS_MODULE_DLL} ${CMAKE_CURRENT_SOURCE_DIR}/Physics/PhysicsRaycastBenchScripts.cs
        DEPENDS ${MONO_BENCH_SCRIPT} ${TOVAN_PHYSICS_MODULE_DLL} ${CMAKE_CURRENT_SOURCE_DIR}/Physics/PhysicsRaycastBenchScripts.cs
        VERBATIM)
    add_custom_target(PhysicsRaycastBenchData DEPENDS ${PHYSICS_RAYCAST_BENCH_SCRIPTS})
    tovan_benchmark(PhysicsRaycastBindingBenchmarks SOURCES Physics/PhysicsRaycastBindingBenchmark.cpp
        DEPS Physics PhysicsKit Mono PlatformLinux SUPPORT TestSupportMono TestSupportPlayer TestSupportObjects)
    add_dependencies(PhysicsRaycastBindingBenchmarks PhysicsRaycastBenchData)
    target_compile_definitions(PhysicsRaycastBindingBenchmarks PRIVATE TOVAN_MONO_BENCH_DATA="${MONO_BENCH_DATA}")
endif()

# The node states of a tracking VR device read by a script against a managed copy of the same
# records; the bench scripts compile against the VR module, which joins the data folder.
if(TARGET VR)
    set(VR_BENCH_SCRIPTS ${MONO_BENCH_DATA}/Managed/VRBenchScripts.dll)
    add_custom_command(
        OUTPUT ${VR_BENCH_SCRIPTS}
        COMMAND ${CMAKE_COMMAND} -E copy ${TOVAN_VR_MODULE_DLL} ${MONO_BENCH_DATA}/Managed/
        COMMAND ${TOVAN_MCS} -noconfig -nologo -target:library -optimize+ -out:${VR_BENCH_SCRIPTS} -r:${TOVAN_CORE_MODULE_DLL}
            -r:${TOVAN_VR_MODULE_DLL} ${CMAKE_CURRENT_SOURCE_DIR}/VR/VRBenchScripts.cs
        DEPENDS ${MONO_BENCH_SCRIPT} ${TOVAN_VR_MODULE_DLL} ${CMAKE_CURRENT_SOURCE_DIR}/VR/VRBenchScripts.cs
        VERBATIM)
    add_custom_target(VRBenchData DEPENDS ${VR_BENCH_SCRIPTS})
    tovan_benchmark(VRBenchmarks SOURCES VR/VRNodeStatesBenchmark.cpp
        DEPS VR Mono PlatformLinux SUPPORT TestSupportMono TestSupportScripts)
    add_dependencies(VRBenchmarks VRBenchData)
    target_compile_definitions(VRBenchmarks PRIVATE TOVAN_MONO_BENCH_DATA="${MONO_BENCH_DATA}")
    target_compile_options(VRBenchmarks PRIVATE -O2)
endif()
