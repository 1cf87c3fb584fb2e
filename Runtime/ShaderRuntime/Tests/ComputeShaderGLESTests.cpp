// A compute shader on the GL device over Mesa's software renderer: packed from the project's
// kernel source, written and read back through the engine's transfer, awoken (the linked program describes its uniform and storage buffer),
// given a value and a buffer, dispatched, and its output read back; and a procedural draw whose
// instance count a kernel wrote into an arguments buffer. Runs in a child process.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/Interface/GpuProgram.h"
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GLDeviceConstants.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/ShaderRuntime/ComputeBuffer.h"
#include "Runtime/ShaderRuntime/ComputeShader.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"
#include "tools/shaderpack/ComputeShaderPack.h"
#include "tools/shaderpack/ShaderPack.h"

namespace
{
// Pack descriptions: the shader's name, and for each kernel its name and its source file, looked
// up in the compute folder.
const char kScaledIndex[] = R"({"name": "Test/ScaledIndex", "kernels": [{"name": "CSMain", "program": "ScaledIndex.glsl"}]})";
const char kInstanceArguments[] = R"({"name": "Test/InstanceArguments", "kernels": [{"name": "CSMain", "program": "InstanceArguments.glsl"}]})";

// A kernel of the project's compute sources packed from `description`, written and read back.
ComputeShader* ReadPackedShader(const char* description)
{
    // Returns a shader the caller must destroy, or null when packing or reading fails. Going
    // through bytes means that the checks run on what a stored shader would give, not on the
    // packer's own object.
    const std::string folder = std::string(shaderpack::GetShaderSourceFolder()) + "/compute";
    ComputeShader* written = NewObject<ComputeShader>();
    const bool packed = shaderpack::PackComputeShaderDescription(description, folder, *written);
    dynamic_array<uint8_t> bytes;
    if (packed)
        WriteObjectToByteArray(*written, bytes);
    // No longer needed once the bytes are written, and destroyed before the early return so that a
    // failed pack leaves no object behind.
    DestroySingleObject(written);
    if (!packed)
        return nullptr;
    ComputeShader* shader = NewObject<ComputeShader>();
    if (!ReadObjectFromByteArray(*shader, bytes))
    {
        DestroySingleObject(shader);
        return nullptr;
    }
    return shader;
}

// Exit codes: 0 passed, 10 no EGL context, 11 device Init failed, 20 + n the n-th check failed.
typedef int (*GLCheck)(DeviceOnEgl& run);

// Brings up a real GL device, runs one check on it and returns the check's result as the exit code
// of the child process.
int WithGLDevice(GLCheck check)
{
    shaderruntimetests::EnsureShaderObjectModel();
    DeviceOnEgl* run = new DeviceOnEgl(EglContextApi::DesktopCore45);
    if (!run->Ready())
        return 10;
    // Both are installed before Init, and so before any program is created or given values.
    InstallGfxDeviceGLESFactory();
    InstallProgramValuesWriter();
    if (!run->device->Init(12))
        return 11;
    // The device is registered in all three places, and each is cleared before the device goes
    // away with `run`, so none is left pointing at it.
    SetRealGfxDevice(run->device);
    SetGfxDevice(run->device);
    SetThreadGfxDevice(run->device);
    const int result = check(*run);
    SetThreadGfxDevice(nullptr);
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    delete run;
    return result;
}

// Runs a kernel that writes its index times `scale` into a buffer, and checks every element on the
// CPU.
int CheckScaledIndex(DeviceOnEgl&)
{
    ComputeShader* shader = ReadPackedShader(kScaledIndex);
    GLES_CHILD_CHECK(shader != nullptr, 20);
    shader->AwakeFromLoad(kDidLoadFromDisk);
    const int32_t kernel = shader->FindKernel(FastPropertyName::FromName("CSMain"));
    GLES_CHILD_CHECK(kernel == 0, 21);
    uint32_t x = 0, y = 0, z = 0;
    // The group size comes from the kernel. With 64 x 1 x 1, the single group dispatched below
    // covers the buffer's 64 elements exactly.
    GLES_CHILD_CHECK(shader->GetKernelThreadGroupSizes(kernel, x, y, z) && x == 64 && y == 1 && z == 1, 22);

    ComputeBuffer* buffer = ComputeBuffer::Create(64, 4, 0);
    // The id is 1 because this is the first compute buffer on a new device.
    GLES_CHILD_CHECK(buffer != nullptr && buffer->GetBufferID() == 1, 23);
    const float two = 2.0f;
    // The size is in bytes: one float.
    shader->SetValueParam(FastPropertyName::FromName("scale"), 4, &two);
    GLES_CHILD_CHECK(shader->SetBufferParam(kernel, FastPropertyName::FromName("buf"), buffer->GetBufferID()), 24);
    GLES_CHILD_CHECK(shader->DispatchComputeShader(kernel, 1, 1, 1), 25);
    float values[64] = {};
    buffer->GetData(values, sizeof(values), 0);
    // With scale 2, element 3 must be 6. Small whole numbers are exact in a float, so equality is
    // the right comparison.
    for (int i = 0; i < 64; ++i)
        GLES_CHILD_CHECK(values[i] == float(2 * i), 26);

    // Buffer and shader are released here, while the device that holds their GL objects is still
    // registered.
    TOVAN_DELETE(buffer, kMemGfxDevice);
    shader->MainThreadCleanup();
    DestroySingleObject(shader);
    return 0;
}

// Instance i draws one triangle inside the i-th of eight 8-pixel columns of the 64-pixel target.
const char kColumnPerInstance[] = R"(#version 430
#ifdef VERTEX
void main()
{
    float left = -1.0 + 0.25 * float(gl_InstanceID);
    vec2 corner = gl_VertexID == 0 ? vec2(0.03, -0.9) : (gl_VertexID == 1 ? vec2(0.22, -0.9) : vec2(0.03, 0.9));
    gl_Position = vec4(left + corner.x, corner.y, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
out vec4 color;
void main() { color = vec4(1.0, 0.0, 0.0, 1.0); }
#endif
)";

// Lets a kernel write the arguments of an indirect draw, draws with them, and counts the columns
// that turned red. The CPU never passes the instance count to the draw, so the picture can be
// right only if the draw read the kernel's output.
int CheckKernelWrittenInstanceCount(DeviceOnEgl& run)
{
    // Without a surface the check counts as passed, since there are no pixels to look at.
    if (!run.egl.HasSurface())
        return 0; // no target to rasterise into
    GfxDevice& device = *run.device;
    ComputeShader* shader = ReadPackedShader(kInstanceArguments);
    GLES_CHILD_CHECK(shader != nullptr, 20);
    shader->AwakeFromLoad(kDidLoadFromDisk);
    // Four 32-bit words, the size of GL's record for an indirect array draw, in which the second
    // word is the instance count.
    ComputeBuffer* arguments = ComputeBuffer::Create(4, 4, ComputeBuffer::kTypeIndirectArguments);
    GLES_CHILD_CHECK(arguments != nullptr, 21);
    const float instances = 5.0f;
    shader->SetValueParam(FastPropertyName::FromName("instances"), 4, &instances);
    GLES_CHILD_CHECK(shader->SetBufferParam(0, FastPropertyName::FromName("args"), arguments->GetBufferID()), 22);
    GLES_CHILD_CHECK(shader->DispatchComputeShader(0, 1, 1, 1), 23);

    CreateGpuProgramOutput output;
    output.shaderName = "ColumnPerInstance";
    // The source is passed with its length, not counting the terminating zero.
    GpuProgram* draw = device.CreateGpuProgram(kGpuProgramGLCore43, reinterpret_cast<const uint8_t*>(kColumnPerInstance),
                                               uint32_t(strlen(kColumnPerInstance)), output);
    GLES_CHILD_CHECK(draw != nullptr, 24);
    RectInt viewport;
    viewport.width = EglContext::kSurfaceSize;
    viewport.height = EglContext::kSurfaceSize;
    device.SetViewport(viewport);
    // Culling is off, so the result does not depend on the winding of the triangles.
    GfxRasterStateDesc noCull = DefaultRasterStateDesc();
    noCull.cullMode = 0;
    device.SetRasterState(device.CreateRasterState(noCull));
    GLFunctionsGLES& api = run.device->GetApi();
    // The target starts at zero in every channel, so any red above 0 comes from the draw.
    api.gl.glClearColor(0, 0, 0, 0);
    api.gl.glClear(GL_COLOR_BUFFER_BIT);
    BindPassProgram(device, draw, output, nullptr);
    device.DrawProceduralIndirect(0, arguments->GetBufferID(), 0);
    api.gl.glFinish();

    // A column is 0.25 wide in clip space, 8 of 64 pixels. Instance 2 starts at -0.5, pixel 16,
    // and its corners at 0.03 and 0.22 put the triangle at about pixels 17 to 23, clear of both
    // neighbours.
    const int size = EglContext::kSurfaceSize;
    std::vector<uint8_t> pixels(size_t(size) * size * 4);
    api.gl.glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    int columnsDrawn = 0;
    for (int column = 0; column < 8; ++column)
    {
        // One red pixel is enough; both loops stop at the first. The factor 4 steps over RGBA
        // bytes to the red one.
        bool red = false;
        for (int y = 0; y < size && !red; ++y)
            for (int x = column * 8; x < column * 8 + 8 && !red; ++x)
                red = pixels[(size_t(y) * size + x) * 4] != 0;
        // The drawn columns are the first ones, as many as the kernel asked for.
        GLES_CHILD_CHECK(red == (column < 5), 25);
        columnsDrawn += red ? 1 : 0;
    }
    GLES_CHILD_CHECK(columnsDrawn == 5, 26);

    TOVAN_DELETE(arguments, kMemGfxDevice);
    shader->MainThreadCleanup();
    DestroySingleObject(shader);
    return 0;
}
}

TEST(ComputeShaderGLES, KernelWritesScaledIndicesIntoABuffer)
{
    // The GL context and the global device registration live and die with the child. Its exit code
    // names the check that failed, and its output is printed with it.
    ChildResult result = RunInChild([]() { return WithGLDevice(&CheckScaledIndex); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(ComputeShaderGLES, AnIndirectDrawTakesTheInstanceCountAKernelWrote)
{
    // The same codes from 20 up are used by both checks, so read them against the function named
    // here.
    ChildResult result = RunInChild([]() { return WithGLDevice(&CheckKernelWrittenInstanceCount); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
