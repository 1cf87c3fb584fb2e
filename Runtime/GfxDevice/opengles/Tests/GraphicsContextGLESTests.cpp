// The context module over stand-in window-system hooks: activation and its device notification,
// destruction (the master is refused), reverting to the master, presenting, and the display list.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsContextGLES.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threads/ThreadId.h"

namespace
{
// What the stand-in window system was asked.
struct WindowSystemLog
{
    // The answer each make-current gives. While it is false, currentContext keeps the value it had
    // before the attempt.
    bool makeCurrentSucceeds = true;
    void* currentContext = nullptr;
    std::vector<void*> madeCurrent;
    std::vector<void*> deleted;
    std::vector<void*> swapped;
    int32_t displayCount = 0;
};
// The hooks are plain function pointers and carry no fixture, so they reach the log through this
// pointer. It is valid only between SetUp and TearDown; a hook called outside that span would
// dereference null.
WindowSystemLog* s_WindowSystem;

// The attempt is recorded before its outcome is decided, so madeCurrent lists failed attempts too,
// while currentContext moves only on success.
bool StandInMakeCurrent(void*, void* context)
{
    s_WindowSystem->madeCurrent.push_back(context);
    if (s_WindowSystem->makeCurrentSucceeds)
        s_WindowSystem->currentContext = context;
    return s_WindowSystem->makeCurrentSucceeds;
}
void StandInDelete(void* context) { s_WindowSystem->deleted.push_back(context); }
void StandInSwap(void* window) { s_WindowSystem->swapped.push_back(window); }
void* StandInCurrent() { return s_WindowSystem->currentContext; }
int32_t StandInDisplayCount() { return s_WindowSystem->displayCount; }

// Each test gets a fresh fixture and so an empty log. It starts with the master both registered
// and current, and with no make-current recorded: SetUp sets the handles without activating
// anything.
class GraphicsContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetMainThreadIdIfUnset();
        // The present advances the buffer pool, which reads the capabilities: whichever test of
        // this executable runs first, they exist.
        if (GetGraphicsCapsIfCreated() == nullptr)
            CreateGraphicsCapsInstance();
        s_WindowSystem = &windowSystem;
        GraphicsContextPlatform platform = GraphicsContextPlatform();
        platform.makeCurrent = &StandInMakeCurrent;
        platform.deleteContext = &StandInDelete;
        platform.swapWindow = &StandInSwap;
        platform.currentContext = &StandInCurrent;
        platform.displayCount = &StandInDisplayCount;
        SetGraphicsContextPlatform(&platform);
        master = MakeContext(0x100);
        SetMasterGraphicsContext(master);
        SetCurrentGraphicsContext(master);
    }
    void TearDown() override
    {
        // A test's recording device is a local of its body and is already gone here, so the global
        // pointer to it is dropped first.
        SetGfxDevice(nullptr);
        SetCurrentGraphicsContext(nullptr);
        DestroyMasterGraphicsContext();
        SetGraphicsContextPlatform(nullptr);
        DestroyBufferManagerGLES();
        s_WindowSystem = nullptr;
    }
    // The addresses are only labels and are never dereferenced. The window is the context plus
    // one, so 0x100 pairs with window 0x101 and a test can tell which of the two reached a hook.
    static GraphicsContextHandle MakeContext(uintptr_t context)
    {
        GraphicsContextHandle handle = new GraphicsContextRecord;
        handle->window = reinterpret_cast<void*>(context + 1);
        handle->context = reinterpret_cast<void*>(context);
        return handle;
    }

    WindowSystemLog windowSystem;
    GraphicsContextHandle master = nullptr;
};
} // namespace

TEST_F(GraphicsContextTest, FailedActivationPrintsAndStillNotifiesAnOpenGLDevice)
{
    RecordingGfxDevice device;
    device.SetRenderer(17);
    SetGfxDevice(&device);
    windowSystem.makeCurrentSucceeds = false;
    ConsoleCapture console;
    EXPECT_FALSE(ActivateGraphicsContext(master));
    EXPECT_NE(console.Text().find("GLContext: failed to activate 0x100\n"), std::string::npos);
    EXPECT_EQ(device.Count("OnContextActivated"), 1u);
    // On the main thread the make-current is bracketed by the device's ownership.
    EXPECT_EQ(device.Count("AcquireThreadOwnership"), 1u);
    EXPECT_EQ(device.Count("ReleaseThreadOwnership"), 1u);
}

TEST_F(GraphicsContextTest, NotificationIsSkippedOnRequestAndForOtherRenderers)
{
    RecordingGfxDevice device;
    const int32_t renderers[] = {17, 4, 21};
    for (int32_t renderer : renderers)
    {
        device.SetRenderer(renderer);
        SetGfxDevice(&device);
        // One device serves all three renderers, so the counts restart here. The skipped
        // activation must leave the count at 0, so the 1 expected later for renderer 17 comes from
        // the second activation alone.
        device.ClearCalls();
        EXPECT_TRUE(ActivateGraphicsContext(master, true));
        EXPECT_EQ(device.Count("OnContextActivated"), 0u) << renderer;
        EXPECT_TRUE(ActivateGraphicsContext(master));
        EXPECT_EQ(device.Count("OnContextActivated"), renderer == 17 ? 1u : 0u) << renderer;
    }
}

