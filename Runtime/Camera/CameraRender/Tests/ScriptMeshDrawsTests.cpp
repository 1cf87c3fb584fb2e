/*
 * Exercises the two ways a script draws a mesh. A submitted draw becomes an intermediate renderer,
 * stored in the shared scene or, when a camera is given, in that camera's own scene, so the tests
 * count nodes in both places. An immediate draw goes to the device at once and depends on the
 * global record of the last SetPass, which the tests fill in by hand. Both fixtures share one quad
 * mesh, and the scenes and the record have to be emptied before that mesh goes away.
 */
#include "Runtime/Camera/CameraRender/ScriptMeshDraws.h"
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/MeshRendering/MeshIntermediateRenderer.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Graphics/PerCameraRendererScenes.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Testing/Graphics/CameraTestSupport.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
class ScriptMeshDrawsTest : public cameratest::CameraTest
{
protected:
    void SetUp() override
    {
        cameratest::CameraTest::SetUp();
        // The pool has to exist before a test submits a draw, since submitting creates an
        // intermediate renderer.
        CreateMeshIntermediateRendererPool();
        mesh = meshtest::NewQuadMesh();
        args.matrix.SetIdentity();
    }
    void TearDown() override
    {
        // Order matters: the submitted renderers are dropped from both kinds of scene while the
        // mesh they draw and the pool for such renderers still exist. Destroying either first
        // would leave the scenes holding nodes that refer to something gone.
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
    // Compared as a difference, so the test does not depend on the shared scene starting empty.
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
    // The shared scene must not grow. A node in both places would make the given camera draw the
    // mesh twice and let other cameras see it.
    EXPECT_EQ(before, GetRendererScene().GetIntermediateNodeCount());
    // Per-camera scenes are looked up by the camera's instance ID, and a null result here would
    // mean that the submit created none.
    RendererScene* scene = GetPerCameraRendererScenes()->Find(camera->GetInstanceID());
    ASSERT_NE(nullptr, scene);
    EXPECT_EQ(1u, scene->GetIntermediateNodeCount());
}

TEST_F(ScriptMeshDrawsTest, ArgumentsReachTheRenderer)
{
    struct Case { const char* name; int32_t layer; int32_t probeAnchor; int32_t useLightProbes; int32_t expectedLayer; uint8_t reflectionUsage; uint8_t lightUsage; };
    // The second row sets an anchor of 1234 and expects reflection usage 3 while light usage stays
    // 0. The third sets the light probe switch and expects the reverse, 0 and 1, so the two
    // settings are shown not to affect each other.
    const Case cases[] = {
        {"negative layer becomes 0", -3, 0, 0, 0, 0, 0},
        {"anchor turns reflection probes fully on", 4, 1234, 0, 4, 3, 0},
        {"light probes on", 5, 0, 1, 5, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // All three varying fields are written for every row, because args belongs to the fixture
        // and would carry the last row's values over. The renderers pile up in the shared scene
        // until TearDown.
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

// The immediate draw needs a pass that the last SetPass applied for a shader that still exists.
class ScriptDrawMeshNowTest : public ScriptMeshDrawsTest
{
protected:
    void TearDown() override
    {
        // The record is global and may hold the mesh's ID, so it is reset before the base class
        // destroys the mesh.
        GetLastSetPassRecord() = LastSetPassRecord();
        ScriptMeshDrawsTest::TearDown();
    }
};

TEST_F(ScriptDrawMeshNowTest, WithoutAUsablePassNothingIsDrawn)
{
    // Only the shader's existence is asked, so any live object stands for it.
    struct Case { const char* name; bool liveShader; int32_t passResult; ScriptDrawMeshNowResult result; const char* message; };
    // The second row has a pass result of 7, which is no failure, yet expects kNoSetPass: a
    // missing shader outweighs the pass result. The third has a live object and -1, which gives
    // kFailedSetPass.
    const Case cases[] = {
        {"no SetPass yet", false, -1, ScriptDrawMeshNowResult::kNoSetPass, "DrawMesh requires material.SetPass before!"},
        {"shader gone since", false, 7, ScriptDrawMeshNowResult::kNoSetPass, "DrawMesh requires material.SetPass before!"},
        {"failed SetPass", true, -1, ScriptDrawMeshNowResult::kFailedSetPass, "DrawMesh requires a successful material.SetPass before!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Picks the recorded shader ID. A live row uses the mesh's ID. Otherwise a pass result of
        // -1 gives kInstanceIDNone, as if nothing was ever set, and 7 gives 0x7FFFFFF0, an ID that
        // stands for an object no longer there.
        GetLastSetPassRecord() = LastSetPassRecord{c.liveShader ? mesh->GetInstanceID() : (c.passResult == -1 ? kInstanceIDNone : 0x7FFFFFF0), c.passResult};
        device->ClearCalls();
        // A new capture for each row, since the first two expect the same text and an old message
        // would satisfy the second.
        LogCapture log;
        EXPECT_EQ(c.result, DrawScriptMeshNow(*mesh, -1, cameratest::Translation(0, 0, 0), 1, nullptr));
        EXPECT_TRUE(log.Contains(c.message));
        EXPECT_EQ(0u, device->Count("DrawBuffers"));
    }
}

TEST_F(ScriptDrawMeshNowTest, DrawsUnderTheCameraViewAndRestoresTheDeviceMatrices)
{
    Camera* camera = NewCamera();
    const Matrix4x4f view = cameratest::Translation(1, 2, 3), world = cameratest::Translation(4, 5, 6);
    device->SetViewMatrix(view);
    device->SetWorldMatrix(world);
    Matrix4x4f viewAtDraw;
    viewAtDraw.SetIdentity();
    // Samples the view at the moment of the draw, because by the time DrawScriptMeshNow returns
    // the device has its former view back. The lambda refers to locals of this test, so it must be
    // removed before they go out of scope.
    device->answers.DrawBuffers = [&](GfxBuffer*, const VertexStreamSource*, int, const DrawBuffersRange*, int, VertexDeclaration*) {
        viewAtDraw = device->GetViewMatrix();
    };
    // The mesh's ID stands for a live shader again, and pass result 1 counts as a successful
    // SetPass.
    GetLastSetPassRecord() = LastSetPassRecord{mesh->GetInstanceID(), 1};
    device->ClearCalls();
    LogCapture log;

    EXPECT_EQ(ScriptDrawMeshNowResult::kDrawn, DrawScriptMeshNow(*mesh, -1, cameratest::Translation(0, 0, 1), 1, camera));

    EXPECT_EQ(1u, device->Count("DrawBuffers"));
    EXPECT_FALSE(log.Contains("DrawMesh requires"));
    const Matrix4x4f& cameraView = camera->GetWorldToCameraMatrix();
    // During the draw the view was the camera's. The next check shows that afterwards it is once
    // more the one set at the top.
    EXPECT_EQ(0, memcmp(&cameraView, &viewAtDraw, sizeof(Matrix4x4f)));
    EXPECT_EQ(0, memcmp(&view, &device->GetViewMatrix(), sizeof(Matrix4x4f)));
    device->answers.DrawBuffers = nullptr;
}
}
