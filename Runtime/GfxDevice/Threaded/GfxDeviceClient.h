#pragma once
// The device client: the GfxDevice the main thread holds unless the device is created direct. It
// stands in for the real back end and carries out each operation by one fixed rule: write it as a
// command for the render worker (while serializing, or while threaded), call the real device on
// the calling thread, answer from state it keeps itself, or take the real device over for the
// call (operations whose commands are not written yet).
//
// Serializing is on while a worker thread owns the real device and off while the calling thread
// holds it (AcquireThreadOwnership .. ReleaseThreadOwnership). One client is used by one thread
// at a time; only that thread writes its command stream. Other threads reach the worker only
// through the GPU-program request queue (CreateGpuProgram).
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceBackend.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClientInstall.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClientOperations.inc"
#include "Runtime/Threads/ThreadId.h"

class ClientDynamicVBO;
class GfxCommandStream;
class GfxDeviceWorker;
struct ClientRecordingState;
struct ClientRenderSurface;
class ThreadableGfxDevice;
struct ClientStateCaches;
struct ClientStateObject;
class StagingBudget;

// The state and generated forwarding of every operation; GfxDeviceClient replaces the ones with
// a rule of their own.
class GfxDeviceClientBase : public GfxDevice
{
public:
    GfxDeviceClientBase(uint32_t flags, uint32_t liveStreamSize);
    ~GfxDeviceClientBase() override;

#define GFX_CLIENT_FORWARD(kind, ret, name, params, args) ret name params override;
#define GFX_API(kind, ret, name, params, args, answer) GFX_CLIENT_FORWARD(kind, ret, name, params, args)
#include "Runtime/GfxDevice/Interface/GfxDeviceApi.inc"
#undef GFX_API
#undef GFX_CLIENT_FORWARD

    void SetRealDevice(GfxDevice* real);
    GfxDevice* GetRealDevice() const { return m_Real; }
    GfxDeviceWorker& GetWorker() { return *m_Worker; }
    GfxCommandStream* GetLiveStream() const { return m_LiveStream; }
    // The live stream, or the display-list stream while a recording is open.
    GfxCommandStream* GetCurrentStream() const { return m_CurrentStream; }
    bool IsThreaded() const { return m_Threaded; }
    // A client a job thread records into (kGfxCreateSecondaryClient): it writes a chunked stream
    // that the main client's worker executes in place of one command of the main stream.
    bool IsSecondary() const { return m_Secondary; }
    // Shares the main client's worker and real device (secondary clients only).
    void AttachToMainClient(GfxDeviceClientBase& main);
    // Starts the chunked stream empty again, its blocks back in the pool (secondary clients only).
    void ResetSecondaryStream();
    // Where the release commands of a destroyed secondary client go: the main client's stream.
    void RedirectCurrentStream(GfxCommandStream* stream) { m_CurrentStream = stream; }
    bool IsSerializing() const { return m_Serializing; }
    ClientRecordingState& GetActiveRecordingState() { return *m_ActiveState; }

    // Writing commands (client thread only).
    void BeginCommand(uint32_t id);
    void EndCommand(uint32_t after);
    // Writes a command without payload into the live stream whatever the current stream is.
    void WriteLiveCommand(uint32_t id, uint32_t after);
    void MarkNotCacheable();
    bool ShouldQueue(uint32_t rule) const;
    // Bulk data after a command's fixed fields: by address when handed over, streamed in chunks
    // when larger than half the ring, else copied inline; publishes.
    void WriteBulkData(const void* data, uint32_t size, bool handedOver);
    // A staging block (StagingBlocks.h) handed to the worker after a command's fixed fields, when
    // TravelsAsStagingBlock holds for the current stream; publishes, then waits while the worker
    // holds more than half a ring of such blocks. A null block is sent as such.
    void WriteStagingBlock(void* block);

    template<class R, class... Params, class... Args>
    R Forward(R (GfxDevice::*operation)(Params...), Args&&... args);

protected:
    RenderSurfaceBase* AllocateClientSurfaceRecord(bool color);
    void PointAtRealBackBuffers();

    uint32_t m_Flags;
    bool m_Secondary;
    bool m_Threaded;
    bool m_Serializing;
    GfxDevice* m_Real = nullptr;
    ThreadableGfxDevice* m_RealThreadable = nullptr;
    GfxCommandStream* m_LiveStream = nullptr;
    GfxCommandStream* m_CurrentStream = nullptr;
    GfxDeviceWorker* m_Worker = nullptr;
    StagingBudget* m_StagingBudget = nullptr;  // threaded main clients
    int32_t m_OwnershipNesting = 0;
    // [0] the live stream's, [1] display-list recording's.
    ClientRecordingState* m_RecordingStates[2] = {};
    ClientRecordingState* m_ActiveState = nullptr;
    int32_t m_RecordingDepth = 0;
};

