// Script-requested renders on the recording device: what a plain, a replacement-shader and a
// don't-restore request send and leave bound, nested requests, the before-request callbacks, the
// cubemap road (its refusals, the face views, the faces an active pipeline renders and the camera
// put back afterwards) and camera copies.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Testing/Graphics/CameraMessageRecorder.h"
#include "Runtime/Camera/CameraMessages.h"
#include "Runtime/Camera/CameraRender/CameraStandaloneRender.h"
#include "Runtime/Testing/Camera/CameraRenderTestSupport.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/ScriptableRenderLoop/RenderPipeline.h"
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A copy of the camera's settings at the moment of "OnPreRender". The cubemap render changes them
// for the faces and puts them back before it returns, so a test could not read them afterwards.
struct PreRenderRecord
{
    Matrix4x4f view;
    int32_t renderingPath;
    float fieldOfView;
    float aspect;
};

// What the callbacks saw since SetUp, in the order it happened.
struct RequestLog
{
    std::vector<std::string> calls;
    std::vector<PreRenderRecord> preRenders;
    int beforeRequest = 0;
    // Lets a test act from inside the camera's "OnPreRender", for example to make a nested
    // request. Null means that nothing extra runs.
    void (*onPreRender)(Camera&) = nullptr;
};

// The callbacks are plain functions, so they reach the log through this shared static. It outlives
// a single test, which is why SetUp puts a fresh one in place.
RequestLog& RequestLogState()
{
    static RequestLog log;
    return log;
}

// Notes the message name, and for "OnPreRender" also takes a snapshot. The hook runs last, so
// whatever it triggers is recorded after the message that caused it.
void RecordRequestCallback(const char* method, Camera& camera)
{
    RequestLogState().calls.push_back(method);
    if (std::string(method) != "OnPreRender")
        return;
    RequestLogState().preRenders.push_back({camera.GetWorldToCameraMatrix(), camera.GetRenderingPath(), camera.GetFov(), camera.GetAspect()});
    if (RequestLogState().onPreRender != nullptr)
        RequestLogState().onPreRender(camera);
}

void CountBeforeRequest(Camera&)
{
    ++RequestLogState().beforeRequest;
}

// Gives each test a disabled camera with a message recorder, so that the recorded messages come
// from the requests the test makes.
class CameraRenderRequestTest : public camerarendertest::CameraRenderTest
{
protected:
    void SetUp() override
    {
        CameraRenderTest::SetUp();
        // Remembers whether the manager was made here, so that TearDown destroys it just in that
        // case and leaves one from elsewhere alone.
        madeRenderManager = GetRenderManagerPtr() == nullptr;
        if (madeRenderManager)
            RenderManager::Create();
        cameratest::SetCameraMessageObserver(&RecordRequestCallback);
        GetGlobalCallbacks().beforeCameraCull.Register(&CountBeforeRequest);
        // Clears the calls, snapshots and hook left by the test before.
        RequestLogState() = RequestLog();
        NewShader("Hidden/BlitCopy", 1);
        camera = NewCamera();
        cameratest::AddCameraMessageRecorder(*camera);
        camera->SetEnabled(false);
    }
    void TearDown() override
    {
        // The hooks go first, so that destroying the fixture's objects cannot call into them. The
        // current camera is cleared while the render manager still exists.
        GetGlobalCallbacks().beforeCameraCull.Unregister(&CountBeforeRequest);
        cameratest::SetCameraMessageObserver(nullptr);
        GetRenderManager().SetCurrentCameraOnly(nullptr);
        if (madeRenderManager)
            RenderManager::Destroy();
        CameraRenderTest::TearDown();
    }
    // Counts exact matches of the message name, so "OnPreRender" does not also count "OnPreCull".
    int Count(const char* call) const { return int(std::count(RequestLogState().calls.begin(), RequestLogState().calls.end(), std::string(call))); }
    // Format and readability are parameters because the cubemap road refuses a target over either
    // of them. The instance ID goes in the fixture's owned list.
    Cubemap* NewCubemap(int size, TextureFormat format, bool readable = true)
    {
        Cubemap* cubemap = NewObject<Cubemap>();
        EXPECT_TRUE(cubemap->InitTexture(size, size, format, 0, 6, 1));
        cubemap->SetIsReadable(readable);
        owned.push_back(cubemap->GetInstanceID());
        return cubemap;
    }
    // Size and cube dimension are set before AwakeFromLoad. Create is not called here, so the
    // render is given a texture that has not been created explicitly.
    RenderTexture* NewCubeRenderTexture(int size)
    {
        RenderTexture* texture = NewObject<RenderTexture>();
        texture->SetWidth(size);
        texture->SetHeight(size);
        texture->SetDimension(kTexDimCUBE);
        texture->AwakeFromLoad(kDefaultAwakeFromLoad);
        owned.push_back(texture->GetInstanceID());
        return texture;
    }