TEST_F(GraphicsContextTest, DestroyingTheMasterIsRefused)
{
    LogCapture log;
    // The destroy call can null the handle it is given, so a copy is passed. An unchanged copy
    // shows the refusal, and the fixture's master stays usable for the checks and TearDown.
    GraphicsContextHandle handle = master;
    DestroyGraphicsContext(handle);
    EXPECT_TRUE(log.Contains("GetMasterGraphicsContext() == contextHandle"));
    EXPECT_EQ(handle, master);
    EXPECT_EQ(GetMasterGraphicsContext(), master);
    EXPECT_TRUE(windowSystem.deleted.empty());
    // Reads through the record, which must therefore still exist with its context untouched.
    EXPECT_EQ(master->context, reinterpret_cast<void*>(0x100));
}

TEST_F(GraphicsContextTest, DestroyingTheCurrentContextLeavesTheMasterCurrent)
{
    GraphicsContextHandle other = MakeContext(0x200);
    SetCurrentGraphicsContext(other);
    DestroyGraphicsContext(other);
    // A successful destroy nulls the caller's variable, unlike the refused one for the master.
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(GetCurrentGraphicsContext(), master);
    EXPECT_EQ(windowSystem.deleted, (std::vector<void*>{reinterpret_cast<void*>(0x200)}));

    // Capture starts only now, so the empty log speaks for the null handle alone: destroying it is
    // a silent no-op.
    LogCapture log;
    GraphicsContextHandle none = nullptr;
    DestroyGraphicsContext(none);
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(GraphicsContextTest, RevertToMaster)
{
    // Already the master: nothing happens.
    RevertToMasterGraphicsContext();
    EXPECT_TRUE(windowSystem.madeCurrent.empty());
    // No current context: the master only becomes current.
    SetCurrentGraphicsContext(nullptr);
    RevertToMasterGraphicsContext();
    EXPECT_EQ(GetCurrentGraphicsContext(), master);
    EXPECT_TRUE(windowSystem.madeCurrent.empty());
    // Another context: the master is made current and the other destroyed.
    SetCurrentGraphicsContext(MakeContext(0x300));
    RevertToMasterGraphicsContext();
    EXPECT_EQ(GetCurrentGraphicsContext(), master);
    // Exactly one entry, since neither of the two earlier reverts reached the make-current hook.
    EXPECT_EQ(windowSystem.madeCurrent, (std::vector<void*>{reinterpret_cast<void*>(0x100)}));
    EXPECT_EQ(windowSystem.deleted, (std::vector<void*>{reinterpret_cast<void*>(0x300)}));
}

TEST_F(GraphicsContextTest, PresentSwapsTheWindowAndAdvancesTheFrame)
{
    // The frame is compared with its starting value, not with a fixed number. A null handle must
    // neither swap nor advance it.
    const uint32_t frame = GetBufferManagerGLES()->GetCurrentFrame();
    PresentGraphicsContext(nullptr);
    EXPECT_TRUE(windowSystem.swapped.empty());
    EXPECT_EQ(GetBufferManagerGLES()->GetCurrentFrame(), frame);
    PresentGraphicsContext(master);
    // The swap receives the window, 0x101, and not the context, 0x100.
    EXPECT_EQ(windowSystem.swapped, (std::vector<void*>{reinterpret_cast<void*>(0x101)}));
    EXPECT_EQ(GetBufferManagerGLES()->GetCurrentFrame(), frame + 1);
}

TEST_F(GraphicsContextTest, MasterActivationAndLevels)
{
    EXPECT_TRUE(ActivateMasterGraphicsContext());
    GraphicsContextHandle kept = master;
    SetMasterGraphicsContext(nullptr);
    LogCapture log;
    EXPECT_FALSE(ActivateMasterGraphicsContext());
    EXPECT_TRUE(log.Contains("!ctx.IsValid()"));
    // The master is registered again so that TearDown can destroy it.
    SetMasterGraphicsContext(kept);
    EXPECT_EQ(GetRequestedOrDefaultGLLevel(), 12);
    EXPECT_TRUE(ReactivateCurrentGraphicsContext());
}

TEST_F(GraphicsContextTest, DisplayListWithoutSecondaryWindows)
{
    windowSystem.displayCount = 2;
    DisplayContextList displays;
    EXPECT_TRUE(displays.Resize());
    EXPECT_EQ(displays.Size(), 2);
    RecordingGfxDevice device;
    // With two displays the valid indices are 0 and 1, so 2 is out of range. Index 0 is in range
    // but has no secondary window; both are refused before any context or device call.
    EXPECT_FALSE(displays.SetRenderTarget(2, device));
    EXPECT_FALSE(displays.SetRenderTarget(0, device));
    EXPECT_FALSE(displays.ActivateDisplay(0));
    EXPECT_FALSE(displays.PresentAll());
    EXPECT_TRUE(windowSystem.madeCurrent.empty());
    EXPECT_TRUE(device.Calls().empty());
    windowSystem.displayCount = 0;
    EXPECT_FALSE(displays.Resize());
}
