// The render-event lists of cameras and lights: order, masks, references, refused event indices
// and the copy a light's shared data makes when a snapshot still holds it.
#include <gtest/gtest.h>
#include "Runtime/Camera/CommandBuffers/CameraCommandBuffers.h"
#include "Runtime/Camera/CommandBuffers/RenderEventsContext.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Light/Light.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Checks how event lists hold, run and give back command buffers, first on bare
// RenderEventsContext objects and then through SharedLightData, Camera and Light. The fixture's
// buffer starts with one reference that stands for the script's, so a count back at 1 shows that
// the lists returned what they took. Tests that execute install a recording device before running
// and remove it before it goes out of scope. Copying light data is the subtle part: CreateCopy
// hands the script's buffers to the new record, while CreateIndependentCopy leaves them with the
// source.
class RenderEventsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureShaderRuntime();
        buffer = RenderingCommandBuffer::Create(kMemRenderer);
    }
    void TearDown() override { buffer->Release(); }

    // Each execution of a buffer that sets a global float adds one "SetDepthBias" pair; counting
    // the plain command is simpler: depth bias is set by the command and restored afterwards.
    size_t ExecutionsOn(RecordingGfxDevice& device) const { return device.Count("SetDepthBias") / 2; }

    RenderingCommandBuffer* buffer = nullptr;
};
}

TEST_F(RenderEventsTest, BuffersRunInOrderAndRemovalDropsEveryEntry)
{
    RenderEventsContext* camera = RenderEventsContext::Create(kCameraRenderEventCount);
    buffer->SetGlobalDepthBias(1.0f, 2.0f);
    camera->AddCommandBuffer(14, buffer, -1);
    // The same buffer may be listed twice at one event. Each entry takes its own reference, so the
    // count is 1 + 2 = 3, and the buffer later runs twice.
    camera->AddCommandBuffer(14, buffer, -1);
    EXPECT_EQ(buffer->GetRefCount(), 3);

    RecordingGfxDevice device;
    SetGfxDevice(&device);
    SetThreadGfxDevice(&device);
    ShaderPassContext context;
    RenderNodeQueue queue(kMemTempAlloc);
    camera->ExecuteCommandBuffers(14, -1, context, queue);
    camera->ExecuteCommandBuffers(15, -1, context, queue);
    EXPECT_EQ(ExecutionsOn(device), 2u) << "twice at event 14, nothing at 15";
    camera->ReleaseAfterExecution();
    SetThreadGfxDevice(nullptr);
    SetGfxDevice(nullptr);

    // One call removes both entries and drops both of their references.
    camera->RemoveCommandBuffer(14, buffer);
    EXPECT_EQ(camera->GetCommandBufferCount(14), 0);
    EXPECT_EQ(buffer->GetRefCount(), 1);

    camera->AddCommandBuffer(0, buffer, -1);
    camera->AddCommandBuffer(20, buffer, -1);
    EXPECT_EQ(camera->GetCommandBufferCount(), 2);
    // An event in range without buffers gives an empty list, not null; null is kept for indices
    // out of range.
    EXPECT_EQ(camera->GetCommandBuffers(3)->size(), 0u);
    // Destroying the context releases the entries still listed at events 0 and 20.
    RenderEventsContext::Destroy(camera);
    EXPECT_EQ(buffer->GetRefCount(), 1) << "the script's reference survives the camera";
}

TEST_F(RenderEventsTest, RemovingOneBufferKeepsTheOthersInOrder)
{
    RenderEventsContext* camera = RenderEventsContext::Create(kCameraRenderEventCount);
    RenderingCommandBuffer* other = RenderingCommandBuffer::Create(kMemRenderer);
    camera->AddCommandBuffer(3, other, -1);
    camera->AddCommandBuffer(3, buffer, -1);
    camera->AddCommandBuffer(3, other, -1);
    camera->AddCommandBuffer(3, buffer, -1);
    // The entries alternate, so removal has to close two separate gaps without skipping the
    // neighbour that moves up. What remains is the fixture's buffer twice.
    camera->RemoveCommandBuffer(3, other);
    ASSERT_EQ(camera->GetCommandBufferCount(3), 2);
    EXPECT_EQ((*camera->GetCommandBuffers(3))[0], buffer);
    EXPECT_EQ(other->GetRefCount(), 1);
    RenderEventsContext::Destroy(camera);
    other->Release();
}