    Camera* camera = nullptr;
    bool madeRenderManager = false;
};

// ---- script requests ----------------------------------------------------------------------------------

TEST_F(CameraRenderRequestTest, RenderOfADisabledCameraSendsItsMessagesAndPutsTheStateBack)
{
    // Two textures of different size, so the one bound at the end tells whether the old state or
    // the camera's target was left.
    RenderTexture* before = NewRenderTexture(16, 16, camerarendertest::kFormatARGB32);
    RenderTexture* target = NewRenderTexture(32, 32, camerarendertest::kFormatARGB32);
    camera->SetTargetTexture(target);
    RenderTexture::SetActive(before);
    GfxDevice& gfx = GetGfxDevice();
    // Uneven values that match neither texture, so a viewport reset to a full target would not
    // pass for a restored one.
    const RectInt viewport = {1, 2, 7, 9};
    gfx.SetViewport(viewport);
    const Matrix4x4f view = cameratest::Translation(3.0f, 4.0f, 5.0f);
    gfx.SetViewMatrix(view);

    // A null shader and an empty tag ask for the plain render.
    StandaloneRenderCameraDefault(*camera, kStandaloneRenderFlags, nullptr, "");

    EXPECT_EQ(1, Count("OnPreRender"));
    EXPECT_EQ(1, Count("OnPostRender"));
    EXPECT_EQ(1, RequestLogState().beforeRequest) << "the before-request callbacks run once per request";
    EXPECT_EQ(before, RenderTexture::GetActive(0));
    const RectInt after = gfx.GetViewport();
    EXPECT_EQ(viewport.x, after.x);
    EXPECT_EQ(viewport.width, after.width);
    EXPECT_EQ(viewport.height, after.height);
    // Compared byte for byte: the saved matrix has to come back itself, not one worked out again
    // with rounding.
    EXPECT_EQ(0, std::memcmp(&view, &gfx.GetViewMatrix(), sizeof(view)));
    EXPECT_FALSE(camera->GetIsStandaloneRendering());
}

TEST_F(CameraRenderRequestTest, DontRestoreLeavesTheCameraTargetBound)
{
    RenderTexture* target = NewRenderTexture(32, 32, camerarendertest::kFormatARGB32);
    camera->SetTargetTexture(target);
    // Starting with nothing bound means that the target found afterwards was bound by the render.
    RenderTexture::SetActive(nullptr);
    StandaloneRenderCameraDefault(*camera, kStandaloneRenderDontRestoreFlags, nullptr, "");
    EXPECT_EQ(1, Count("OnPreRender"));
    EXPECT_EQ(target, RenderTexture::GetActive(0));
    // Unbinds the texture before the fixture takes its objects down.
    RenderTexture::SetActive(nullptr);
}

TEST_F(CameraRenderRequestTest, ReplacementShaderRenderSendsNoRenderMessages)
{
    // A replacement shader is what switches the render messages off; the culling message still
    // goes out.
    Shader* replacement = NewShader("Test/Replacement", 1);
    StandaloneRenderCameraDefault(*camera, kStandaloneRenderFlags, replacement, "RenderType");
    EXPECT_EQ(0, Count("OnPreRender"));
    EXPECT_EQ(0, Count("OnPostRender"));
    EXPECT_EQ(1, Count("OnPreCull")) << "the camera is still culled";
}

