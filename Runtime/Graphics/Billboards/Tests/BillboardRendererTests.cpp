// The billboard renderer: asset resolution and its notifications, the material it reports, and the
// world data of its transform job (heading, scale-only matrix, bounds, previous matrix).
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include "Runtime/Graphics/Billboards/BillboardRenderer.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Testing/Jobs/JobSystemFixture.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"

namespace
{
const float kDegrees = 3.14159265f / 180.0f;

void ExpectVector(const Vector3f& actual, const Vector3f& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

// Each test starts with a 4 by 2 billboard whose bottom is at 1, already linked to one renderer
// through its instance ID. The expected bounds in the tests are worked out from these three sizes.
class BillboardRendererTest : public JobSystemFixture
{
protected:
    void SetUp() override
    {
        JobSystemFixture::SetUp();
        rendertest::EnsureRendererEnvironment();
        asset = NewObject<BillboardAsset>();
        asset->SetWidth(4.0f);
        asset->SetHeight(2.0f);
        asset->SetBottom(1.0f);
        // The tests look only at how many materials the renderer reports, so the asset's own ID
        // will do as the reference.
        asset->SetMaterial(MaterialReference::FromInstanceID(asset->GetInstanceID()));
        renderer = rendertest::NewRendererObject<BillboardRenderer>("Billboard");
        renderer->SetBillboard(asset->GetInstanceID());
    }
    void TearDown() override
    {
        // The renderer goes before the asset it uses, and the base fixture is taken down after
        // both. The asset may be null here because one test destroys it itself.
        rendertest::DestroyRendererObject(renderer);
        if (asset != nullptr)
            DestroySingleObject(asset);
        JobSystemFixture::TearDown();
    }
    Transform& TransformOf(BillboardRenderer& r) { return *r.GetGameObject().QueryTransform(); }
    // Yaw, world matrix and world bounds are produced by this update, so a test calls it after
    // changing the transform and before reading them.
    void Update() { GetRendererUpdateManager().UpdateAll(GetRendererScene()); }

    BillboardAsset* asset = nullptr;
    BillboardRenderer* renderer = nullptr;
};
}

TEST_F(BillboardRendererTest, NewRenderersCastAndReceiveNoShadowsAndUseNoProbes)
{
    BillboardRenderer* fresh = NewObject<BillboardRenderer>();
    EXPECT_EQ(fresh->GetCastShadows(), 0);
    EXPECT_EQ(fresh->GetLightProbeUsage(), 0);
    EXPECT_EQ(fresh->GetReflectionProbeUsage(), 0);
    // No billboard has been set on this renderer, so there is no asset to take a material from.
    EXPECT_EQ(fresh->GetMaterialCount(), 0);
    EXPECT_EQ(fresh->GetScaleX(), 1.0f);
    DestroySingleObject(fresh);
}

TEST_F(BillboardRendererTest, HeadingIsTheYawWrappedIntoAFullTurn)
{
    struct Case
    {
        const char* what;
        Vector3f degrees;
        float yaw;
    };
    // 450 degrees is 360 + 90 and gives π/2. 270 degrees stays 3π/2 rather than becoming -π/2,
    // because the heading is kept in a positive full turn. Tilting about X or Z alone has no
    // heading.
    const Case cases[] = {
        {"450 about Y", Vector3f(0, 450, 0), 1.5707964f},
        {"270 about Y", Vector3f(0, 270, 0), 4.712389f},
        {"30 about X", Vector3f(30, 0, 0), 0.0f},
        {"30 about Z", Vector3f(0, 0, 30), 0.0f},
    };
    renderer->GetGameObject().Activate();
    TransformOf(*renderer).SetPosition(Vector3f(1, 2, 3));
    Update();
    // Taken at the same position before any rotation, as the reference for the tilted cases below.
    const Matrix4x4f unrotated = renderer->GetRendererData().worldMatrix;
    const AABB unrotatedBounds = renderer->GetWorldBounds();
    for (const Case& c : cases)
    {
        // Sets the whole rotation anew, so the cases do not add up.
        TransformOf(*renderer).SetRotation(EulerToQuaternion(c.degrees * kDegrees, kOrderZXY));
        Update();
        EXPECT_NEAR(renderer->GetYaw(), c.yaw, 1e-5f) << c.what;
        if (c.yaw == 0.0f)
        {
            // Tilting leaves the unscaled billboard's matrix and bounds as they were.
            for (int i = 0; i < 16; ++i)
                EXPECT_NEAR(renderer->GetRendererData().worldMatrix.m_Data[i], unrotated.m_Data[i], 1e-5f) << c.what << " " << i;
            ExpectVector(renderer->GetWorldBounds().m_Center, unrotatedBounds.m_Center, c.what);
            ExpectVector(renderer->GetWorldBounds().m_Extent, unrotatedBounds.m_Extent, c.what);
        }
    }
}

TEST_F(BillboardRendererTest, ScaleStretchesTheQuadWithDepthFollowingX)
{
    renderer->GetGameObject().Activate();
    Transform& transform = TransformOf(*renderer);
    transform.SetPosition(Vector3f(10, 0, -2));
    transform.SetLocalScale(Vector3f(2, 3, 5));
    Update();
    const AABB world = renderer->GetWorldBounds();
    // Half the width times the x scale is 2 * 2 = 4, for x and also for z; the z scale of 5 would
    // have given 10. Half the height times the y scale is 1 * 3 = 3. The local centre at y = 2 is
    // scaled to 6 and then moved by the position.
    ExpectVector(world.m_Extent, Vector3f(4, 3, 4), "extent");
    ExpectVector(world.m_Center, Vector3f(10, 6, -2), "centre");
    const Matrix4x4f& m = renderer->GetRendererData().worldMatrix;
    EXPECT_EQ(m.Get(2, 2), 2.0f) << "z takes the x scale";
    EXPECT_EQ(renderer->GetScaleY(), 3.0f);
    // The first update after joining keeps no older matrix.
    const Matrix4x4f& previous = renderer->GetRendererData().previousWorldMatrix;
    // The previous matrix must equal the current one, so that a renderer which has just joined
    // shows no motion between the two.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(previous.m_Data[i], m.m_Data[i]) << i;
}

TEST_F(BillboardRendererTest, DestroyingTheAssetLeavesEveryUserEmptyButKeepsTheirId)
{
    BillboardRenderer* second = rendertest::NewRendererObject<BillboardRenderer>("Second");
    second->SetBillboard(asset->GetInstanceID());
    EXPECT_EQ(renderer->GetMaterialCount(), 1);
    // Shows that the asset was in use before it is destroyed; otherwise the empty bounds below
    // would prove nothing.
    EXPECT_EQ(renderer->GetLocalBounds().m_Extent, Vector3f(2, 1, 2));
    const InstanceID id = asset->GetInstanceID();
    DestroySingleObject(asset);
    // Keeps TearDown from destroying the asset a second time.
    asset = nullptr;
    // Both users are checked, because a notification that stopped after the first would leave the
    // second with a pointer to a destroyed asset.
    for (BillboardRenderer* r : {renderer, second})
    {
        EXPECT_EQ(r->GetBillboard(), nullptr);
        EXPECT_EQ(r->GetMaterialCount(), 0);
        EXPECT_EQ(r->GetLocalBounds().m_Extent, Vector3f(0, 0, 0));
        EXPECT_EQ(r->GetLocalBounds().m_Center, Vector3f(0, 0, 0));
        EXPECT_EQ(r->GetBillboardID(), id);
    }
    // The current id again does nothing.
    renderer->SetBillboard(id);
    EXPECT_EQ(renderer->GetBillboard(), nullptr);
    rendertest::DestroyRendererObject(second);
}

TEST_F(BillboardRendererTest, SizeChangesOfTheAssetReachTheBounds)
{
    asset->SetHeight(6.0f);
    // With the bottom at 1 and the height now 6 the centre is 1 + 3 = 4. No update runs in this
    // test: the asset's notification alone refreshes the local bounds.
    EXPECT_EQ(renderer->GetLocalBounds().m_Center, Vector3f(0, 4, 0));
    renderer->SetBillboard(kInstanceIDNone);
    asset->SetHeight(8.0f);
    // A renderer that was still linked would have the extent (2, 4, 2) here.
    EXPECT_EQ(renderer->GetLocalBounds().m_Extent, Vector3f(0, 0, 0)) << "unlinked: no longer told";
}
