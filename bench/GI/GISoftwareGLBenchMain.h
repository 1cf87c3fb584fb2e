#pragma once
// The start of the GI benchmarks that draw on Mesa's software renderer: the shader runtime, the
// renderer's environment and capabilities, packed-shader drawing in the given colour space, then
// the scenario on the GL device (which runs the benchmarks and answers the exit code). The
// process ends with _exit: the device and its driver are not torn down.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include "Runtime/Threads/ThreadId.h"

[[noreturn]] inline void RunGISoftwareGLBenchmarks(int argc, char** argv, int32_t colorSpace, const cameragltest::SoftwareGLScenario& scenario)
{
    setenv("LP_NUM_THREADS", "2", 0);
    benchmark::Initialize(&argc, argv);
    SetMainThreadId();
    EnsureShaderRuntime();
    rendertest::EnsureRendererEnvironment();
    CreateGraphicsCapsInstance();
    if (!FastPropertyName::RegistryExists())
        FastPropertyName::InitializeRegistry();
    cameragltest::InstallPackedShaderDrawing(colorSpace);
    cameragltest::SoftwareGLRun options;
    options.renderTextures = true;
    const int result = cameragltest::RunOnSoftwareGL(options, scenario);
    benchmark::Shutdown();
    fflush(stdout);
    _exit(result);
}
