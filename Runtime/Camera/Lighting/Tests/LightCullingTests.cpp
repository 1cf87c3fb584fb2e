// Camera light culling: which lights reach the lists, the near-miss fade, screen rectangles per
// eye and the split over jobs.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/LightCullingRecord.h"
#include "Runtime/Camera/Lighting/LightSphereCulling.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Geometry/FrustumCorners.h"
#include "Runtime/Geometry/MinMaxAABB.h"
#include "Runtime/Geometry/PolygonClipping.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/MatrixUtility.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Testing/Camera/LightingTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

using lightingtest::CullingView;
using lightingtest::FindRecord;
using lightingtest::LightCullingTest;

namespace
{
const float kRootTwo = std::sqrt(2.0f);

// A point light above the top plane by `behind` at depth z (and inside the other planes).
Vector3f AboveTopPlane(float z, float behind) { return Vector3f(0, z + behind * kRootTwo, z); }
}

TEST_F(LightCullingTest, LightsThatCannotLightInRealtimeNeverReachTheLists)
{
    Light* kept = NewLightOfType(kLightPoint, Vector3f(0, 0, 10));
    Light* baked = NewLightOfType(kLightPoint, Vector3f(0, 0, 10));
    baked->EnsureUniqueLightData();
    baked->GetLightData().m_Lightmapping = kLightmappingBaked;
    Light* masked = NewLightOfType(kLightPoint, Vector3f(0, 0, 10));
    masked->EnsureUniqueLightData();
    masked->GetLightData().m_CullingMask = 1u << 5;
    view.input.cullingMask = ~(1u << 5);
    Light* dim = NewLightOfType(kLightPoint, Vector3f(0, 0, 10));
    dim->SetIntensity(0.0005f);
    Light* area = NewLightOfType(kLightArea, Vector3f(0, 0, 10));
    Light* noReach = NewLightOfType(kLightSpot, Vector3f(0, 0, 10));
    noReach->SetRange(0.0005f);

    const ActiveLights& block = Cull();
    ASSERT_EQ(block.lights.size(), 1u);
    EXPECT_NE(FindRecord(block, kept), nullptr);
    for (Light* light : {baked, masked, dim, area, noReach})
        EXPECT_EQ(FindRecord(block, light), nullptr);
}

// The cull reads what the light manager keeps of each light: every kind of change made after one
// cull has to reach the next.
TEST_F(LightCullingTest, ChangesBetweenCullsReachTheNextCull)
{
    struct Change
    {
        const char* name;
        void (*apply)(Light& light);
    };
    const Change changes[] = {
        {"intensity too low", [](Light& light) { light.SetIntensity(0.0005f); }},
        {"range without influence", [](Light& light) { light.SetRange(0.0f); }},
        {"baked only", [](Light& light) { light.SetType(kLightArea); }},
        {"culling mask outside the camera's",
         [](Light& light) {
             light.EnsureUniqueLightData();
             light.GetLightData().m_CullingMask = 1u << 5;
         }},
        {"moved behind the camera", [](Light& light) { light.GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, -50)); }},
    };
    view.input.cullingMask = ~(1u << 5);
    for (const Change& change : changes)
    {
        Light* before = NewLightOfType(kLightPoint, Vector3f(-1, 0, 10));
        Light* changed = NewLightOfType(kLightPoint, Vector3f(0, 0, 10));
        Light* after = NewLightOfType(kLightPoint, Vector3f(1, 0, 10));
        ASSERT_NE(FindRecord(Cull(), changed), nullptr) << change.name;
        change.apply(*changed);
        const ActiveLights& block = Cull();
        EXPECT_EQ(FindRecord(block, changed), nullptr) << change.name;
        EXPECT_NE(FindRecord(block, before), nullptr) << change.name;
        EXPECT_NE(FindRecord(block, after), nullptr) << change.name;
        for (Light* light : {before, changed, after})
            light->GetGameObject().Deactivate(kNormalDeactivate);
    }
}

// Lights leaving the list from its middle and joining again keep each light's own sphere and
// rectangle: a wider range gives a wider rectangle to that light alone.
TEST_F(LightCullingTest, RecordsFollowTheirLightsThroughRemovalsAndRangeChanges)
{
    Light* first = NewLightOfType(kLightPoint, Vector3f(-2, 0, 10));
    Light* middle = NewLightOfType(kLightPoint, Vector3f(0, 0, 10));
    Light* last = NewLightOfType(kLightPoint, Vector3f(2, 0, 10));
    for (Light* light : {first, middle, last})
        light->SetRange(1.0f);
    auto width = [](const ActiveLights& block, const Light* light) {
        const ActiveLight* record = FindRecord(block, light);
        return record != nullptr ? record->screenRect[0].width : -1.0f;
    };
    const ActiveLights& all = Cull();
    const float widths[3] = {width(all, first), width(all, middle), width(all, last)};
    ASSERT_GT(widths[0], 0.0f);
    ASSERT_GT(widths[1], 0.0f);

    middle->SetEnabled(false);
    last->SetRange(2.0f);
    const ActiveLights& without = Cull();
    EXPECT_EQ(FindRecord(without, middle), nullptr);
    EXPECT_FLOAT_EQ(width(without, first), widths[0]);
    EXPECT_GT(width(without, last), widths[2]);
    EXPECT_EQ(without.lights[0].light, &first->GetLightData());

    middle->SetEnabled(true);
    const ActiveLights& again = Cull();
    EXPECT_FLOAT_EQ(width(again, middle), widths[1]);
    EXPECT_GT(width(again, last), widths[2]);
}

