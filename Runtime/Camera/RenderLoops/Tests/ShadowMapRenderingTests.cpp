// Shadow-map drawing on the recording device: the light's shadow events and their masks, the
// cascade viewports and scissor, the depth buffer and name of the map, the render-job split,
// two-sided casters first with culling off, no normal bias for camera-facing renderers, and the
// caster keys' depth of points the camera cannot place.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>
#include "Runtime/Camera/CommandBuffers/RenderEventsContext.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowCasterCollection.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowCasterKeys.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowMapRendering.h"
#include "Runtime/Testing/Camera/StagePrograms.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Camera/ShadowMapJob.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/MatrixUtility.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Testing/Graphics/CameraTestSupport.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"

namespace
{
// Draws small shadow maps and reads the result from two logs: the calls the recording device saw
// and the list that a draw callback fills. Each caster node carries that callback, which notes the
// node together with the shader values in force at that moment. Light events are traced with
// command buffers that set impossible viewports, so their place among the real calls can be
// decoded afterwards. Nodes, light and job are set up first, then UsePoint or UseDirectional
// builds the caster parts, and Render comes last.
const int32_t kLightShadowBiasIndex = 52;
const int32_t kEventMarkerBase = 100000;

struct DrawRecord
{
    uint32_t node;
    float normalBias;
    float billboardCameraY;
};
// The built-in vector of the billboard camera parameters, when a test watches it.
int s_BillboardParamsIndex = -1;
// One list for the whole process, as the draw callback gets no pointer to the fixture. It outlives
// a test, so SetUp empties it.
std::vector<DrawRecord>& Draws()
{
    static std::vector<DrawRecord> draws;
    return draws;
}

// Reads the values when the draw happens, because the renderer changes them between casters and
// may restore them before it returns. The extra TestDraw entry puts the draw in the device's own
// call log, where its order against state changes can be checked. The cast relies on the recording
// device being the thread's device.
void RecordShadowDraw(const RenderNodeQueue&, uint32_t nodeIndex, const RenderNodeDrawArgs&)
{
    GfxDevice& device = GetGfxDevice();
    BuiltinShaderParamValues& block = device.GetBuiltinParamValues();
    const float billboardY = s_BillboardParamsIndex >= 0 ? block.GetVector(s_BillboardParamsIndex)[1] : 0.0f;
    Draws().push_back(DrawRecord{nodeIndex, block.GetVector(kLightShadowBiasIndex)[2], billboardY});
    static_cast<RecordingGfxDevice&>(device).Record("TestDraw", std::to_string(nodeIndex));
}

class ShadowMapRenderingTest : public cameratest::CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        // The formats the tests ask for are marked as supported, so the outcome does not depend on
        // the caps of the test device.
        for (int32_t format : {kShadowMapFormatShadowMap, kShadowMapFormatRHalf})
            GetGraphicsCaps().renderTextureFormatSupport[format] = true;
        AnswerGpuPrograms(*device);
        // The draw callback finds the device through GetGfxDevice, so it has to be installed
        // before anything is drawn.
        SetThreadGfxDevice(device);
        shaderruntimetests::EnsureShaderObjectModel();
        errorShader = shaderruntimetests::InstallErrorShader();
        casting = MakeShadowCasterShader("ShadowRenderingTest/Caster");
        GiveStagePrograms(*casting);
        materials[0] = Material::CreateMaterial(casting, 0);
        materials[1] = Material::CreateMaterial(casting, 0);
        CreateTempRenderTexturePool();
        // Nodes point into this vector, so it must never grow past the reserve. The largest test
        // uses 300 slots.
        slots.reserve(4096);
        Draws().clear();

