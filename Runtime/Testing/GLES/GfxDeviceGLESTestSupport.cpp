/*
 * Puts the GL device on an EGL context and gives tests helpers to compile, link and bind programs
 * on it. DeviceOnEgl points the GL loader at EGL, rebuilds the capabilities, installs the platform
 * hooks and only then creates the device; calling Init is left to the test. For a threaded run,
 * device and context leave that struct for a client's worker through a one-shot factory. The
 * hooks, the swap count and the handed-over pointer are process-wide, so setups share them.
 */
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/GpuProgram.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Interface/TextureIdMap.h"
#include "Runtime/GfxDevice/Interface/ThreadableGfxDevice.h"
#include "Runtime/GfxDeviceShared/PassProgramValues.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLLoader.h"
#include "Runtime/Testing/GLES/GLTestConstants.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
uint32_t s_SwapCount;

// Switches nothing: it succeeds only when the requested context is already current, so a null
// request is refused.
bool EglMakeCurrent(void* window, void* context)
{
    (void)window;
    return context != nullptr && context == EglContext::LoaderCurrentContext();
}

// Borrowed, not owned: the EglContext has to outlive the calls that reach the movable hook.
EglContext* s_MovableEgl = nullptr;

bool EglMoveCurrent(void* window, void* context)
{
    (void)window;
    if (s_MovableEgl == nullptr)
        return false;
    if (context == nullptr)
    {
        s_MovableEgl->ReleaseFromThisThread();
        return true;
    }
    // The comparison comes first, so a foreign context is refused without changing what is current
    // on this thread.
    return context == s_MovableEgl->GetContext() && s_MovableEgl->MakeCurrentOnThisThread();
}

void CountSwap(void*)
{
    ++s_SwapCount;
}

}

void InstallEglGraphicsContextPlatform()
{
    GraphicsContextPlatform platform = GraphicsContextPlatform();
    platform.makeCurrent = &EglMakeCurrent;
    platform.swapWindow = &CountSwap;
    platform.currentContext = &EglContext::LoaderCurrentContext;
    SetGraphicsContextPlatform(&platform);
}

void InstallMovableEglGraphicsContextPlatform(EglContext& egl)
{
    s_MovableEgl = &egl;
    GraphicsContextPlatform platform = GraphicsContextPlatform();
    platform.makeCurrent = &EglMoveCurrent;
    platform.swapWindow = &CountSwap;
    platform.currentContext = &EglContext::LoaderCurrentContext;
    SetGraphicsContextPlatform(&platform);
}

namespace
{
GfxDeviceGLES* s_HandedOver = nullptr;

// The device made before the client: the client's worker takes it over as its real device.
GfxDevice* HandOverTheDevice(int32_t, uint32_t)
{
    // The pointer is cleared as it is returned, so a second call gives null and not a second owner
    // of the same device.
    GfxDevice* device = s_HandedOver;
    s_HandedOver = nullptr;
    return device;
}
} // namespace

GfxDevice* CreateThreadedClientOnEgl(DeviceOnEgl& run)
{
    InstallMovableEglGraphicsContextPlatform(run.egl);
    // An EGL context can be current on only one thread at a time, so this thread has to let go
    // before the worker can take it.
    run.egl.ReleaseFromThisThread();
    s_HandedOver = run.device;
    // Once this is null, the destructor of run no longer deletes the device.
    run.device = nullptr;
    SetBackEndFactory(&HandOverTheDevice);
    GfxDevice* client = CreateGfxDeviceClient(kGfxRendererOpenGLCore, kGfxCreateThreaded);
    SetBackEndFactory(nullptr);
    return client;
}

std::vector<uint8_t> ReadAndRemoveFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (FILE* file = fopen(path.c_str(), "rb"))
    {
        uint8_t block[4096];
        size_t got = 0;
        // A short read does not end the loop, only an empty one does: a file of 10000 bytes
        // arrives as 4096, 4096 and 1808 bytes, then 0.
        while ((got = fread(block, 1, sizeof(block), file)) > 0)
            bytes.insert(bytes.end(), block, block + got);
        fclose(file);
    }
    remove(path.c_str());
    return bytes;
}

uint32_t EglPlatformSwapCount()
{
    return s_SwapCount;
}

