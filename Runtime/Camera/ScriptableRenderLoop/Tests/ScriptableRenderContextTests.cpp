// Recording and submitting a render context on the recording device: payload pages, replay order,
// command buffer references, refused recordings, unknown commands, shadow groups and handles.
#include <gtest/gtest.h>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Camera/ScriptableRenderLoop/ShadowDrawGroups.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Texture/RenderSurfaceMap.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Testing/Camera/CameraRenderTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Fixture for recording and submitting contexts against the recording device, whose call list
// shows what a submit replayed and in what order.
class RenderContextTest : public camerarendertest::CameraRenderTest
{
protected:
    void SetUp() override
    {
        CameraRenderTest::SetUp();
        // Messages that are logged once are remembered in a set. It is emptied for each test, or a
        // message already logged by an earlier test would be missing from the counts below.
        CreateLogMessageOnceSet();
        ClearLogMessageOnceSet();
        // The blit material's shader, so that contexts are made quietly.
        (void)NewShader("Hidden/BlitCopyWithDepth", 1);
    }
    void TearDown() override
    {
        CameraRenderTest::TearDown();
    }

    // A buffer whose one command sets a viewport of width `width`, so that its run is visible.
    static RenderingCommandBuffer* ViewportBuffer(int width)
    {
        // The caller gets the creation reference and has to release it; recording the buffer into
        // a context adds references of its own.
        RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
        buffer->SetViewport(RectInt{0, 0, width, 1});
        return buffer;
    }

    // The arguments of the recorded viewport calls in call order, so position i belongs to the
    // buffer that ran i-th.
    std::vector<std::string> ViewportArguments() const
    {
        std::vector<std::string> out;
        for (const RecordedCall& call : device->CallsNamed("SetViewport"))
            out.push_back(call.arguments);
        return out;
    }

    // Everything but the light index stays zero, which leaves the settings without cull results.
    // Grouping needs just the light; a submit of such a record logs an error instead of drawing.
    static DrawShadowsSettings ShadowsForLight(int32_t light)
    {
        DrawShadowsSettings settings = {};
        settings.lightIndex = light;
        return settings;
    }
};

int32_t s_LinearSpace = kLinearColorSpace;
// Matches the plain function pointer that the colour space query takes; it reports linear, which
// is why the submit below sets sRGB writes to true.
int32_t LinearColorSpace() { return s_LinearSpace; }
}

TEST_F(RenderContextTest, AnEmptySubmitOnlySetsTheSRGBMode)
{
    SetActiveColorSpaceQuery(&LinearColorSpace);
    ScriptableRenderContext context;
    EXPECT_EQ(context.GetPayloadPageCount(), 1);
    // Recorded but never submitted: this command must not leak into the other context's submit.
    context.SetupCameraProperties(0);
    device->ClearCalls();
    ScriptableRenderContext empty;
    // Cleared again after the second context is made, so the exact list of names below holds
    // nothing but the calls of Submit.
    device->ClearCalls();
    empty.Submit();
    EXPECT_EQ(device->Names(), std::vector<std::string>{"SetSRGBWrite"});
    EXPECT_EQ(device->CallsNamed("SetSRGBWrite")[0].arguments, "true");
    EXPECT_EQ(empty.GetPayloadPageCount(), 1) << "the first page stays for the next recording";
    EXPECT_TRUE(empty.GetCommands().empty());
    // The query is global, so it is put back to null before the next test.
    SetActiveColorSpaceQuery(nullptr);
}