TEST_F(LightCullingTest, SphereDepthBehindThePlanesDecidesVisibleNearMissOrDropped)
{
    enum Outcome { kDropped, kVisible, kNearMiss };
    struct Case
    {
        const char* what;
        Vector3f centre;
        float range;
        Outcome outcome;
        float fade;
    };
    const Case cases[] = {
        {"3 behind, range 2", AboveTopPlane(50, 3), 2.0f, kNearMiss, 0.5f},
        {"3 behind, range 4", AboveTopPlane(50, 3), 4.0f, kVisible, 1.0f},
        {"3 behind, range 1.4", AboveTopPlane(50, 3), 1.4f, kDropped, 0.0f},
        // 10 beyond the far plane and 1 above the top one: the smaller depth counts.
        {"10 and 1 behind, range 1.5", AboveTopPlane(110, 1), 1.5f, kVisible, 1.0f},
    };
    for (const Case& c : cases)
    {
        Light* light = NewLightOfType(kLightPoint, c.centre);
        light->SetRange(c.range);
        const ActiveLights& block = Cull();
        const ActiveLight* record = FindRecord(block, light);
        EXPECT_EQ(block.numPointLights, c.outcome == kVisible ? 1u : 0u) << c.what;
        EXPECT_EQ(block.numOffScreenPointLights, c.outcome == kNearMiss ? 1u : 0u) << c.what;
        if (c.outcome == kDropped)
            EXPECT_EQ(record, nullptr) << c.what;
        else if (record == nullptr)
            ADD_FAILURE() << c.what << ": no record";
        else
        {
            EXPECT_EQ(record->listSelector, c.outcome == kVisible ? kActiveLightVisible : kActiveLightNearMiss) << c.what;
            EXPECT_EQ(record->isOnScreen, c.outcome == kVisible) << c.what;
            EXPECT_NEAR(record->fade, c.fade, 1e-4f) << c.what;
            EXPECT_FLOAT_EQ(record->boundingSphere.w, c.range) << c.what;
        }
        light->GetGameObject().Deactivate(kNormalDeactivate);
    }
}

TEST_F(LightCullingTest, RectangleOfAVolumeInFrontOfTheCameraIsItsProjection)
{
    // The cube from x = -1 to 1 between z = 9 and 11: its near face spans x / z = -1/9 to 1/9.
    Light* point = NewLightOfType(kLightPoint, Vector3f(0, 0, 10));
    point->SetRange(1.0f);
    Rectf rects[2];
    int32_t mask = 0;
    ComputeLightScreenRect(view.input, point->GetLightData(), rects, mask);
    EXPECT_EQ(mask, 1);
    EXPECT_NEAR(rects[0].x, 0.5f - 0.5f / 9.0f, 1e-5f);
    EXPECT_NEAR(rects[0].width, 1.0f / 9.0f, 1e-5f);
    EXPECT_NEAR(rects[0].height, 1.0f / 9.0f, 1e-5f);

    // A spot shining along the view: its far square (half size 10 tan 15 at z = 10) is the widest.
    Light* spot = NewLightOfType(kLightSpot, Vector3f(0, 0, 0.5f));
    spot->SetRange(9.5f);
    ComputeLightScreenRect(view.input, spot->GetLightData(), rects, mask);
    const float half = 9.5f * std::tan(15.0f * float(M_PI) / 180.0f) / 10.0f;
    EXPECT_NEAR(rects[0].width, half, 1e-4f);
    EXPECT_NEAR(rects[0].x, 0.5f - 0.5f * half, 1e-4f);
}

TEST_F(LightCullingTest, LightBehindTheCameraGetsARectangleClippedAtTheNearPlane)
{
    Light* light = NewLightOfType(kLightPoint, Vector3f(1, 0, -1));
    light->SetRange(2.5f);
    Rectf rects[2];
    int32_t mask = -1;
    ComputeLightScreenRect(view.input, light->GetLightData(), rects, mask);
    EXPECT_EQ(mask, 1);
    EXPECT_GT(rects[0].width, 0.0f);
    EXPECT_GT(rects[0].height, 0.0f);
    EXPECT_GE(rects[0].x, 0.0f);
    EXPECT_LE(rects[0].x + rects[0].width, 1.0f + 1e-6f);
    EXPECT_LE(rects[0].y + rects[0].height, 1.0f + 1e-6f);
    // The clipped cube spans from x = -1.5 to 3.5 between the near plane and z = 1.5: its left
    // edge reaches past the screen, its right edge stops where 3.5 / 1.5 > 1, also past it.
    EXPECT_FLOAT_EQ(rects[0].x, 0.0f);
    EXPECT_FLOAT_EQ(rects[0].width, 1.0f);
    EXPECT_EQ(rects[1].width, 0.0f) << "a mono cull fills one eye";

    const ActiveLights& block = Cull();
    const ActiveLight* record = FindRecord(block, light);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->isOnScreen);
    EXPECT_TRUE(record->intersectsNear);
}

namespace
{
// The rectangle as the clipped faces of the volume give it, one face polygon at a time.
MinMaxAABB BoxOfClippedFaces(const SharedLightData& light, const Plane& nearPlane, const Matrix4x4f& worldToClip)
{
    static const uint8_t kCube[24] = {0, 1, 2, 3, 7, 6, 5, 4, 0, 4, 5, 1, 1, 5, 6, 2, 2, 6, 7, 3, 3, 7, 4, 0};
    static const uint8_t kPyramid[16] = {1, 2, 3, 4, 0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4};
    Vector3f corners[8];
    const bool cube = light.m_Type == kLightPoint;
    const Vector3f c(light.m_LocalToWorld.Get(0, 3), light.m_LocalToWorld.Get(1, 3), light.m_LocalToWorld.Get(2, 3));
    const Vector3f h(light.m_Range, light.m_Range, light.m_Range);
    if (cube)
        MinMaxAABB(c - h, c + h).GetCorners(corners);
    else
        ComputeSpotPyramidPoints(light.m_LocalToWorld, corners, light.m_Range, light.m_SpotCotangent);
    Vector3f vertices[24];
    for (int v = 0; v < (cube ? 24 : 16); ++v)
        vertices[v] = corners[cube ? kCube[v] : kPyramid[v]];
    const uint8_t counts[6] = {4, uint8_t(cube ? 4 : 3), uint8_t(cube ? 4 : 3), uint8_t(cube ? 4 : 3), uint8_t(cube ? 4 : 3), 4};
    MinMaxAABB box(Vector3f(INFINITY, INFINITY, INFINITY), Vector3f(-INFINITY, -INFINITY, -INFINITY));
    ComputeProjectedPolygonsRect(vertices, counts, cube ? 6 : 5, nearPlane, worldToClip, box);
    return box;
}

Quaternionf RotationAbout(const Vector3f& axis, float degrees)
{
    const float half = degrees * float(M_PI) / 360.0f;
    const Vector3f a = axis * (std::sin(half) / Magnitude(axis));
    return Quaternionf(a.x, a.y, a.z, std::cos(half));
}
}