        lightData = SharedLightData::Create(kMemDefault);
        lightData->m_LocalToWorld.SetPositionAndBasis(Vector3f(0.0f, 10.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f),
                                                      Vector3f(0.0f, -1.0f, 0.0f));
        EXPECT_TRUE(lightData->m_LocalToWorld.InvertGeneral(lightData->m_WorldToLocal));
        lightData->m_Range = 10.0f;
        lightData->m_Shadows.m_NormalBias = 0.5f;
        job = new ShadowMapJob(kMemDefault, *lightData);
        job->width = job->height = 256;
        job->format = kShadowMapFormatShadowMap;
        std::memset(static_cast<void*>(&job->cullingInput), 0, sizeof(job->cullingInput));
        // The rest of the culling input stays zero. With an identity matrix w is 1, so caster
        // depths can be computed.
        job->cullingInput.cullingWorldToClip.SetIdentity();
    }
    void TearDown() override
    {
        // Teardown runs against the order of SetUp: first the job, then the light it was built on,
        // then the pool, materials and shader.
        delete job;
        lightData->Release();
        // The maps go with the pool, before the device and surfaces they live on.
        GetTempRenderTexturePool()->ReleaseAllTempBuffers();
        DeleteTempRenderTexturePool();
        for (Material* material : materials)
            DestroySingleObject(material);
        DestroySingleObject(casting);
        shaderruntimetests::UninstallErrorShader();
        // The thread must stop pointing at the device before the base class takes its own setup
        // down.
        SetThreadGfxDevice(nullptr);
        CameraTest::TearDown();
    }
    RenderNode& AddCaster(Material* material, uint8_t castShadows = 1, uint8_t rendererType = 0)
    {
        RenderNode node;
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.rendererData.worldBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
        // One byte holds both values: the shadow casting mode in the shifted bits and the renderer
        // type in the low ones. Mode 2 is a two-sided caster.
        node.rendererData.typeByte = uint8_t((castShadows << kCastShadowsShift) | rendererType);
        node.materials = slots.data() + slots.size();
        slots.push_back({material->AcquireSharedMaterialData(), -1});
        node.materialCount = 1;
        node.drawCallback = &RecordShadowDraw;
        job->nodeQueue.GetNodeArray().push_back(node);
        return job->nodeQueue.GetNodeArray().back();
    }
    // A caster part per node, drawn into every pass.
    void MakeParts()
    {
        for (uint32_t i = 0; i < job->nodeQueue.GetNodeCount(); ++i)
        {
            const RenderNode& node = job->nodeQueue.GetNode(i);
            // Each node gets exactly one item at its own index, so part i covers items i to i + 1.
            // This is only right if both lists are empty when the function starts. The mask 0xF
            // lets the caster into all four cascades.
            job->casterItems.push_back(ShadowCasterItem{0, 0, casting, node.materials[0].sharedMaterialData});
            job->casterParts.push_back(ShadowCasterPart{&node.rendererData.worldBounds, int32_t(i), 0xFu, i, i + 1u});
        }
    }
    void UsePoint()
    {
        // The point light takes the real collection, which builds the parts and the face matrices.
        // MakeParts must not be called as well.
        lightData->m_Type = kLightPoint;
        job->isCube = true;
        job->format = kShadowMapFormatRHalf;
        CollectShadowCasters(*job);
    }
    // count cascades side by side, the enabled ones as given.
    void UseDirectional(int32_t count, std::vector<bool> enabled)
    {
        // Fills in by hand the cascade results that are otherwise computed, so that a test can
        // enable and disable cascades freely. The parts are appended, so a second call needs
        // cleared lists.
        lightData->m_Type = kLightDirectional;
        MakeParts();
        job->lightType = kLightDirectional;
        job->lightNormalBias = lightData->m_Shadows.m_NormalBias;
        job->splits.count = count;
        job->cascadesComputed = count;
        // On the 256 map one cascade gets 256 by 256, two get 128 by 256 side by side, and four
        // get 128 by 128 in two rows.
        job->cascadeColumns = count >= 2 ? 2 : 1;
        job->cascadeRows = count == 4 ? 2 : 1;
        job->cascadeWidth = job->width / job->cascadeColumns;
        job->cascadeHeight = job->height / job->cascadeRows;
        for (int32_t k = 0; k < count; ++k)
        {
            ResetShadowCascade(job->cascades[k]);
            job->cascades[k].enabled = enabled[size_t(k)];
            job->cascades[k].projection.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
            // The texel size scales the normal bias: 0.5 from the light times 0.25 gives the 0.125
            // that is checked for ordinary casters.
            job->cascades[k].texelSize[0] = job->cascades[k].texelSize[1] = 0.25f;
        }
    }
    // Every event's command buffers set a viewport whose x names the event and the mask bit.
    void AddEventMarkers()
    {
        // The record's own lists, which go with it.
        events = static_cast<RenderEventsContext*>(lightData->m_RenderEvents);
        for (int32_t event = 0; event < kLightEventCount; ++event)
            for (int32_t bit = 0; bit < 11; ++bit)
            {
                RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemDefault);
                // The x encodes both numbers: event 4 with bit 6 becomes 100000 + 400 + 6 =
                // 100406, far outside a real map. Bits stay below 100, so they can't run into the
                // event number.
                buffer->SetViewport(RectInt{kEventMarkerBase + event * 100 + bit, 0, 1, 1});
                events->AddCommandBuffer(event, buffer, 1 << bit);
                // Drops the reference from Create. The buffer has to live on through the event
                // list, since it runs only when the map is rendered.
                buffer->Release();
            }
    }
    // "event:bit" per marker that ran, in order.
    std::vector<std::string> FiredEvents() const
    {
        std::vector<std::string> fired;
        for (const RecordedCall& call : device->CallsNamed("SetViewport"))
        {
            // The logged arguments look like "(100406,0,1,1)". Skipping the bracket leaves the
            // number, and parsing stops at the comma.
            const int x = std::atoi(call.arguments.c_str() + 1);
            // Smaller values are viewports of the map itself. For markers the division by 100
            // gives the event and the remainder the bit, so 100406 reads as "4:6".
            if (x >= kEventMarkerBase)
                fired.push_back(std::to_string((x - kEventMarkerBase) / 100) + ":" + std::to_string((x - kEventMarkerBase) % 100));
        }
        return fired;
    }
    std::vector<std::string> CallArguments(const char* name) const
    {
        std::vector<std::string> arguments;
        for (const RecordedCall& call : device->CallsNamed(name))
            arguments.push_back(call.arguments);
        return arguments;
    }
    RenderTexture* Render()
    {
        RenderTexture* texture = RenderShadowMap(*device, *job, context, 0);
        // The list only remembers the maps. They stay taken from the pool until a test releases
        // them or TearDown releases the rest.
        if (texture != nullptr)
            rendered.push_back(texture);
        return texture;
    }

    Shader* errorShader = nullptr;
    Shader* casting = nullptr;
    Material* materials[2] = {};
    std::vector<RenderNodeMaterial> slots;
    SharedLightData* lightData = nullptr;
    ShadowMapJob* job = nullptr;
    // Stays null until AddEventMarkers has run, which the cascade test uses to add the markers
    // only once.
    RenderEventsContext* events = nullptr;
    ShaderPassContext context;
    std::vector<RenderTexture*> rendered;
};

