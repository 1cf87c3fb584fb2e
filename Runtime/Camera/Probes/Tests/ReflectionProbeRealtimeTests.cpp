// Realtime reflection probes on the recording device with the test's frame counter: when a
// request finishes under each time slicing, how requests and the task queue behave, the pool of
// working textures, and the capture through the probes camera.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Probes/ReflectionProbeCapture.h"
#include "Runtime/Camera/Probes/ReflectionProbes.h"
#include "Runtime/Camera/Probes/Tests/ProbeTestSupport.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Testing/LogCapture.h"

using namespace probetest;

namespace
{
// What the captures' culls saw.
struct CullLog
{
    // Goes up by one for each face captured, so a full cube adds six.
    int32_t culls = 0;
    // The quality settings' shadow distance as it stood during each cull. A value changed only for
    // the length of a capture can be seen nowhere else.
    std::vector<float> shadowDistances;
    // When set, every cull asks for this probe to be rendered, which puts the request inside a
    // running capture.
    ReflectionProbe* requestFromCull = nullptr;
};
// Static because the cull callback is a free function. It outlives each test, so SetUp has to
// reset it.
CullLog s_Culls;

void RecordCull(const CullingContext&, CullResults&)
{
    ++s_Culls.culls;
    s_Culls.shadowDistances.push_back(GetQualitySettings().GetShadowDistance());
    if (s_Culls.requestFromCull != nullptr)
        (void)GetReflectionProbesPtr()->RenderProbe(*s_Culls.requestFromCull, kReflectionProbeNoTimeSlicing, kInstanceIDNone, true);
}

// Adds a cull recorder to the probe environment, so that tests can count captured faces and read
// settings in the middle of a capture.
class RealtimeProbeTest : public ProbeTest
{
protected:
    void SetUp() override
    {
        ProbeTest::SetUp();
        s_Culls = CullLog();
        // Registered after the log is cleared and unregistered in TearDown before the base takes
        // its objects down, so a test counts only its own culls.
        GetGlobalCallbacks().didCullScene.Register(&RecordCull);
    }
    void TearDown() override
    {
        GetGlobalCallbacks().didCullScene.Unregister(&RecordCull);
        ProbeTest::TearDown();
    }
    // The probe refreshes via scripting, so nothing is captured until a test calls RenderProbe or
    // changes the refresh mode. The slicing set here is only the probe's own setting; RenderProbe
    // takes the slicing to use as an argument.
    ReflectionProbe* NewRealtimeProbe(int32_t slicing)
    {
        ReflectionProbe* probe = NewProbe(Vector3f(0, 0, 0));
        probe->SetMode(kReflectionProbeModeRealtime);
        probe->SetRefreshMode(kReflectionProbeRefreshViaScripting);
        probe->SetTimeSlicingMode(slicing);
        probe->SetResolution(16);
        return probe;
    }
};

// The request is made at frame 100 and is still unfinished after the update of frame 106; the
// update of frame 107 completes it. Of these eight updates six cull a face, and the other two do
// work that needs no cull.
TEST_F(RealtimeProbeTest, IndividualFacesFinishSevenFramesAfterTheRequest)
{
    ReflectionProbe* probe = NewRealtimeProbe(kReflectionProbeIndividualFaces);
    SetFrame(100);
    const int32_t id = Probes().RenderProbe(*probe, probe->GetTimeSlicingMode(), kInstanceIDNone, false);
    // The render ID is the frame count at the time of the request.
    EXPECT_EQ(id, 100);
    for (int32_t frame = 100; frame <= 106; ++frame)
    {
        RunFrame(frame);
        EXPECT_FALSE(probe->IsFinishedRendering(id)) << frame;
    }
    RunFrame(107);
    EXPECT_TRUE(probe->IsFinishedRendering(id));
    EXPECT_EQ(s_Culls.culls, 6) << "one face per frame";
    EXPECT_TRUE(probe->IsRealtimeTextureReady());
    // Once the capture has finished, the probe's texture is the realtime one.
    EXPECT_EQ(probe->GetTexture(), probe->GetRealtimeTexture()->GetInstanceID());
}

// No update runs between the two calls, so the first request is still waiting when the second
// comes at frame 101. The answer is 100 again, not 101, and the queue keeps its length.
TEST_F(RealtimeProbeTest, APendingRequestAnswersTheFirstRenderIDAndQueuesNothing)
{
    ReflectionProbe* probe = NewRealtimeProbe(kReflectionProbeAllFacesAtOnce);
    SetFrame(100);
    EXPECT_EQ(Probes().RenderProbe(*probe, probe->GetTimeSlicingMode(), kInstanceIDNone, false), 100);
    const size_t queued = Probes().GetTimeSlicedTaskCount();
    SetFrame(101);
    EXPECT_EQ(Probes().RenderProbe(*probe, probe->GetTimeSlicingMode(), kInstanceIDNone, false), 100);
    EXPECT_EQ(Probes().GetTimeSlicedTaskCount(), queued);
}

// Each request takes three updates, and the two share one queue that is worked off in order:
// frames 10 to 12 serve the first probe and 13 to 15 the second. Running them side by side would
// finish both earlier than 15 or both late.
TEST_F(RealtimeProbeTest, TwoProbesRequestedTogetherFinishThreeFramesApart)
{
    ReflectionProbe* first = NewRealtimeProbe(kReflectionProbeAllFacesAtOnce);
    ReflectionProbe* second = NewRealtimeProbe(kReflectionProbeAllFacesAtOnce);
    SetFrame(10);
    (void)Probes().RenderProbe(*first, kReflectionProbeAllFacesAtOnce, kInstanceIDNone, false);
    (void)Probes().RenderProbe(*second, kReflectionProbeAllFacesAtOnce, kInstanceIDNone, false);
    for (int32_t frame = 10; frame <= 15; ++frame)
        RunFrame(frame);
    EXPECT_EQ(first->GetLastFinishedFrame(), 12);
    EXPECT_EQ(second->GetLastFinishedFrame(), 15);
}

// A single Update does the whole request. With two bounces the cube is captured twice, 2 x 6 = 12
// culls.
TEST_F(RealtimeProbeTest, NoTimeSlicingFinishesInTheFrameOfTheRequestOncePerBounce)
{
    renderSettings->SetReflectionBounces(2);
    ReflectionProbe* probe = NewRealtimeProbe(kReflectionProbeNoTimeSlicing);
    SetFrame(5);
    const int32_t id = Probes().RenderProbe(*probe, kReflectionProbeNoTimeSlicing, kInstanceIDNone, false);
    RunFrame(5);
    EXPECT_TRUE(probe->IsFinishedRendering(id));
    EXPECT_EQ(s_Culls.culls, 12) << "six faces per bounce";
}

TEST_F(RealtimeProbeTest, ATargetWiderThanTheLimitIsClampedWithAWarning)
{
    ReflectionProbe* probe = NewRealtimeProbe(kReflectionProbeAllFacesAtOnce);
    RenderTexture* target = NewRenderTexture(4096, 4096, camerarendertest::kFormatARGB32);
    probe->SetTargetTexture(target->GetInstanceID());
    LogCapture log;
    RenderTexture* texture = probe->CreateProbeTexture(false);
    ASSERT_NE(texture, nullptr);
    owned.push_back(texture->GetInstanceID());
    // The name in the message is the game object's, which NewProbe sets to "Probe".
    EXPECT_TRUE(log.Contains("The maximum cubemap resolution is 2048. The reflection probe 'Probe' will use this resolution instead when baking the cubemap."));
    EXPECT_EQ(texture->GetWidth(), 2048);
}

// The first probe's capture culls, and RecordCull then requests the other probe from inside it.
// That request is refused with a message and leaves no immediate task behind. The second half asks
// for a disabled probe, which gets -1 in place of a render ID and queues nothing.
TEST_F(RealtimeProbeTest, RequestsFromInsideACaptureAndForDisabledProbesAreRefused)
{
    ReflectionProbe* probe = NewRealtimeProbe(kReflectionProbeNoTimeSlicing);
    ReflectionProbe* other = NewRealtimeProbe(kReflectionProbeNoTimeSlicing);
    s_Culls.requestFromCull = other;
    SetFrame(1);
    (void)Probes().RenderProbe(*probe, kReflectionProbeNoTimeSlicing, kInstanceIDNone, false);
    LogCapture log;
    RunFrame(1);
    s_Culls.requestFromCull = nullptr;
    EXPECT_TRUE(log.Contains("Reflection Probe 'Probe' cannot schedule a refresh at this point. Recursive rendering has been detected."));
    EXPECT_EQ(Probes().GetImmediateTaskCount(), 0u);

    ReflectionProbe* disabled = NewRealtimeProbe(kReflectionProbeAllFacesAtOnce);
    disabled->SetEnabled(false);
    LogCapture disabledLog;
    EXPECT_EQ(Probes().RenderProbe(*disabled, kReflectionProbeAllFacesAtOnce, kInstanceIDNone, false), -1);
    EXPECT_TRUE(disabledLog.Contains("Attempting to update a disabled Reflection Probe. Action will be ignored."));
    EXPECT_EQ(Probes().GetTimeSlicedTaskCount(), 0u);
}

// The resolution runs from 17 to 116, a new size each frame, so working textures kept for every
// size would grow the pool to about 100 entries. The refresh mode makes the manager request the
// probe itself; the test never calls RenderProbe.
TEST_F(RealtimeProbeTest, AResolutionChangedEveryFrameKeepsThePoolSmall)
{
    ReflectionProbe* probe = NewRealtimeProbe(kReflectionProbeNoTimeSlicing);
    probe->SetRefreshMode(kReflectionProbeRefreshEveryFrame);
    size_t largest = 0;
    for (int32_t frame = 1; frame <= 100; ++frame)
    {
        probe->SetResolution(16 + frame);
        RunFrame(frame);
        largest = std::max(largest, Probes().GetRenderDataPoolSize());
    }
    EXPECT_LE(largest, 4u);
    // The capture of the last frame still finished in that frame, so the pool is not kept small by
    // skipping work.
    EXPECT_EQ(probe->GetLastFinishedFrame(), 100);
}

// A request with all faces at once queues three tasks. Two updates with the quality switch off
// leave all three, and the first update after it is back on takes one, leaving two.
TEST_F(RealtimeProbeTest, RealtimeProbesOffInTheQualityLevelKeepTheirTasks)
{
    ReflectionProbe* probe = NewRealtimeProbe(kReflectionProbeAllFacesAtOnce);
    quality->SetRealtimeReflectionProbes(false);
    SetFrame(1);
    (void)Probes().RenderProbe(*probe, kReflectionProbeAllFacesAtOnce, kInstanceIDNone, false);
    RunFrame(1);
    RunFrame(2);
    EXPECT_EQ(Probes().GetTimeSlicedTaskCount(), 3u);
    quality->SetRealtimeReflectionProbes(true);
    RunFrame(3);
    EXPECT_EQ(Probes().GetTimeSlicedTaskCount(), 2u);
}

// ---- the capture ------------------------------------------------------------------------------------

TEST_F(RealtimeProbeTest, TheCaptureCameraTakesTheProbesSettingsAndShadowDistanceForTheRender)
{
    ReflectionProbe* probe = NewRealtimeProbe(kReflectionProbeAllFacesAtOnce);
    TransformOf(*probe).SetPosition(Vector3f(1, 2, 3));
    // Out-of-range channels are clamped, -0.2 to 0 and 1.7 to 1. Green 0.5 becomes a byte, 128,
    // and reads back as 128/255. Alpha is expected to be 1 whatever the probe holds.
    probe->SetBackgroundColor(ColorRGBAf(-0.2f, 0.5f, 1.7f, 0.25f));
    // A negative distance reaches the culls as 0. The quality level's 150 is replaced only during
    // the render and is back afterwards.
    probe->SetShadowDistance(-5.0f);
    probe->SetNearClip(0.5f);
    probe->SetFarClip(50.0f);
    probe->SetCullingMask(0x0F);
    quality->SetShadowDistance(150.0f);
    RenderTexture* target = probe->CreateProbeTexture(false);
    owned.push_back(target->GetInstanceID());

    // Calls the capture directly, without the manager's queue, so no frame has to be run.
    ASSERT_TRUE(RenderReflectionProbeCube(*probe, target, kAllCubeFaces, true));
    Camera* camera = Probes().GetRenderCamera();
    ASSERT_NE(camera, nullptr);
    const ColorRGBAf background = camera->GetBackgroundColor();
    EXPECT_EQ(background.r, 0.0f);
    EXPECT_FLOAT_EQ(background.g, 128.0f / 255.0f);
    EXPECT_EQ(background.b, 1.0f);
    EXPECT_EQ(background.a, 1.0f);
    EXPECT_EQ(camera->GetNear(), 0.5f);
    EXPECT_EQ(camera->GetFar(), 50.0f);
    EXPECT_EQ(camera->GetCullingMask(), 0x0Fu);
    EXPECT_FALSE(camera->GetEnabled()) << "never a scene camera";
    EXPECT_EQ(camera->GetGameObject().GetName(), std::string("Reflection Probes Camera"));
    EXPECT_TRUE(cameratest::Near(TransformOf(*camera).GetPosition(), Vector3f(1, 2, 3)));
    ASSERT_EQ(s_Culls.shadowDistances.size(), 6u);
    for (float distance : s_Culls.shadowDistances)
        EXPECT_EQ(distance, 0.0f);
    EXPECT_EQ(quality->GetShadowDistance(), 150.0f);
}

// Bit n of the mask stands for face n: 5 is 1 + 4, bits 0 and 2, hence two culls.
TEST_F(RealtimeProbeTest, AFaceMaskRendersOnlyItsFaces)
{
    ReflectionProbe* probe = NewRealtimeProbe(kReflectionProbeAllFacesAtOnce);
    RenderTexture* target = probe->CreateProbeTexture(false);
    owned.push_back(target->GetInstanceID());
    ASSERT_TRUE(RenderReflectionProbeCube(*probe, target, 5, true));
    EXPECT_EQ(s_Culls.culls, 2) << "faces +X and +Y";
}

// The type is rejected before any cull, so the default-made targets are enough, and the quality
// level's shadow distance must still be 150 after the call.
TEST_F(RealtimeProbeTest, AnUnknownProbeTypeTouchesNothing)
{
    ReflectionProbe* probe = NewRealtimeProbe(kReflectionProbeAllFacesAtOnce);
    probe->SetProbeType(2);
    probe->SetShadowDistance(3.0f);
    quality->SetShadowDistance(150.0f);
    ProbeRenderTargets targets;
    EXPECT_FALSE(RenderReflectionProbeFaces(targets, *probe, kAllCubeFaces, true));
    EXPECT_EQ(s_Culls.culls, 0);
    EXPECT_EQ(quality->GetShadowDistance(), 150.0f);
}

// A first capture finishes in frames 1 to 3 and leaves a texture to fall back on. The second
// fails, yet its request ends: no longer pending, no tasks left, but not reported as finished
// either.
TEST_F(RealtimeProbeTest, AFailedCaptureKeepsThePreviousTextureAndIsNotRetried)
{
    ReflectionProbe* probe = NewRealtimeProbe(kReflectionProbeAllFacesAtOnce);
    SetFrame(1);
    const int32_t id = Probes().RenderProbe(*probe, kReflectionProbeAllFacesAtOnce, kInstanceIDNone, false);
    for (int32_t frame = 1; frame <= 3; ++frame)
        RunFrame(frame);
    ASSERT_TRUE(probe->IsFinishedRendering(id));
    const InstanceID finished = probe->GetTexture();

    // A type the capture does not know renders nothing.
    probe->SetProbeType(2);
    SetFrame(4);
    const int32_t again = Probes().RenderProbe(*probe, kReflectionProbeAllFacesAtOnce, kInstanceIDNone, false);
    // Five updates, two more than a successful request needs, so a retry would have time to show
    // up as a pending refresh or a queued task.
    for (int32_t frame = 4; frame <= 8; ++frame)
        RunFrame(frame);
    EXPECT_FALSE(probe->IsFinishedRendering(again));
    EXPECT_FALSE(probe->IsRefreshPending());
    EXPECT_EQ(Probes().GetTimeSlicedTaskCount(), 0u);
    EXPECT_EQ(probe->GetTexture(), finished);
}
}