DeviceOnEgl::DeviceOnEgl(EglContextApi api, bool withMaster, int surfaceSize) : egl(api, surfaceSize)
{
    // Without a current context the device stays null, which the destructor accepts; callers find
    // out through Ready.
    if (!egl.IsCurrent())
        return;
    SetGLLoader(&EglContext::LoaderProcAddress, &EglContext::LoaderCurrentContext);
    DestroyGraphicsCapsInstance();
    CreateGraphicsCapsInstance();
    if (!FastPropertyName::RegistryExists())
        FastPropertyName::InitializeRegistry();
    if (!TextureIdMap::Exists())
        TextureIdMap::Initialize();
    InstallEglGraphicsContextPlatform();
    if (withMaster)
    {
        GraphicsContextHandle master = new GraphicsContextRecord;
        master->context = EglContext::LoaderCurrentContext();
        SetMasterGraphicsContext(master);
    }
    device = TOVAN_NEW(GfxDeviceGLES, kMemGfxDevice)(kMemGfxDevice);
}

DeviceOnEgl::~DeviceOnEgl()
{
    // Members are destroyed after this body, so the EGL context object still exists while the
    // device is deleted. The hooks go last, so the device can still use them on its way out.
    if (device != nullptr)
        TOVAN_DELETE(device, kMemGfxDevice);
    SetGraphicsContextPlatform(nullptr);
}

namespace
{
uint32_t CompileTestShader(GLFunctionsGLES& api, uint32_t stage, const char* source)
{
    const uint32_t shader = api.gl.glCreateShader(stage);
    api.gl.glShaderSource(shader, 1, &source, nullptr);
    api.gl.glCompileShader(shader);
    // Starting at 0 makes a query that writes nothing count as a failed compile.
    GLint status = 0;
    api.gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == 0)
    {
        char log[2048] = {};
        api.gl.glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        fprintf(stderr, "compile failed: %s\n", log);
        return 0;
    }
    return shader;
}
}

uint32_t LinkTestProgram(GLFunctionsGLES& api, const char* vertexSource, const char* fragmentSource)
{
    const uint32_t vertex = CompileTestShader(api, GL_VERTEX_SHADER, vertexSource);
    const uint32_t fragment = CompileTestShader(api, GL_FRAGMENT_SHADER, fragmentSource);
    // Both stages are compiled before this test, so one run prints the logs of both when both are
    // broken.
    if (vertex == 0 || fragment == 0)
        return 0;
    const uint32_t program = api.gl.glCreateProgram();
    api.gl.glAttachShader(program, vertex);
    api.gl.glAttachShader(program, fragment);
    api.gl.glLinkProgram(program);
    GLint status = 0;
    api.gl.glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == 0)
    {
        char log[2048] = {};
        api.gl.glGetProgramInfoLog(program, sizeof(log), nullptr, log);
        fprintf(stderr, "link failed: %s\n", log);
        return 0;
    }
    return program;
}

// One source holds both stages, selected by the VERTEX and FRAGMENT defines. Each matrix is four
// column vectors, and the world translation column is added unscaled, so the w of the input
// position has no effect. With identity axes and a fourth column of (2, 0, 0, 1), the position (1,
// 0, 0) lands at world x = 3.
const char kWorldRedProgram[] =
    "#version 150\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "uniform vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4];\n"
    "uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];\n"
    "void main()\n"
    "{\n"
    "    vec4 world = hlslcc_mtx4x4tovan_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1] * in_POSITION0.y\n"
    "               + hlslcc_mtx4x4tovan_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4tovan_ObjectToWorld[3];\n"
    "    gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * world.x + hlslcc_mtx4x4tovan_MatrixVP[1] * world.y\n"
    "               + hlslcc_mtx4x4tovan_MatrixVP[2] * world.z + hlslcc_mtx4x4tovan_MatrixVP[3] * world.w;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "out vec4 color;\n"
    "void main() { color = vec4(1.0, 0.0, 0.0, 1.0); }\n"
    "#endif\n";

void BindPassProgram(GfxDevice& device, GpuProgram* program, const CreateGpuProgramOutput& output, const ShaderPropertySheet* properties)
{
    const PassStageEntry entry = {program, output.createdParameters};
    GpuProgramShaderPass pass;
    // The pass only points at the local entry, so it must not be kept beyond this function.
    pass.stages[kShaderStageFragment] = &entry;
    if (ThreadableGfxDevice* threadable = dynamic_cast<ThreadableGfxDevice*>(&device))
        threadable->SetShaders(pass, properties);
    else
        device.SetShadersMainThread(pass, properties, nullptr);
}
