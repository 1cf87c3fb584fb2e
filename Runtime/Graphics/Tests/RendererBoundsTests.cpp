// Renderer bounds queries: missing renderers and empty bounds give the zero box, local bounds in
// the space of the renderer's transform (a static batch root's when batched), oriented corners,
// and the box of a point set.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "Runtime/Graphics/RendererBounds.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"

using namespace rendertest;

namespace
{
// Expected output of a query that returns false. Centre and extent are both zero, so a centre left
// over from earlier contents can be told from a properly reset box.
const AABB kZeroBox(Vector3f(0, 0, 0), Vector3f(0, 0, 0));

// Both arguments are copied first, so a call passed as an argument runs once and not once per
// axis. The loop compares centre and extent within 1e-4 on each axis and prints the axis index on
// failure. The do/while wrapper makes the whole check a single statement.
#define EXPECT_BOX_NEAR(expected, actual)                                   \
    do {                                                                    \
        const AABB e_ = (expected), a_ = (actual);                          \
        for (int k_ = 0; k_ < 3; ++k_)                                      \
        {                                                                   \
            EXPECT_NEAR(e_.m_Center[k_], a_.m_Center[k_], 1e-4f) << k_;     \
            EXPECT_NEAR(e_.m_Extent[k_], a_.m_Extent[k_], 1e-4f) << k_;     \
        }                                                                   \
    } while (0)

// Gives each test one active box renderer on its own game object. The root pointer stays null
// unless a test creates a batch root and stores it here.
class RendererBounds : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureRendererEnvironment();
        renderer = NewRendererObject<TestBoxRenderer>("Box");
        renderer->GetGameObject().Activate();
    }
    void TearDown() override
    {
        // The root is released here and not in the test body, because a failed ASSERT returns from
        // the body early. It goes before the renderer, which refers to it only by instance ID.
        if (root != nullptr)
            DestroyObjectChecked(root, true);
        DestroyRendererObject(renderer);
    }
    Transform& Own() { return *renderer->GetGameObject().QueryTransform(); }
    TestBoxRenderer* renderer = nullptr;
    GameObject* root = nullptr;
};
}

TEST_F(RendererBounds, NoRendererGivesTheZeroBoxAndLeavesTheCorners)
{
    GameObject* bare = NewObject<GameObject>();
    bare->AppendComponent(NewObject<Transform>());
    // The box starts with non-zero values so that the checks show the failing query overwrote it.
    AABB box(Vector3f(5, 5, 5), Vector3f(1, 1, 1));
    EXPECT_FALSE(GetRendererLocalAABB(*bare, box));
    EXPECT_EQ(box.m_Center, kZeroBox.m_Center);
    EXPECT_EQ(box.m_Extent, kZeroBox.m_Extent);
    box = AABB(Vector3f(5, 5, 5), Vector3f(1, 1, 1));
    EXPECT_FALSE(TryGetRendererWorldAABB(*bare, box));
    EXPECT_EQ(box.m_Extent, kZeroBox.m_Extent);
    EXPECT_EQ(GetRendererWorldAABBOrZero(box, *bare).m_Center, kZeroBox.m_Center);
    Vector3f corners[8];
    // The sentinel 7 shows that, unlike the box, the corner array is left untouched when there is
    // no renderer.
    for (Vector3f& c : corners)
        c = Vector3f(7, 7, 7);
    EXPECT_FALSE(GetRendererBoundsCorners(*bare, corners));
    for (const Vector3f& c : corners)
        EXPECT_EQ(c, Vector3f(7, 7, 7));
    DestroyObjectChecked(bare, true);
}

TEST_F(RendererBounds, ZeroExtentGivesTheZeroBoxWithItsCentreAtTheOrigin)
{
    // The centre is deliberately non-zero: the extent alone makes the bounds empty, and (1, 2, 3)
    // must not leak into the returned box.
    renderer->SetLocalBounds(AABB(Vector3f(1, 2, 3), Vector3f(0, 0, 0)));
    AABB box;
    EXPECT_FALSE(GetRendererLocalAABB(renderer->GetGameObject(), box));
    EXPECT_EQ(box.m_Center, kZeroBox.m_Center);
    EXPECT_FALSE(TryGetRendererWorldAABB(renderer->GetGameObject(), box));
    EXPECT_EQ(box.m_Center, kZeroBox.m_Center);
    EXPECT_EQ(box.m_Extent, kZeroBox.m_Extent);
    Vector3f corners[8];
    EXPECT_FALSE(GetRendererBoundsCorners(renderer->GetGameObject(), corners));
    // A false return does not mean an untouched array here: with zero extent the corners collapse
    // onto the centre, and corner 0 carries (1, 2, 3).
    EXPECT_EQ(corners[0], Vector3f(1, 2, 3));
}