// A submit keeps the pages: the next recording of the same size takes none, its payloads are its
// own, and a longer one adds pages after the kept ones.
TEST_F(RenderContextTest, PayloadPagesAreKeptAcrossSubmits)
{
    // One context serves all cases, because each case depends on the pages the previous ones left
    // behind. Reordering them would change the expected counts.
    ScriptableRenderContext context;
    struct Case
    {
        int32_t commands;
        int32_t firstCameraID;
        int32_t pages;
    };
    // 8-byte payloads: 4,096 fill one 32 KB page.
    const Case cases[] = {{6000, 1000000, 2}, {6000, 2000000, 2}, {100, 3000000, 2}, {9000, 4000000, 3}};
    // 6,000 commands take 48,000 bytes, which is more than one page of 32,768 and so needs two.
    // The 100 commands fit one page but still report the two that were kept. 9,000 take 72,000
    // bytes, beyond the 65,536 of two pages, so a third is added.
    for (const Case& c : cases)
    {
        for (int32_t i = 0; i < c.commands; ++i)
            context.SetupCameraProperties(c.firstCameraID + i);
        EXPECT_EQ(context.GetPayloadPageCount(), c.pages) << c.commands << " commands";
        const dynamic_array<RenderLoopCommand>& commands = context.GetCommands();
        ASSERT_EQ(commands.size(), size_t(c.commands));
        for (int32_t i = 0; i < c.commands; ++i)
        {
            // Each case starts at a different camera ID, so a payload left from an earlier
            // recording on the same page would be caught here.
            int32_t id = 0;
            std::memcpy(&id, commands[size_t(i)].payload, sizeof(id));
            ASSERT_EQ(id, c.firstCameraID + i) << i;
        }
        context.Submit();
        EXPECT_TRUE(context.GetCommands().empty());
    }
}

// A payload goes on the current page only when all of it fits: with 96, 88 or 80 bytes left, an
// 88-byte render pass payload stays, fills the page exactly, or starts the next page, and no
// payload overwrites another.
TEST_F(RenderContextTest, APayloadThatDoesNotFitThePageStartsTheNext)
{
    struct Case
    {
        int32_t camerasBefore;
        int32_t pagesAfterPass;
        int32_t pagesAfterLastCamera;
    };
    // 8-byte camera payloads: 4,084 leave 96 bytes of the 32 KB page.
    const Case cases[] = {{4084, 1, 1}, {4085, 1, 2}, {4086, 2, 2}};
    for (const Case& c : cases)
    {
        // A fresh context per case starts on an empty first page, which the byte counts rely on.
        ScriptableRenderContext context;
        for (int32_t i = 0; i < c.camerasBefore; ++i)
            context.SetupCameraProperties(i);
        // After 4,084 cameras (32,672 bytes) the pass ends at 32,760 and leaves 8 bytes for one
        // more camera. After 4,085 it ends exactly at 32,768, so the next camera opens page two.
        // After 4,086 only 80 bytes remain, so the pass itself opens page two and the camera
        // follows it there.
        ASSERT_TRUE(context.BeginRenderPass(320, 200, 1, nullptr, 0, nullptr));
        EXPECT_EQ(context.GetPayloadPageCount(), c.pagesAfterPass) << c.camerasBefore;
        // An ID of -1 cannot be confused with the earlier cameras, which count up from 0.
        context.SetupCameraProperties(-1);
        EXPECT_EQ(context.GetPayloadPageCount(), c.pagesAfterLastCamera) << c.camerasBefore;

        const dynamic_array<RenderLoopCommand>& commands = context.GetCommands();
        ASSERT_EQ(commands.size(), size_t(c.camerasBefore) + 2);
        // Reads back every earlier camera, since a pass written across the page boundary or over
        // its neighbours would damage these values.
        for (int32_t i = 0; i < c.camerasBefore; ++i)
        {
            int32_t id = 0;
            std::memcpy(&id, commands[size_t(i)].payload, sizeof(id));
            ASSERT_EQ(id, i) << c.camerasBefore;
        }
        const BeginRenderPassPayload& pass = *static_cast<const BeginRenderPassPayload*>(commands[size_t(c.camerasBefore)].payload);
        EXPECT_EQ(pass.width, 320) << c.camerasBefore;
        EXPECT_EQ(pass.height, 200) << c.camerasBefore;
        int32_t last = 0;
        std::memcpy(&last, commands.back().payload, sizeof(last));
        EXPECT_EQ(last, -1) << c.camerasBefore;
    }
}

TEST_F(RenderContextTest, CommandsReplayInRecordingOrderOnce)
{
    ScriptableRenderContext context;
    const int kCount = 300;
    for (int i = 0; i < kCount; ++i)
    {
        RenderingCommandBuffer* buffer = ViewportBuffer(i + 1);
        context.ExecuteCommandBuffer(*buffer);
        // The creation reference goes at once, so until the submit each buffer lives only by the
        // reference the context took when recording it.
        buffer->Release();
    }
    ASSERT_EQ(context.GetCommands().size(), size_t(kCount)) << "the list grows past its 128 reserved entries";
    device->ClearCalls();
    context.Submit();
    const std::vector<std::string> viewports = ViewportArguments();
    ASSERT_EQ(viewports.size(), size_t(kCount));
    // Each buffer's width is its index plus one, so call i has to mention i + 1; a buffer run out
    // of turn would show another width.
    for (int i = 0; i < kCount; ++i)
        EXPECT_NE(viewports[size_t(i)].find(std::to_string(i + 1)), std::string::npos) << i;
    // The submit emptied the list, so a further one has no buffers left to run.
    device->ClearCalls();
    context.Submit();
    EXPECT_TRUE(ViewportArguments().empty()) << "a second submit runs none of them again";
}