TEST_F(ShadowMapRenderingTest, PointLightFiresItsEventsPerFace)
{
    AddCaster(materials[0]);
    // The markers cover bits 0 to 10, but a point light may only fire the six face bits.
    AddEventMarkers();
    UsePoint();
    ASSERT_NE(Render(), nullptr);
    std::vector<std::string> expected;
    // Event 0 once with every face (a buffer per face bit runs), then 4 and 5 per face.
    for (int bit = 0; bit < 6; ++bit)
        expected.push_back("0:" + std::to_string(bit));
    for (int face = 0; face < 6; ++face)
    {
        expected.push_back("4:" + std::to_string(face));
        expected.push_back("5:" + std::to_string(face));
    }
    // The closing event runs once after the last face, again for all six face bits.
    for (int bit = 0; bit < 6; ++bit)
        expected.push_back("1:" + std::to_string(bit));
    // Comparing the whole list checks the order too, and any marker from bit 6 upwards would make
    // it fail.
    EXPECT_EQ(FiredEvents(), expected);
    EXPECT_STREQ(rendered[0]->GetName(), "Shadowmap");
}

// Cascade 0 fires its pass events on bit 6 and cascade 1 on bit 7. A disabled cascade must leave
// no viewport, no event and no draw. A single cascade also gets a scissor one texel inside the
// map, from 1 with a size of 256 - 2 = 254; two cascades set none.
TEST_F(ShadowMapRenderingTest, CascadesGetTheirViewportsAndDisabledOnesNothing)
{
    struct Case
    {
        const char* name;
        int32_t count;
        std::vector<bool> enabled;
        // Binding the map sets its whole viewport first.
        std::vector<std::string> viewports{"(0,0,256,256)"};
        std::vector<std::string> scissors;
        std::vector<std::string> passEvents;
        size_t draws;
    };
    const Case cases[] = {
        {"one cascade", 1, {true}, {"(0,0,256,256)"}, {"(1,1,254,254)"}, {"4:6", "5:6"}, 1},
        {"two cascades", 2, {true, true}, {"(0,0,128,256)", "(128,0,128,256)"}, {}, {"4:6", "5:6", "4:7", "5:7"}, 2},
        {"second disabled", 2, {true, false}, {"(0,0,128,256)"}, {}, {"4:6", "5:6"}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // UseDirectional appends its parts, so those of the previous case have to go, or the
        // caster would be drawn twice.
        job->casterParts.clear_dealloc();
        job->casterItems.clear_dealloc();
        // The node and the markers are kept over all cases. Adding them again would double the
        // draws and the events.
        if (job->nodeQueue.GetNodeCount() == 0)
            AddCaster(materials[0]);
        if (events == nullptr)
            AddEventMarkers();
        UseDirectional(c.count, c.enabled);
        // Calls and draws are counted per case, so the logs must be empty just before rendering.
        device->ClearCalls();
        Draws().clear();
        ASSERT_NE(Render(), nullptr);
        // Binding the map sets its whole viewport first.
        std::vector<std::string> viewports;
        for (const std::string& v : CallArguments("SetViewport"))
            if (std::atoi(v.c_str() + 1) < kEventMarkerBase)
                viewports.push_back(v);
        // The full viewport from binding the map comes first, so with one cascade the same
        // rectangle is expected twice.
        std::vector<std::string> expected{"(0,0,256,256)"};
        expected.insert(expected.end(), c.viewports.begin(), c.viewports.end());
        EXPECT_EQ(viewports, expected);
        EXPECT_EQ(CallArguments("SetScissorRect"), c.scissors);
        std::vector<std::string> passEvents;
        for (const std::string& e : FiredEvents())
            if (e[0] == '4' || e[0] == '5')
                passEvents.push_back(e);
        EXPECT_EQ(passEvents, c.passEvents);
        // The single caster is in every cascade mask, so the number of draws equals the number of
        // enabled cascades.
        EXPECT_EQ(Draws().size(), c.draws);
        // Handed back so that the next case does not start with this map still taken.
        GetTempRenderTexturePool()->ReleaseTempBuffer(rendered.back());
    }
}

// The job asks with a depth selector of 2, and on this renderer the map must still come out with
// the 16-bit format.
TEST_F(ShadowMapRenderingTest, OpenGLMapsKeepA16BitDepthBuffer)
{
    AddCaster(materials[0]);
    UseDirectional(1, {true});
    job->depthBitsSelector = 2;
    device->SetRenderer(kGfxRendererOpenGLCore);
    RenderTexture* texture = Render();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetDepthFormat(), kDepthFormat16);
}