TEST_F(RenderEventsTest, LightBuffersRunOnlyForSharedMaskBits)
{
    RenderEventsContext* light = RenderEventsContext::Create(kLightRenderEventCount);
    buffer->SetGlobalDepthBias(1.0f, 2.0f);
    light->AddCommandBuffer(4, buffer, 1);
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    SetThreadGfxDevice(&device);
    ShaderPassContext context;
    RenderNodeQueue queue(kMemTempAlloc);
    // The entry's mask is 1, so of the masks 1, 2, 4, 8, 16 and 32 only the first shares a bit
    // with it and runs the buffer.
    for (int32_t pass : {0, 1, 2, 3, 4, 5})
        light->ExecuteCommandBuffers(4, 1 << pass, context, queue);
    EXPECT_EQ(ExecutionsOn(device), 1u);
    SetThreadGfxDevice(nullptr);
    SetGfxDevice(nullptr);
    RenderEventsContext::Destroy(light);
}

TEST_F(RenderEventsTest, EventsOutsideTheRangeAreRefusedEverywhere)
{
    RenderEventsContext* camera = RenderEventsContext::Create(kCameraRenderEventCount);
    RenderEventsContext* light = RenderEventsContext::Create(kLightRenderEventCount);
    // One valid entry in each context gives the refused calls something they could damage; its
    // count is checked after every case.
    camera->AddCommandBuffer(2, buffer, -1);
    light->AddCommandBuffer(2, buffer, -1);
    struct Case
    {
        RenderEventsContext* context;
        int32_t event;
    };
    for (const Case& c : {Case{camera, 25}, Case{camera, -1}, Case{light, 6}, Case{light, 100000}})
    {
        LogCapture log;
        c.context->AddCommandBuffer(c.event, buffer, -1);
        c.context->RemoveCommandBuffer(c.event, buffer);
        c.context->RemoveCommandBuffers(c.event);
        EXPECT_EQ(c.context->GetCommandBuffers(c.event), nullptr);
        EXPECT_EQ(c.context->GetCommandBufferCount(c.event), 0);
        // Add, remove, remove all, list and count each report the bad index themselves, which
        // makes five errors. The count without an argument takes no index.
        EXPECT_EQ(log.CountOfType(kLogTypeError), 5u) << c.event;
        EXPECT_EQ(c.context->GetCommandBufferCount(), 1);
    }
    // The script's reference plus one valid entry in each context; the refused adds took none.
    EXPECT_EQ(buffer->GetRefCount(), 3);
    RenderEventsContext::Destroy(camera);
    RenderEventsContext::Destroy(light);
}

TEST_F(RenderEventsTest, CopiedLightDataTakesTheScriptBuffersAndTheSnapshotKeepsCopies)
{
    SharedLightData* original = SharedLightData::Create(kMemRenderer);
    // The shared data stores its events behind a pointer of another type, so the tests cast it
    // back.
    RenderEventsContext* originalEvents = static_cast<RenderEventsContext*>(original->m_RenderEvents);
    ASSERT_NE(originalEvents, nullptr);
    originalEvents->AddCommandBuffer(1, buffer, 960);

    // The light makes its data unique: the new record is the light's from now on.
    SharedLightData* unique = SharedLightData::CreateCopy(*original);
    RenderEventsContext* uniqueEvents = static_cast<RenderEventsContext*>(unique->m_RenderEvents);
    ASSERT_EQ(uniqueEvents->GetCommandBufferCount(1), 1);
    EXPECT_EQ((*uniqueEvents->GetCommandBuffers(1))[0], buffer);
    // The list is read again after the copy because its entry was replaced: the old record now
    // owns a duplicate with a single reference. Later recording into the script's buffer therefore
    // reaches the light and not the snapshot.
    RenderingCommandBuffer* snapshotCopy = (*originalEvents->GetCommandBuffers(1))[0];
    EXPECT_NE(snapshotCopy, buffer);
    EXPECT_EQ(snapshotCopy->GetRefCount(), 1);
    EXPECT_EQ(buffer->GetRefCount(), 2) << "the script's and the light's";

    // The old record drops its duplicate, so the script's buffer keeps its count of 2 until the
    // new record goes as well.
    original->Release();
    EXPECT_EQ(buffer->GetRefCount(), 2);
    unique->Release();
    EXPECT_EQ(buffer->GetRefCount(), 1);
}

