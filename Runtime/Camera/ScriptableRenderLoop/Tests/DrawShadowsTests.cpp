// DrawShadows of a render context on the recording device: one caster preparation per light
// group with a split mask per command, the caster keys each split draws, the refusals with their
// messages, and the forced cull mode of two-sided casters.
#include <gtest/gtest.h>
#include <cstring>
#include <limits>
#include <string>
#include <vector>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowCasterRecords.h"
#include "Runtime/Testing/Camera/StagePrograms.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Camera/RenderNodePrepare.h"
#include "Runtime/Camera/ScriptableRenderLoop/RenderLoopCommands.h"
#include "Runtime/Camera/ScriptableRenderLoop/ShadowCasterDrawing.h"
#include "Runtime/Camera/ScriptableRenderLoop/ShadowDrawGroups.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Threads/ThreadId.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Testing/Graphics/CameraTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"

namespace
{
// Builds by hand the cull results that a real cull would deliver, three stub renderers as casters
// and a light that casts shadows, and checks what the shadow draw preparation makes of them. SetUp
// fills the scene, the caster list and the lights; Settings makes one command for a light, and
// Prepare takes a group of commands through the job steps up to collected keys. The tests then
// read split masks and caster keys from the job and release it, while the last one goes through a
// whole render context with workers. s_Templates is the shared state: SetUp writes it and the fill
// callback reads it during the prepare jobs.
struct CasterTestRenderer : BaseRenderer
{
    // The renderer kind must stay the one that SetUp registers FillCasterNode for, or the nodes of
    // these renderers would not be filled by it.
    CasterTestRenderer() : BaseRenderer(kRendererIntermediate) {}
    int32_t GetLayer() const override { return 0; }
    // No materials are reported here; the caster's material reaches its node through s_Templates
    // in FillCasterNode.
    int32_t GetMaterialCount() const override { return 0; }
    int32_t GetMaterialID(int32_t) const override { return 0; }
};

const int32_t kCasterCount = 3;
// One array, because FillCasterNode finds a renderer's template by subtracting the start of this
// array from the renderer's address.
CasterTestRenderer s_Renderers[kCasterCount];
// What each renderer's node gets: its bounds, material and shadow casting mode.
struct CasterTemplate
{
    AABB bounds;
    Material* material;
    uint8_t castShadows;
};
// Runs parallel to s_Renderers: entry i describes renderer i. The prepare jobs read it, so change
// it only before Prepare or Submit.
CasterTemplate s_Templates[kCasterCount];
// The material slot lives in the preparation's pages, as a renderer's own fill puts it: the
// prepare jobs of two lights fill nodes at the same time. The queue releases the material with
// its nodes.
void FillCasterNode(RenderNodePrepareContext& context)
{
    BaseRenderer* renderer = context.GetRenderer(context.currentIndex);
    auto* slot = static_cast<RenderNodeMaterial*>(AllocateFromPageBlock(context.pageBlock, sizeof(RenderNodeMaterial)));
    // When the page block gives no memory, no node is written and outputNodeIndex stays, but
    // currentIndex still moves on at the end, so the renderer is passed over and not met again.
    if (slot != nullptr)
    {
        RenderNode& node = context.nodes[context.outputNodeIndex++];
        // Fields that are not set below stay zero.
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.renderer = renderer;
        // The cast holds only for elements of s_Renderers: &s_Renderers[2] - s_Renderers gives 2,
        // the index of the template.
        const CasterTemplate& t = s_Templates[static_cast<CasterTestRenderer*>(renderer) - s_Renderers];
        node.rendererData.worldBounds = t.bounds;
        // Only the shadow casting bits of the byte are set; mode 2, for example, is stored as 2 <<
        // kCastShadowsShift.
        node.rendererData.typeByte = uint8_t(t.castShadows << kCastShadowsShift);
        *slot = {t.material->AcquireSharedMaterialData(), -1};
        node.materials = slot;
        node.materialCount = 1;
    }
    ++context.currentIndex;
}

// The casters are centred at x = 0, 1 and 2 with half size 0.5, so they span -0.5 to 0.5, 0.5 to
// 1.5 and 1.5 to 2.5. Visible light 0 has shadows and light 1 has none; both share one light data
// object.
class DrawShadowsTest : public cameratest::CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        AnswerGpuPrograms(*device);
        SetThreadGfxDevice(device);
        CreateDefaultPassContext();
        shaderruntimetests::EnsureShaderObjectModel();
        errorShader = shaderruntimetests::InstallErrorShader();
        casting = MakeShadowCasterShader("DrawShadowsTest/Caster");
        GiveStagePrograms(*casting);
        castingMaterial = Material::CreateMaterial(casting, 0);
        // Cleared first, so that no callback of an earlier test stays registered beside
        // FillCasterNode.
        ClearRenderNodeCallbacks();
        RegisterRenderNodeCallbacks(kRendererIntermediate, &FillCasterNode, &FillCasterNode, nullptr, nullptr);