TEST_F(LightCullingTest, RectangleOfAVolumeCrossingTheNearPlaneIsTheBoxOfItsClippedFaces)
{
    struct Case
    {
        const char* what;
        int32_t type;
        Vector3f position;
        Vector3f axis;
        float degrees;
        float range;
    };
    // Spots turned about skew axes, so that single crossing points bound the rectangle.
    const Vector3f up(0, 1, 0), skew(1.0f, 0.7f, 0.3f), other(-0.4f, 1.0f, 0.8f);
    const Case cases[] = {
        {"cube around the camera, off centre", kLightPoint, Vector3f(0.2f, 0.1f, 0.1f), up, 0.0f, 1.0f},
        {"cube mostly behind the camera", kLightPoint, Vector3f(0.0f, 0.0f, -0.5f), up, 0.0f, 0.9f},
        {"cube behind and beside the camera", kLightPoint, Vector3f(1.0f, 0.0f, -1.0f), up, 0.0f, 2.5f},
        {"spot from behind shining forward", kLightSpot, Vector3f(0.0f, 0.0f, -1.0f), skew, 20.0f, 5.0f},
        {"spot shining sideways across the near plane", kLightSpot, Vector3f(0.5f, 0.0f, 0.2f), other, 75.0f, 4.0f},
        {"spot in front shining back past the camera", kLightSpot, Vector3f(0.3f, 0.2f, 2.0f), skew, 160.0f, 5.0f},
        {"spot wholly behind the camera", kLightSpot, Vector3f(0.0f, 0.0f, -3.0f), up, 180.0f, 2.0f},
    };
    view.input.stereoWorldToClip[0] = CullingView::WorldToClip(-0.1f);
    view.input.stereoWorldToClip[1] = CullingView::WorldToClip(0.1f);
    for (const Case& c : cases)
    {
        Light* light = NewLightOfType(c.type, c.position);
        light->SetRange(c.range);
        light->EnsureUniqueLightData();
        SharedLightData& data = light->GetLightData();
        data.m_LocalToWorld.SetTR(c.position, RotationAbout(c.axis, c.degrees));
        // The near plane as the rectangle code moves it: a little beyond the camera's.
        const Vector3f& n = view.input.viewDir;
        float w = -Dot(view.input.cameraPosition + n * view.input.projectionNear, n);
        w -= 1e-4f * (std::fabs(w) + c.range);
        for (int32_t stereo = 0; stereo < 2; ++stereo)
        {
            view.input.stereo = stereo;
            Rectf rects[2];
            int32_t mask = -1;
            ComputeLightScreenRect(view.input, data, rects, mask);
            for (int32_t eye = 0; eye < 2; ++eye)
            {
                if (eye == 1 && stereo == 0)
                {
                    EXPECT_EQ(rects[1].width, 0.0f) << c.what;
                    continue;
                }
                const MinMaxAABB box = BoxOfClippedFaces(data, Plane(n, w), stereo ? view.input.stereoWorldToClip[eye] : view.input.worldToClip);
                const bool seen = box.m_Min.x < box.m_Max.x && box.m_Min.y < box.m_Max.y;
                EXPECT_EQ((mask >> eye & 1) != 0, seen) << c.what << ", stereo " << stereo << ", eye " << eye;
                if (!seen)
                {
                    EXPECT_EQ(rects[eye].width, 0.0f) << c.what;
                    continue;
                }
                EXPECT_NEAR(rects[eye].x, (1.0f + box.m_Min.x) * 0.5f, 1e-5f) << c.what << ", stereo " << stereo << ", eye " << eye;
                EXPECT_NEAR(rects[eye].y, (1.0f + box.m_Min.y) * 0.5f, 1e-5f) << c.what << ", stereo " << stereo << ", eye " << eye;
                EXPECT_NEAR(rects[eye].width, (box.m_Max.x - box.m_Min.x) * 0.5f, 1e-5f) << c.what << ", stereo " << stereo << ", eye " << eye;
                EXPECT_NEAR(rects[eye].height, (box.m_Max.y - box.m_Min.y) * 0.5f, 1e-5f) << c.what << ", stereo " << stereo << ", eye " << eye;
            }
        }
    }
}