TEST_F(CameraRenderRequestTest, RequestFromTheCameraOwnPreRenderReturnsSilently)
{
    // Asks for the same camera again in the middle of its own render. If the nested request
    // rendered, it would send "OnPreRender" and so call this hook again.
    RequestLogState().onPreRender = [](Camera& self) { StandaloneRenderCameraDefault(self, kStandaloneRenderFlags, nullptr, ""); };
    LogCapture log;
    StandaloneRenderCameraDefault(*camera, kStandaloneRenderFlags, nullptr, "");
    EXPECT_EQ(1, Count("OnPreRender"));
    // The outer request accounts for the single count, so the nested one returns before it reaches
    // the before-request callbacks.
    EXPECT_EQ(1, RequestLogState().beforeRequest);
    EXPECT_TRUE(log.Entries().empty()) << log.All() << "neither the nested request nor the render guard says anything";
}

TEST_F(CameraRenderRequestTest, PreviewCamerasSkipTheBeforeRequestCallbacks)
{
    camera->SetCameraType(kCameraTypePreview);
    StandaloneRenderCameraDefault(*camera, kStandaloneRenderFlags, nullptr, "");
    EXPECT_EQ(0, RequestLogState().beforeRequest);
    EXPECT_EQ(1, Count("OnPreRender"));
}

// ---- cubemaps -----------------------------------------------------------------------------------------

TEST_F(CameraRenderRequestTest, CubemapTargetsAreRefusedWithTheirErrors)
{
    RenderTexture* flat = NewRenderTexture(32, 32, camerarendertest::kFormatARGB32);
    Texture2D* texture2D = NewObject<Texture2D>();
    ASSERT_TRUE(texture2D->InitTexture(4, 4, TextureFormat::RGBA32, 0, 1, 1));
    owned.push_back(texture2D->GetInstanceID());
    // Each row breaks one condition: an unreadable cubemap in a good format, a readable one in a
    // bad format, a texture that is no cubemap, no texture, and a flat render texture.
    struct Case
    {
        Texture* target;
        const char* error;
    } cases[] = {
        {NewCubemap(8, TextureFormat::RGBA32, false), "Unable to render to cubemap, make sure it's marked as'Readable'"},
        {NewCubemap(8, TextureFormat::Alpha8),
         "Unsupported texture format to render to cubemap - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf"},
        {texture2D, "A valid Cubemap texture or render texture must be provided"},
        {nullptr, "A valid Cubemap texture or render texture must be provided"},
        {flat, "Render texture must be a cubemap"},
    };
    for (const Case& c : cases)
    {
        // A new capture for each row. Two rows expect the same message, and with a shared log the
        // first could satisfy the second.
        LogCapture log;
        const float fieldOfView = camera->GetFov();
        // Mask 63 has six bits set and asks for every face, so the false answer cannot come from
        // an empty request.
        EXPECT_FALSE(RenderCameraToCubemap(*camera, c.target, 63, nullptr, nullptr, 1)) << c.error;
        EXPECT_TRUE(log.Contains(c.error)) << c.error;
        EXPECT_EQ(0, Count("OnPreRender"));
        EXPECT_EQ(fieldOfView, camera->GetFov());
    }
}

TEST_F(CameraRenderRequestTest, EmptyFaceMaskRendersNothingAndAnswersTrue)
{
    Cubemap* cubemap = NewCubemap(8, TextureFormat::RGBA32);
    // Mask 0 names no face. That counts as success, unlike a refused target.
    EXPECT_TRUE(RenderCameraToCubemap(*camera, cubemap, 0, nullptr, nullptr, 1));
    EXPECT_EQ(0, Count("OnPreRender"));
    EXPECT_EQ(1, cubemap->GetColorSpace()) << "set-up and restore still run";
}

