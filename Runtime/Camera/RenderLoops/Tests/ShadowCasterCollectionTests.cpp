// The caster collection of a shadowed light: which nodes and sub-meshes become caster parts and
// items, the caster bounds, the cube, spot and cascade matrices with their texel snapping and
// the cascades that cannot be fitted; then the cascade masks of directional casters.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowCascadeMasks.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowCasterCollection.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowLightMatrices.h"
#include "Runtime/Testing/Camera/StagePrograms.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Camera/ShadowMapJob.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Geometry/MinMaxAABB.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/MatrixUtility.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"

namespace
{
// Builds shadow jobs by hand and compares what the collection writes into them with values worked
// out from simple geometry. A fixture supplies a light, a camera at the origin and receivers; each
// test adds nodes, runs CollectShadowCasters and reads the parts, items, bounds, cascades and
// matrices back from the job. Nodes point into a shared slot list and parts point into the node
// array, so neither storage may move while it is in use. The mask tests skip the job and pass one
// caster with four prepared cascades straight to ComputeCasterCascadeMasks.
RenderNode MakeCasterNode(const Vector3f& center, float extent)
{
    RenderNode node;
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    node.rendererData.worldBounds = AABB(center, Vector3f(extent, extent, extent));
    node.rendererData.typeByte = uint8_t(1 << kCastShadowsShift);
    return node;
}

// A camera at position looking down -z, square aspect.
void MakeCameraInput(const Vector3f& position, float fov, float nearPlane, float farPlane, float shadowDistance, ShadowCullingInput& out)
{
    // Zeroed first, so that fields not set below have a known value, also when a test fills the
    // same input a second time.
    std::memset(static_cast<void*>(&out), 0, sizeof(out));
    out.implicitProjection.SetPerspective(fov, 1.0f, nearPlane, farPlane);
    out.cameraToWorld.SetTranslate(position);
    Matrix4x4f worldToCamera;
    // The camera has no rotation, so the inverse of its placement is just the opposite
    // translation.
    worldToCamera.SetTranslate(-position);
    MultiplyMatrices4x4(out.implicitProjection, worldToCamera, out.worldToClip);
    out.cullingWorldToClip = out.worldToClip;
    EXPECT_TRUE(out.worldToClip.InvertGeneral(out.clipToWorld));
    ExtractProjectionPlanes(out.worldToClip, out.cameraCullPlanes);
    Matrix4x4f shadowProjection, shadowWorldToClip;
    // The shadow planes come from the same frustum cut off at the shadow distance: with a far
    // plane of 100 and a distance of 20, a caster 50 units ahead is inside the camera planes but
    // outside these.
    shadowProjection.SetPerspective(fov, 1.0f, nearPlane, shadowDistance);
    MultiplyMatrices4x4(shadowProjection, worldToCamera, shadowWorldToClip);
    ExtractProjectionPlanes(shadowWorldToClip, out.shadowCullPlanes);
    out.cameraPosition = position;
    out.viewDir = Vector3f(0.0f, 0.0f, -1.0f);
    out.cameraNear = out.projectionNear = nearPlane;
    out.cameraFar = out.projectionFar = farPlane;
    out.fieldOfView = fov;
    out.aspect = 1.0f;
    out.shadowDistance = shadowDistance;
    out.pixelWidth = out.pixelHeight = 1024.0f;
}

// Infinity and NaN both fail, which is what a division by an empty extent would leave in a matrix.
bool IsFiniteMatrix(const Matrix4x4f& m)
{
    for (float value : m.m_Data)
        if (!std::isfinite(value))
            return false;
    return true;
}

// The comparison is exact and has no tolerance. Negative zero passes, since it compares equal to
// zero, while NaN does not.
bool IsZeroMatrix(const Matrix4x4f& m)
{
    for (float value : m.m_Data)
        if (value != 0.0f)
            return false;
    return true;
}

// Owns the light, the job and the material slots for one test. The defaults are a directional
// light and a single cascade over the whole shadow range; tests change the light or the splits
// before they collect.
class ShadowCasterCollectionTest : public ::testing::Test, protected CasterMaterials
{
protected:
    void SetUp() override
    {
        SetUpCasterMaterials(device, "ShadowCollectionTest");
        // Nodes keep raw pointers into this vector, so it must not reallocate. 256 slots is the
        // limit for the casters of one test.
        slots.reserve(256);

        lightData = SharedLightData::Create(kMemDefault);
        SetLight(kLightDirectional, Vector3f(0.0f, 10.0f, 0.0f));
        job = new ShadowMapJob(kMemDefault, *lightData);
        job->width = job->height = 1024;
        job->splits.count = 1;
        job->splits.fractions[0] = 0.0f;
        job->splits.fractions[1] = 1.0f;
        MakeCameraInput(Vector3f(0.0f, 0.0f, 0.0f), 60.0f, 0.3f, 100.0f, 20.0f, job->cullingInput);
        receivers = MinMaxAABB(Vector3f(-50.0f, -1.0f, -50.0f), Vector3f(50.0f, 1.0f, 0.0f));
        job->receiverBounds = &receivers;
    }
    void TearDown() override
    {
        // The job was built on the light record, so it goes first and the light is released after
        // it.
        delete job;
        lightData->Release();
        TearDownCasterMaterials();
    }
    // Directional lights shine down -y; others sit at position.
    void SetLight(int32_t type, const Vector3f& position)
    {
        lightData->m_Type = type;
        // The basis is right +x, up +z and forward -y. The inverse below has to be refreshed with
        // it, because the collection is given both directions of the transform.
        lightData->m_LocalToWorld.SetPositionAndBasis(position, Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f), Vector3f(0.0f, -1.0f, 0.0f));
        EXPECT_TRUE(lightData->m_LocalToWorld.InvertGeneral(lightData->m_WorldToLocal));
    }
    // The node owns its material references, as filled nodes do.
    RenderNode& AddNode(const std::vector<Material*>& materials, const Vector3f& center, float extent = 0.5f)
    {
        RenderNode node = MakeCasterNode(center, extent);
        // Taken before the slots are pushed, so it is the address of the first slot this node is
        // about to get. That only holds while the reserved capacity lasts.
        node.materials = slots.data() + slots.size();
        for (Material* material : materials)
            slots.push_back({material != nullptr ? material->AcquireSharedMaterialData() : nullptr, -1});
        node.materialCount = int32_t(materials.size());
        job->nodeQueue.GetNodeArray().push_back(node);
        // The reference points into the node array, so use it before the next AddNode, which may
        // move the array.
        return job->nodeQueue.GetNodeArray().back();
    }
    void SetStableFit()
    {
        // Copies the camera as it is now. After a new MakeCameraInput this must run again, or the
        // stable fit keeps working from the old camera.
        job->shadowProjection = 1;
        job->stableFitProjection = job->cullingInput.implicitProjection;
        job->stableFitCameraToWorld = job->cullingInput.cameraToWorld;
    }

