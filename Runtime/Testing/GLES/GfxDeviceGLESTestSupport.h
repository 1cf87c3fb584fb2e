#pragma once
// The GL device on Mesa's software renderer: an EGL context stands in for the window's master
// context, behind the context module's platform hooks. Use inside a child process (RunInChild):
// the device, the capabilities and the context module are process-wide.
//   DeviceOnEgl run(EglContextApi::DesktopCore45);
//   if (!run.Ready()) return 10;
//   if (!run.device->Init(12)) return 11;
#include <cstdio>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/EglContext.h"

// Hooks that make the EGL context the window system's: make-current succeeds only for it.
void InstallEglGraphicsContextPlatform();
uint32_t EglPlatformSwapCount();
// The same, with the context moving between threads as a threaded device client moves the
// device: make-current takes it on the calling thread, (null, null) releases it there.
void InstallMovableEglGraphicsContextPlatform(EglContext& egl);

class GfxDevice;
class GpuProgram;
class ShaderPropertySheet;
struct CreateGpuProgramOutput;

struct DeviceOnEgl
{
    // withMaster false leaves no master context (Init then fails).
    explicit DeviceOnEgl(EglContextApi api, bool withMaster = true, int surfaceSize = EglContext::kSurfaceSize);
    ~DeviceOnEgl();
    bool Ready() const { return egl.IsCurrent(); }

    EglContext egl;
    GfxDeviceGLES* device = nullptr;
};

// Hands the initialised device of `run` to a new threaded device client, whose render worker takes
// the context over when it starts; the client owns the device from then on (run.device is
// cleared). Null when the client could not be made. For a child process, which exits with it.
GfxDevice* CreateThreadedClientOnEgl(DeviceOnEgl& run);

// The bytes of the file at `path` (none when it cannot be read); the file is removed.
std::vector<uint8_t> ReadAndRemoveFile(const std::string& path);

// Binds a program created by the device as the fragment stage's pass: a threadable device takes
// the pass itself, a device client as the main thread's call.
void BindPassProgram(GfxDevice& device, GpuProgram* program, const CreateGpuProgramOutput& output, const ShaderPropertySheet* properties);

// For checks inside a child (the GL device tests' name for CHILD_CHECK_CODE).
#define GLES_CHILD_CHECK(condition, code) CHILD_CHECK_CODE(condition, code)

// Compiles and links a vertex and a fragment source; 0 (with the info log printed) on failure.
uint32_t LinkTestProgram(GLFunctionsGLES& api, const char* vertexSource, const char* fragmentSource);

// A program that moves positions through the built-in object-to-world and view-projection matrices
// the way translated shader code reads them, drawing every fragment red.
extern const char kWorldRedProgram[];