// The cull projects its visible lights a group at a time (eight or four lights): every light of a mixed batch (both types,
// volumes inside, beside and behind the view, crossing the near plane, a type without a volume,
// a spot of zero range) gets the bits the one-light form gives it, in mono and stereo, whatever
// the light's place in the batch and however many lights the last batch holds.
TEST_F(LightCullingTest, RectanglesInGroupsEqualTheOneLightForm)
{
    struct Placement
    {
        int32_t type;
        Vector3f position;
        float degrees;
        float range;
    };
    const Placement placements[] = {
        {kLightPoint, Vector3f(0, 0, 10), 0, 1},         {kLightSpot, Vector3f(0.5f, -0.3f, 2), 30, 6},  {kLightPoint, Vector3f(0.2f, 0.1f, 0.1f), 0, 1},
        {kLightSpot, Vector3f(0.5f, 0, 0.2f), 75, 4},    {kLightArea, Vector3f(0, 0, 5), 0, 2},          {kLightPoint, Vector3f(40, 3, 20), 0, 5},
        {kLightSpot, Vector3f(0, 0, -3), 180, 2},         {kLightPoint, Vector3f(-3, 2, 8), 0, 2.5f},     {kLightSpot, Vector3f(1, 1, 5), 200, 0},
        {kLightSpot, Vector3f(-2, 0.5f, 30), 140, 25},   {kLightPoint, Vector3f(0, 0, -20), 0, 3},       {kLightSpot, Vector3f(0.3f, 0.2f, 2), 160, 5},
        {kLightPoint, Vector3f(1, -1, 60), 0, 0.25f},
    };
    const int32_t count = int32_t(sizeof(placements) / sizeof(placements[0]));
    LightVolume volumes[count];
    int32_t slots[count], order[count];
    for (int32_t i = 0; i < count; ++i)
    {
        const Placement& p = placements[i];
        SharedLightData data(kMemTempAlloc);
        data.m_Type = p.type;
        data.m_Range = p.range;
        data.m_SpotCotangent = 1.0f / std::tan(float(M_PI) / 8.0f);
        data.m_LocalToWorld.SetTR(p.position, RotationAbout(Vector3f(0.3f, 1.0f, -0.2f), p.degrees));
        // Volumes listed back to front, so that slots and list indices differ.
        volumes[count - 1 - i] = MakeLightVolume(data);
        slots[i] = count - 1 - i;
        order[i] = (5 * i + 3) % count;
    }
    LightVolume volumesInOrder[count];
    for (int32_t i = 0; i < count; ++i)
        volumesInOrder[i] = volumes[slots[i]];
    view.input.stereoWorldToClip[0] = CullingView::WorldToClip(-0.1f);
    view.input.stereoWorldToClip[1] = CullingView::WorldToClip(0.1f);
    for (int32_t stereo = 0; stereo < 2; ++stereo)
    {
        view.input.stereo = stereo;
        for (int32_t listed = 1; listed <= count; ++listed)
        {
            Rectf rects[2 * count];
            int32_t masks[count];
            std::fill(masks, masks + count, -1);
            ComputeLightVolumeScreenRects(view.input, volumes, slots, order, listed, rects, masks);
            // Without slots each light's volume is the one at its own index.
            Rectf rectsInOrder[2 * count];
            int32_t masksInOrder[count];
            std::fill(masksInOrder, masksInOrder + count, -1);
            ComputeLightVolumeScreenRects(view.input, volumesInOrder, nullptr, order, listed, rectsInOrder, masksInOrder);
            for (int32_t k = 0; k < listed; ++k)
            {
                const int32_t i = order[k];
                EXPECT_EQ(masksInOrder[i], masks[i]) << "light " << i << ", stereo " << stereo << ", " << listed << " listed, no slots";
                EXPECT_EQ(std::memcmp(&rectsInOrder[2 * i], &rects[2 * i], 2 * sizeof(Rectf)), 0) << "light " << i << ", no slots";
            }
            for (int32_t k = 0; k < listed; ++k)
            {
                const int32_t i = order[k];
                Rectf expected[2];
                int32_t expectedMask = -1;
                ComputeLightVolumeScreenRect(view.input, volumes[slots[i]], expected, expectedMask);
                EXPECT_EQ(masks[i], expectedMask) << "light " << i << ", stereo " << stereo << ", " << listed << " listed";
                EXPECT_EQ(std::memcmp(&rects[2 * i], expected, sizeof(expected)), 0) << "light " << i << ", stereo " << stereo << ", " << listed << " listed";
            }
        }
    }
}

// The lanes of a group mix volumes in front of the camera, across its near plane and behind it,
// of every range and angle: each lane's rectangles and mask are the one-light form's bits. The
// camera is moved and turned, so that every row of its matrix has a translation term and a sum
// taken in another order would show.
TEST_F(LightCullingTest, RandomVolumesInGroupsEqualTheOneLightForm)
{
    const Vector3f eye(1.7f, -0.9f, -2.3f);
    const Quaternionf turned = RotationAbout(Vector3f(0.2f, 1.0f, 0.1f), 17.0f);
    auto worldToClip = [&](float offsetX) {
        Matrix4x4f toCamera, result;
        toCamera.SetTRInverse(eye, turned);
        MultiplyMatrices4x4(CullingView::WorldToClip(offsetX), toCamera, result);
        return result;
    };
    view.input.cameraPosition = eye;
    view.input.viewDir = RotateVectorByQuaternion(turned, Vector3f(0, 0, 1));
    view.input.worldToClip = worldToClip(0.0f);
    std::mt19937 random(13);
    std::uniform_real_distribution<float> across(-12.0f, 12.0f), depth(-4.0f, 30.0f), reach(0.05f, 9.0f), turn(-180.0f, 180.0f), cone(1.0f, 179.0f);
    const int32_t count = 600;
    std::vector<LightVolume> volumes(static_cast<size_t>(count));
    std::vector<int32_t> order(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        SharedLightData data(kMemTempAlloc);
        // Spot and point lights, now and then a type that gets zeros, mixed in the list.
        data.m_Type = i % 11 == 10 ? kLightArea : i % 2 == 0 ? kLightPoint : kLightSpot;
        data.m_Range = reach(random);
        data.m_SpotCotangent = 1.0f / std::tan(cone(random) * float(M_PI) / 360.0f);
        const Vector3f axis(across(random), across(random), across(random) + 0.01f);
        data.m_LocalToWorld.SetTR(eye + RotateVectorByQuaternion(turned, Vector3f(across(random), across(random) * 0.5f, depth(random))),
                                  RotationAbout(axis, turn(random)));
        volumes[size_t(i)] = MakeLightVolume(data);
        order[size_t(i)] = (7 * i + 5) % count;
    }
    view.input.stereoWorldToClip[0] = worldToClip(-0.1f);
    view.input.stereoWorldToClip[1] = worldToClip(0.1f);
    for (int32_t stereo = 0; stereo < 2; ++stereo)
    {
        view.input.stereo = stereo;
        std::vector<Rectf> rects(static_cast<size_t>(2 * count));
        std::vector<int32_t> masks(static_cast<size_t>(count), -1);
        ComputeLightVolumeScreenRects(view.input, volumes.data(), nullptr, order.data(), count, rects.data(), masks.data());
        int32_t clipped = 0;
        for (int32_t i = 0; i < count; ++i)
        {
            Rectf expected[2];
            int32_t expectedMask = -1;
            ComputeLightVolumeScreenRect(view.input, volumes[size_t(i)], expected, expectedMask);
            EXPECT_EQ(masks[size_t(i)], expectedMask) << "light " << i << ", stereo " << stereo;
            EXPECT_EQ(std::memcmp(&rects[size_t(2 * i)], expected, sizeof(expected)), 0) << "light " << i << ", stereo " << stereo;
            const Vector3f position(volumes[size_t(i)].axes[9], volumes[size_t(i)].axes[10], volumes[size_t(i)].axes[11]);
            clipped += std::fabs(Dot(position - eye, view.input.viewDir)) < volumes[size_t(i)].range ? 1 : 0;
        }
        EXPECT_GT(clipped, 20) << "enough volumes near the camera plane to be clipped";
    }
}