    RecordingGfxDevice device;
    std::vector<RenderNodeMaterial> slots;
    SharedLightData* lightData = nullptr;
    ShadowMapJob* job = nullptr;
    MinMaxAABB receivers;
};

// Node 1 has only a material without a caster pass and an empty slot, so it yields no part and the
// part indices no longer equal the node indices.
TEST_F(ShadowCasterCollectionTest, NodesWithShadowCasterPassesBecomePartsWithOneItemPerSlot)
{
    AddNode({castingMaterial}, Vector3f(0.0f, 0.0f, -5.0f));
    AddNode({plainMaterial, nullptr}, Vector3f(1.0f, 0.0f, -5.0f));
    RenderNode& batched = AddNode({castingMaterial, castingMaterial, castingMaterial}, Vector3f(2.0f, 0.0f, -5.0f));
    // Three materials over two sub-meshes: the third slot stays on the last one, giving sub-meshes
    // 0, 1, 1.
    batched.rendererData.staticBatchInfo.subMeshCount = 2;
    RenderNode& offset = AddNode({castingMaterial, plainMaterial, castingMaterial}, Vector3f(3.0f, 0.0f, -5.0f));
    // Slots count from sub-mesh 4. The plain slot in the middle is skipped but still takes its
    // place, so the items get 4 and 5, with slot 2 held at the last of the two sub-meshes.
    offset.rendererData.staticBatchInfo.firstSubMesh = 4;
    offset.rendererData.staticBatchInfo.subMeshCount = 2;
    CollectShadowCasters(*job);

    ASSERT_EQ(job->casterParts.size(), 3u);
    std::vector<int32_t> nodes, subMeshes;
    for (const ShadowCasterPart& part : job->casterParts)
    {
        nodes.push_back(part.nodeIndex);
        // A part refers to the bounds inside the node array and holds no copy, so nodes must not
        // be added or removed once parts exist.
        EXPECT_EQ(part.bounds, &job->nodeQueue.GetNode(uint32_t(part.nodeIndex)).rendererData.worldBounds);
    }
    EXPECT_EQ(nodes, (std::vector<int32_t>{0, 2, 3}));
    for (const ShadowCasterItem& item : job->casterItems)
    {
        subMeshes.push_back(item.subMeshIndex);
        EXPECT_EQ(item.shader, casting);
        EXPECT_EQ(item.subShaderIndex, 0);
    }
    EXPECT_EQ(subMeshes, (std::vector<int32_t>{0, 0, 1, 1, 4, 5}));
    // Item ranges are half open and follow each other: 0 to 1, 1 to 4 and 4 to 6 for the three
    // parts.
    EXPECT_EQ(job->casterParts[1].firstItem, 1u);
    EXPECT_EQ(job->casterParts[1].endItem, 4u);
    EXPECT_EQ(job->casterParts[2].endItem, 6u);
}

