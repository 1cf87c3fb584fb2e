// The motion vectors pass on the recording device: when a camera gets the texture at all, which
// objects are drawn over the camera motion and with which values, and which depth the texture
// uses for the camera's target.
#include "Runtime/Camera/Deferred/Tests/DeferredPathTestFixture.h"
#include "Runtime/Camera/Deferred/MotionVectors.h"
#include <tuple>
#include <vector>

namespace
{
const int32_t kRTFormatRGHalf = 13;

struct SeenObject
{
    uint32_t node;
    float forceNoMotion;
    float hasLastPositionData;
};
std::vector<SeenObject>* s_SeenObjects = nullptr;

float GlobalFloat(const char* name)
{
    const ShaderPropertySheet* sheet = GetDefaultPassContext().properties;
    const int32_t index = sheet != nullptr ? sheet->Find(FastPropertyName::FromName(name), kShaderPropFloat) : -1;
    return index >= 0 ? sheet->GetFloatAt(index) : -1.0f;
}

void SeeMotionObject(const RenderNodeQueue&, uint32_t nodeIndex, const RenderNodeDrawArgs&)
{
    s_SeenObjects->push_back({nodeIndex, GlobalFloat("_ForceNoMotion"), GlobalFloat("_HasLastPositionData")});
}

class MotionVectorsTest : public DeferredPathFixture
{
protected:
    void SetUp() override
    {
        DeferredPathFixture::SetUp();
        s_SeenObjects = &seenObjects;
        savedCaps = GetGraphicsCaps();
        GetGraphicsCaps().renderTextureFormatSupport[kRTFormatRGHalf] = true;
        // Pass 0 draws objects, passes 1 and 2 the camera motion.
        motionShader = NewShader("MotionTest/MotionVectors", {{"LightMode", "MotionVectors"}, {}, {}});
        UseBuiltinShader(kBuiltinShaderMotionVectors, motionShader);
        ResetMotionVectorsMaterial();
        camera->SetDepthTextureMode(kDepthTextureModeMotionVectors | kDepthTextureModeDepth);
    }
    void TearDown() override
    {
        ResetMotionVectorsMaterial();
        GetGraphicsCaps() = savedCaps;
        s_SeenObjects = nullptr;
        DeferredPathFixture::TearDown();
    }
    // An object whose node has the motion mode, moved by `step` along x since the last frame.
    void AddMovingObject(uint8_t mode, float step)
    {
        AddObject(prePassShader);
        RenderNode& node = shared->nodeQueue.GetNodeArray().back();
        node.rendererData.flags = uint8_t(mode << kMotionVectorsShift);
        node.rendererData.previousWorldMatrix = node.rendererData.worldMatrix;
        node.rendererData.worldMatrix.Get(0, 3) += step;
        node.drawCallback = &SeeMotionObject;
    }
    void RenderMotion()
    {
        loop->GetOpaqueObjects().clear();
        for (const ForwardRenderObject& object : opaque)
            loop->GetOpaqueObjects().push_back(object);
        RenderMotionVectors(*loop);
    }
    RenderTexture* MotionTexture() const { return GetCurrentCameraStackState()->FindTemporaryBuiltinRT(kBuiltinRTMotionVectors); }

