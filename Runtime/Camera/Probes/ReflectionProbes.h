#pragma once
// The reflection probes manager: the registered probes, the renderer-facing snapshot of them (one
// box and data record per cube probe, plus the default reflection), and the realtime rendering of
// probes, queued as tasks and spread over frames by each probe's time slicing.
//
// Main thread only. Jobs read copies of the context (the cull's shared data), never the manager.
// Slot indices are valid until the next rebuild; a render node checks its slot against the
// context it reads.
#include <cstdint>
#include "Runtime/Camera/ReflectionProbesContext.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Transfer/InstanceID.h"

class Camera;
class ReflectionProbe;
class RenderTexture;
class Texture;

const int32_t kAllCubeFaces = 63;

enum ReflectionProbeTaskKind : int32_t
{
    kProbeTaskRenderFaces = 0,
    kProbeTaskConvolveFirstLevel = 1,
    kProbeTaskConvolveRestAndFinish = 2,
    // The whole rendering at once, once per reflection bounce.
    kProbeTaskRenderImmediately = 3,
};

struct ReflectionProbeTask
{
    ReflectionProbe* probe;
    // Bit i selects cube face i (+X, -X, +Y, -Y, +Z, -Z).
    int32_t faceMask;
    int32_t kind;
};

// The render texture of the id while it is in memory; null otherwise.
RenderTexture* ResolveProbeTexture(InstanceID texture);
// Destroys the render texture of the id when it is still in memory.
void DestroyProbeTexture(InstanceID texture);

// One pooled pair of working textures of a realtime rendering, shared by probes whose settings
// hash to the same key.
struct ProbeRenderTargets
{
    Hash128 key;
    // No probe holds it.
    bool free = true;
    // Receives the capture; holds the finished cube with its mips after the last convolution.
    // Held by instance id: the engine's final clean-up destroys every object before the manager
    // goes, and an id then resolves to nothing instead of to freed memory.
    InstanceID renderTarget = kInstanceIDNone;
    // The convolution's second texture.
    InstanceID convolutionTarget = kInstanceIDNone;
    bool ownsTextures = false;

    RenderTexture* GetRenderTarget() const { return ResolveProbeTexture(renderTarget); }
    RenderTexture* GetConvolutionTarget() const { return ResolveProbeTexture(convolutionTarget); }
    // The frame of the last request for this key: a free entry no longer asked for is destroyed.
    int32_t lastRequestedFrame = 0;
};

// The decode values of a probe texture for an intensity (usage mode 0 without a texture).
Vector4f GetProbeTextureDecodeValues(const Texture* texture, float intensity);

class ReflectionProbes
{
public:
    // The lighting start-up and shutdown steps.
    static void Create();
    static void Destroy();

    // ---- registry and probe data ---------------------------------------------------------------
    void AddProbe(ReflectionProbe& probe);
    // Swap-removes the probe, drops its queued tasks (order kept) and frees its render data.
    void RemoveProbe(ReflectionProbe& probe);
    bool IsRegistered(const ReflectionProbe& probe) const;
    const dynamic_array<ReflectionProbe*>& GetProbes() const { return m_Probes; }

    // One slot per cube probe, in list order, and the default pair.
    void RebuildProbeData();
    void UpdateProbeData(ReflectionProbe& probe, int64_t slot);
    // Only the texture id and decode values of the probe's slot; null means the black cube.
    void SetProbeTexture(ReflectionProbe& probe, Texture* texture);
    void SetDefaultReflection(InstanceID texture, float intensity);
    InstanceID GetDefaultReflectionID() const { return m_DefaultTexture; }
    float GetDefaultReflectionIntensity() const { return m_DefaultIntensity; }
    // The default reflection texture, or the built-in black cube with fallback set.
    Texture* GetDefaultTexture(bool& fallback) const;
    Vector4f GetDefaultHDRDecodeValues(const Texture* texture) const;
    const ReflectionProbesContext& GetContext() const { return m_Context; }
    // Until the next rebuild; for tests that give culls probe records without probe components.
    ReflectionProbesContext& GetContext() { return m_Context; }

    // ---- realtime rendering ----------------------------------------------------------------------
    // A render request; returns the render id (the frame count of the accepted request).
    int32_t RenderProbe(ReflectionProbe& probe, int32_t timeSlicing, InstanceID targetTexture, bool forced);
    void ScheduleTask(int32_t kind, ReflectionProbe& probe, int32_t faceMask);
    // Once per frame from the render manager's off-screen pass: requests of probes refreshed every
    // frame, the probe data, then this frame's tasks.
    void Update();
    void ProcessTasks();
    // The hidden capture camera, created on first use.
    Camera* GetRenderCamera();
    // The probe's working textures, taken from the pool or made for its settings.
    ProbeRenderTargets& AcquireRenderData(ReflectionProbe& probe);
    // Destroys the free pool entries (their textures too when asked).
    void ReleaseUnusedRenderData(bool destroyTextures);
    // A forced, unsliced request for every registered probe.
    void RenderAllImmediately();

    size_t GetRenderDataPoolSize() const { return m_RenderDataPool.size(); }
    size_t GetTimeSlicedTaskCount() const { return m_TimeSlicedTasks.size() - m_TimeSlicedHead; }
    size_t GetImmediateTaskCount() const { return m_ImmediateTasks.size(); }
    // The frame count the render ids and finishing frames use; the time manager's unless replaced.
    void SetFrameCounter(int32_t (*counter)()) { m_FrameCounter = counter; }
    int32_t GetFrameCount() const { return m_FrameCounter(); }

    // Made and deleted by Create and Destroy only.
    ReflectionProbes();
    ~ReflectionProbes();

private:

    void RebuildDefaultBlend();
    void RunTask(const ReflectionProbeTask& task);
    // False when the capture failed: the probe keeps its previous texture.
    bool RenderFaces(ReflectionProbe& probe, int32_t faceMask);
    void Convolve(ReflectionProbe& probe, bool firstLevel);
    void FinishProbe(ReflectionProbe& probe);
    void ReleaseProbeRenderData(ReflectionProbe& probe);
    // Drops the probe's queued tasks; the others keep their order.
    void RemoveTasksOf(const ReflectionProbe& probe);
    void RenderImmediately(ReflectionProbe& probe);
    void TrimRenderDataPool();
    void DestroyPoolEntry(ProbeRenderTargets* entry, bool destroyTextures);
    bool PopTimeSlicedTask(ReflectionProbeTask& out);

    InstanceID m_DefaultTexture = kInstanceIDNone;
    float m_DefaultIntensity = 1.0f;
    InstanceID m_ProbesCamera = kInstanceIDNone;
    dynamic_array<ReflectionProbe*> m_Probes;
    int32_t m_RealtimeProbesEnabled = -1;
    bool m_SchedulingAllowed = true;
    dynamic_array<ProbeRenderTargets*> m_RenderDataPool;
    dynamic_array<ReflectionProbeTask> m_ImmediateTasks;
    // First in, first out: tasks before the head have run.
    dynamic_array<ReflectionProbeTask> m_TimeSlicedTasks;
    size_t m_TimeSlicedHead = 0;
    ReflectionProbesContext m_Context;
    int32_t (*m_FrameCounter)();
};

ReflectionProbes* GetReflectionProbesPtr();