TEST_F(ShadowCasterCollectionTest, DirectionalCasterBoundsPreferCastersInViewAndFallBackToAll)
{
    // The camera looks down -z: the first caster is in view, the second behind the camera.
    AddNode({castingMaterial}, Vector3f(0.0f, 0.0f, -5.0f));
    AddNode({castingMaterial}, Vector3f(0.0f, 0.0f, 30.0f));
    CollectShadowCasters(*job);
    // The near caster spans z from -5.5 to -4.5. Had the one behind the camera counted, the
    // maximum would be 30.5.
    EXPECT_FLOAT_EQ(job->casterMax.z, -4.5f);

    // Now both casters are behind the camera, at 40 and 30. With none in view the bounds must
    // cover both, from 30 - 0.5 to 40 + 0.5, and not stay empty.
    job->nodeQueue.GetNodeArray()[0].rendererData.worldBounds.m_Center.z = 40.0f;
    // The lists are emptied by hand so that the second collection starts without the parts of the
    // first.
    job->casterParts.clear_dealloc();
    job->casterItems.clear_dealloc();
    CollectShadowCasters(*job);
    EXPECT_FLOAT_EQ(job->casterMin.z, 29.5f);
    EXPECT_FLOAT_EQ(job->casterMax.z, 40.5f);
}

// With a range of 5 and no near plane on the light, the near distance is 0.05, a hundredth of the
// range; a light near plane of 0.2 is larger and is used as given. The far distance is 5.05 in
// both cases, slightly past the range.
TEST_F(ShadowCasterCollectionTest, PointLightFacesUseARangeScaledNearAndFar)
{
    SetLight(kLightPoint, Vector3f(1.0f, 2.0f, 3.0f));
    lightData->m_Range = 5.0f;
    AddNode({castingMaterial}, Vector3f(0.0f, 0.0f, -5.0f));
    struct Case
    {
        float lightNearPlane;
        float expectedNear;
    };
    for (const Case& c : {Case{0.0f, 0.05f}, Case{0.2f, 0.2f}})
    {
        lightData->m_Shadows.m_NearPlane = c.lightNearPlane;
        job->casterParts.clear_dealloc();
        job->casterItems.clear_dealloc();
        CollectShadowCasters(*job);
        Matrix4x4f expected;
        expected.SetPerspective(90.0f, 1.0f, c.expectedNear, 5.05f);
        EXPECT_TRUE(CompareApproximatelyMatrix(job->cubeFaceProjections[3], expected, 1e-5f));
    }
    // Face +X looks along +x from the light: a point one unit further lies straight ahead.
    const Vector3f ahead = job->cubeFaceViews[0].MultiplyPoint3(Vector3f(2.0f, 2.0f, 3.0f));
    // The probe minus the light position is (1, 0, 0). The view looks down its own -z, so that one
    // unit has to come out as (0, 0, -1).
    EXPECT_NEAR(ahead.x, 0.0f, 1e-6f);
    EXPECT_NEAR(ahead.y, 0.0f, 1e-6f);
    EXPECT_NEAR(ahead.z, -1.0f, 1e-6f);
    EXPECT_EQ(job->cubeFaceDirections[0], Vector3f(1.0f, 0.0f, 0.0f));
}