TEST_F(RenderContextTest, ABufferReleasedByScriptBeforeSubmitStillRuns)
{
    RenderingCommandBuffer* buffer = ViewportBuffer(7);
    buffer->Retain();   // the test's own look at the count
    {
        ScriptableRenderContext context;
        context.ExecuteCommandBuffer(*buffer);
        // Recording the same buffer again is allowed and takes a second reference; the two
        // commands are independent.
        context.ExecuteCommandBuffer(*buffer);
        buffer->Release();   // the script's reference
        // One from creation, one from Retain and two from the recordings make 4; the release above
        // leaves 3.
        EXPECT_EQ(buffer->GetRefCount(), 3);
        device->ClearCalls();
        context.Submit();
        EXPECT_EQ(ViewportArguments().size(), 2u) << "recorded twice, run twice";
        EXPECT_EQ(buffer->GetRefCount(), 1) << "both recording references are dropped";
        // This command is left unsubmitted on purpose, to show that the context's destructor drops
        // the reference too.
        context.ExecuteCommandBuffer(*buffer);
        EXPECT_EQ(buffer->GetRefCount(), 2);
    }
    EXPECT_EQ(buffer->GetRefCount(), 1) << "an unsubmitted command's reference goes with the context";
    buffer->Release();
}

TEST_F(RenderContextTest, CameraCommandsForADestroyedCameraDoNothing)
{
    Camera* camera = NewCamera(false);
    const InstanceID id = camera->GetInstanceID();
    ScriptableRenderContext context;
    // Camera commands store the instance ID and not a pointer, so the camera may be destroyed
    // between recording and submit; the ID is looked up when the command runs.
    context.SetupCameraProperties(id);
    context.DrawSkybox(id);
    GameObject& go = camera->GetGameObject();
    // Taken out of the fixture's list before it is destroyed here, so the list does not keep a
    // pointer to a dead object.
    objects.erase(std::find(objects.begin(), objects.end(), &go));
    DestroyGameObjectHierarchy(go);
    device->ClearCalls();
    context.Submit();
    EXPECT_EQ(device->Names(), std::vector<std::string>{"SetSRGBWrite"});
}

TEST_F(RenderContextTest, SetupCameraPropertiesSetsTheCameraUp)
{
    Camera* camera = NewCamera(false);
    ScriptableRenderContext context;
    context.SetupCameraProperties(camera->GetInstanceID());
    // Cleared after recording, so the projection call counted below must come from the replay,
    // when the camera is looked up.
    device->ClearCalls();
    context.Submit();
    EXPECT_GE(device->Count("SetProjectionMatrix"), 1u);
}

TEST_F(RenderContextTest, StateMapCountsAreChecked)
{
    ScriptableRenderContext context;
    DrawRenderersRecord settings = {};
    context.DrawRenderersWithStateMap(settings, nullptr, 0);
    // An assert, not an expect, because the next lines index the first record.
    ASSERT_EQ(context.GetRendererDraws().size(), 1u);
    ASSERT_NE(context.GetRendererDraws()[0].stateOverrides, nullptr);
    EXPECT_TRUE(context.GetRendererDraws()[0].stateOverrides->empty()) << "count 0 records an empty override list";

    LogCapture log;
    context.DrawRenderersWithStateMap(settings, nullptr, -1);
    // A null array counts as having no entries, so a count of 3 is refused just like a negative
    // one.
    context.DrawRenderersWithStateMap(settings, nullptr, 3);
    EXPECT_EQ(context.GetRendererDraws().size(), 1u) << "a count below 0 or beyond the array records nothing";
    EXPECT_EQ(log.CountOfType(kLogTypeError), 2u);

    RenderStateMapping mappings[2] = {};
    // Only the second mapping is marked, so finding 5 at index 1 shows that the entries keep their
    // order.
    mappings[1].renderType = 5;
    context.DrawRenderersWithStateMap(settings, mappings, 2);
    ASSERT_EQ(context.GetRendererDraws().size(), 2u);
    EXPECT_EQ(context.GetRendererDraws()[1].stateOverrides->size(), 2u);
    EXPECT_EQ((*context.GetRendererDraws()[1].stateOverrides)[1].renderType, 5);
}

