// Plug-in events from command buffers: callbacks inside a plug-in the player loaded run on the
// device, and an address that no loaded plug-in holds is refused when recorded and when run.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Settings/NativePluginRegistry.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Drives plug-in events from recording to execution against a real shared library. SetUp loads it,
// finds its callbacks with dlsym and installs a recording device both globally and for the thread;
// the tests then record into one buffer and run it through Execute. The registry of native
// plug-ins outlives a test, so it is reset before and after, and a test must register the library
// itself before recording accepts its callbacks.
class CommandBufferPluginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureShaderRuntime();
        ClearLogMessageOnceSet();
        ResetNativePluginRegistryForTests();
        plugin = dlopen(TOVAN_TEST_RENDER_EVENT_PLUGIN, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(plugin, nullptr) << dlerror();
        callback = dlsym(plugin, "TestOnRenderEvent");
        calls = reinterpret_cast<int (*)()>(dlsym(plugin, "TestRenderEventCalls"));
        lastEvent = reinterpret_cast<int (*)()>(dlsym(plugin, "TestLastRenderEvent"));
        buffer = RenderingCommandBuffer::Create(kMemRenderer);
        SetGfxDevice(&device);
        SetThreadGfxDevice(&device);
    }
    void TearDown() override
    {
        // The device is a member of the fixture and dies with it, so both pointers to it are
        // cleared first.
        SetThreadGfxDevice(nullptr);
        SetGfxDevice(nullptr);
        // The buffer is still null when the plug-in failed to load, because that assertion leaves
        // SetUp early while TearDown still runs.
        if (buffer != nullptr)
            buffer->Release();
        ResetNativePluginRegistryForTests();
    }
    void Execute()
    {
        ShaderPassContext context;
        RenderNodeQueue queue(kMemTempAlloc);
        buffer->Execute(context, queue, 0, nullptr);
        buffer->ReleaseAfterExecution();
    }

    RecordingGfxDevice device;
    void* plugin = nullptr;
    void* callback = nullptr;
    int (*calls)() = nullptr;
    int (*lastEvent)() = nullptr;
    RenderingCommandBuffer* buffer = nullptr;
};
}

TEST_F(CommandBufferPluginTest, EventsOfALoadedPluginRunOnce)
{
    LogCapture log;
    EXPECT_FALSE(buffer->IssuePluginEvent(callback, 7)) << "not registered yet: only a library the player loaded counts";
    RegisterNativePlugin(plugin);
    ASSERT_TRUE(buffer->IssuePluginEvent(callback, 7));
    // The counter lives in the library, which TearDown leaves loaded, so it may already hold calls
    // from earlier tests. Differences are compared, not totals.
    const int before = calls();
    Execute();
    EXPECT_EQ(calls() - before, 1);
    EXPECT_EQ(lastEvent(), 7);
    // The single error belongs to the refusal before registration; recording and running the
    // accepted event add none.
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
}

TEST_F(CommandBufferPluginTest, ACallbackNoLongerInsideAPluginIsSkippedAtExecution)
{
    RegisterNativePlugin(plugin);
    ASSERT_TRUE(buffer->IssuePluginEventAndData(callback, 3, nullptr));
    // The stream now holds an address that was valid when recorded but lies in no registered
    // plug-in, so execution has to check it again.
    ResetNativePluginRegistryForTests();
    LogCapture log;
    const int before = calls();
    Execute();
    Execute();
    EXPECT_EQ(calls(), before);
    // Two runs give one error because the message is logged once, which is why SetUp clears the
    // set of messages already logged.
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
}

TEST_F(CommandBufferPluginTest, CustomBlitsHandThePluginTheirRecord)
{
    RegisterNativePlugin(plugin);
    void* withData = dlsym(plugin, "TestOnRenderEventAndData");
    auto recordWord = reinterpret_cast<unsigned (*)(int)>(dlsym(plugin, "TestLastRecordWord"));
    const RenderTargetIdentifier none{0, -1, 0};
    ASSERT_TRUE(buffer->IssuePluginCustomBlit(withData, 5, none, none, 6, 7));
    Execute();
    EXPECT_EQ(lastEvent(), 5);
    // Source id, padding, destination surface (two words), command, parameter, flags, padding.
    EXPECT_EQ(recordWord(0), 0u);
    // The surface pointer fills words 2 and 3, so the command lands in word 4.
    EXPECT_EQ(recordWord(4), 5u);
    EXPECT_EQ(recordWord(5), 6u);
    EXPECT_EQ(recordWord(6), 7u);
}