        cull = CreateCullResults();
        for (int32_t i = 0; i < kCasterCount; ++i)
        {
            sceneNodes.push_back(SceneNode::Make(&s_Renderers[i], 0));
            sceneBounds.push_back(AABB(Vector3f(float(i), 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
            s_Templates[i] = CasterTemplate{sceneBounds.back(), castingMaterial, 1};
        }
        // The view keeps raw pointers into both vectors, so neither may grow after this line, and
        // both must live until TearDown destroys the cull.
        cull->sources.ranges[kCullSourceDynamic] = CullingSceneView{sceneNodes.data(), sceneBounds.data(), uint32_t(kCasterCount)};
        cull->shadowCasters.resize_initialized(1);
        VisibleIndexList& casters = cull->shadowCasters[0].casters.visible[kCullSourceDynamic];
        casters.Init(kCasterCount);
        for (int32_t i = 0; i < kCasterCount; ++i)
            casters.indices[i] = i;
        // The size is separate from the indices, so a test can empty the list by setting it to 0
        // and fill it again without writing the indices anew.
        casters.size = kCasterCount;

        // The fixture keeps the reference from Create until TearDown; each entry pushed to
        // activeLights needs a further one of its own.
        lightData = SharedLightData::Create(kMemDefault);
        lightData->m_Type = kLightDirectional;
        lightData->m_LocalToWorld.SetIdentity();
        ActiveLight shadowed;
        std::memset(static_cast<void*>(&shadowed), 0, sizeof(shadowed));
        shadowed.light = lightData;
        shadowed.shadowCasterIndex = 0;
        // The cull holds a reference per visible light.
        lightData->AddRef();
        cull->activeLights.lights.push_back(shadowed);
        // The same light without a caster list: the index -1 is what marks it as casting no
        // shadows.
        ActiveLight unshadowed = shadowed;
        unshadowed.shadowCasterIndex = -1;
        lightData->AddRef();
        cull->activeLights.lights.push_back(unshadowed);
    }
    void TearDown() override
    {
        DestroyCullResults(cull);
        lightData->Release();
        ClearRenderNodeCallbacks();
        // The material goes before the shader it was created from.
        DestroySingleObject(castingMaterial);
        DestroySingleObject(casting);
        shaderruntimetests::UninstallErrorShader();
        DestroyDefaultPassContext();
        SetThreadGfxDevice(nullptr);
        CameraTest::TearDown();
    }

    // The light index is not checked here, so that the refusal cases can pass -1 or an index past
    // the last light.
    DrawShadowsSettings Settings(int32_t light) const
    {
        DrawShadowsSettings settings;
        std::memset(static_cast<void*>(&settings), 0, sizeof(settings));
        settings.cullResults = cull;
        settings.lightIndex = light;
        // Must follow the memset, which would otherwise overwrite what Clear sets.
        settings.splitData.Clear();
        return settings;
    }

    // Prepared and collected as Submit does.
    ShadowDrawJob* Prepare(const std::vector<DrawShadowsSettings>& group)
    {
        JobBatch batch(0, -1);
        // Takes the first command and a count, so the group must be contiguous and not empty.
        // Command k of the group becomes split bit 1 << k.
        ShadowDrawJob* job = PrepareDrawShadowsJob(group[0], int32_t(group.size()), batch);
        batch.KickJobs();
        if (job == nullptr)
            return nullptr;
        // The order matters: the nodes are finished after the prepare jobs were kicked and before
        // the collection that reads them is scheduled, and the collection needs a kick of its own.
        FinishShadowCasterNodes(*job);
        ScheduleShadowCasterCollection(*job, batch);
        batch.KickJobs();
        // The caller owns the job and ends it with ReleaseShadowDrawJob; a refused group gave null
        // above and leaves nothing to release.
        return job;
    }

    // One mask per part, in part order; bit k is set when command k of the group draws that
    // caster.
    std::vector<uint32_t> Masks(ShadowDrawJob& job)
    {
        std::vector<uint32_t> out;
        const ShadowCasterPart* parts = GetShadowDrawJobParts(job);
        for (int32_t i = 0; i < GetShadowDrawJobPartCount(job); ++i)
            out.push_back(parts[i].splitMask);
        return out;
    }

    Shader* errorShader = nullptr;
    Shader* casting = nullptr;
    Material* castingMaterial = nullptr;
    CullResults* cull = nullptr;
    std::vector<SceneNode> sceneNodes;
    std::vector<AABB> sceneBounds;
    SharedLightData* lightData = nullptr;
};

TEST_F(DrawShadowsTest, FourSplitsOfOneLightShareOnePreparationWithOneBitEach)
{
    // Splits 0 and 2 keep their cleared data without planes, so they draw all three casters.
    std::vector<DrawShadowsSettings> group(4, Settings(0));
    // Split 1 keeps only casters in front of x = 0.75 (the second and third); split 3 only x < 0.25.
    group[1].splitData.cullingPlaneCount = 1;
    // The inside is where x - 0.75 is positive. The first caster reaches x = 0.5 and gives at best
    // -0.25, so it is out; the second reaches 1.5 and gives 0.75, so it is in.
    group[1].splitData.cullingPlanes[0] = Plane(1, 0, 0, -0.75f);
    group[3].splitData.cullingPlaneCount = 1;
    // The inside is where 0.25 - x is positive: the first caster reaches 0.75 at x = -0.5, the
    // second only -0.25 at x = 0.5.
    group[3].splitData.cullingPlanes[0] = Plane(-1, 0, 0, 0.25f);
    ShadowDrawJob* job = Prepare(group);
    ASSERT_NE(job, nullptr);
    // The first caster misses only split 1, which leaves bits 1, 4 and 8, or 13. The other two
    // miss only split 3, which leaves 1, 2 and 4, or 7.
    EXPECT_EQ(Masks(*job), (std::vector<uint32_t>{1u | 4u | 8u, 1u | 2u | 4u, 1u | 2u | 4u}));
    // These are mask bits, not indices: 2 stands for command 1 and 8 for command 3.
    for (uint32_t split : {1u, 2u, 4u, 8u})
    {
        SCOPED_TRACE(split);
        dynamic_array<ShadowCasterKey> keys(kMemTempAlloc);
        CollectShadowCasterKeysForSplit(*job, split, keys);
        std::vector<int32_t> parts;
        for (const ShadowCasterKey& key : keys)
            parts.push_back(key.partIndex);
        // All casters lie at z = 0, so the order by depth leaves them in the order of their parts.
        const std::vector<int32_t> expected = split == 2u ? std::vector<int32_t>{1, 2} : split == 8u ? std::vector<int32_t>{0} : std::vector<int32_t>{0, 1, 2};
        EXPECT_EQ(parts, expected) << "one key per caster of the split, nearest world z first";
    }
    RenderShadowCasters(*job, 1u);
    EXPECT_FALSE(device->CallsNamed("SetForceCullMode").empty());
    ReleaseShadowDrawJob(*job);
}

TEST_F(DrawShadowsTest, RefusedGroupsLogTheirReason)
{
    struct Case
    {
        const char* name;
        bool noCull;
        int32_t light;
        bool noCasters;
        const char* message;
    };
    // Each row breaks one condition and leaves the others valid, so its message can come only from
    // that one. SetUp makes two visible lights, so index 2 is the first one past the end.
    const Case cases[] = {
        {"no cull results", true, 0, false, "A valid CullResults must be assigned to DrawShadows"},
        {"light without shadows", false, 1, false, "Light index must be a valid shadow casting light"},
        {"light index equal to the visible count", false, 2, false, "Light index must be a valid shadow casting light"},
        {"negative light index", false, -1, false, "Light index must be a valid shadow casting light"},
        {"no visible casters", false, 0, true,
         "No valid shadow casters, use CullResults.GetShadowCasterBounds to determine if there are visible shadow caster for the light"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Set again for every row, since all rows share one cull and an emptied list would carry
        // over to the next.
        cull->shadowCasters[0].casters.visible[kCullSourceDynamic].size = c.noCasters ? 0 : kCasterCount;
        DrawShadowsSettings settings = Settings(c.light);
        if (c.noCull)
            settings.cullResults = nullptr;
        LogCapture log;
        EXPECT_EQ(Prepare({settings}), nullptr);
        EXPECT_EQ(log.Count(c.message), 1u);
    }
}

TEST_F(DrawShadowsTest, UnreadablePlaneCountDrawsNothingWithOneError)
{
    std::vector<DrawShadowsSettings> group(2, Settings(0));
    // Only the second split gets a count that cannot be used; the first must still draw all its
    // casters.
    group[1].splitData.cullingPlaneCount = 12;
    LogCapture log;
    ShadowDrawJob* job = Prepare(group);
    ASSERT_NE(job, nullptr);
    // One error for the split, although three casters are tested against it.
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
    dynamic_array<ShadowCasterKey> keys(kMemTempAlloc);
    CollectShadowCasterKeysForSplit(*job, 2u, keys);
    EXPECT_TRUE(keys.empty());
    // The array can be used again without clearing, as it was just found empty.
    CollectShadowCasterKeysForSplit(*job, 1u, keys);
    EXPECT_EQ(keys.size(), size_t(kCasterCount));
    ReleaseShadowDrawJob(*job);
}

TEST_F(DrawShadowsTest, CasterOutsideEverySplitGivesNoKey)
{
    std::vector<DrawShadowsSettings> group(2, Settings(0));
    for (DrawShadowsSettings& settings : group)
    {
        settings.splitData.cullingPlaneCount = 1;
        // The inside is where 1.25 - x is positive. The third caster starts at x = 1.5 and gives
        // at best -0.25, so it is out; the second gives 0.75 at x = 0.5 and stays.
        settings.splitData.cullingPlanes[0] = Plane(-1, 0, 0, 1.25f);
    }
    ShadowDrawJob* job = Prepare(group);
    ASSERT_NE(job, nullptr);
    for (uint32_t split : {1u, 2u})
    {
        dynamic_array<ShadowCasterKey> keys(kMemTempAlloc);
        CollectShadowCasterKeysForSplit(*job, split, keys);
        for (const ShadowCasterKey& key : keys)
            EXPECT_NE(key.partIndex, 2) << "the caster at x = 2 lies beyond the plane";
        EXPECT_EQ(keys.size(), 2u);
    }
    ReleaseShadowDrawJob(*job);
}

TEST_F(DrawShadowsTest, TwoSidedCastersSwitchTheForcedCullMode)
{
    // The middle caster is the two-sided one, so an order by part alone would give 0, 1, 2 and
    // fail the check for the last key.
    s_Templates[1].castShadows = 2;
    ShadowDrawJob* job = Prepare({Settings(0)});
    ASSERT_NE(job, nullptr);
    dynamic_array<ShadowCasterKey> keys(kMemTempAlloc);
    CollectShadowCasterKeysForSplit(*job, 1u, keys);
    // An assertion that stops the test, because back() on an empty array is undefined.
    ASSERT_EQ(keys.size(), size_t(kCasterCount));
    EXPECT_EQ(keys.back().partIndex, 1) << "two-sided casters draw after the others";
    device->ClearCalls();
    ShaderPassContext context;
    // Draws straight from the job's arrays, so that the recorded calls are those of the key loop
    // alone.
    DrawShadowCasterKeys(*device, context, *GetShadowDrawJobNodes(*job), GetShadowDrawJobParts(*job), GetShadowDrawJobItems(*job), keys.data(),
                         int32_t(keys.size()), false);
    std::vector<std::string> modes;
    for (const RecordedCall& call : device->CallsNamed("SetForceCullMode"))
        modes.push_back(call.arguments);
    // The first and third caster share the one call with -1, the second switches to 0, and the
    // last call puts back -1.
    EXPECT_EQ(modes, (std::vector<std::string>{"-1", "0", "-1"})) << "from the shader, off for the two-sided caster, back at the end";
    s_Templates[1].castShadows = 1;
    ReleaseShadowDrawJob(*job);
}

TEST_F(DrawShadowsTest, TwoLightsSharingCastersPrepareOnWorkersIndependently)
{
    // A second shadowed light whose casters are the same renderers.
    cull->shadowCasters.resize_initialized(2);
    // Taken after the resize, which may move the lists in memory.
    VisibleIndexList& second = cull->shadowCasters[1].casters.visible[kCullSourceDynamic];
    second.Init(kCasterCount);
    for (int32_t i = 0; i < kCasterCount; ++i)
        second.indices[i] = i;
    second.size = kCasterCount;
    // A copy, not a reference: push_back may move the array that the entry comes from.
    ActiveLight light = cull->activeLights.lights[0];
    light.shadowCasterIndex = 1;
    // The new entry needs its own reference, as the cull gives one back for each visible light.
    lightData->AddRef();
    cull->activeLights.lights.push_back(light);
    const int32_t secondLight = int32_t(cull->activeLights.lights.size()) - 1;

    SetMainThreadId();
    CreateJobSystem(2);
    {
        // The inner scope destroys the context before the job system is stopped.
        ScriptableRenderContext context;
        // Commands for the same light follow one another, four for light 0 and then four for the
        // second light, so that they form two groups.
        for (int32_t split = 0; split < 4; ++split)
            context.DrawShadows(Settings(0));
        for (int32_t split = 0; split < 4; ++split)
            context.DrawShadows(Settings(secondLight));
        device->ClearCalls();
        LogCapture log;
        context.Submit();
        EXPECT_EQ(log.CountOfType(kLogTypeError), 0u) << log.All();
    }
    StopJobSystem();
    DestroyJobSystem();
    EXPECT_FALSE(device->CallsNamed("SetForceCullMode").empty()) << "both lights drew their casters";
}
}