TEST_F(ShadowMapRenderingTest, CastersAreSplitIntoAtMostTheDevicesJobs)
{
    for (int i = 0; i < 300; ++i)
        AddCaster(materials[0]);
    UseDirectional(1, {true});
    // The device offers four jobs. The logged arguments begin with the job count, and comparing
    // "3," with its comma keeps a count such as 30 from passing.
    device->answers.GetRenderJobCount = [](int) { return 4; };
    ASSERT_NE(Render(), nullptr);
    ASSERT_EQ(device->Count("ExecuteAsync"), 1u);
    EXPECT_EQ(CallArguments("ExecuteAsync")[0].substr(0, 2), "3,");
    // 300 casters in one cascade give 300 draws, so the split into jobs neither loses nor repeats
    // any at the borders.
    EXPECT_EQ(Draws().size(), 300u);
}

TEST_F(ShadowMapRenderingTest, TwoSidedCastersComeFirstWithCullingOff)
{
    AddCaster(materials[0]);
    // This becomes node 1. It is added second but has to be drawn first.
    AddCaster(materials[1], 2);
    // A line renderer's caster is drawn without the normal bias.
    AddCaster(materials[0], 1, 7);
    UseDirectional(1, {true});
    ASSERT_NE(Render(), nullptr);
    ASSERT_EQ(Draws().size(), 3u);
    EXPECT_EQ(Draws()[0].node, 1u);
    std::vector<std::string> names = device->Names();
    const auto firstDraw = std::find(names.begin(), names.end(), "TestDraw");
    const auto cullOff = std::find(names.begin(), names.end(), "SetForceCullMode");
    ASSERT_NE(cullOff, names.end());
    // Both positions are taken from the same call log, so this proves that the cull mode was
    // changed before anything was drawn, not merely at some point.
    EXPECT_LT(cullOff - names.begin(), firstDraw - names.begin());
    EXPECT_EQ(CallArguments("SetForceCullMode")[0], "0");
    for (const DrawRecord& draw : Draws())
    {
        SCOPED_TRACE(draw.node);
        if (draw.node == 2)
            EXPECT_EQ(draw.normalBias, 0.0f);
        else
            EXPECT_FLOAT_EQ(draw.normalBias, 0.5f * 0.25f);
    }
}

