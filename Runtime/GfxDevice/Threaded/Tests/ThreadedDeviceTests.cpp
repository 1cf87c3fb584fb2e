/*
 * Tests the device client against a recording back end, in part by playing the same calls on a
 * client without a worker and on one with a worker and comparing what the device received. Calls
 * on a threaded client are written to a command stream and run later on the worker, so a test
 * calls Sync, or a call that itself waits, before it relies on what the probe recorded. The
 * fixture installs the probe's factory and a small ring first; Create then builds the client and
 * replaces the program value writer, and Destroy must come before a second Create.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cctype>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/GfxDeviceShared/PassProgramValues.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/GpuProgram.h"
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/GpuProgramRequests.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A recording back end that also notes on which thread it was made ready and destroyed, and
// records what arrives by address (bindings, prepared values, streamed data) by content.
struct ProbeDevice : RecordingGfxDevice
{
    // The thread and the flag are static because they are read after the object is gone.
    ~ProbeDevice() override { s_DestroyedOn = GetCurrentThreadID(); s_Destroyed = true; }

    void OnDeviceCreated() override { createdOn.push_back(GetCurrentThreadID()); }
    void SetShadersPrepared(const PassProgramValues& values) override
    {
        std::string text;
        for (int stage = 0; stage < kShaderStageCount; ++stage)
        {
            // A stage without a program has no values to read, so it leaves no entry in the text.
            if (values.programs[stage] == nullptr)
                continue;
            // Each stage's values start with a 4-byte length, as WriteFakeValues lays them out. A
            // vertex stage holding three bytes "bbb" would be recorded as "0:bbb;".
            uint32_t size = 0;
            memcpy(&size, values.values[stage], 4);
            text += std::to_string(stage) + ":" + std::string(reinterpret_cast<const char*>(values.values[stage]) + 4, size) + ";";
        }
        Record("SetShadersPrepared", text);
    }
    void SetTextures(int stage, int count, const GfxTextureBinding* textures) override
    {
        std::string text = std::to_string(stage);
        for (int i = 0; i < count; ++i)
            text += "," + std::to_string(textures[i].unit) + "/" + std::to_string(textures[i].textureId);
        Record("SetTextures", text);
    }
    void UpdateConstantBuffer(int id, int size, const void* data) override
    {
        Record("UpdateConstantBuffer", std::to_string(id) + "," + std::to_string(size) + "," +
                                           (data != nullptr ? std::string(static_cast<const char*>(data), size_t(size)) : "null"));
    }
    void SetTextureParams(TextureID texture, const GfxTextureParams& params) override
    {
        Record("SetTextureParams", std::to_string(texture) + "," + std::to_string(params.wrapV) + "," + std::to_string(params.mipBias));
    }
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size, size_t offset) override
    {
        // Copies the bytes during the call, so the test can compare them later without relying on
        // the caller's buffer.
        streamed.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        Record("SetComputeBufferData", std::to_string(buffer) + "," + std::to_string(size) + "," + std::to_string(offset));
    }

    // A list rather than one value, because OnDeviceCreated arrives more than once and the order
    // of the threads matters.
    std::vector<ThreadID> createdOn;
    std::vector<uint8_t> streamed;
    static ThreadID s_DestroyedOn;
    static std::atomic<bool> s_Destroyed;
    static ProbeDevice* s_Last;
};
ThreadID ProbeDevice::s_DestroyedOn;
std::atomic<bool> ProbeDevice::s_Destroyed{false};
ProbeDevice* ProbeDevice::s_Last = nullptr;

GfxDevice* CreateProbe(int32_t, uint32_t)
{
    ProbeDevice::s_Last = TOVAN_NEW(ProbeDevice, kMemGfxDevice)();
    ProbeDevice::s_Destroyed = false;
    return ProbeDevice::s_Last;
}

// Deterministic "parameter values": a length, then the parameter set's tag repeated.
bool WriteFakeValues(GpuProgramParameters& parameters, const void*, void*, dynamic_array<uint8_t>& buffer)
{
    const uint32_t size = 256;
    // Appends behind what the buffer already holds, so the values of an earlier stage stay in
    // place.
    const size_t start = buffer.size();
    buffer.resize_uninitialized(start + 4 + size);
    memcpy(buffer.data() + start, &size, 4);
    // The letter tells the parameter sets apart: a floatCount of 1 gives 'b' and 2 gives 'c'.
    memset(buffer.data() + start + 4, 'a' + parameters.floatCount % 26, size);
    return true;
}

// Pointers differ between runs; compare names and values only.
std::string WithoutPointers(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        // Copies text until a "0x" begins, then puts one P for the whole number: "4, 0x7f10, 2"
        // becomes "4, P, 2". On the last character only one is left to compare, so it cannot
        // match.
        if (text.compare(i, 2, "0x") != 0)
        {
            out += text[i];
            continue;
        }
        out += 'P';
        i += 2;
        while (i < text.size() && isxdigit(static_cast<unsigned char>(text[i])))
            ++i;
        // The loop above stops on the first character after the digits; stepping back lets the for
        // loop's increment land on it instead of skipping it.
        --i;
    }
    return out;
}

// Turns the device's log into text that can be compared between two runs, one entry per call and
// in the order received.
std::vector<std::string> Normalized(const RecordingGfxDevice& device)
{
    std::vector<std::string> out;
    for (const RecordedCall& call : device.Calls())
        // Ownership moves and the back-buffer queries of attaching the client are bookkeeping.
        if (call.name != "AcquireThreadOwnership" && call.name != "ReleaseThreadOwnership" && call.name != "GetBackBufferColorSurface" &&
            call.name != "GetBackBufferDepthSurface")
            out.push_back(call.name + "(" + WithoutPointers(call.arguments) + ")");
    return out;
}

class ThreadedClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateGraphicsCapsInstance();
        SetBackEndFactory(&CreateProbe);
        // Has to precede Create. At 4 bytes or more per command id, the 100000 commands of the
        // mixed script pass round a 64 KB ring at least six times, so wrapping and waiting for
        // space are covered.
        SetGfxDeviceClientRingSize(64 * 1024);
    }
    void TearDown() override
    {
        // The client is destroyed while the hook, the factory and the caps are still in place;
        // they are process-wide and are put back afterwards for the next test.
        Destroy();
        SetWriteProgramValuesHook(nullptr);
        SetBackEndFactory(nullptr);
        SetGfxDeviceClientRingSize(8u * 1024u * 1024u);
        DestroyGraphicsCapsInstance();
    }
    void Create(bool threaded)
    {
        client = static_cast<GfxDeviceClient*>(CreateGfxDeviceClient(kGfxRendererOpenGLCoreForTests, threaded ? kGfxCreateThreaded : 0u));
        ASSERT_NE(nullptr, client);
        probe = ProbeDevice::s_Last;
        // The client installs the real writer; the fake takes its place.
        SetWriteProgramValuesHook(nullptr);
        SetWriteProgramValuesHook(&WriteFakeValues);
    }
    // Can be called twice, as it is when a test has already destroyed its client before TearDown.
    // The probe pointer is cleared too, since the device dies with the client.
    void Destroy()
    {
        if (client != nullptr)
            TOVAN_DELETE(client, kMemGfxDevice);
        client = nullptr;
        probe = nullptr;
    }
    void SetUpPresentProbe(std::atomic<int>& presented)
    {
        Create(true);
        // The lambda keeps a reference to the test's local counter, so every present must have run
        // before the test returns. The 50 ms make a present slow enough for a main thread that did
        // not wait to read the old count.
        probe->answers.PresentFrame = [&presented] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            presented.fetch_add(1);
        };
    }
    // Everything written so far has been executed by the worker when this returns.
    void Sync()
    {
        // Without a worker each call has already reached the device, so there is nothing to wait
        // for.
        if (client->IsThreaded())
            client->WaitOnCpuFence(client->InsertCpuFence());
    }

    static const int32_t kGfxRendererOpenGLCoreForTests = 17;
    GfxDeviceClient* client = nullptr;
    ProbeDevice* probe = nullptr;
};

TEST_F(ThreadedClientTest, ThreadedCreationHandsTheDeviceToTheWorker)
{
    LogCapture log;
    Create(true);
    EXPECT_TRUE(log.Contains("GfxDevice: creating device client; threaded=1"));
    EXPECT_EQ(kGfxThreadingModeThreaded, GetGfxThreadingMode());
    EXPECT_STREQ("TovanGfxDeviceWorker", client->GetWorker().GetThreadName());
    EXPECT_TRUE(client->IsSerializing());
    EXPECT_FALSE(IsRealGfxDeviceThreadOwner());
    // The worker's entry in createdOn is certain to be there only after this.
    Sync();
    // Once on the worker when it takes the device, once on the main thread during creation.
    ASSERT_EQ(2u, probe->createdOn.size());
    EXPECT_FALSE(IsSameThread(probe->createdOn[0], GetCurrentThreadID()));
    EXPECT_TRUE(IsSameThread(probe->createdOn[1], GetCurrentThreadID()));
}

TEST_F(ThreadedClientTest, ClientWithoutWorkerCallsTheDeviceAtOnce)
{
    LogCapture log;
    Create(false);
    EXPECT_TRUE(log.Contains("GfxDevice: creating device client; threaded=0"));
    EXPECT_EQ(kGfxThreadingModeNonThreaded, GetGfxThreadingMode());
    EXPECT_FALSE(client->GetWorker().HasThread());
    EXPECT_TRUE(IsRealGfxDeviceThreadOwner());
    RectInt rect;
    rect.width = 7;
    client->SetViewport(rect);
    // Checked without a Sync: the call has gone through to the device on this thread.
    EXPECT_EQ(1u, probe->Count("SetViewport"));
    // Without a worker no fence is issued and 0 stands for that, so even a wait for number 5,
    // which was never issued, returns at once.
    EXPECT_EQ(0u, client->InsertCpuFence());
    EXPECT_EQ(0u, client->GetNextCpuFence());
    client->WaitOnCpuFence(5);
}

TEST_F(ThreadedClientTest, DestroyingTheClientJoinsTheWorkerAndDestroysTheDeviceHere)
{
    Create(true);
    Destroy();
    EXPECT_TRUE(ProbeDevice::s_Destroyed);
    // The device is destroyed on this thread rather than on the worker, although the worker held
    // it while it ran.
    EXPECT_TRUE(IsSameThread(ProbeDevice::s_DestroyedOn, GetCurrentThreadID()));
}

// One script of mixed calls, played on a client.
void PlayMixedCommands(GfxDevice& device, int count, const GpuProgramShaderPass& pass)
{
    // Raw bytes viewed as state descriptions. They are declared outside the loop, so each round
    // writes one byte and keeps the earlier ones, which gives the client changing descriptions
    // along the script.
    uint8_t blend[68] = {};
    uint8_t depth[2] = {};
    for (int i = 0; i < count; ++i)
    {
        switch (i % 8)
        {
            case 0:
                blend[i % 68] = uint8_t(i);
                device.SetBlendState(device.CreateBlendState(*reinterpret_cast<const GfxBlendStateDesc*>(blend)));
                break;
            case 1:
                // i is odd in this case, so the byte is 1 each time and every request after the
                // first repeats a known description.
                depth[0] = uint8_t(i & 1);
                device.SetDepthState(device.CreateDepthState(*reinterpret_cast<const GfxDepthStateDesc*>(depth)));
                break;
            case 2:
            {
                RectInt rect;
                // Both fields follow from i, so a call that is lost or out of place shows up in
                // the log: i = 10 gives x 10 and width 30.
                rect.x = i;
                rect.width = i * 3;
                device.SetViewport(rect);
                break;
            }
            case 3:
                device.SetShadersMainThread(pass, nullptr, nullptr);
                break;
            case 4:
            {
                GfxTextureBinding bindings[3] = {{0, 0, i}, {1, 1, i + 1}, {2, 2, i + 2}};
                // Sends one to three of the bindings so that the payload length varies: i = 4
                // sends two, i = 12 one and i = 20 three.
                device.SetTextures(i % 2, 1 + i % 3, bindings);
                break;
            }
            case 5:
                device.DrawProcedural(i % 4, i, 1 + i % 5);
                break;
            case 6:
                // Alternates from one use to the next: off for i = 6, on for 14, off for 22.
                device.SetWireframe((i & 8) != 0);
                break;
            default:
                // True for i = 7, 1007, 2007 and so on. 1000 is a multiple of 8, so all of these
                // land in this case, which makes 100 full waits in a script of 100000 commands.
                if (i % 1000 == 7)
                    device.WaitOnCpuFence(device.InsertCpuFence());
                else
                    device.SetScissorRect(RectInt());
                break;
        }
    }
}

// A pass with a vertex and a fragment stage. The pass points to the entries and these to the other
// members, so the object must stay where it is and outlive the calls that use it; a copy would
// still point into the first one.
struct FakePass
{
    GpuProgram vertex;
    GpuProgram fragment;
    GpuProgramParameters vertexParameters;
    GpuProgramParameters fragmentParameters;
    PassStageEntry entries[2];
    GpuProgramShaderPass pass;

    FakePass()
    {
        vertex.stage = 0;
        fragment.stage = 1;
        // Different counts make WriteFakeValues produce different letters, so swapped stages would
        // be noticed.
        vertexParameters.floatCount = 1;
        fragmentParameters.floatCount = 2;
        entries[0] = {&vertex, &vertexParameters};
        entries[1] = {&fragment, &fragmentParameters};
        pass.stages[0] = &entries[0];
        pass.stages[1] = &entries[1];
    }
};

TEST_F(ThreadedClientTest, MixedCommandsReachTheDeviceInOrderWithTheirPayloads)
{
    FakePass fake;
    const int kCommands = 100000;
    Create(false);
    PlayMixedCommands(*client, kCommands, fake.pass);
    // Taken as a copy before Destroy, because the probe and its call list go away with the client.
    const std::vector<std::string> direct = Normalized(*probe);
    Destroy();

    Create(true);
    // Drops what was recorded during creation, so that index 0 below is the script's first call.
    probe->ClearCalls();
    PlayMixedCommands(*client, kCommands, fake.pass);
    Sync();
    const std::vector<std::string> threaded = Normalized(*probe);
    ASSERT_EQ(direct.size(), threaded.size());
    for (size_t i = 0; i < direct.size(); ++i)
        ASSERT_EQ(direct[i], threaded[i]) << "call " << i;
    // The fifth call is the first pass: each stage's values as the main thread gathered them.
    EXPECT_EQ("SetShadersPrepared(0:" + std::string(256, 'b') + ";1:" + std::string(256, 'c') + ";)", threaded[5]);
}

TEST_F(ThreadedClientTest, AStreamedBlockLargerThanAChunkArrivesWhole)
{
    Create(true);
    // The pattern repeats only after 256 bytes, so data that arrives shifted by a few bytes does
    // not compare equal.
    std::vector<uint8_t> data(10000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7);
    client->SetComputeBufferData(3, data.data(), data.size(), 16);
    Sync();
    EXPECT_EQ(data, probe->streamed);
    // The chunks are put together before the device is called, so it sees one upload of 10000
    // bytes.
    EXPECT_EQ(1u, probe->Count("SetComputeBufferData"));
}

TEST(GfxCommandStreamFormat, AStreamedBlockTravelsInChunksOfAtMost4096Bytes)
{
    GfxCommandStream stream(ThreadedCommandStream::kModeGrowable, 0, kMemGfxThread);
    std::vector<uint8_t> data(10000, 0x5a);
    ASSERT_TRUE(stream.WriteData(data.data(), 10000, 4, 4096));
    // The length word, then 4096 + 4096 + 1808 bytes.
    EXPECT_EQ(4u + 10000u, stream.GetWrittenSize());
    const uint8_t* bytes = static_cast<const uint8_t*>(stream.GetReadBuffer());
    uint32_t length = 0;
    memcpy(&length, bytes, 4);
    EXPECT_EQ(10000u, length);
}

TEST(GfxCommandStreamFormat, AlignedFieldsSkipToTheNextMultipleOf8)
{
    GfxCommandStream stream(ThreadedCommandStream::kModeGrowable, 0, kMemGfxThread);
    stream.WriteValue<uint32_t>(1);       // 0..4
    stream.WriteValue<void*>(nullptr);    // skips 4 bytes: 8..16
    stream.WriteValue<bool>(true);        // a 4-byte slot: 16..20
    stream.WriteValue<uint32_t>(3);       // 20..24
    stream.WriteValue<uint64_t>(2);       // at a multiple of 8 already: 24..32
    // 4 bytes, 4 skipped, then 8, 4, 4 and 8 make 32. Reader and writer must skip alike, or each
    // later field would be read from the wrong place.
    EXPECT_EQ(32u, stream.GetWrittenSize());
}

TEST_F(ThreadedClientTest, NestedOwnershipHandsTheDeviceOverOnceEachWay)
{
    Create(true);
    Sync();
    // Creation has moved the ownership already, so the test counts from here.
    const size_t acquired = probe->Count("AcquireThreadOwnership");
    const size_t released = probe->Count("ReleaseThreadOwnership");
    client->AcquireThreadOwnership();
    client->AcquireThreadOwnership();
    EXPECT_TRUE(IsRealGfxDeviceThreadOwner());
    // While this thread owns the device, calls go straight to it instead of into the stream.
    EXPECT_FALSE(client->IsSerializing());
    // Ends only the inner of the two acquires, so the device stays here until the second release.
    client->ReleaseThreadOwnership();
    EXPECT_TRUE(IsRealGfxDeviceThreadOwner());
    client->ReleaseThreadOwnership();
    EXPECT_FALSE(IsRealGfxDeviceThreadOwner());
    EXPECT_TRUE(client->IsSerializing());
    Sync();
    // One hand-over each way: the worker lets go (10138) and the main thread takes it, then back (10137).
    EXPECT_EQ(acquired + 2, probe->Count("AcquireThreadOwnership"));
    EXPECT_EQ(released + 2, probe->Count("ReleaseThreadOwnership"));
    // An unbalanced release changes nothing.
    client->ReleaseThreadOwnership();
    Sync();
    EXPECT_EQ(released + 2, probe->Count("ReleaseThreadOwnership"));
}

TEST_F(ThreadedClientTest, TheMainThreadRunsAtMostOneFrameAhead)
{
    std::atomic<int> presented{0};
    SetUpPresentProbe(presented);
    client->BeginFrame();
    client->PresentFrame();
    // Waits for the present above, which takes 50 ms; without the wait the count would still be 0.
    client->BeginFrame();
    EXPECT_EQ(1, presented.load());
    // Only the first of two presents asks for the signal, so one wait consumes it ...
    client->PresentFrame();
    client->PresentFrame();
    EXPECT_TRUE(client->IsPresentOutstanding());
    client->BeginFrame();
    EXPECT_FALSE(client->IsPresentOutstanding());
    // At least 2 and not exactly 3: the wait covers the first of the two presents, and the other
    // may still be running on the worker.
    EXPECT_GE(presented.load(), 2);
    // ... and the next BeginFrame waits for the present before it, not for a stale signal.
    client->PresentFrame();
    client->BeginFrame();
    // Exact this time. Presents run in order, so once the fourth is done the third is too.
    EXPECT_EQ(4, presented.load());
    EXPECT_EQ(4, client->GetWorker().GetLastPresentedFrame());
}

TEST_F(ThreadedClientTest, BeginFrameWithoutAPresentDoesNotWait)
{
    std::atomic<int> presented{0};
    SetUpPresentProbe(presented);
    // No present follows in this test, so a BeginFrame that waited for one without checking would
    // block for good.
    client->BeginFrame();
    client->EndFrame();
    client->BeginFrame();
    EXPECT_FALSE(client->IsPresentOutstanding());
    Sync();
    EXPECT_EQ(2u, probe->Count("BeginFrame"));
    EXPECT_EQ(1u, probe->Count("EndFrame"));
}

TEST_F(ThreadedClientTest, UnknownCommandIdsAreReportedAndTheNextCommandRuns)
{
    Create(true);
    const uint32_t unknownIds[] = {10021, 10174, 10000, 10195};
    for (uint32_t id : unknownIds)
    {
        LogCapture log;
        // The report names the command that ran before the unknown one, so a known draw goes first
        // in every round.
        client->DrawProcedural(0, 3, 1);
        // Only the id is written, with no arguments, so the next thing the worker reads is the id
        // of the viewport command.
        client->GetLiveStream()->WriteValue<uint32_t>(id);
        client->SetViewport(RectInt());
        Sync();
        EXPECT_TRUE(log.Contains(("Gfx command not handled: " + std::to_string(id) + " (Last command: 10170)").c_str())) << log.All();
    }
    // One viewport per unknown id: the worker stayed in step with the stream all four times.
    EXPECT_EQ(4u, probe->Count("SetViewport"));
    EXPECT_FALSE(IsGfxCommandHandled(10021));
    EXPECT_TRUE(IsGfxCommandHandled(kGfxCommandDrawProcedural));
}

TEST(GfxCpuFences, NumberingSkipsZeroWhenItWraps)
{
    // 4294967295 is the largest 32-bit value, so adding 1 gives 0. That number is what a client
    // without a worker returns instead of a fence, so counting goes on at 1.
    EXPECT_EQ(1u, NextCpuFence(4294967295u));
    EXPECT_EQ(1u, NextCpuFence(0));
    EXPECT_EQ(8u, NextCpuFence(7));
}

TEST_F(ThreadedClientTest, AFenceNewerThanTheLastIssuedOneIsRefusedWithoutWaiting)
{
    Create(true);
    const uint32_t fence = client->InsertCpuFence();
    EXPECT_EQ(1u, fence);
    EXPECT_EQ(2u, client->GetNextCpuFence());
    LogCapture log;
    // Number 2 has not been issued, so the worker has no command that would complete it and a wait
    // would not end.
    client->WaitOnCpuFence(fence + 1);
    EXPECT_TRUE(log.Contains("CPU fence is invalid or very old!"));
    client->WaitOnCpuFence(fence);
    EXPECT_EQ(1u, client->GetWorker().GetCompletedCpuFences());
}

TEST_F(ThreadedClientTest, StateObjectsAreCreatedOncePerDescription)
{
    Create(true);
    uint8_t blend[68] = {1, 2, 3};
    const DeviceBlendState* first = client->CreateBlendState(*reinterpret_cast<const GfxBlendStateDesc*>(blend));
    const DeviceBlendState* second = client->CreateBlendState(*reinterpret_cast<const GfxBlendStateDesc*>(blend));
    EXPECT_EQ(first, second);
    blend[67] = 9;   // a byte the device may ignore still makes a new entry
    EXPECT_NE(first, client->CreateBlendState(*reinterpret_cast<const GfxBlendStateDesc*>(blend)));
    Sync();
    // Three requests but two descriptions: the repeated one was answered from the client's table.
    EXPECT_EQ(2u, probe->Count("CreateBlendState"));

    // While the main thread holds the device the state is made at once, without a command.
    client->AcquireThreadOwnership();
    uint8_t raster[16] = {4};
    client->CreateRasterState(*reinterpret_cast<const GfxRasterStateDesc*>(raster));
    // Read without a Sync, because the creation happened on this thread.
    EXPECT_EQ(1u, probe->Count("CreateRasterState"));
    client->ReleaseThreadOwnership();
}

// None of these answers follows a Sync: each comes from the copy the client keeps when it writes
// the command.
TEST_F(ThreadedClientTest, ClientStateAnswersWithoutTheWorker)
{
    Create(true);
    EXPECT_FALSE(client->IsScissorEnabled());
    RectInt rect;
    rect.x = 3;
    rect.height = 9;
    client->SetScissorRect(rect);
    // Setting a rectangle also switches the scissor on; no separate call does that.
    EXPECT_TRUE(client->IsScissorEnabled());
    EXPECT_EQ(9, client->GetScissorRect().height);
    client->DisableScissor();
    EXPECT_FALSE(client->IsScissorEnabled());
    client->SetViewport(rect);
    EXPECT_EQ(3, client->GetViewport().x);
    client->SetWireframe(true);
    EXPECT_TRUE(client->GetWireframe());
    EXPECT_EQ(1, client->GetPresentTiming());
}

TEST_F(ThreadedClientTest, ALinkedProgramMarksTheVertexAndFragmentStagesActive)
{
    Create(true);
    FakePass fake;
    // The value 6 marks a linked program, which covers several stages at once. The entry holds a
    // pointer to this object, so changing it here changes what the pass describes.
    fake.vertex.stage = 6;
    GpuProgramShaderPass pass;
    pass.stages[0] = &fake.entries[0];
    client->SetShadersMainThread(pass, nullptr, nullptr);
    EXPECT_FALSE(client->IsShaderActive(0));
    EXPECT_TRUE(client->IsShaderActive(1));
    EXPECT_TRUE(client->IsShaderActive(2));
    // The same pass now holds a plain stage 0 program. The flags are worked out afresh on each
    // call, so stage 1 from the linked program does not stay active.
    fake.vertex.stage = 0;
    client->SetShadersMainThread(pass, nullptr, nullptr);
    EXPECT_TRUE(client->IsShaderActive(0));
    EXPECT_FALSE(client->IsShaderActive(1));
}

TEST_F(ThreadedClientTest, EndGeometryJobWithAnUnknownIdDoesNothingInEveryMode)
{
    for (bool threaded : {false, true})
    {
        Create(threaded);
        // No job was begun under this number, so there is no buffer write to end, with or without
        // a worker.
        client->EndGeometryJob(12345);
        Sync();
        EXPECT_EQ(0u, probe->Count("EndBufferWrite"));
        Destroy();
    }
}

TEST_F(ThreadedClientTest, DrawsWithTooManyStreamsAreRefusedOnTheClient)
{
    Create(true);
    VertexStreamSource streams[5];
    DrawBuffersRange range;
    range.vertexCount = 3;
    VertexChannelLayout layout = VertexChannelLayout();
    layout.channels[0].dimension = 3;
    VertexDeclaration* declaration = client->GetVertexDeclaration(layout);
    // Equal layouts share one declaration, so the pointer can be compared.
    EXPECT_EQ(declaration, client->GetVertexDeclaration(layout));
    {
        LogCapture log;
        // Refused before anything is written, which is why the device counts one draw below and
        // not two.
        client->DrawBuffers(nullptr, streams, 5, &range, 1, declaration);
        EXPECT_TRUE(log.Contains("DrawBuffers: 5 vertex streams"));
    }
    client->DrawBuffers(nullptr, streams, 2, &range, 1, declaration);
    Sync();
    EXPECT_EQ(1u, probe->Count("DrawBuffers"));
    // The worker made the real declaration the first time a draw needed it.
    EXPECT_EQ(1u, probe->Count("GetVertexDeclaration"));
}

// Loading threads create programs while the main thread streams draws: each gets its own program,
// and the draws reach the device unchanged and in order.
TEST_F(ThreadedClientTest, ProgramsRequestedFromOtherThreadsDoNotDisturbTheStream)
{
    Create(true);
    // The address encodes the request: type 1 with first byte 5 gives 0x11050. With first bytes
    // below 50 the offset stays under 0x1000, so the types do not overlap and an answer given to
    // the wrong thread is noticed. The pointers are only compared, not followed.
    probe->answers.CreateGpuProgram = [](int type, const uint8_t* compiled, uint32_t, CreateGpuProgramOutput&) {
        return reinterpret_cast<GpuProgram*>(uintptr_t(0x10000 + type * 0x1000 + compiled[0] * 0x10));
    };
    const int kPrograms = 50;
    // Atomic because both loading threads may add to it.
    std::atomic<int> wrong{0};
    auto load = [&](int thread) {
        CreateGpuProgramOutput output;
        for (int i = 0; i < kPrograms; ++i)
        {
            const uint8_t compiled[4] = {uint8_t(i), 1, 2, 3};
            GpuProgram* program = client->CreateGpuProgram(thread, compiled, sizeof(compiled), output);
            if (program != reinterpret_cast<GpuProgram*>(uintptr_t(0x10000 + thread * 0x1000 + i * 0x10)))
                ++wrong;
        }
    };
    std::thread first(load, 1);
    std::thread second(load, 2);
    const int kDraws = 20000;
    // The vertex count numbers the draws, so the check at the end finds a lost, repeated or
    // misplaced one.
    for (int i = 0; i < kDraws; ++i)
        client->DrawProcedural(0, i, 1);
    // Sends the written draws on before this thread blocks in the joins.
    client->Flush();
    first.join();
    second.join();
    // The main thread's own request goes through the stream.
    CreateGpuProgramOutput output;
    const uint8_t compiled[1] = {7};
    // Expected address: 0x10000 + 0x3000 + 0x70 = 0x13070.
    EXPECT_EQ(reinterpret_cast<GpuProgram*>(uintptr_t(0x10000 + 3 * 0x1000 + 7 * 0x10)), client->CreateGpuProgram(3, compiled, 1, output));
    Sync();
    EXPECT_EQ(0, wrong.load());
    const std::vector<RecordedCall> draws = probe->CallsNamed("DrawProcedural");
    ASSERT_EQ(size_t(kDraws), draws.size());
    for (int i = 0; i < kDraws; ++i)
        ASSERT_EQ("0, " + std::to_string(i) + ", 1", draws[i].arguments);
}

// Device creation through the command line, in a child (the options are process-wide).
std::string CreateFromCommandLine(const char* option)
{
    // The options, the factory and the installed client belong to the child process, so nothing
    // has to be put back here. The findings come back as text through its standard output.
    ChildResult result = RunInChild([option] {
        const char* argv[] = {"player", option};
        ParseCommandLine(2, argv);
        CreateGraphicsCapsInstance();
        SetBackEndFactory(&CreateProbe);
        InstallGfxDeviceClient();
        LogCapture log;
        SelectGraphicsApiFromCommandLine();
        GfxDeviceCreationSettings settings;
        settings.processorCount = 2;
        GfxDevice* device = CreateGfxDevice(0, settings);
        if (device == nullptr)
            return 1;
        device->SetViewport(RectInt());
        // Read right after the call with no wait between, so a client without a worker must
        // already show 1.
        const bool atOnce = ProbeDevice::s_Last->Count("SetViewport") == 1;
        printf("mode %d at-once %d\n%s", GetGfxThreadingMode(), atOnce ? 1 : 0, log.All().c_str());
        // Pushes the text out before the child ends, so the parent receives all of it.
        fflush(stdout);
        DestroyGfxDevice();
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
    return result.output;
}

TEST(GfxDeviceClientCreation, TheCommandLineChoosesTheThreading)
{
    const std::string threaded = CreateFromCommandLine("-force-gfx-mt");
    EXPECT_NE(std::string::npos, threaded.find("GfxDevice: creating device client; threaded=1")) << threaded;
    // The number after "mode" is the threading mode: 1 with a worker and 2 without one, as the
    // second half shows.
    EXPECT_NE(std::string::npos, threaded.find("mode 1 at-once 0")) << threaded;
    const std::string single = CreateFromCommandLine("-force-gfx-st");
    EXPECT_NE(std::string::npos, single.find("GfxDevice: creating device client; threaded=0")) << single;
    EXPECT_NE(std::string::npos, single.find("mode 2 at-once 1")) << single;
}

// Every operation whose command is generated from its signature, once each: the worker calls the
// device with the same values the direct client passes.
void PlayGeneratedCommands(GfxDevice& device)
{
    GfxTextureParams params = GfxTextureParams();
    params.wrapV = 2;
    params.mipBias = 0.5f;
    device.InvalidateState();
    device.SetMaxQueuedFrames(3);
    device.SetInvertCulling(true);
    // A negative value, to show that the sign survives the stream.
    device.SetForceCullMode(-1);
    device.RenderTargetBarrier();
    device.SetSRGBWrite(true);
    device.SetOddNegativeScale(true);
    device.SetTextureParams(9, params);
    device.AddSetPassStat();
    device.RegisterNativeTexture(4, nullptr, 2);
    device.UnregisterNativeTexture(4);
    device.DeleteTexture(11);
    device.CopyTexture(1, 2);
    device.CopyTextureElement(1, 2, 3, 4, 5, 6);
    device.BeginFrame();
    device.Flush();
    device.ImmediateBegin(3, 0x7);
    device.ImmediateVertex(1.5f, 2, 3);
    device.ImmediateNormal(0, 1, 0);
    device.ImmediateColor(1, 0.25f, 0, 1);
    device.ImmediateTexCoordAll(0.5f, 0.5f, 0);
    device.ImmediateTexCoord(2, 1, 1, 0);
    device.ImmediateEnd();
    device.EndFrame();
    device.FinishRendering();
    device.ResetFrameStats();
    device.BeginFrameStats();
    device.EndFrameStats();
    device.SaveFrameStats();
    device.RestoreFrameStats();
    device.SetDepthBias(0.25f, -1.0f);
    device.ResetDynamicResources(42);
    device.IssuePluginEvent(8);
    device.IssuePluginEventAndData(nullptr, 9, nullptr);
    device.SetComputeBufferCounterValue(3, 77);
    device.CopyComputeBufferCount(3, 4, 16);
    device.SetRandomWriteTargetTexture(1, 5);
    device.SetRandomWriteTargetBuffer(2, 6);
    device.ClearRandomWriteTargets();
    device.DrawProceduralIndirect(1, 3, 64);
    device.DrawProceduralIndexed(0, nullptr, 6, 2, 1);
    device.DrawProceduralIndexedIndirect(0, nullptr, 3, 32);
    device.SetStereoTarget(1);
    device.FinishStereoFrame();
    device.SetSinglePassStereo(2);
    // Needs more than 32 bits, so a cut to a smaller type on the way would change the recorded
    // number.
    device.SendVRDeviceEvent(5, -123456789012);
    device.SetDisplayTarget(1);
    device.AsyncResourceUpload(2, 16, true);
    device.SyncAsyncResourceUpload(99);
    ComputeProgramHandle program;
    // Any address that is not null will do. A null handle would be dropped by the client and no
    // command would be written.
    program.object = &program;
    device.SetComputeProgram(program);
    device.DispatchComputeProgram(program, 8, 4, 1);
    device.DispatchComputeProgramIndirect(program, 3, 12);
    device.IssuePluginTextureUpdate(nullptr, 3, 17, 99);
    device.InsertCustomEventCallback(nullptr, 5);
    device.InsertCustomEventCallbackAndData(nullptr, 6, nullptr);
    // Four kinds of text travel here and in the next three calls: short, null, long enough for
    // several slots, and empty.
    device.SetTextureName(12, "albedo");
    device.SetTextureName(13, nullptr);
    device.SetBufferName(nullptr, "a somewhat longer debug name that crosses several slots");
    device.SetGpuProgramName(nullptr, "");
}

TEST_F(ThreadedClientTest, GeneratedCommandsCarryTheirArgumentsUnchanged)
{
    Create(false);
    PlayGeneratedCommands(*client);
    const std::vector<std::string> direct = Normalized(*probe);
    Destroy();
    Create(true);
    probe->ClearCalls();
    PlayGeneratedCommands(*client);
    Sync();
    EXPECT_EQ(direct, Normalized(*probe));
    // The comparison above would also hold if both paths were wrong in the same way, so two calls
    // are checked against literal values.
    EXPECT_EQ("12, albedo", probe->CallsNamed("SetTextureName").at(0).arguments);
    // wrapV is 2, and std::to_string prints 0.5 with six decimals.
    EXPECT_EQ("9,2,0.500000", probe->CallsNamed("SetTextureParams").at(0).arguments);
}

// Each presented frame the main thread starts its own chunk numbering on the next frame and the
// render thread begins the real device's dynamic buffer with the frame before it.
TEST_F(ThreadedClientTest, PresentedFramesBeginTheRealDynamicBufferWithConsecutiveMainThreadFrames)
{
    Create(true);
    GfxDeviceAfterPresent(*client);
    GfxDeviceAfterPresent(*client);
    Sync();
    const std::vector<RecordedCall> resets = probe->CallsNamed("ResetDynamicResources");
    ASSERT_EQ(2u, resets.size());
    // Only the step is checked, not the first frame's number: if the first call carries 41, the
    // second must carry 42.
    EXPECT_EQ(std::to_string(std::stoul(resets[0].arguments) + 1), resets[1].arguments);
}

TEST_F(ThreadedClientTest, StateTheClientKeepsIsStoredBeforeTheCommand)
{
    Create(true);
    client->SetSinglePassStereo(2);
    // Clears the flag that the first call may have raised, so a raised flag below can only come
    // from what follows.
    client->SetStateDirty(false);
    client->SetSinglePassStereo(2);   // the current mode: nothing happens
    EXPECT_FALSE(client->IsStateDirty());
    client->SetInvertCulling(true);
    EXPECT_TRUE(client->IsStateDirty());
    client->SetMaxQueuedFrames(5);
    EXPECT_EQ(5, client->GetMaxQueuedFrames());
    client->SetDepthBias(1.5f, 2.5f);
    float bias = 0, slope = 0;
    // Read before the Sync: the values come from the client, whatever the worker has run by then.
    client->GetDepthBias(bias, slope);
    EXPECT_EQ(1.5f, bias);
    EXPECT_EQ(2.5f, slope);
    Sync();
    // Two calls were made, but the second asked for the mode already set and sent nothing.
    EXPECT_EQ(1u, probe->Count("SetSinglePassStereo"));
}

TEST_F(ThreadedClientTest, ConstantBufferDataTravelsInline)
{
    Create(true);
    // Five bytes are passed, without the terminating zero, and this length is not a multiple of 4
    // either.
    client->UpdateConstantBuffer(4, 5, "hello");
    // Null data with a size of 16 must arrive as null, not as 16 bytes read from nowhere.
    client->UpdateConstantBuffer(6, 16, nullptr);
    Sync();
    const std::vector<RecordedCall> updates = probe->CallsNamed("UpdateConstantBuffer");
    ASSERT_EQ(2u, updates.size());
    EXPECT_EQ("4,5,hello", updates[0].arguments);
    EXPECT_EQ("6,16,null", updates[1].arguments);
}

TEST_F(ThreadedClientTest, ProgramsAreDestroyedOnTheWorkerFromAnyThread)
{
    Create(true);
    probe->answers.DestroyGpuProgram = [](GpuProgram*) {};   // the programs are only addresses
    // Numbers posing as programs; the replaced DestroyGpuProgram answer keeps them from being
    // followed.
    client->DestroyGpuProgram(reinterpret_cast<GpuProgram*>(uintptr_t(0x1000)));
    std::thread loader([this] { client->DestroyGpuProgram(reinterpret_cast<GpuProgram*>(uintptr_t(0x2000))); });
    loader.join();
    // The queue is served in order: once the main thread's own request is answered, the loader's
    // earlier one has been served too.
    probe->answers.CreateGpuProgram = [](int, const uint8_t*, uint32_t, CreateGpuProgramOutput&) { return nullptr; };
    CreateGpuProgramOutput output;
    const uint8_t compiled[1] = {0};
    EXPECT_EQ(nullptr, client->CreateGpuProgram(0, compiled, 1, output));
    Sync();
    EXPECT_EQ(2u, probe->Count("DestroyGpuProgram"));
}

TEST_F(ThreadedClientTest, TheInvalidStateCommandAnswersThroughTheClientsMemory)
{
    Create(true);
    // Starts at a value other than the expected 1, so a byte that was not written is noticed.
    uint8_t answer = 7;
    // Writes the command by hand: the id, then the address the worker stores its answer in. The
    // pointer is an aligned field, so the stream skips 4 bytes when the id ends off a multiple of
    // 8.
    client->GetLiveStream()->WriteValue<uint32_t>(10090);
    client->GetLiveStream()->WriteValue<uint8_t*>(&answer);
    client->GetLiveStream()->WriteSubmit();
    // The worker writes into this stack frame, so the test may neither read the byte nor return
    // before the acknowledgement.
    ASSERT_TRUE(client->GetWorker().WaitForAcknowledge());
    EXPECT_EQ(1, answer);
}

TEST_F(ThreadedClientTest, FrameTimeLeavesOutTheTimeSpentWaitingOnAFullRing)
{
    Create(true);
    // Bounded by the time around the whole frame, not by a fixed figure: on a loaded machine the
    // thread may lose the processor outside the wait too.
    const auto outerStart = std::chrono::steady_clock::now();
    client->BeginFrameStats();
    // As the stream's stall hook reports a 20 ms sleep on a full ring.
    MainThreadStreamWaitTimer(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    MainThreadStreamWaitTimer(0);
    client->EndFrameStats();
    const double outer = std::chrono::duration<double>(std::chrono::steady_clock::now() - outerStart).count();
    const double waited = double(GetMainThreadStreamWaitNanoseconds()) * 1e-9;
    // The outer time spans the whole frame, so it is an upper bound. With 21 ms around the frame
    // and 20 ms waited, the client may report no more than 1 ms plus the tolerance of 0.1 ms.
    EXPECT_LE(double(client->GetFrameStats().accumulatedSeconds), outer - waited + 1e-4);
    // sleep_for lasts at least as long as asked, so 20 ms is a lower bound for the wait.
    EXPECT_GE(GetMainThreadStreamWaitNanoseconds(), 20000000u);
    Sync();
    EXPECT_EQ(1u, probe->Count("BeginFrameStats"));
    EXPECT_EQ(1u, probe->Count("EndFrameStats"));
}

TEST_F(ThreadedClientTest, StatisticsComeFromTheWorkersLastSynchronisation)
{
    Create(true);
    // Runs on the worker and raises the real device's counter, not the client's.
    probe->answers.DrawProcedural = [this](int, int, int) { ++probe->GetFrameStats().counters.drawCalls; };
    client->DrawProcedural(0, 3, 1);
    client->DrawProcedural(0, 3, 1);
    client->SynchronizeStats();   // the worker publishes its counters when it runs this
    Sync();
    // The call before the Sync had the worker publish its counters; this one fetches the published
    // values to the client.
    client->SynchronizeStats();
    EXPECT_EQ(2u, client->GetFrameStats().counters.drawCalls);
}

TEST_F(ThreadedClientTest, NullHandlesAndBuffersAreAnsweredWithoutTheDevice)
{
    Create(true);
    Sync();
    // A query passed on to the device would need the ownership moved, so an unchanged count at the
    // end shows that the null calls were answered here.
    const size_t handOvers = probe->Count("AcquireThreadOwnership");
    client->SetComputeProgram(ComputeProgramHandle());
    client->DispatchComputeProgram(ComputeProgramHandle(), 1, 1, 1);
    client->DispatchComputeProgramIndirect(ComputeProgramHandle(), 1, 0);
    EXPECT_EQ(nullptr, client->GetNativeVertexBufferPointer(nullptr));
    EXPECT_EQ(nullptr, client->GetNativeIndexBufferPointer(nullptr));
    EXPECT_EQ(nullptr, client->GetNativeComputeBufferPointer(0));
    Sync();
    EXPECT_EQ(handOvers, probe->Count("AcquireThreadOwnership"));
    EXPECT_EQ(0u, probe->Count("SetComputeProgram"));
    EXPECT_EQ(0u, probe->Count("DispatchComputeProgram"));
    EXPECT_EQ(0u, probe->Count("DispatchComputeProgramIndirect"));
}

TEST_F(ThreadedClientTest, IndirectDrawsAndScreenshotsGoThroughTheWorker)
{
    Create(true);
    probe->answers.CaptureScreenshot = [](int, int, int width, int height, uint8_t* rgba) {
        memset(rgba, 0x7f, size_t(width) * size_t(height) * 4);
        return true;
    };
    VertexStreamSource streams[5];
    {
        LogCapture log;
        client->DrawBuffersIndirect(nullptr, streams, 5, nullptr, 0, 0, nullptr);
        EXPECT_TRUE(log.Contains("DrawBuffersIndirect: 5 vertex streams"));
    }
    client->DrawBuffersIndirect(nullptr, streams, 1, nullptr, 16, 0, nullptr);
    uint8_t pixels[2 * 2 * 4] = {};
    // Returns only when the worker has filled pixels, which is why the array can be read without a
    // Sync.
    EXPECT_TRUE(client->CaptureScreenshot(0, 0, 2, 2, pixels));
    // The last of the 2 x 2 x 4 = 16 bytes, so the whole image was written.
    EXPECT_EQ(0x7f, pixels[15]);
    // The screenshot waited for the worker, so the draw before it has run.
    EXPECT_EQ(1u, probe->Count("DrawBuffersIndirect"));
}
// Read-backs, compute buffer reads, region copies and grabs are commands now: the device sees
// them on the worker, with the ownership never handed to the calling thread.
TEST_F(ThreadedClientTest, ReadBacksCopiesAndGrabsGoThroughTheWorker)
{
    Create(true);
    probe->answers.GetComputeBufferData = [](ComputeBufferID, void* destination, size_t size, size_t) { memset(destination, 0x5a, size); };
    probe->answers.ReadbackImage = [](ImageReference&, int, int, int, int, int, int) { return true; };
    Sync();
    const size_t ownershipMoves = probe->Count("AcquireThreadOwnership");
    TextureCopyRegion region = TextureCopyRegion();
    region.source = 3;
    region.destination = 4;
    region.width = 8;
    client->CopyTextureRegion(region);
    client->GrabIntoRenderTexture(nullptr, nullptr, 1, 2, 3, 4);
    uint8_t bytes[8] = {};
    client->GetComputeBufferData(7, bytes, sizeof(bytes), 0);
    // The call waits for the worker to fill the caller's array, so the last byte is ready without
    // a Sync.
    EXPECT_EQ(0x5a, bytes[7]);
    ImageReference image;
    EXPECT_TRUE(client->ReadbackImage(image, 0, 0, 1, 1, 0, 0));
    // The copy and the grab were written before the read-back and commands run in order, so they
    // are done once the read-back has answered.
    EXPECT_EQ(1u, probe->Count("CopyTextureRegion"));
    EXPECT_EQ(1u, probe->Count("GrabIntoRenderTexture"));
    EXPECT_EQ(ownershipMoves, probe->Count("AcquireThreadOwnership"));
}
}
