#include "Runtime/Camera/CameraRender/ScriptMeshDraws.h"
#include <gtest/gtest.h>
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/MeshRendering/MeshIntermediateRenderer.h"
#include "Runtime/Graphics/PerCameraRendererScenes.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Testing/Graphics/CameraTestSupport.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"

namespace
{
class ScriptMeshDrawsTest : public cameratest::CameraTest
{
protected:
    void SetUp() override
    {
        cameratest::CameraTest::SetUp();
        CreateMeshIntermediateRendererPool();
        mesh = meshtest::NewQuadMesh();
        args.matrix.SetIdentity();
    }
    void TearDown() override
    {
        GetRendererScene().Clear();
        GetPerCameraRendererScenes()->ClearAllScenes();
        meshtest::DestroyMesh(mesh);
        DestroyMeshIntermediateRendererPool();
        cameratest::CameraTest::TearDown();
    }
    Mesh* mesh = nullptr;
    ScriptDrawMeshArguments args{};
};

TEST_F(ScriptMeshDrawsTest, WithoutACameraEveryCameraDrawsIt)
{
    const uint32_t before = GetRendererScene().GetIntermediateNodeCount();
    MeshIntermediateRenderer* renderer = SubmitScriptMeshDraw(args, nullptr, 0, *mesh, nullptr);
    ASSERT_NE(nullptr, renderer);
    EXPECT_EQ(before + 1, GetRendererScene().GetIntermediateNodeCount());
    EXPECT_EQ(kAllScenesCullingMask, renderer->GetSceneCullingMask());
}

TEST_F(ScriptMeshDrawsTest, WithACameraOnlyThatCameraDrawsIt)
{
    Camera* camera = NewCamera();
    const uint32_t before = GetRendererScene().GetIntermediateNodeCount();
    ASSERT_NE(nullptr, SubmitScriptMeshDraw(args, nullptr, 0, *mesh, camera));
    EXPECT_EQ(before, GetRendererScene().GetIntermediateNodeCount());
    RendererScene* scene = GetPerCameraRendererScenes()->Find(camera->GetInstanceID());
    ASSERT_NE(nullptr, scene);
    EXPECT_EQ(1u, scene->GetIntermediateNodeCount());
}

TEST_F(ScriptMeshDrawsTest, ArgumentsReachTheRenderer)
{
    struct Case { const char* name; int32_t layer; int32_t probeAnchor; int32_t useLightProbes; int32_t expectedLayer; uint8_t reflectionUsage; uint8_t lightUsage; };
    const Case cases[] = {
        {"negative layer becomes 0", -3, 0, 0, 0, 0, 0},
        {"anchor turns reflection probes fully on", 4, 1234, 0, 4, 3, 0},
        {"light probes on", 5, 0, 1, 5, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        args.layer = c.layer;
        args.probeAnchor = c.probeAnchor;
        args.useLightProbes = c.useLightProbes;
        MeshIntermediateRenderer* renderer = SubmitScriptMeshDraw(args, nullptr, 0, *mesh, nullptr);
        ASSERT_NE(nullptr, renderer);
        EXPECT_EQ(c.expectedLayer, renderer->GetLayer());
        EXPECT_EQ(c.reflectionUsage, renderer->GetReflectionProbeUsage());
        EXPECT_EQ(c.lightUsage, renderer->GetLightProbeUsage());
        EXPECT_EQ(c.probeAnchor, renderer->GetProbeAnchor());
    }
}
}