TEST_F(RenderContextTest, AttachmentCountsBeyondEightAreRefused)
{
    struct Case
    {
        int32_t colors;
        int32_t inputs;
        bool pass;
        bool accepted;
    };
    // The limit of eight holds for colours and inputs separately: 8 and 8 together pass, while 9
    // of either one is refused. Negative counts are refused as well.
    const Case cases[] = {
        {8, 0, true, true}, {9, 0, true, false}, {-1, 0, true, false}, {8, 8, false, true}, {9, 0, false, false}, {0, 9, false, false},
    };
    // Nine null entries keep even the refused count inside the array. Recording looks at the
    // counts and not at the attachments, so nulls are accepted until the submit.
    RenderPassAttachment* attachments[9] = {};
    for (const Case& c : cases)
    {
        ScriptableRenderContext context;
        LogCapture log;
        const bool accepted = c.pass ? context.BeginRenderPass(64, 64, 1, attachments, c.colors, nullptr)
                                     : context.BeginSubPass(attachments, c.colors, attachments, c.inputs, false);
        EXPECT_EQ(accepted, c.accepted) << c.colors << " " << c.inputs;
        // A refusal must leave no half-made command behind, or the replay would run a pass with a
        // count it cannot hold.
        EXPECT_EQ(context.GetCommands().size(), c.accepted ? 1u : 0u);
        EXPECT_EQ(log.CountOfType(kLogTypeError), c.accepted ? 0u : 1u);
    }
}

TEST_F(RenderContextTest, RenderPassPayloadsCarryTheirCounts)
{
    ScriptableRenderContext context;
    RenderPassAttachment* colors[2] = {nullptr, nullptr};
    ASSERT_TRUE(context.BeginRenderPass(640, 480, 4, colors, 2, nullptr));
    ASSERT_TRUE(context.BeginSubPass(colors, 1, colors, 2, true));
    context.EndRenderPass();
    const auto& commands = context.GetCommands();
    ASSERT_EQ(commands.size(), 3u);
    const BeginRenderPassPayload& pass = *static_cast<const BeginRenderPassPayload*>(commands[0].payload);
    EXPECT_EQ(pass.width, 640);
    EXPECT_EQ(pass.sampleCount, 4);
    // Two colours plus one: the depth slot is counted even though the depth attachment passed in
    // is null.
    EXPECT_EQ(pass.attachmentCount, 3) << "colour attachments plus the depth slot";
    const BeginSubPassPayload& sub = *static_cast<const BeginSubPassPayload*>(commands[1].payload);
    EXPECT_EQ(sub.colorCount, 1);
    // Both values share one byte: the two inputs sit in the low bits and the read-only depth flag
    // is 0x80, so 2 combined with 0x80 gives 0x82.
    EXPECT_EQ(sub.inputsAndReadOnlyDepth, 0x82);
    EXPECT_EQ(commands[2].kind, kRenderLoopEndRenderPass);
    device->ClearCalls();
    LogCapture log;
    // The null attachments recorded above are first looked at here. The pass fails to begin, and
    // the commands after it have to notice that.
    context.Submit();
    EXPECT_TRUE(log.Contains("RenderPass: Unable to find attachment surface")) << "an attachment that is no object";
    EXPECT_EQ(device->Count("EndRenderPassImpl"), 0u) << "a pass that never began ignores its subpass and end";
}

TEST_F(RenderContextTest, AnUnknownCommandIsLoggedOnceOverSeveralSubmits)
{
    ScriptableRenderContext context;
    LogCapture log;
    for (int i = 0; i < 3; ++i)
    {
        // Appends a bare command kind that the replay does not know. Each submit empties the list,
        // so it is appended anew every round.
        context.AppendRawCommand(9);
        context.Submit();
    }
    EXPECT_EQ(log.Count("Unknown RenderLoop command: 9"), 1u);
}