TEST_F(RenderEventsTest, AnIndependentCopyLeavesTheSourcesBuffersInPlace)
{
    SharedLightData* source = SharedLightData::Create(kMemRenderer);
    RenderEventsContext* sourceEvents = static_cast<RenderEventsContext*>(source->m_RenderEvents);
    sourceEvents->AddCommandBuffer(2, buffer, 960);
    // Here the duplicate goes to the new record and the source is left as it was, the reverse of
    // CreateCopy. The copy also takes the memory label passed in.
    SharedLightData* copy = SharedLightData::CreateIndependentCopy(*source, kMemParticles);
    EXPECT_EQ(copy->m_MemLabel, kMemParticles);
    EXPECT_EQ(copy->GetRefCount(), 1);
    EXPECT_EQ((*sourceEvents->GetCommandBuffers(2))[0], buffer) << "the source keeps the script's buffer";
    const RenderEventsContext* copyEvents = static_cast<const RenderEventsContext*>(copy->m_RenderEvents);
    ASSERT_EQ(copyEvents->GetCommandBufferCount(2), 1);
    RenderingCommandBuffer* held = (*copyEvents->GetCommandBuffers(2))[0];
    EXPECT_NE(held, buffer);
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_EQ(buffer->GetRefCount(), 2);
    // Releasing the copy frees the duplicate it held and does not touch the count of the script's
    // buffer.
    copy->Release();
    EXPECT_EQ(buffer->GetRefCount(), 2);
    source->Release();
    EXPECT_EQ(buffer->GetRefCount(), 1);
}

TEST_F(RenderEventsTest, CamerasHoldTheirBuffersUntilDestroyed)
{
    // The bare contexts above do without this; it comes before the creation of a real Camera or
    // Light.
    rendertest::EnsureRendererEnvironment();
    Camera* camera = NewObject<Camera>();
    ASSERT_NE(GetCameraRenderEvents(*camera), nullptr);
    CameraAddCommandBuffer(*camera, 0, buffer);
    CameraAddCommandBuffer(*camera, 20, buffer);
    {
        LogCapture log;
        CameraAddCommandBuffer(*camera, 25, buffer);
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
    }
    EXPECT_EQ(CameraGetCommandBufferCount(*camera), 2);
    dynamic_array<RenderingCommandBuffer*> handedOut(kMemTempAlloc);
    // The getter adds a reference for each buffer it hands out, and the caller has to release it,
    // as is done below.
    CameraGetCommandBuffers(*camera, 20, handedOut);
    ASSERT_EQ(handedOut.size(), 1u);
    EXPECT_EQ(buffer->GetRefCount(), 4) << "the script's, two entries and the handed-out one";
    handedOut[0]->Release();
    // The array still holds the entry from the call before, so an empty result shows that the
    // getter replaces the contents instead of appending.
    CameraGetCommandBuffers(*camera, 7, handedOut);
    EXPECT_TRUE(handedOut.empty());
    DestroySingleObject(camera);
    EXPECT_EQ(buffer->GetRefCount(), 1);
}

TEST_F(RenderEventsTest, ALightSharingItsDataWithASnapshotMovesToANewRecordOnAdd)
{
    rendertest::EnsureRendererEnvironment();
    Light* light = NewObject<Light>();
    // Added while the light is the sole holder of its data, so this entry exists before the split
    // and must show up on both sides of it.
    light->AddCommandBuffer(1, buffer, -1);
    SharedLightData* snapshot = &light->GetLightData();
    // The extra reference plays the part of a snapshot. It marks the data as shared, so the next
    // add has to move the light to a new record first.
    snapshot->AddRef();
    light->AddCommandBuffer(4, buffer, 1);
    ASSERT_NE(&light->GetLightData(), snapshot);

    const RenderEventsContext& own = *GetLightRenderEvents(light->GetLightData());
    ASSERT_EQ(own.GetCommandBufferCount(1), 1);
    EXPECT_EQ((*own.GetCommandBuffers(1))[0], buffer);
    EXPECT_EQ(own.GetCommandBufferCount(4), 1);
    const RenderEventsContext& kept = *GetLightRenderEvents(*snapshot);
    ASSERT_EQ(kept.GetCommandBufferCount(1), 1);
    EXPECT_NE((*kept.GetCommandBuffers(1))[0], buffer) << "the snapshot holds a private copy";
    // The entry at event 4 was added after the split, so the snapshot must not see it.
    EXPECT_EQ(kept.GetCommandBufferCount(4), 0);
    EXPECT_EQ(LightGetCommandBufferCount(*light), 2);

    // This gives back the test's own reference to the old record. Destroying the light then drops
    // its two entries, which leaves the script's reference alone.
    snapshot->Release();
    DestroySingleObject(light);
    EXPECT_EQ(buffer->GetRefCount(), 1);
}