// Receivers compare with the window depth the map holds: the device's clip depth, converted as
// the device converts it; OpenGL's -1..1 is mapped to 0..1, a clip depth of 0..1 is stored as it is.
TEST_F(ShadowCasterCollectionTest, SpotShadowDepthIsTheWindowDepthOfTheMap)
{
    SetLight(kLightSpot, Vector3f(0.0f, 10.0f, 0.0f));
    lightData->m_Range = 10.0f;
    lightData->m_SpotCotangent = 1.0f;
    // A near plane of 0 makes the collection choose one. For a range of 10 it lies 0.1 from the
    // light, at y = 9.9, where the first depth is probed.
    lightData->m_Shadows.m_NearPlane = 0.0f;
    AddNode({castingMaterial}, Vector3f(0.0f, 5.0f, 0.0f));
    struct Case
    {
        uint8_t openGLClipDepth;
        float nearDepth;
    };
    for (const Case& c : {Case{1, 0.0f}, Case{0, 0.0f}})
    {
        SCOPED_TRACE(int(c.openGLClipDepth));
        job->openGLClipDepth = c.openGLClipDepth;
        job->casterParts.clear_dealloc();
        job->casterItems.clear_dealloc();
        CollectShadowCasters(*job);
        // Only the depth and w rows of the matrix are needed. The spot projection is a perspective
        // one, so the depth means nothing until it is divided by w.
        auto depthAt = [&](const Vector3f& p) {
            const Matrix4x4f& m = job->worldToShadow[0];
            const float z = m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3);
            const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
            return z / w;
        };
        // Both clip conventions expect 0 here. Without the remapping, the -1..1 case would give -1
        // at the near plane.
        EXPECT_NEAR(depthAt(Vector3f(0.0f, 9.9f, 0.0f)), c.nearDepth, 1e-4f) << "the near plane, 0.1 from the light";
        EXPECT_NEAR(depthAt(Vector3f(0.0f, 0.0f, 0.0f)), 1.0f, 1e-4f) << "the range";
    }
}

TEST_F(ShadowCasterCollectionTest, TooSmallAShadowedRangeDisablesEveryCascade)
{
    AddNode({castingMaterial}, Vector3f(0.0f, 0.0f, -5.0f));
    job->splits.count = 2;
    job->splits.fractions[1] = 0.5f;
    job->splits.fractions[2] = 1.0f;
    for (uint8_t reversed : {uint8_t(0), uint8_t(1)})
    {
        SCOPED_TRACE(int(reversed));
        job->reversedDepth = reversed;
        // The shadow distance equals the near plane, 0.3, so the range to be divided between the
        // two cascades is empty.
        job->cullingInput.shadowDistance = job->cullingInput.projectionNear;
        CollectShadowCasters(*job);
        for (int32_t k = 0; k < 2; ++k)
        {
            EXPECT_FALSE(job->cascades[k].enabled);
            EXPECT_TRUE(job->cascades[k].lightMatrix.IsIdentity());
            // Zero, or under reversed depth pushed to the far side: nothing is shadowed.
            Matrix4x4f expected;
            expected.SetZero();
            expected.Get(2, 3) = reversed ? 1.0f : 0.0f;
            // A tolerance of 0 asks for these exact values, since the matrix is a marker for an
            // unused cascade and not a computed result.
            EXPECT_TRUE(CompareApproximatelyMatrix(job->worldToShadow[k], expected, 0.0f));
        }
    }
}

TEST_F(ShadowCasterCollectionTest, FittedCascadesShadowTheirCastersInsideTheirAtlasCell)
{
    AddNode({castingMaterial}, Vector3f(0.0f, 0.0f, -5.0f));
    job->splits.count = 2;
    job->splits.fractions[1] = 0.5f;
    job->splits.fractions[2] = 1.0f;
    CollectShadowCasters(*job);
    // Two cascades lie side by side, so each gets 1024 / 2 = 512 texels of width.
    EXPECT_EQ(job->cascadeColumns, 2);
    EXPECT_EQ(job->cascadeWidth, 512);
    ASSERT_TRUE(job->cascades[0].enabled);
    // The caster's centre maps into the left half of the map.
    const Matrix4x4f& m = job->worldToShadow[0];
    const Vector3f c(0.0f, 0.0f, -5.0f);
    // There is no division by w, because a directional light uses an orthographic projection. The
    // first of two columns covers u from 0 to 0.5.
    const float u = m.Get(0, 0) * c.x + m.Get(0, 1) * c.y + m.Get(0, 2) * c.z + m.Get(0, 3);
    EXPECT_GT(u, 0.0f);
    EXPECT_LT(u, 0.5f);
    EXPECT_TRUE(IsFiniteMatrix(job->cascades[0].view));
}