TEST_F(RendererBounds, LocalBoundsComeBackInTheOwnTransformsSpaceAndCornersAreOriented)
{
    Own().SetPosition(Vector3f(10, 0, 0));
    // sqrt(0.5) is both the sine and cosine of 45 degrees, the half angle of a 90 degree turn.
    Own().SetRotation(Quaternionf(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)));
    const AABB local(Vector3f(1, 2, 3), Vector3f(1, 0.5f, 0.25f));
    renderer->SetLocalBounds(local);
    AABB box;
    ASSERT_TRUE(GetRendererLocalAABB(renderer->GetGameObject(), box));
    EXPECT_BOX_NEAR(local, box);
    // The centre (1, 2, 3) turns to (3, 2, -1) and moves by 10 in x to (13, 2, -1). The x and z
    // extents change places.
    ASSERT_TRUE(TryGetRendererWorldAABB(renderer->GetGameObject(), box));
    // A quarter turn about y: (x, z) -> (z, -x).
    EXPECT_BOX_NEAR(AABB(Vector3f(13, 2, -1), Vector3f(0.25f, 0.5f, 1)), box);

    Vector3f corners[8], expected[8];
    ASSERT_TRUE(GetRendererBoundsCorners(renderer->GetGameObject(), corners));
    // Corners are compared index by index, so this fixes their order as well as their positions.
    local.GetCorners(expected);
    const Matrix4x4f toWorld = Own().GetLocalToWorldMatrix();
    for (int i = 0; i < 8; ++i)
    {
        const Vector3f w = toWorld.MultiplyPoint3(expected[i]);
        EXPECT_NEAR(corners[i].x, w.x, 1e-4f) << i;
        EXPECT_NEAR(corners[i].y, w.y, 1e-4f) << i;
        EXPECT_NEAR(corners[i].z, w.z, 1e-4f) << i;
    }
}

TEST_F(RendererBounds, StaticallyBatchedBoundsAreInTheRootsSpace)
{
    root = NewObject<GameObject>();
    root->AppendComponent(NewObject<Transform>());
    Transform& rootTransform = *root->QueryTransform();
    // The root is offset in y and the renderer in x, so the result reveals which transform was
    // used: the root gives (1, 12, 3), the renderer's own would give (101, 2, 3).
    rootTransform.SetPosition(Vector3f(0, 10, 0));
    Own().SetPosition(Vector3f(100, 0, 0));
    renderer->SetMaterialCount(1);
    renderer->SetStaticBatchInfo(0, 1);
    renderer->SetStaticBatchRoot(rootTransform.GetInstanceID());
    const AABB local(Vector3f(1, 2, 3), Vector3f(1, 1, 1));
    renderer->SetLocalBounds(local);

    AABB box;
    ASSERT_TRUE(GetRendererLocalAABB(renderer->GetGameObject(), box));
    EXPECT_BOX_NEAR(local, box);
    ASSERT_TRUE(TryGetRendererWorldAABB(renderer->GetGameObject(), box));
    EXPECT_BOX_NEAR(AABB(Vector3f(1, 12, 3), Vector3f(1, 1, 1)), box);
    Vector3f corners[8];
    ASSERT_TRUE(GetRendererBoundsCorners(renderer->GetGameObject(), corners));
    // Corner 0 lies on the minimum side: y is 2 - 1 + 10 = 11 and x is 1 - 1 + 0 = 0.
    EXPECT_NEAR(corners[0].y, 11.0f, 1e-5f);
    EXPECT_NEAR(corners[0].x, 0.0f, 1e-5f);
}

TEST(RendererBoundsOfPoints, EmptyOneAndNearIdentityCases)
{
    const float inf = std::numeric_limits<float>::infinity();
    Matrix4x4f identity;
    identity.SetIdentity();
    AABB box;
    // A null array is accepted with a count of zero. The result is an infinite extent around the
    // origin, not the zero box that the renderer queries give.
    CalculatePointsBounds(box, identity, nullptr, 0);
    EXPECT_EQ(box.m_Center, Vector3f(0, 0, 0));
    EXPECT_EQ(box.m_Extent, Vector3f(inf, inf, inf));

    Matrix4x4f moved;
    moved.SetTranslate(Vector3f(10, 0, 0));
    const Vector3f point(1, 2, 3);
    CalculatePointsBounds(box, moved, &point, 1);
    EXPECT_EQ(box.m_Center, Vector3f(11, 2, 3));
    EXPECT_EQ(box.m_Extent, Vector3f(0, 0, 0));

    // Within 1e-5 of the identity the points are taken as they are.
    Matrix4x4f nearly = identity;
    // The offset is half the tolerance, yet about forty float steps at x = 1, so applying it would
    // not be lost to rounding.
    nearly.m_Data[12] = 5e-6f;
    CalculatePointsBounds(box, nearly, &point, 1);
    EXPECT_EQ(box.m_Center, point);

    const Vector3f two[] = {{1, 1, 1}, {3, -1, 1}};
    // The minimum is (1, -1, 1) and the maximum (3, 1, 1), so the centre is (2, 0, 1) and the half
    // size (1, 1, 0).
    CalculatePointsBounds(box, identity, two, 2);
    EXPECT_EQ(box.m_Center, Vector3f(2, 0, 1));
    EXPECT_EQ(box.m_Extent, Vector3f(1, 1, 0));
}
