// The module's registration: the script call, the interface object and the end-of-frame slot.
#include "Modules/ScreenCapture/ScreenCapture.h"

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Modules/EngineModules.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"

void ShutdownScreenshotWriter();

namespace
{
// The player loop slot that runs after the frame has been rendered and before the device ends it.
const int32_t kScreenCaptureSlot = 99;

// The global qualifier on both forwards is required: an unqualified call would find the member of
// the same name and recurse without end.
class ScreenCaptureModuleInterface : public ScreenCaptureInterface
{
public:
    bool IsScreenshotPending() override { return ::IsScreenshotPending(); }
    void ProcessPendingScreenshot() override { ::ProcessPendingScreenshot(); }
};

void ScreenCaptureStage()
{
    // When the rendering stage is off, nothing here consumes the request, so it stays pending for
    // a later frame.
    if (IsRenderingStageEnabled())
        ProcessPendingScreenshot();
}

void ScreenCapture_CaptureScreenshot(ScriptingStringArg filename, int superSize)
{
    // The UTF-8 copy is a local, so the pointer handed on is valid only for the duration of the
    // call.
    const core::string path = ScriptingStringArgToUtf8(filename);
    RequestScreenshot(path.c_str(), superSize);
}

// The pair of null pointers ends the table and must stay last.
const InternalCallEntry kScreenCaptureCalls[] = {
    {"TovanEngine.ScreenCapture::CaptureScreenshot", reinterpret_cast<const void*>(ScreenCapture_CaptureScreenshot)},
    {nullptr, nullptr},
};

void RegisterScreenCaptureBindings() { RegisterInternalCallBlock(kScreenCaptureCalls); }

void StartScreenCaptureModule()
{
    // Allocated here and deleted at shutdown, both under kMemScreenCapture.
    SetScreenCaptureInterface(TOVAN_NEW(ScreenCaptureModuleInterface, kMemScreenCapture)());
    (void)INSTALL_PLAYER_LOOP_SLOT(kScreenCaptureSlot, ScreenCaptureStage, "ScreenCapture");
}

void ShutdownScreenCaptureModule()
{
    // The slot is cleared first, so the stage can't run against a module that is going away.
    ClearPlayerLoopSlot(kScreenCaptureSlot);
    ScreenCaptureInterface* module = GetScreenCaptureInterface();
    // Unpublished before the delete, so that GetScreenCaptureInterface can't return a dangling
    // pointer.
    SetScreenCaptureInterface(nullptr);
    TOVAN_DELETE(module, kMemScreenCapture);
    ShutdownScreenshotWriter();
}
} // namespace

DEFINE_ENGINE_MODULE(ScreenCapture, RegisterScreenCaptureBindings, StartScreenCaptureModule, ShutdownScreenCaptureModule)