TEST_F(ShadowCasterCollectionTest, ZeroExtentSliceDisablesItsCascadeWithFiniteMatrices)
{
    AddNode({castingMaterial}, Vector3f(0.0f, 0.0f, -5.0f));
    // Receivers with no width along the light's right axis leave a slice of zero width.
    receivers = MinMaxAABB(Vector3f(0.0f, -1.0f, -50.0f), Vector3f(0.0f, 1.0f, 0.0f));
    CollectShadowCasters(*job);
    EXPECT_FALSE(job->cascades[0].enabled);
    // Scaling a slice to clip space divides by its width, which is 0 here. Finite values show that
    // the empty slice was caught before its result was stored.
    EXPECT_TRUE(IsFiniteMatrix(job->cascades[0].projection));
    EXPECT_TRUE(IsFiniteMatrix(job->cascades[0].shadowMatrix));
    EXPECT_TRUE(IsZeroMatrix(job->worldToShadow[0]));
}

// The box origin must sit on a texel grid so that shadow edges don't crawl as the camera moves.
// Moves within one texel may not change the origin, and a move of a whole texel shifts it by just
// that.
TEST_F(ShadowCasterCollectionTest, StableFitOriginMovesOnlyByWholeTexels)
{
    AddNode({castingMaterial}, Vector3f(0.0f, 0.0f, -5.0f));
    SetStableFit();
    CollectShadowCasters(*job);
    ASSERT_TRUE(job->cascades[0].enabled);
    // The texel size is measured first, because the camera positions below are given as multiples
    // of it.
    const float texel = job->cascades[0].texelSize[0];
    ASSERT_GT(texel, 0.0f);
    EXPECT_FLOAT_EQ(job->cascades[0].texelSize[1], texel);
    // Right is +x and up +z; a camera at (10.1, 0, 10.1) texels leaves a remainder of 0.1 texel.
    auto snappedAt = [&](float texels, float& right, float& up) {
        ShadowCullingInput& input = job->cullingInput;
        const Vector3f position(texels * texel, 0.0f, texels * texel);
        MakeCameraInput(position, 60.0f, 0.3f, 100.0f, 20.0f, input);
        // The camera was just rebuilt, so the copies that the stable fit reads have to be taken
        // again.
        SetStableFit();
        job->casterParts.clear_dealloc();
        job->casterItems.clear_dealloc();
        CollectShadowCasters(*job);
        ASSERT_TRUE(job->cascades[0].enabled);
        // The translation is in column 3: row 0 is world x, the light's right, and row 2 is world
        // z, its up.
        right = job->cascades[0].lightMatrix.Get(0, 3);
        up = job->cascades[0].lightMatrix.Get(2, 3);
    };
    // The sphere centre sits on the view axis, so right and up of the box centre are the camera's.
    float right0, up0, right1, up1, right2, up2;
    snappedAt(10.1f, right0, up0);
    snappedAt(10.4f, right1, up1);
    snappedAt(11.4f, right2, up2);
    // The cameras at 10.1 and 10.4 texels must share one origin, while the one at 11.4 must be a
    // texel further on.
    EXPECT_NEAR(right1, right0, 1e-4f);
    EXPECT_NEAR(up1, up0, 1e-4f);
    EXPECT_NEAR(right2 - right0, texel, 1e-4f);
    EXPECT_NEAR(up2 - up0, texel, 1e-4f);
}

// ---- Cascade masks ---------------------------------------------------------------------------

