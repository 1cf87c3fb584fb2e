#pragma once
// Test support: a device that records every call of the device interface with its arguments and
// otherwise behaves as the null device (inert objects, fixed answers). A test may replace any
// answer through `answers`. Its dynamic VBO records chunks and keeps a copy of every drawn one
// (unless `keepChunkBytes` is cleared).
// Link the GfxDeviceRecording library.
#include <functional>
#include <mutex>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/Interface/DeviceBufferDynamicVBO.h"
#include "Runtime/GfxDevice/Interface/NullGfxDevice.h"

struct RecordedCall
{
    std::string name;
    std::string arguments;   // comma-separated; records print as "{}"
};

struct RecordedChunkDraw
{
    std::vector<uint8_t> vertices;   // the released vertices
    std::vector<uint16_t> indices;
    uint32_t vertexCount;
    uint32_t indexCount;
    uint32_t stride;
    uint32_t channelMask;
    int renderMode;
    std::vector<DynamicVBODrawRange> parts;  // empty when the whole chunk was drawn
};

class RecordingGfxDevice;

class RecordingDynamicVBO : public DeviceBufferDynamicVBO
{
public:
    explicit RecordingDynamicVBO(RecordingGfxDevice& device);
    bool GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t maxIndices, DynamicVBORenderMode mode, DynamicVBOChunk& chunk) override;
    void ReleaseChunk(DynamicVBOChunk& chunk, uint32_t vertexCount, uint32_t indexCount) override;
    void DrawChunk(const DynamicVBOChunk& chunk, uint32_t channelMask, uint32_t channelLayout, void* vertexDeclaration) override;
    void DrawChunkParts(const DynamicVBOChunk& chunk, uint32_t channelMask, void* vertexDeclaration, const DynamicVBODrawRange* parts,
                        uint32_t partCount) override;

    // Refuses every chunk while set.
    bool refuseChunks = false;
    // Tests read drawn chunks back from their copies; a benchmark that times the drawing clears
    // this so that the recorded draws keep their counts and layout but no copy of the bytes.
    bool keepChunkBytes = true;

private:
    void RecordDraw(const DynamicVBOChunk& chunk, uint32_t channelMask, const DynamicVBODrawRange* parts, uint32_t partCount);

    RecordingGfxDevice& m_Device;
};

#define GFX_RECORDING_ANSWER(kind, ret, name, params, args) std::function<ret params> name;
#define GFX_API(kind, ret, name, params, args, answer) GFX_RECORDING_ANSWER(kind, ret, name, params, args)
struct RecordingGfxDeviceAnswers
{
#include "Runtime/GfxDevice/Interface/GfxDeviceApi.inc"
};
#undef GFX_API
#undef GFX_RECORDING_ANSWER

class RecordingGfxDevice : public NullGfxDevice
{
public:
    RecordingGfxDevice();
    ~RecordingGfxDevice() override;

#define GFX_RECORDING_OVERRIDE(kind, ret, name, params, args) ret name params override;
#define GFX_API(kind, ret, name, params, args, answer) GFX_RECORDING_OVERRIDE(kind, ret, name, params, args)
#include "Runtime/GfxDevice/Interface/GfxDeviceApi.inc"
#undef GFX_API
#undef GFX_RECORDING_OVERRIDE

    RecordingGfxDeviceAnswers answers;

    const std::vector<RecordedCall>& Calls() const { return m_Calls; }
    size_t Count(const char* name) const;
    // The calls named `name`, in order.
    std::vector<RecordedCall> CallsNamed(const char* name) const;
    std::vector<std::string> Names() const;
    void ClearCalls() { m_Calls.clear(); m_Draws.clear(); }
    // Appends may come from a worker thread that waits on a fence while the main thread records.
    void Record(const char* name, std::string arguments)
    {
        std::lock_guard<std::mutex> lock(m_RecordLock);
        m_Calls.push_back(RecordedCall{name, std::move(arguments)});
    }

    const std::vector<RecordedChunkDraw>& ChunkDraws() const { return m_Draws; }
    void AddChunkDraw(RecordedChunkDraw draw) { m_Draws.push_back(std::move(draw)); }
    void SetRenderer(int32_t rendererType) { m_Renderer = rendererType; }
    RecordingDynamicVBO& GetRecordingVBO() { return static_cast<RecordingDynamicVBO&>(GetDynamicVBO()); }

    // State the default answers keep (the null device answers fixed values instead).
    RectInt viewport = {0, 0, 1, 1};
    bool shaderActive = true;
    bool wireframe = false;

private:
    std::mutex m_RecordLock;
    std::vector<RecordedCall> m_Calls;
    std::vector<RecordedChunkDraw> m_Draws;
};

// A back-end factory for device selection tests: records the renderer type and flags of every
// request and answers a new RecordingGfxDevice for the types listed in `available`.
struct RecordedBackEndRequest
{
    int32_t rendererType;
    uint32_t flags;
};
std::vector<RecordedBackEndRequest>& RecordedBackEndRequests();
void SetRecordingBackEndAvailability(std::vector<int32_t> available);
GfxDevice* CreateRecordingBackEnd(int32_t rendererType, uint32_t flags);