// Helpers read the spheres from the light manager's records; they must be the gathered copies,
// found through the record slots, or at the lights' own indices only when every listed light was
// gathered in order.
TEST_F(LightCullingTest, RecordSpheresEqualTheGatheredOnes)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> across(-60.0f, 60.0f), depth(-10.0f, 110.0f), reach(0.5f, 8.0f);
    auto addLights = [&](int count) {
        for (int i = 0; i < count; ++i)
            NewLightOfType(i % 2 == 0 ? kLightSpot : kLightPoint, Vector3f(across(random), across(random), depth(random)))->SetRange(reach(random));
    };
    addLights(40);
    for (const bool someNotGathered : {false, true})
    {
        SCOPED_TRACE(someNotGathered ? "some listed lights not gathered" : "every listed light gathered");
        if (someNotGathered)
        {
            NewLightOfType(kLightDirectional);
            NewLightOfType(kLightPoint, Vector3f(0, 0, 10))->SetIntensity(0.0005f);
            addLights(40);
        }
        cull->cullingParameters = view.parameters;
        LightCullingContext* context = CreateLightCullingContext(*cull, cull->cullingParameters, view.input);
        dynamic_array<Light*> directional(kMemTempAlloc);
        GatherLightsForCulling(directional, *context);
        EXPECT_EQ(context->gatheredInListOrder, !someNotGathered);
        const int32_t n = context->lightCount;
        const int32_t* slots = context->gatheredInListOrder ? nullptr : context->recordSlots;
        const size_t size = size_t(n);
        std::vector<int32_t> visible(size), nearMiss(size), recordVisible(size), recordNearMiss(size);
        std::vector<float> fades(size), recordFades(size);
        const LightSphereCounts counts = CullLightSpheres(view.parameters.cullingPlanes, view.parameters.cullingPlaneCount, context->spheres, 0, n,
                                                          visible.data(), nearMiss.data(), fades.data());
        const LightSphereCounts recordCounts =
            CullLightRecordSpheres(view.parameters.cullingPlanes, view.parameters.cullingPlaneCount, GetLightManager()->GetCullingRecords(), slots, 0, n,
                                   recordVisible.data(), recordNearMiss.data(), recordFades.data());
        EXPECT_GT(counts.visible, 0);
        EXPECT_EQ(recordCounts.visible, counts.visible);
        EXPECT_EQ(recordCounts.nearMiss, counts.nearMiss);
        EXPECT_EQ(recordVisible, visible);
        EXPECT_EQ(recordNearMiss, nearMiss);
        EXPECT_EQ(std::memcmp(recordFades.data(), fades.data(), sizeof(float) * size_t(counts.nearMiss)), 0);
        DestroyLightCullingContext(context);
    }
}