class CascadeMaskTest : public ::testing::Test
{
protected:
    // Lays four cascades along the view, 10 units deep each. Their spheres sit at z = -5, -15, -25
    // and -35 with radii 6, 10, 14 and 18, so neighbours overlap. The light shines down -y, so
    // distances between casters and spheres can be read off the x and z plane.
    void SetUp() override
    {
        MakeCameraInput(Vector3f(0.0f, 0.0f, 0.0f), 60.0f, 0.3f, 100.0f, 40.0f, input);
        lightAxes.SetBasis(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f), Vector3f(0.0f, -1.0f, 0.0f));
        for (int32_t i = 0; i < 4; ++i)
        {
            ResetShadowCascade(cascades[i]);
            cascades[i].enabled = true;
            cascades[i].nearDistance = i == 0 ? 0.3f : 10.0f * float(i);
            cascades[i].farDistance = 10.0f * float(i + 1);
            cascades[i].sphereCenter = Vector3f(0.0f, 0.0f, -5.0f - 10.0f * float(i));
            cascades[i].sphereRadius = 6.0f + 4.0f * float(i);
        }
    }
    // Runs a single caster through the mask step and returns its split mask, where bit i stands
    // for cascade i. The projection argument picks the method: 0 works on slices, 1 on spheres.
    uint32_t MaskOf(const Vector3f& center, float extent, int32_t count, int32_t projection, uint32_t initial = 1)
    {
        // The box is a member because the part holds only a pointer to it.
        box = AABB(center, Vector3f(extent, extent, extent));
        ShadowCasterPart part{&box, 0, initial, 0, 1};
        ComputeCasterCascadeMasks(&part, 1, cascades, count, lightAxes, Vector3f(0.0f, -1.0f, 0.0f), input, projection);
        return part.splitMask;
    }

    ShadowCullingInput input;
    ShadowCascadeInfo cascades[4];
    Matrix4x4f lightAxes;
    AABB box;
};

// The caster is 500 units off to the side and still keeps its mask, so one slice-based cascade
// does no test of its own. The value 5 differs from the default of 1, which shows that the mask
// was left alone and not written anew.
TEST_F(CascadeMaskTest, SliceBasedSingleCascadeKeepsTheCallersMask)
{
    EXPECT_EQ(MaskOf(Vector3f(500.0f, 0.0f, 0.0f), 0.5f, 1, 0, 0x5u), 0x5u);
}

// In the first case the caster is 20 units from a sphere of radius 6. In the last it is 13 from
// the first centre, out of reach, but only 3 from the second, whose radius is 10, which gives bit
// 1 and the mask 2.
TEST_F(CascadeMaskTest, SphereBasedCascadesTakeTheSpheresTheShadowReaches)
{
    struct Case
    {
        const char* name;
        Vector3f center;
        float extent;
        int32_t count;
        uint32_t expected;
    };
    const Case cases[] = {
        // Seen from the light the caster's circle misses the only sphere.
        {"misses the sphere", Vector3f(20.0f, 0.0f, -5.0f), 0.5f, 1, 0u},
        // Small, in the middle of the first sphere, its shadow inside it too: no later cascade.
        {"inside the first sphere", Vector3f(0.0f, 0.0f, -5.0f), 0.1f, 4, 1u},
        // Between the first and second spheres' reach: the second and (it overlaps) later ones.
        {"beyond the first sphere", Vector3f(0.0f, 0.0f, -18.0f), 0.1f, 2, 2u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MaskOf(c.center, c.extent, c.count, 1), c.expected);
    }
}

// The caster sits at the centre of the first sphere, where it would normally get bit 0, so only
// the disabled flag can keep the bit clear. With one cascade nothing is left and the mask is 0.
TEST_F(CascadeMaskTest, DisabledCascadeNeverGetsItsBit)
{
    cascades[0].enabled = false;
    EXPECT_EQ(MaskOf(Vector3f(0.0f, 0.0f, -5.0f), 0.1f, 2, 1) & 1u, 0u);
    EXPECT_EQ(MaskOf(Vector3f(0.0f, 0.0f, -5.0f), 0.1f, 1, 1), 0u);
}

TEST_F(CascadeMaskTest, SliceBasedCascadesDropCastersOutsideTheirVolume)
{
    // Far beyond the second cascade and off to the side of the view: outside both volumes.
    const uint32_t mask = MaskOf(Vector3f(0.0f, 0.0f, -35.0f), 0.5f, 4, 0);
    // At z = -35 the caster is in the slice from 30 to 40, which is bit 3 or 8. The light is at
    // right angles to the view, so the shadow stays at that depth and never enters the slices that
    // end at 10 and 20. Bit 2 is left open.
    EXPECT_EQ(mask & 3u, 0u);
    EXPECT_NE(mask & 8u, 0u);
}
}
