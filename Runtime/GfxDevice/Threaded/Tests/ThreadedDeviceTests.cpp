#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/GfxDevice/PassProgramValues.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/GpuProgram.h"
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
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
    ~ProbeDevice() override { s_DestroyedOn = GetCurrentThreadID(); s_Destroyed = true; }

    void OnDeviceCreated() override { createdOn.push_back(GetCurrentThreadID()); }
    void SetShadersPrepared(const PassProgramValues& values) override
    {
        std::string text;
        for (int stage = 0; stage < kShaderStageCount; ++stage)
        {
            if (values.programs[stage] == nullptr)
                continue;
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
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size, size_t offset) override
    {
        streamed.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        Record("SetComputeBufferData", std::to_string(buffer) + "," + std::to_string(size) + "," + std::to_string(offset));
    }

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
void WriteFakeValues(GpuProgramParameters& parameters, const void*, void*, dynamic_array<uint8_t>& buffer)
{
    const uint32_t size = 256;
    const size_t start = buffer.size();
    buffer.resize_uninitialized(start + 4 + size);
    memcpy(buffer.data() + start, &size, 4);
    memset(buffer.data() + start + 4, 'a' + parameters.floatCount % 26, size);
}

// Pointers differ between runs; compare names and values only.
std::vector<std::string> Normalized(const RecordingGfxDevice& device)
{
    static const std::regex pointer("0x[0-9a-f]+");
    std::vector<std::string> out;
    for (const RecordedCall& call : device.Calls())
        if (call.name != "AcquireThreadOwnership" && call.name != "ReleaseThreadOwnership")
            out.push_back(call.name + "(" + std::regex_replace(call.arguments, pointer, "P") + ")");
    return out;
}

class ThreadedClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateGraphicsCapsInstance();
        SetBackEndFactory(&CreateProbe);
        SetGfxDeviceClientRingSize(64 * 1024);
    }
    void TearDown() override
    {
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
        SetWriteProgramValuesHook(&WriteFakeValues);
    }
    void Destroy()
    {
        if (client != nullptr)
            TOVAN_DELETE(client, kMemGfxDevice);
        client = nullptr;
        probe = nullptr;
    }
    // Everything written so far has been executed by the worker when this returns.
    void Sync()
    {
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
    EXPECT_EQ(1u, probe->Count("SetViewport"));
    EXPECT_EQ(0u, client->InsertCpuFence());
    EXPECT_EQ(0u, client->GetNextCpuFence());
    client->WaitOnCpuFence(5);
}

TEST_F(ThreadedClientTest, DestroyingTheClientJoinsTheWorkerAndDestroysTheDeviceHere)
{
    Create(true);
    Destroy();
    EXPECT_TRUE(ProbeDevice::s_Destroyed);
    EXPECT_TRUE(IsSameThread(ProbeDevice::s_DestroyedOn, GetCurrentThreadID()));
}

// One script of mixed calls, played on a client.
void PlayMixedCommands(GfxDevice& device, int count, const GpuProgramShaderPass& pass)
{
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
                depth[0] = uint8_t(i & 1);
                device.SetDepthState(device.CreateDepthState(*reinterpret_cast<const GfxDepthStateDesc*>(depth)));
                break;
            case 2:
            {
                RectInt rect;
                rect.x = i;
                rect.width = i * 3;
                device.SetViewport(rect);
                break;
            }
            case 3:
                device.SetShadersMainThread(pass, nullptr);
                break;
            case 4:
            {
                GfxTextureBinding bindings[3] = {{0, 0, i}, {1, 1, i + 1}, {2, 2, i + 2}};
                device.SetTextures(i % 2, 1 + i % 3, bindings);
                break;
            }
            case 5:
                device.DrawProcedural(i % 4, i, 1 + i % 5);
                break;
            case 6:
                device.SetWireframe((i & 8) != 0);
                break;
            default:
                if (i % 1000 == 7)
                    device.WaitOnCpuFence(device.InsertCpuFence());
                else
                    device.SetScissorRect(RectInt());
                break;
        }
    }
}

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
    const std::vector<std::string> direct = Normalized(*probe);
    Destroy();

    Create(true);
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
    std::vector<uint8_t> data(10000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7);
    client->SetComputeBufferData(3, data.data(), data.size(), 16);
    Sync();
    EXPECT_EQ(data, probe->streamed);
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
    EXPECT_EQ(32u, stream.GetWrittenSize());
}
}