TEST_F(CameraRenderRequestTest, EachMaskedFaceRendersWithItsViewAndTheCameraComesBack)
{
    // Away from the origin, so that the translation column of the face views is tested as well.
    camera->GetGameObject().QueryTransform()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    // Field of view 50 and aspect 2 differ from the 90 and 1 used for faces, so both the change
    // and the restore can be seen.
    camera->SetFov(50.0f);
    camera->SetAspect(2.0f);
    RenderTexture* target = NewRenderTexture(16, 16, camerarendertest::kFormatARGB32);
    camera->SetTargetTexture(target);
    RenderTexture* cube = NewCubeRenderTexture(16);

    // 0x15 is binary 010101, so bits 0, 2 and 4 pick those three faces. The gaps show that
    // unmasked faces are skipped.
    ASSERT_TRUE(RenderCameraToCubemap(*camera, cube, 0x15, nullptr, nullptr, 1));

    const int faces[] = {0, 2, 4};
    // An ASSERT, because the loop below indexes three snapshots.
    ASSERT_EQ(3u, RequestLogState().preRenders.size());
    for (size_t i = 0; i < 3; ++i)
    {
        const PreRenderRecord& record = RequestLogState().preRenders[i];
        float rows[3][3];
        GetCubemapFaceViewRotation(faces[i], rows);
        const float position[3] = {1.0f, 2.0f, 3.0f};
        // A world-to-camera matrix holds the rotation and, in its fourth column, minus the
        // rotation times the position. For the position (1, 2, 3), a row of (0, 0, 1) gives a
        // translation of -3.
        for (int row = 0; row < 3; ++row)
        {
            float translation = 0.0f;
            for (int column = 0; column < 3; ++column)
            {
                // The rotation must match exactly. The translation is a sum of products, so it is
                // compared with a small float tolerance.
                EXPECT_EQ(rows[row][column], record.view.Get(row, column)) << "face " << faces[i];
                translation -= rows[row][column] * position[column];
            }
            EXPECT_FLOAT_EQ(translation, record.view.Get(row, 3)) << "face " << faces[i];
        }
        // Six square views of 90 degrees cover all directions without gaps or overlap, hence the
        // aspect of 1.
        EXPECT_EQ(90.0f, record.fieldOfView);
        EXPECT_EQ(1.0f, record.aspect);
    }
    EXPECT_EQ(50.0f, camera->GetFov());
    EXPECT_EQ(2.0f, camera->GetAspect());
    // The aspect was set explicitly, and putting it back must not turn it into one that follows
    // the target.
    EXPECT_FALSE(camera->IsAspectImplicit());
    EXPECT_EQ(target, camera->GetTargetTexture());
    // The saved field of view is back at 0 and culling is not inverted, so nothing of the face
    // set-up leaks into later renders.
    EXPECT_EQ(0.0f, camera->GetSavedFieldOfView());
    EXPECT_FALSE(GetGfxDevice().GetInvertCulling());
}

TEST_F(CameraRenderRequestTest, FacesRenderForwardOrDeferredShading)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // Both paths are declared supported, so a change of path comes from the cubemap road and not
    // from a missing capability.
    caps.supportsLegacyDeferredPath = true;
    caps.supportsDeferredShadingPath = true;
    // Legacy deferred becomes forward for the faces, while deferred shading is kept.
    const struct
    {
        int32_t path;
        int32_t facePath;
    } cases[] = {{kRenderingPathLegacyDeferred, kRenderingPathForward}, {kRenderingPathDeferred, kRenderingPathDeferred}};
    for (const auto& c : cases)
    {
        // Snapshots are cleared per case because the checks read the first one.
        RequestLogState().preRenders.clear();
        camera->SetRenderingPath(c.path);
        ASSERT_TRUE(RenderCameraToCubemap(*camera, NewCubemap(8, TextureFormat::RGBA32), 1, nullptr, nullptr, 1));
        ASSERT_EQ(1u, RequestLogState().preRenders.size());
        EXPECT_EQ(c.facePath, RequestLogState().preRenders[0].renderingPath) << c.path;
        // The face path was temporary: the camera's own setting comes back unchanged.
        EXPECT_EQ(c.path, camera->GetRenderingPath());
    }
}

TEST_F(CameraRenderRequestTest, RenderedCubemapIsMarkedLinear)
{
    Cubemap* cubemap = NewCubemap(8, TextureFormat::RGBA32);
    ASSERT_TRUE(RenderCameraToCubemap(*camera, cubemap, 63, nullptr, nullptr, 1));
    // One "OnPreRender" per face, six for mask 63.
    EXPECT_EQ(6, Count("OnPreRender"));
    EXPECT_EQ(1, cubemap->GetColorSpace());
}

namespace
{
// The pipeline hook is a plain function, so its records live in these statics and the test clears
// them before use.
std::vector<Camera*> s_PipelineCameras;
std::vector<void*> s_PipelineCullCallbacks;
std::vector<float> s_PipelineFieldsOfView;
void RecordPipelineRender(Camera* const* cameras, uint32_t count, ScriptableRenderContext& context)
{
    // Cameras and fields of view are added per camera, the cull callback once per call. Three
    // callbacks and three cameras together therefore mean three calls with one camera each, not
    // one call with three.
    s_PipelineCameras.insert(s_PipelineCameras.end(), cameras, cameras + count);
    s_PipelineCullCallbacks.push_back(context.GetCullCallback());
    for (uint32_t i = 0; i < count; ++i)
        s_PipelineFieldsOfView.push_back(cameras[i]->GetFov());
}
}