// A depth key runs from 0 to 16383. Points with a NaN depth or a w of 0 get 0, since turning such
// a float into an integer has no defined result.
TEST(ShadowCasterKeys, DepthOfPointsTheCameraCannotPlaceIsZero)
{
    Matrix4x4f clip;
    clip.SetIdentity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(GetShadowCasterDepthKey(Vector3f(0.0f, 0.0f, nan), clip), 0u);
    Matrix4x4f noW;
    noW.SetZero();
    EXPECT_EQ(GetShadowCasterDepthKey(Vector3f(1.0f, 2.0f, 3.0f), noW), 0u);
    // 0.5 * 16383 is 8191.5, which the conversion cuts to 8191. The depth of 7 below is past the
    // end and is held at 16383.
    EXPECT_EQ(GetShadowCasterDepthKey(Vector3f(0.0f, 0.0f, 0.5f), clip), uint32_t(0.5f * 16383.0f));
    EXPECT_EQ(GetShadowCasterDepthKey(Vector3f(0.0f, 0.0f, 7.0f), clip), 16383u);
    // Many casters with NaN bounds sort like any others.
    std::vector<ShadowCasterKey> keys;
    // Every third key is moved down by INT64_MAX, so the 1000 casters form two groups with many
    // equal keys. The NaN bounds have become plain integers by then, which keeps the ordering
    // consistent for the sort.
    for (int32_t i = 0; i < 1000; ++i)
        keys.push_back(ShadowCasterKey{int64_t(GetShadowCasterDepthKey(Vector3f(nan, nan, nan), clip)) - (i % 3 == 0 ? INT64_MAX : 0), i, i});
    SortShadowCasterKeys(keys.data(), uint32_t(keys.size()));
    for (size_t i = 1; i < keys.size(); ++i)
        ASSERT_LE(keys[i - 1].key, keys[i].key);
}
}

TEST_F(ShadowMapRenderingTest, BillboardsFaceEachCubeFacesLightAndGetTheirParametersBack)
{
    int params = -1;
    ASSERT_TRUE(FindBuiltinVector("tovan_BillboardCameraParams", &params));
    BuiltinShaderParamValues& block = device->GetBuiltinParamValues();
    // A marker value that differs from the light's height of 10, so that the shadow value and the
    // restored one can be told apart.
    block.GetVector(params)[1] = 1.0f;
    // From here on the draw callback also records this vector.
    s_BillboardParamsIndex = params;
    AddCaster(materials[0]);
    UsePoint();
    ASSERT_NE(Render(), nullptr);
    // The faces' casters are drawn facing the light at (0, 10, 0).
    ASSERT_FALSE(Draws().empty());
    for (const DrawRecord& draw : Draws())
        EXPECT_EQ(draw.billboardCameraY, 10.0f);
    EXPECT_EQ(block.GetVector(params)[1], 1.0f) << "the camera's parameters are back after the map";
    // Stops the callback from reading the vector in later tests, since the index is shared by all
    // of them.
    s_BillboardParamsIndex = -1;
}
