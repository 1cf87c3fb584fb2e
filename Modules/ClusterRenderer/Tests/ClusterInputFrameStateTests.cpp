// The cluster inputs' values in the frame state: 33 bytes per input after the clock state, a
// script's custom value carried to the receiving side, an axis input's value left to its device.
#include "Modules/ClusterInput/Bindings/ClusterInputBindings.h"
#include "Modules/ClusterInput/ClusterInputManager.h"
#include "Modules/ClusterRenderer/ClusterFrameSerializer.h"
#include "Modules/ClusterRenderer/Tests/ClusterTestSupport.h"
#include "Runtime/Core/Modules/ClusterRendererInterface.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/ManagerContext.h"

namespace
{
// A process outside any cluster as far as the script calls can tell: master, no node.
class StandaloneRenderer final : public ClusterRendererInterface
{
public:
    void InitializeFromCommandLine() override {}
    void SynchronizeFrame() override {}
    bool IsMasterOfCluster() const override { return true; }
    bool IsDisconnected() const override { return true; }
    void Shutdown() override {}
    int32_t GetNodeIndex() const override { return -1; }
    void SetNodeIndex(int32_t) override {}
};

class ClusterInputFrameStateTest : public clustertests::FrameStateManagersTest
{
protected:
    void SetUp() override
    {
        FrameStateManagersTest::SetUp();
        inputs = NewObject<ClusterInputManager>();
        SetManagerInContext(kClusterInputManagerSlot, inputs);
        previous = GetClusterRendererInterface();
        SetClusterRendererInterface(&renderer);
    }
    void TearDown() override
    {
        SetClusterRendererInterface(previous);
        SetManagerInContext(kClusterInputManagerSlot, nullptr);
        DestroySingleObject(inputs);
        FrameStateManagersTest::TearDown();
    }
    ClusterInputManager* inputs = nullptr;
    ClusterRendererInterface* previous = nullptr;
    StandaloneRenderer renderer;
};

TEST_F(ClusterInputFrameStateTest, TwoInputsAdd66BytesAndCarryACustomValue)
{
    dynamic_array<uint8_t> without(kMemTempAlloc);
    ClusterFrameSerializer().WriteFrameState(without);
    const core::string custom("Custom"), axis("Axis");
    ASSERT_TRUE(clusterinputcalls::AddInput(custom, core::string(""), core::string(""), 0, int32_t(ClusterInputType::Custom)));
    ASSERT_TRUE(clusterinputcalls::AddInput(axis, core::string("Joystick"), core::string(""), 0, int32_t(ClusterInputType::Axis)));
    clusterinputcalls::SetAxis(custom, 0.75f);
    clusterinputcalls::SetAxis(axis, 0.75f);
    EXPECT_EQ(clusterinputcalls::GetAxis(axis), 0.0f);

    dynamic_array<uint8_t> with(kMemTempAlloc);
    ClusterFrameSerializer().WriteFrameState(with);
    ASSERT_EQ(with.size(), without.size() + 66);
    float carried = 0.0f;
    memcpy(&carried, with.data() + without.size() + 1, sizeof(carried));
    EXPECT_EQ(carried, 0.75f);

    // The receiving side's own value is replaced by the sender's.
    clusterinputcalls::SetAxis(custom, -3.0f);
    ASSERT_EQ(ClusterFrameSerializer().ReadFrameState(with), FrameStateReadResult::kApplied);
    EXPECT_EQ(clusterinputcalls::GetAxis(custom), 0.75f);
    EXPECT_EQ(clusterinputcalls::GetAxis(axis), 0.0f);
}
} // namespace