// Gathering takes runs of lights four at a time and the rest one by one: wherever in a run a light
// is skipped, of another type or past the context's capacity, the gathered lights are the spot
// and point lights the masks let through, in list order, each with its own record's slot,
// sphere and shadow byte, and the directional ones are listed in order beside them.
TEST_F(LightCullingTest, GatheringKeepsListOrderWhereverALightIsLeftOut)
{
    // The kinds of light, a letter each: spot with shadows, point, point with weak shadows (no
    // shadow byte), directional, too dim, outside the cull's culling mask, of an unknown type.
    const std::string kKinds = "SPWDdmU";
    view.input.cullingMask = ~(1u << 5);
    auto addLight = [this](char kind, int32_t n) {
        Light* light = NewLightOfType(kind == 'S' ? kLightSpot : kind == 'D' ? kLightDirectional : kLightPoint,
                                      Vector3f(float(n % 7) - 3.0f, float(n % 5), 2.0f + float(n)));
        light->SetRange(1.0f + 0.25f * float(n % 4));
        if (kind == 'S' || kind == 'W')
            light->SetShadows(1);
        if (kind == 'd')
            light->SetIntensity(0.0005f);
        if (kind == 'W' || kind == 'm' || kind == 'U')
            light->EnsureUniqueLightData();
        SharedLightData& data = light->GetLightData();
        if (kind == 'W')
            data.m_Shadows.m_Strength = 0.5f;
        if (kind == 'm')
            data.m_CullingMask = 1u << 5;
        if (kind == 'U')
            data.m_Type = 7;
        return light;
    };
    // A directional light at each place of a run of four and the other left-out kinds at some,
    // lists shorter than four, long runs with left-out lights far apart and many of them together,
    // then random lists.
    std::vector<std::string> lists = {"",         "P",         "SPW",      "SPWS",     "SPWSP",     "SPWSPWSPWSPWSPW",
                                      "DSPWSPWS", "SDPWSPWS",  "SPDWSPWS", "SPWDSPWS", "SPWSDPWS",  "dSPWSPWS",
                                      "SPWdSPWSP", "SPWSPWSm", "mmmmSPWS", "SPWSUPWSU", "DDDDDSPWS", "SPWSPWSPWSPWSPWSPWSPWSPWSPWSPWSPWdP",
                                      "D" + std::string(21, 'S') + "d" + std::string(45, 'P') + "U" + std::string(7, 'W'),
                                      std::string(70, 'd') + std::string(9, 'S')};
    std::mt19937 random(3);
    for (int32_t list = 0; list < 12; ++list)
    {
        std::string kinds;
        const int32_t length = int32_t(random() % 41);
        for (int32_t n = 0; n < length; ++n)
            kinds += kKinds[random() % 4 == 0 ? random() % kKinds.size() : random() % 3];
        lists.push_back(kinds);
    }
    struct SceneCase
    {
        uint64_t sceneMask;
        bool gathers;
    };
    // A cull's scene mask shares bits with every light's game object in either half, or none.
    const SceneCase scenes[] = {{~uint64_t(0), true}, {uint64_t(1) << 40, true}, {1, true}, {0, false}};
    for (const std::string& kinds : lists)
    {
        // Lights added after the context was created are past its capacity: room for the first half.
        for (const bool addedAfterCreation : {false, true})
        {
            for (const SceneCase& scene : scenes)
            {
                SCOPED_TRACE(testing::Message() << "lights \"" << kinds << "\", scene mask " << scene.sceneMask
                                                << (addedAfterCreation ? ", half added after the context" : ""));
                const size_t before = addedAfterCreation ? kinds.size() / 2 : kinds.size();
                std::vector<Light*> made;
                for (size_t n = 0; n < before; ++n)
                    made.push_back(addLight(kinds[n], int32_t(n)));
                cull->cullingParameters = view.parameters;
                cull->cullingParameters.sceneMask = scene.sceneMask;
                LightCullingContext* context = CreateLightCullingContext(*cull, cull->cullingParameters, view.input);
                for (size_t n = before; n < kinds.size(); ++n)
                    made.push_back(addLight(kinds[n], int32_t(n)));
                LogCapture log;
                dynamic_array<Light*> directional(kMemTempAlloc);
                GatherLightsForCulling(directional, *context);

                // What a walk over the list in order finds, by what each light was made as.
                std::vector<Light*> expectedLights, expectedDirectional;
                std::vector<int32_t> expectedSlots;
                std::vector<uint8_t> expectedShadowBytes;
                size_t unknown = 0;
                Light* const* listed = Manager().GetLightArray();
                for (int32_t slot = 0; slot < int32_t(Manager().GetLightCount()); ++slot)
                {
                    const size_t n = size_t(std::find(made.begin(), made.end(), listed[slot]) - made.begin());
                    ASSERT_LT(n, made.size());
                    const char kind = kinds[n];
                    if (!scene.gathers || kind == 'd' || kind == 'm')
                        continue;
                    if (kind == 'D')
                        expectedDirectional.push_back(listed[slot]);
                    else if (kind == 'U')
                        ++unknown;
                    else if (int32_t(expectedLights.size()) < context->capacity)
                    {
                        expectedLights.push_back(listed[slot]);
                        expectedSlots.push_back(slot);
                        expectedShadowBytes.push_back(kind == 'S' ? 1 : 0);
                    }
                }
                ASSERT_EQ(context->lightCount, int32_t(expectedLights.size()));
                const size_t n = expectedLights.size();
                EXPECT_EQ(std::vector<Light*>(context->lights, context->lights + n), expectedLights);
                EXPECT_EQ(std::vector<int32_t>(context->recordSlots, context->recordSlots + n), expectedSlots);
                EXPECT_EQ(std::vector<uint8_t>(context->shadowBytes, context->shadowBytes + n), expectedShadowBytes);
                const LightCullingRecord* records = Manager().GetCullingRecords();
                for (size_t i = 0; i < n; ++i)
                    EXPECT_EQ(std::memcmp(&context->spheres[i], &records[expectedSlots[i]].sphere, sizeof(Vector4f)), 0) << "light " << i;
                EXPECT_EQ(std::vector<Light*>(directional.begin(), directional.end()), expectedDirectional);
                EXPECT_EQ(log.Count("Unsupported light type"), unknown);
                EXPECT_EQ(context->gatheredInListOrder, n == Manager().GetLightCount());
                DestroyLightCullingContext(context);
                for (Light* light : made)
                {
                    objects.erase(std::find(objects.begin(), objects.end(), &light->GetGameObject()));
                    DestroyGameObjectHierarchy(light->GetGameObject());
                }
            }
        }
    }
}