class GfxDeviceClient final : public GfxDeviceClientBase
{
public:
    // flags: the creation flags (kGfxCreateThreaded gives the live stream of liveStreamSize bytes).
    GfxDeviceClient(uint32_t flags, uint32_t liveStreamSize);
    ~GfxDeviceClient() override;

    // The device operations (GfxDeviceApi.inc), by the roles GfxDeviceClientOperations.inc gives
    // them. The bodies: geometry jobs (ClientGeometryJobs.cpp: the worker schedules them on the
    // real device and the client waits for the fence, which the caller's completion function
    // receives on its thread); GPU skinning (ClientSkinning.cpp: the client hands out its own
    // skinning objects, the worker runs the real device's skinning with the device objects of the
    // client's records, and compute skinning runs the base device's operation on the client,
    // whose compute commands go to the worker like any other); compute, read-backs, grabs and
    // region copies (ClientCompute.cpp); per-draw property values, which travel as a copy of the
    // sheet since callers refill or drop their sheet right after the call
    // (ClientStateAndPasses.cpp); parallel device jobs (ClientAsyncJobs.cpp); dynamic batching
    // (ClientDynamicBatching.cpp); render targets and surfaces, whose queries the client answers
    // from its own copy (ClientRenderTargets.cpp); uploads, GPU buffers and the dynamic vertex
    // buffer (ClientUploads.cpp); display lists (ClientDisplayLists.cpp); the rest in
    // GfxDeviceClient.cpp.
#define GFX_BACKEND_ROLE(name) GFX_ROLE(GfxDeviceClient_##name, OWN)
#include "Runtime/GfxDevice/Interface/GfxDeviceBackendOperations.inc"

    // Writes the state a job starts from, or the main client returns to, whatever was sent before.
    void ResendContextState();
    // Operations that answer through the caller's memory are written only into the live stream,
    // where the client waits for the worker.
    bool WritesAnsweredCommand() const;

    uint32_t GetPresentCounter() const { return m_PresentCounter; }
    bool IsPresentOutstanding() const { return m_PresentOutstanding; }

private:
    bool IsCollectingStats() const;
    void MovePatchesIntoRecording(uint64_t blockOffset, uint32_t size, uint32_t streamPosition);
    void UploadTexture(uint32_t command, TextureID texture, const TextureUploadDesc& upload, uint64_t dataSize,
                       void (GfxDevice::*operation)(TextureID, const TextureUploadDesc&));
    bool RefuseStreamCount(const char* operation, int streamCount, int rangeCount);
    void WriteStreams(const VertexStreamSource* streams, int streamCount);
    static void RealStreams(const VertexStreamSource* streams, int streamCount, VertexStreamSource* real);
    void* FindOrCreateState(int kind, const void* description, uint32_t size, uint32_t command);
    // Nothing for a sheet without values; the real call while not serializing, else a copy.
    void SetShaderProperties(uint32_t command, void (GfxDevice::*direct)(const ShaderPropertySheet*), const ShaderPropertySheet* properties);

    ClientStateCaches* m_States;
    RectInt m_Viewport;
    RectInt m_ScissorRect;
    int32_t m_ScissorEnabled = -1;
    bool m_Wireframe = false;
    bool m_SRGBWrite = false;
    // The bound targets as the caller set them (client records).
    RenderSurfaceBase* m_ActiveColor[8] = {};
    RenderSurfaceBase* m_ActiveDepth = nullptr;
    int32_t m_ActiveColorCount = 1;
    uint32_t m_LastCpuFence = 0;
    uint32_t m_PresentCounter = 0;
    bool m_PresentOutstanding = false;
    // The flattened sheet on its way into the stream, kept to avoid an allocation per draw.
    dynamic_array<uint8_t> m_SheetScratch = dynamic_array<uint8_t>(kMemGfxThread);
};

// Creates the device for a renderer the way device creation asks (direct, threaded client or
// client without worker); installed by InstallGfxDeviceClient.
[[nodiscard]] GfxDevice* CreateGfxDeviceClient(int32_t rendererType, uint32_t flags);
// The ring size of a threaded client's live stream (8 MB); tests shrink it.
void SetGfxDeviceClientRingSize(uint32_t bytes);