TEST_F(RenderContextTest, ShadowCommandsGroupByConsecutiveLight)
{
    struct Case
    {
        std::vector<int32_t> lights;
        std::vector<ShadowDrawGroup> groups;
    };
    // Each group is a start index and a count. Lights 1, 2, 1 give three groups because the two
    // records for light 1 are not neighbours, 1, 1 gives a single group of two, and no records
    // give no groups.
    const Case cases[] = {
        {{1, 2, 1}, {{0, 1}, {1, 1}, {2, 1}}},
        {{1, 1}, {{0, 2}}},
        {{}, {}},
    };
    for (const Case& c : cases)
    {
        std::vector<DrawShadowsSettings> records;
        for (int32_t light : c.lights)
            records.push_back(ShadowsForLight(light));
        dynamic_array<ShadowDrawGroup> groups(kMemTempAlloc);
        FormShadowDrawGroups(records.data(), int32_t(records.size()), groups);
        // The sizes must match before the loop, which indexes both lists with the same counter.
        ASSERT_EQ(groups.size(), c.groups.size());
        for (size_t g = 0; g < groups.size(); ++g)
        {
            EXPECT_EQ(groups[g].first, c.groups[g].first);
            EXPECT_EQ(groups[g].count, c.groups[g].count);
        }
    }
}

TEST_F(RenderContextTest, ThirtyThreeShadowCommandsForOneLightFormTwoGroups)
{
    // One record more than a group can hold: indices 0 to 31 fill the first group, and index 32
    // starts the second with a single record.
    std::vector<DrawShadowsSettings> records(33, ShadowsForLight(4));
    dynamic_array<ShadowDrawGroup> groups(kMemTempAlloc);
    FormShadowDrawGroups(records.data(), 33, groups);
    ASSERT_EQ(groups.size(), 2u) << "no group outgrows the 32-bit split mask";
    EXPECT_EQ(groups[0].count, 32);
    EXPECT_EQ(groups[1].first, 32);
    EXPECT_EQ(groups[1].count, 1);
}

TEST_F(RenderContextTest, ShadowCommandsAcrossOtherCommandsStayOneGroup)
{
    ScriptableRenderContext context;
    context.DrawShadows(ShadowsForLight(1));
    DrawRenderersRecord settings = {};
    // Renderer draws are kept in a list of their own, so this one does not come between the two
    // shadow records, and they remain neighbours when grouped.
    context.DrawRenderers(settings);
    context.DrawShadows(ShadowsForLight(1));
    dynamic_array<ShadowDrawGroup> groups(kMemTempAlloc);
    FormShadowDrawGroups(context.GetShadowDraws().data(), int32_t(context.GetShadowDraws().size()), groups);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].count, 2) << "the second command renders with split mask 2";
    LogCapture log;
    // The zeroed settings carry no cull results, so the submit draws nothing and logs instead; the
    // message count then tells how often the group was handled.
    context.Submit();
    EXPECT_TRUE(log.Contains("A valid CullResults must be assigned to DrawRenderers"));
    EXPECT_EQ(log.Count("A valid CullResults must be assigned to DrawShadows"), 1u) << "one message for the whole group";
}

TEST_F(RenderContextTest, AStaleHandleResolvesToNothing)
{
    // The handle is a plain value that survives its context, as it would in a script that keeps a
    // context too long.
    ScriptHandle kept;
    {
        ScriptableRenderContext context;
        kept = context.GetScriptHandle();
        ScriptHandleStatus status;
        EXPECT_EQ(ResolveRenderContextHandle(kept, status), &context);
        EXPECT_EQ(status, kScriptHandleValid);
    }
    LogCapture log;
    ScriptHandleStatus status;
    EXPECT_EQ(ResolveRenderContextHandle(kept, status), nullptr);
    EXPECT_EQ(status, kScriptHandleInvalid);
    // Flipping bit 32 changes the generation and leaves the low half of the handle alone, so a
    // match on the low half is not enough to resolve it.
    EXPECT_EQ(ResolveRenderContextHandle(kept ^ 0x100000000ull, status), nullptr) << "a forged generation";
    EXPECT_EQ(log.Count(kStaleRenderContextMessage), 1u) << "logged once";
    // A null handle has a status of its own, which lets callers tell a context never given from
    // one that is gone.
    EXPECT_EQ(ResolveRenderContextHandle(kNullScriptHandle, status), nullptr);
    EXPECT_EQ(status, kScriptHandleNull);
}