TEST(LightSphereCulling, SortsLikeAPlaneByPlaneTestWhateverTheCountAndStart)
{
    const CullingView view;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> across(-40.0f, 40.0f), depth(-20.0f, 120.0f), reach(0.5f, 12.0f);
    std::vector<Vector4f> spheres(20);
    for (Vector4f& s : spheres)
        s = Vector4f(across(random), across(random), depth(random), reach(random));
    // Exactly on the top plane (not behind it) and exactly at the near-miss bound.
    spheres[4] = Vector4f(0.0f, 10.0f, 10.0f, 1.0f);
    spheres[5] = Vector4f(0.0f, 50.0f + 2.0f * kRootTwo, 50.0f, 1.0f);

    const Plane* planes = view.parameters.cullingPlanes;
    for (int32_t planeCount : {0, 5, 6})
    {
        for (int32_t count = 0; count <= 9; ++count)
        {
            const int32_t first = 3;
            std::vector<int32_t> visible, nearMiss;
            std::vector<float> fades;
            for (int32_t i = first; i < first + count; ++i)
            {
                const Vector3f centre(spheres[size_t(i)].x, spheres[size_t(i)].y, spheres[size_t(i)].z);
                const float r = spheres[size_t(i)].w;
                float d = 0.0f;
                bool behind = false;
                for (int32_t p = 0; p < planeCount; ++p)
                {
                    const float distance = planes[p].GetDistanceToPoint(centre);
                    if (distance < 0.0f && (!behind || -distance < d))
                    {
                        d = -distance;
                        behind = true;
                    }
                }
                if (r > d)
                    visible.push_back(i);
                else if (d < 2.0f * r)
                {
                    nearMiss.push_back(i);
                    fades.push_back(1.0f - (d - r) / r);
                }
            }
            std::vector<int32_t> gotVisible(size_t(count) + 1, -1), gotNearMiss(size_t(count) + 1, -1);
            std::vector<float> gotFades(size_t(count) + 1, -1.0f);
            const LightSphereCounts counts = CullLightSpheres(planes, planeCount, spheres.data(), first, count, gotVisible.data(), gotNearMiss.data(), gotFades.data());
            gotVisible.resize(size_t(counts.visible));
            gotNearMiss.resize(size_t(counts.nearMiss));
            gotFades.resize(size_t(counts.nearMiss));
            EXPECT_EQ(gotVisible, visible) << planeCount << " planes, " << count << " spheres";
            EXPECT_EQ(gotNearMiss, nearMiss) << planeCount << " planes, " << count << " spheres";
            EXPECT_EQ(gotFades, fades) << planeCount << " planes, " << count << " spheres";
        }
    }
}

TEST_F(LightCullingTest, StereoCullGivesARectanglePerEye)
{
    view.input.stereo = 1;
    view.input.stereoWorldToClip[0] = CullingView::WorldToClip(0.0f);
    view.input.stereoWorldToClip[1] = CullingView::WorldToClip(2.0f);
    // Seen by both eyes, then by the left eye only (behind the right eye's left plane).
    Light* both = NewLightOfType(kLightPoint, Vector3f(0.5f, 0, 10));
    both->SetRange(0.5f);
    Light* leftOnly = NewLightOfType(kLightPoint, Vector3f(-2.5f, 0, 3));
    leftOnly->SetRange(0.2f);

    Rectf rects[2];
    int32_t mask = 0;
    ComputeLightScreenRect(view.input, both->GetLightData(), rects, mask);
    EXPECT_EQ(mask, 3);
    EXPECT_LT(rects[1].x, rects[0].x) << "the right eye sees the light further left";
    ComputeLightScreenRect(view.input, leftOnly->GetLightData(), rects, mask);
    EXPECT_EQ(mask, 1);
    EXPECT_EQ(rects[1].width, 0.0f);
    EXPECT_EQ(rects[1].x, 0.0f);

    const ActiveLights& block = Cull();
    const ActiveLight* record = FindRecord(block, both);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->isStereo);
    EXPECT_GT(record->screenRect[1].width, 0.0f);
}

TEST_F(LightCullingTest, UnsupportedTypeIsLoggedOncePerCullAndSkipped)
{
    Light* odd = NewLightOfType(kLightPoint, Vector3f(0, 0, 10));
    odd->EnsureUniqueLightData();
    odd->GetLightData().m_Type = 7;
    Light* kept = NewLightOfType(kLightPoint, Vector3f(0, 0, 10));
    for (int pass = 0; pass < 2; ++pass)
    {
        LogCapture log;
        const ActiveLights& block = Cull();
        EXPECT_EQ(log.Count("Unsupported light type"), 1u);
        EXPECT_EQ(block.lights.size(), 1u);
        EXPECT_NE(FindRecord(block, kept), nullptr);
    }
}

// One worker or two beside the culling thread: the same lists, whether every listed light is
// gathered or some are not (so that gathered lights sit at other indices than their records).
TEST_F(LightCullingTest, ListsDoNotDependOnTheWorkerCount)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> across(-60.0f, 60.0f), depth(-10.0f, 110.0f), reach(0.5f, 8.0f);
    auto addLights = [&](int count) {
        for (int i = 0; i < count; ++i)
        {
            Light* light = NewLightOfType(i % 3 == 0 ? kLightSpot : kLightPoint, Vector3f(across(random), across(random), depth(random)));
            light->SetRange(reach(random));
        }
    };
    addLights(200);
    for (const bool someNotGathered : {false, true})
    {
        SCOPED_TRACE(someNotGathered ? "some listed lights not gathered" : "every listed light gathered");
        if (someNotGathered)
        {
            // A directional light and one too dim to light anything, then more that are gathered.
            NewLightOfType(kLightDirectional);
            NewLightOfType(kLightPoint, Vector3f(0, 0, 10))->SetIntensity(0.0005f);
            addLights(100);
        }
        // Each record's light, fade and eye-0 rectangle, which the ranges' jobs compute.
        auto snapshot = [](const ActiveLights& block) {
            std::vector<std::tuple<const SharedLightData*, float, float, float, float, float>> records;
            for (const ActiveLight& record : block.lights)
            {
                const Rectf& r = record.screenRect[0];
                records.push_back({record.light, record.fade, r.x, r.y, r.width, r.height});
            }
            return records;
        };
        auto countsOf = [this]() {
            const ActiveLights& block = cull->activeLights;
            return std::vector<uint32_t>{block.numSpotLights, block.numPointLights, block.numOffScreenSpotLights, block.numOffScreenPointLights};
        };
        RestartJobSystem(1);
        const auto single = snapshot(Cull());
        const std::vector<uint32_t> counts = countsOf();
        RestartJobSystem(2);
        // Culls back to back: a helper of one cull may still be letting go of its job block
        // while the next cull's helpers start.
        for (int32_t repeat = 0; repeat < 8; ++repeat)
        {
            EXPECT_EQ(snapshot(Cull()), single) << "cull " << repeat;
            EXPECT_EQ(countsOf(), counts) << "cull " << repeat;
        }
        EXPECT_GT(counts[0] + counts[1], 16u) << "enough visible lights to use several ranges";
        EXPECT_GT(counts[2] + counts[3], 0u);
    }
}