    GraphicsCaps savedCaps;
    Shader* motionShader = nullptr;
    std::vector<SeenObject> seenObjects;
};

// The camera's setter adds the depth bit to a motion-vector request, so the pass's own check for
// both bits is met by any camera asking; one asking for depth only gets none.
TEST_F(MotionVectorsTest, ACameraAskingForDepthOnlyGetsNoMotionVectors)
{
    camera->SetDepthTextureMode(kDepthTextureModeDepth);
    AddMovingObject(1, 1.0f);
    const Matrix4x4f before = camera->GetViewProjectionMatrix();
    RenderMotion();
    EXPECT_EQ(MotionTexture(), nullptr);
    EXPECT_EQ(GlobalTextureID("_CameraMotionVectorsTexture"), -1);
    EXPECT_TRUE(watch.draws.empty());
    EXPECT_TRUE(seenObjects.empty());
    EXPECT_TRUE(CompareApproximatelyMatrix(camera->GetViewProjectionMatrix(), before, 0.0f));
}

TEST_F(MotionVectorsTest, WithoutAMotionVectorsPassInTheShaderNothingIsDrawn)
{
    UseBuiltinShader(kBuiltinShaderMotionVectors, NewShader("MotionTest/NoPass", {{}, {}, {}}));
    RenderMotion();
    EXPECT_EQ(MotionTexture(), nullptr);
    EXPECT_TRUE(watch.draws.empty());
}

TEST_F(MotionVectorsTest, OnlyObjectsWithMotionOfTheirOwnAreDrawn)
{
    AddMovingObject(0, 1.0f);   // camera motion only
    AddMovingObject(1, 0.0f);   // per-object, static: the camera pass covers it
    AddMovingObject(1, 1.0f);   // per-object, moved
    AddMovingObject(2, 0.0f);   // forced no motion: always drawn
    RenderMotion();
    ASSERT_NE(MotionTexture(), nullptr);
    EXPECT_EQ(MotionTexture()->GetColorFormat(), kRTFormatRGHalf);
    EXPECT_EQ(GlobalTextureID("_CameraMotionVectorsTexture"), MotionTexture()->GetTextureID());
    // The camera's full-screen pass comes first, into the texture.
    ASSERT_FALSE(watch.draws.empty());
    EXPECT_EQ(watch.draws[0].what, "quad");
    EXPECT_EQ(watch.draws[0].active, MotionTexture());
    ASSERT_EQ(seenObjects.size(), 2u);
    std::sort(seenObjects.begin(), seenObjects.end(), [](const SeenObject& a, const SeenObject& b) { return a.node < b.node; });
    EXPECT_EQ(seenObjects[0].node, 2u);
    EXPECT_EQ(seenObjects[0].forceNoMotion, 0.0f);
    EXPECT_EQ(seenObjects[1].node, 3u);
    EXPECT_EQ(seenObjects[1].forceNoMotion, 1.0f);
    EXPECT_EQ(seenObjects[1].hasLastPositionData, 0.0f);
}

// A device taking several jobs records ranges of at least 128 records as device jobs, with the
// draws and values of the serial pass.
TEST_F(MotionVectorsTest, RangesOfADeviceWithSeveralJobsAreRecordedAsDeviceJobsWithTheSerialDraws)
{
    // The nodes point into the slots: room for all of them first.
    ASSERT_TRUE(slots.empty());
    slots.reserve(300);
    for (int i = 0; i < 300; ++i)
        AddMovingObject(i % 3 == 0 ? 2 : 1, 1.0f + float(i) * 0.01f);
    auto seen = [this]() {
        std::vector<std::tuple<uint32_t, float, float>> out;
        for (const SeenObject& object : seenObjects)
            out.emplace_back(object.node, object.forceNoMotion, object.hasLastPositionData);
        return out;
    };
    RenderMotion();
    const auto serial = seen();
    EXPECT_EQ(device->Count("ExecuteAsync"), 0u) << "a device of one job draws its one range directly";
    ASSERT_EQ(serial.size(), 300u);

    GetCurrentCameraStackState()->ReleaseTemporaries();
    seenObjects.clear();
    device->ClearCalls();
    device->answers.GetRenderJobCount = [](int) { return 4; };
    RenderMotion();
    ASSERT_EQ(device->Count("ExecuteAsync"), 1u);
    EXPECT_EQ(device->CallsNamed("ExecuteAsync")[0].arguments.substr(0, 2), "3,");
    EXPECT_EQ(seen(), serial);
    device->answers.GetRenderJobCount = nullptr;
}

// The pool cannot make the motion vectors texture: the pass draws nothing and says so once.
TEST_F(MotionVectorsTest, WithoutAMotionVectorsTextureThePassIsSkippedWithOneWarning)
{
    device->answers.CreateRenderColorSurface = [](TextureID, int, int, int, int, int, int, uint32_t) -> RenderSurfaceHandle { return nullptr; };
    AddMovingObject(1, 1.0f);
    LogCapture log;
    RenderMotion();
    device->answers.CreateRenderColorSurface = nullptr;
    EXPECT_EQ(log.Count("The camera has no motion vectors texture this frame; motion vectors are not drawn."), 1u);
    EXPECT_TRUE(MotionTexture() == nullptr || !MotionTexture()->IsCreated());
    EXPECT_EQ(GlobalTextureID("_CameraMotionVectorsTexture"), -1);
    EXPECT_TRUE(watch.draws.empty());
    EXPECT_TRUE(seenObjects.empty());
}

TEST_F(MotionVectorsTest, ThisFramesViewProjectionIsStoredForTheNext)
{
    camera->SetNonJitteredProjectionMatrix(camera->GetProjectionMatrix());
    RenderMotion();
    Matrix4x4f expected;
    CalculateNonJitteredViewProjection(expected, *camera);
    EXPECT_TRUE(CompareApproximatelyMatrix(camera->GetViewProjectionMatrix(), expected, 1e-6f));
}

struct MotionTargetCase
{
    const char* name;
    int32_t antiAliasing;   // 0: the screen
    int32_t depthFormat;
};

TEST_F(MotionVectorsTest, MultisampledAndScreenTargetsGiveTheTextureItsOwnDepth)
{
    const MotionTargetCase cases[] = {
        {"screen", 0, kDepthFormat24Stencil},
        {"single-sampled texture", 1, kDepthFormatNone},
        {"multisampled texture", 4, kDepthFormat24Stencil},
    };
    for (const MotionTargetCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderTexture* target = nullptr;
        if (c.antiAliasing > 0)
        {
            target = NewObject<RenderTexture>();
            target->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
            target->SetWidth(32);
            target->SetHeight(32);
            target->SetAntiAliasing(c.antiAliasing);
            objectsToDestroy.push_back(target);
        }
        camera->SetCurrentTargetTexture(target);
        RenderMotion();
        ASSERT_NE(MotionTexture(), nullptr);
        EXPECT_EQ(MotionTexture()->GetDepthFormat(), c.depthFormat);
        GetCurrentCameraStackState()->ReleaseTemporaries();
    }
    camera->SetCurrentTargetTexture(nullptr);
}
}