// A reflection probe's capture and a script's cubemap render give no pipeline function: while a
// scriptable pipeline is active it renders each masked face, not the built-in loops.
TEST_F(CameraRenderRequestTest, AnActivePipelineRendersTheFaces)
{
    // The setting takes an instance ID, so a bare material can serve as the pipeline asset that
    // makes a pipeline count as active.
    Material* asset = Material::CreateMaterial(nullptr, 0);
    owned.push_back(asset->GetInstanceID());
    graphicsSettings->SetCustomRenderPipeline(asset->GetInstanceID());
    SetNativeRenderPipelineForTests(&RecordPipelineRender);
    s_PipelineCameras.clear();
    s_PipelineCullCallbacks.clear();
    s_PipelineFieldsOfView.clear();
    camera->SetFov(50.0f);
    // The result is kept and asserted later. A failing ASSERT leaves the test at once and would
    // skip the two lines that take the pipeline away again.
    const bool rendered = RenderCameraToCubemap(*camera, NewCubeRenderTexture(16), 0x15, nullptr, nullptr, 1);
    SetNativeRenderPipelineForTests(nullptr);
    graphicsSettings->SetCustomRenderPipeline(kInstanceIDNone);
    ASSERT_TRUE(rendered);
    EXPECT_EQ(s_PipelineCameras, std::vector<Camera*>(3, camera));
    EXPECT_EQ(s_PipelineCullCallbacks, std::vector<void*>(3, nullptr));
    EXPECT_EQ(s_PipelineFieldsOfView, std::vector<float>(3, 90.0f)) << "each face renders with the face settings";
    EXPECT_EQ(0, Count("OnPreRender")) << "the built-in road did not run";
    EXPECT_EQ(50.0f, camera->GetFov()) << "the face settings were put back";
}

// ---- copies -------------------------------------------------------------------------------------------

TEST_F(CameraRenderRequestTest, CopyTakesPlacementCullDistancesAndTarget)
{
    Camera* other = NewCamera();
    Transform& source = *other->GetGameObject().QueryTransform();
    source.SetPosition(Vector3f(4.0f, -2.0f, 9.0f));
    // A quarter turn about y: sine and cosine of 45 degrees are both 0.7071068.
    source.SetRotation(Quaternionf(0.0f, 0.7071068f, 0.0f, 0.7071068f));
    source.SetLocalScale(Vector3f(2.0f, 3.0f, 4.0f));
    float distances[32];
    // Runs from 0 to 46.5 in steps of 1.5, so each layer has its own value and a shifted or
    // partial copy shows.
    for (int i = 0; i < 32; ++i)
        distances[i] = float(i) * 1.5f;
    other->SetLayerCullDistances(distances);
    RenderTexture* target = NewRenderTexture(16, 16, camerarendertest::kFormatARGB32);
    other->SetTargetTexture(target);
    other->SetFov(33.0f);

    camera->CopyFrom(*other);

    Transform& copy = *camera->GetGameObject().QueryTransform();
    // Placement is compared with a tolerance because it passes through the transform, while
    // distances and field of view are plain values and must match exactly.
    EXPECT_TRUE(cameratest::Near(copy.GetPosition(), Vector3f(4.0f, -2.0f, 9.0f)));
    EXPECT_TRUE(cameratest::Near(copy.GetLocalScale(), Vector3f(2.0f, 3.0f, 4.0f)));
    const Quaternionf rotation = copy.GetRotation();
    EXPECT_NEAR(0.7071068f, rotation.y, 1e-5f);
    EXPECT_NEAR(0.7071068f, rotation.w, 1e-5f);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(distances[i], camera->GetLayerCullDistances()[i]) << i;
    // The copy shares the other camera's target texture; no second texture is made.
    EXPECT_EQ(target, camera->GetTargetTexture());
    EXPECT_EQ(33.0f, camera->GetFov());
}
}