// The culling thread and its helpers claim shares of the ranges while they test: whatever share
// each takes, every light is tested once, the lists keep list order and each visible light gets
// its rectangles, for counts around the range size and around the most ranges one helper and two
// get.
TEST_F(LightCullingTest, ThreadedCullTestsEveryLightOnceInListOrder)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> across(-60.0f, 60.0f), depth(-10.0f, 110.0f), reach(0.5f, 8.0f);
    int32_t lightCount = 0;
    for (const int32_t count : {127, 128, 129, 255, 256, 257, 383, 385, 500, 511, 513, 767, 768, 769, 1000})
    {
        SCOPED_TRACE(testing::Message() << count << " lights");
        for (; lightCount < count; ++lightCount)
            NewLightOfType(lightCount % 2 == 0 ? kLightSpot : kLightPoint, Vector3f(across(random), across(random), depth(random)))->SetRange(reach(random));
        cull->cullingParameters = view.parameters;
        // Culls back to back, so that the threads meet at different ranges.
        for (int32_t repeat = 0; repeat < 8; ++repeat)
        {
            const uint32_t workers = repeat < 4 ? 2 : 1;
            if (repeat % 4 == 0)
                RestartJobSystem(workers);
            SCOPED_TRACE(testing::Message() << workers << " workers");
            LightCullingContext* context = CreateLightCullingContext(*cull, cull->cullingParameters, view.input);
            dynamic_array<Light*> directional(kMemTempAlloc);
            GatherLightsForCulling(directional, *context);
            SetupLightCullingView(view.input, *context);
            const int32_t n = context->lightCount;
            ASSERT_EQ(n, count);
            // Sentinels: a light left untested keeps them, and so does a list entry never written.
            std::fill(context->eyeMasks, context->eyeMasks + n, -1);
            std::fill(context->visible, context->visible + n, -1);
            JobFence fence;
            ScheduleLightCullingJobs(fence, JobFence(), *context);
            SyncJobFence(fence);

            const size_t size = size_t(n);
            std::vector<int32_t> visible(size), nearMiss(size);
            std::vector<float> fades(size);
            const LightSphereCounts expected = CullLightSpheres(view.parameters.cullingPlanes, view.parameters.cullingPlaneCount, context->spheres, 0, n,
                                                                visible.data(), nearMiss.data(), fades.data());
            ASSERT_EQ(context->visibleCount, expected.visible);
            ASSERT_EQ(context->nearMissCount, expected.nearMiss);
            EXPECT_TRUE(std::equal(visible.begin(), visible.begin() + expected.visible, context->visible));
            EXPECT_TRUE(std::equal(nearMiss.begin(), nearMiss.begin() + expected.nearMiss, context->nearMiss));
            EXPECT_EQ(std::memcmp(fades.data(), context->fades, sizeof(float) * size_t(expected.nearMiss)), 0);
            std::vector<bool> isVisible(size, false);
            for (int32_t k = 0; k < expected.visible; ++k)
                isVisible[size_t(visible[size_t(k)])] = true;
            int32_t wrongMasks = 0;
            for (int32_t i = 0; i < n; ++i)
            {
                int32_t mask = 0;
                Rectf rects[2];
                if (isVisible[size_t(i)])
                    ComputeLightVolumeScreenRect(view.input, context->volumes[context->recordSlots[i]], rects, mask);
                wrongMasks += context->eyeMasks[i] != mask ? 1 : 0;
            }
            EXPECT_EQ(wrongMasks, 0) << "cull " << repeat;
            DestroyLightCullingContext(context);
        }
    }
}

namespace
{
std::vector<int32_t> s_CallbackTypes;
SharedLightData* s_CallbackLightData = nullptr;

// Adds one record of the given type, holding a reference of its light data as callers do.
void AddOneAdditionalLight(LightCullingContext&, CullResults&, dynamic_array<ActiveLight>& records, int32_t& count, int32_t type)
{
    s_CallbackTypes.push_back(type);
    ActiveLight record = ActiveLight();
    record.lightType = type;
    record.light = s_CallbackLightData;
    s_CallbackLightData->AddRef();
    records.push_back(record);
    ++count;
}
}

TEST_F(LightCullingTest, AdditionalLightsComeFromTheCallbacksByType)
{
    s_CallbackTypes.clear();
    Light* particleLight = NewLight(false);
    s_CallbackLightData = &particleLight->GetLightData();
    GetGlobalCallbacks().cullCustomObjects.Register(&AddOneAdditionalLight);
    Light* spot = NewLightOfType(kLightSpot, Vector3f(0, 0, 10));
    const ActiveLights& block = Cull();
    GetGlobalCallbacks().cullCustomObjects.Unregister(&AddOneAdditionalLight);
    EXPECT_EQ(s_CallbackTypes, (std::vector<int32_t>{kLightSpot, kLightPoint}));
    ASSERT_EQ(block.lights.size(), 3u);
    EXPECT_EQ(block.lights[0].light, &spot->GetLightData());
    EXPECT_EQ(block.lights[1].lightType, kLightSpot);
    EXPECT_EQ(block.lights[2].lightType, kLightPoint);
    EXPECT_EQ(block.numSpotLights, 2u);
    EXPECT_EQ(block.numPointLights, 1u);
    // The owner and the block's two records: the context gave its references back.
    EXPECT_EQ(s_CallbackLightData->GetRefCount(), 3);
    DestroyCullResults(cull);
    cull = CreateCullResults();
    EXPECT_EQ(s_CallbackLightData->GetRefCount(), 1);
}
