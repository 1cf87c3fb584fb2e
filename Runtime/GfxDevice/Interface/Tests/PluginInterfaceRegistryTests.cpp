// The interface registry native plug-ins get, its graphics interface and the rendering-extension
// queries. Event ids and the callback array are process-wide: those cases run in a child.
#include <gtest/gtest.h>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/Interface/PluginInterfaceRegistry.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Looks the interface up again on each call, so a test gets whatever the registry holds at that
// moment. The result is dereferenced unchecked; the first test asserts that the lookup is not
// null.
const PluginGraphicsInterface& Graphics()
{
    return *static_cast<const PluginGraphicsInterface*>(GetPluginInterfaceRegistry()->GetInterfaceByGuidHalves(kPluginGraphicsGuid.high, kPluginGraphicsGuid.low));
}

void DeviceEventA(int32_t) {}
void DeviceEventB(int32_t) {}

int s_QueryCalls = 0;
bool AnswerFalse(int32_t)
{
    ++s_QueryCalls;
    return false;
}
bool AnswerTrue(int32_t)
{
    ++s_QueryCalls;
    return true;
}

class PluginInterfaceRegistryTest : public ::testing::Test
{
protected:
    // Registrations point at locals of the test bodies, so they have to be dropped before the next
    // case looks at the registry.
    void TearDown() override { ResetPluginInterfacesForTests(); }
};
}

TEST_F(PluginInterfaceRegistryTest, TheGraphicsInterfaceIsThereFromTheStartAndFirstRegistrationsStay)
{
    PluginInterfaceRegistry& registry = *GetPluginInterfaceRegistry();
    // The halves are spelled out so that a change of kPluginGraphicsGuid fails here; a lookup
    // through the constant alone would still pass.
    ASSERT_NE(nullptr, registry.GetInterfaceByGuidHalves(0x7cba0a9ca4ddb544ull, 0x8c5ad4926eb17b11ull));
    EXPECT_EQ(registry.GetInterfaceByGuid(kPluginGraphicsGuid), registry.GetInterfaceByGuidHalves(kPluginGraphicsGuid.high, kPluginGraphicsGuid.low));

    int first = 0;
    int second = 0;
    const PluginGuid guid = {1, 2};
    EXPECT_EQ(nullptr, registry.GetInterfaceByGuid(guid));
    registry.RegisterInterfaceByGuid(guid, &first);
    // Goes in through the other entry point under the same key, which shows that both share one
    // table and that a later registration does not replace the first.
    registry.RegisterInterfaceByGuidHalves(1, 2, &second);
    EXPECT_EQ(&first, registry.GetInterfaceByGuid(guid));
    EXPECT_EQ(&first, registry.GetInterfaceByGuidHalves(1, 2));
    // Ordered by both halves: the same high half with another low half is another GUID.
    EXPECT_EQ(nullptr, registry.GetInterfaceByGuidHalves(1, 3));
}

TEST_F(PluginInterfaceRegistryTest, RendererAndEventIdsInAFreshProcess)
{
    ChildResult result = RunInChild([]() {
        CHILD_CHECK_CODE(Graphics().GetRendererForPlugins() == 4, 20);
        SetRendererForPlugins(17);
        CHILD_CHECK_CODE(Graphics().GetRendererForPlugins() == 17, 21);
        CHILD_CHECK_CODE(Graphics().ReserveEventIds(10) == 19, 22);
        CHILD_CHECK_CODE(Graphics().ReserveEventIds(1) == 20, 23);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST_F(PluginInterfaceRegistryTest, DeviceEventCallbacksFillTheArrayAndRemoveOneEntryAtATime)
{
    ChildResult result = RunInChild([]() {
        CallbackArray<int32_t>& callbacks = GetGlobalCallbacks().gfxDeviceEvent;
        callbacks.Clear();
        Graphics().AddDeviceEventCallback(&DeviceEventA);
        Graphics().AddDeviceEventCallback(&DeviceEventB);
        Graphics().AddDeviceEventCallback(&DeviceEventA);
        // Removal takes the first match and closes the gap: A, B, A becomes B, A. Removing the
        // last match, or filling the hole with the last entry, would leave A, B and fail the
        // checks below.
        Graphics().RemoveDeviceEventCallback(&DeviceEventA);
        CHILD_CHECK_CODE(callbacks.GetCount() == 2, 20);
        CHILD_CHECK_CODE(callbacks.GetEntry(0).function == reinterpret_cast<void*>(&DeviceEventB), 21);
        CHILD_CHECK_CODE(callbacks.GetEntry(1).function == reinterpret_cast<void*>(&DeviceEventA), 22);

        while (callbacks.GetCount() < 65)
            Graphics().AddDeviceEventCallback(&DeviceEventB);
        // Capture starts once the array holds 65 entries, so the message can only come from the
        // add that no longer fits, and the count must stay at 65.
        LogCapture log;
        Graphics().AddDeviceEventCallback(&DeviceEventA);
        CHILD_CHECK_CODE(log.Contains("Callback registration failed. Increase kMaxCallback."), 23);
        CHILD_CHECK_CODE(callbacks.GetCount() == 65, 24);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST_F(PluginInterfaceRegistryTest, QueriesFollowTheirMode)
{
    struct Case
    {
        RenderingExtQueryFunction first;
        RenderingExtQueryFunction second;
        int32_t mode;
        bool expected;
        int calls;
    };
    // With no query function the answer is false in mode 0 as well as in mode 1. Otherwise mode 0
    // is true when neither says true, mode 1 when one does, and two true answers give false in
    // mode 2. Both functions run even after a true; mode 3 runs neither.
    const Case cases[] = {
        {nullptr, nullptr, 1, false, 0},         {nullptr, nullptr, 0, false, 0},
        {&AnswerFalse, &AnswerFalse, 0, true, 2}, {&AnswerTrue, &AnswerFalse, 0, false, 2},
        {&AnswerTrue, &AnswerFalse, 1, true, 2}, {&AnswerFalse, &AnswerFalse, 1, false, 2},
        {&AnswerTrue, &AnswerTrue, 2, false, 2}, {&AnswerTrue, &AnswerTrue, 3, false, 0},
    };
    int library = 0;
    for (const Case& c : cases)
    {
        ResetPluginInterfacesForTests();
        if (c.first != nullptr)
            AddRenderingExtension(&library, nullptr, c.first);
        if (c.second != nullptr)
            AddRenderingExtension(&library, nullptr, c.second);
        // An extension without a query function must be passed over; it is present in each case
        // and adds nothing to the expected calls.
        AddRenderingExtension(&library, nullptr, nullptr);
        s_QueryCalls = 0;
        EXPECT_EQ(c.expected, QueryRenderingExtensions(16, c.mode)) << "mode " << c.mode;
        EXPECT_EQ(c.calls, s_QueryCalls) << "mode " << c.mode;
    }
}