namespace
{
// The engine's final clean-up destroys every object before the manager goes.
TEST_F(RealtimeProbeTest, TexturesDestroyedBeforeTheManagerAreNotDestroyedTwice)
{
    // Without time slicing one update is enough to leave both a finished realtime texture on the
    // probe and working textures in the manager's pool.
    ReflectionProbe* probe = NewRealtimeProbe(kReflectionProbeNoTimeSlicing);
    SetFrame(1);
    (void)Probes().RenderProbe(*probe, kReflectionProbeNoTimeSlicing, kInstanceIDNone, false);
    RunFrame(1);
    ASSERT_NE(probe->GetRealtimeTexture(), nullptr);
    ASSERT_GT(Probes().GetRenderDataPoolSize(), 0u);
    // The list is filled before anything is destroyed and takes in every render texture, the
    // probe's as well as the pool's.
    dynamic_array<Object*, 16> textures(kMemTempAlloc);
    Object::FindObjectsOfType(RenderTexture::GetTypeStatic(), textures);
    for (Object* texture : textures)
        DestroySingleObject(texture);
    EXPECT_EQ(probe->GetRealtimeTexture(), nullptr);
    EXPECT_EQ(probe->GetTexture(), kInstanceIDNone) << "no finished texture left, no baked one";
    // The manager goes down with its textures already destroyed. A new one is made because
    // TearDown destroys the probes and then the manager, and expects one to be there.
    ReflectionProbes::Destroy();
    ReflectionProbes::Create();
}
}
