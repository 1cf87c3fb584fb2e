// Realtime reflection probes: render requests become tasks (capture, first convolution, the rest
// of the convolution with the finish), spread over frames by the probe's time slicing; at most one
// time-sliced task runs per frame for all probes together. Working textures come from a pool keyed
// by the settings that decide their shape.
#include "Runtime/Camera/Probes/ReflectionProbes.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Environment/RenderSettings.h"
#include "Runtime/Camera/Probes/ReflectionProbe.h"
#include "Runtime/Camera/Probes/ReflectionProbeCapture.h"
#include "Runtime/Core/Hash/SpookyHash.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/GraphicsHooks.h"

namespace
{
const uint32_t kProbesCameraHideFlags = 61;
const int32_t kProbesCameraType = 16;
const int32_t kFaceMasks[6] = {1, 2, 4, 8, 16, 32};
// A free pool entry whose key was not asked for in this many frames is destroyed: a script that
// changes a probe's resolution or HDR every frame would otherwise keep one pair per key forever.
const int32_t kUnusedRenderDataFrames = 2;

// This player has no realtime global illumination runtime; its stand-in has every system ready,
// so probes refreshed on awake capture at once.
bool AreAllRealtimeGISystemsReady()
{
    return true;
}

int32_t ReflectionBounces()
{
    RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->GetReflectionBounces() : 1;
}

bool RealtimeProbesEnabledInQuality()
{
    QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr && quality->GetCurrent().realtimeReflectionProbes;
}

template<class T>
void HashPiece(Hash128& key, const T& value)
{
    SpookyHashAppend(key, &value, sizeof(value));
}

// The settings that decide the shape of a probe's working textures.
Hash128 RenderDataKey(const ReflectionProbe& probe)
{
    // The device's context value: 0 on the devices of this player.
    const uint64_t deviceContext = 0;
    const RenderTexture* target = probe.ResolveTargetTexture();
    const int32_t resolution = target != nullptr ? target->GetWidth() : probe.GetResolution();
    const int32_t colorSpace = GetActiveColorSpace();
    const uint8_t hdr = probe.GetHDR() ? 1 : 0;
    const uint8_t sRGB = colorSpace == kLinearColorSpace && !probe.GetHDR() ? 1 : 0;
    Hash128 key;
    HashPiece(key, deviceContext);
    HashPiece(key, probe.GetProbeType());
    HashPiece(key, resolution);
    HashPiece(key, hdr);
    HashPiece(key, colorSpace);
    HashPiece(key, sRGB);
    return key;
}
}

// ---- requests and scheduling -------------------------------------------------------------------

int32_t ReflectionProbes::RenderProbe(ReflectionProbe& probe, int32_t timeSlicing, InstanceID targetTexture, bool forced)
{
    if (!IsRegistered(probe))
    {
        WarningStringObject("Attempting to update a disabled Reflection Probe. Action will be ignored.", probe.GetInstanceID());
        return probe.GetRenderID();
    }
    if (probe.IsRefreshPending() && !forced)
        return probe.GetRenderID();
    probe.SetRefreshPending(false);
    // The restarted rendering takes its textures afresh; the ones it held go back to the pool
    // instead of staying held by nobody.
    ReleaseProbeRenderData(probe);
    probe.SetTargetTexture(targetTexture);
    probe.SetNeedsUpdate(true);
    if (timeSlicing == kReflectionProbeNoTimeSlicing)
    {
        ScheduleTask(kProbeTaskRenderImmediately, probe, kAllCubeFaces);
    }
    else
    {
        if (timeSlicing == kReflectionProbeIndividualFaces)
        {
            for (int32_t mask : kFaceMasks)
                ScheduleTask(kProbeTaskRenderFaces, probe, mask);
        }
        else
        {
            ScheduleTask(kProbeTaskRenderFaces, probe, kAllCubeFaces);
        }
        ScheduleTask(kProbeTaskConvolveFirstLevel, probe, kAllCubeFaces);
        ScheduleTask(kProbeTaskConvolveRestAndFinish, probe, kAllCubeFaces);
        probe.SetRefreshPending(true);
    }
    const int32_t renderID = GetFrameCount();
    probe.SetRenderID(renderID);
    return renderID;
}

void ReflectionProbes::ScheduleTask(int32_t kind, ReflectionProbe& probe, int32_t faceMask)
{
    if (!IsRegistered(probe))
        return;
    if (!m_SchedulingAllowed)
    {
        LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, probe.GetInstanceID(),
                     "Reflection Probe '%s' cannot schedule a refresh at this point. Recursive rendering has been detected.", probe.GetName());
        return;
    }
    const ReflectionProbeTask task{&probe, faceMask, kind};
    if (kind != kProbeTaskRenderImmediately)
    {
        m_TimeSlicedTasks.push_back(task);
        return;
    }
    for (const ReflectionProbeTask& queued : m_ImmediateTasks)
    {
        if (queued.probe == &probe)
            return;
    }
    probe.SetRefreshPending(true);
    m_ImmediateTasks.push_back(task);
}

void ReflectionProbes::RenderAllImmediately()
{
    dynamic_array<ReflectionProbe*> probes(m_Probes);
    for (ReflectionProbe* probe : probes)
        (void)RenderProbe(*probe, kReflectionProbeNoTimeSlicing, kInstanceIDNone, true);
}

// ---- the frame's work -------------------------------------------------------------------------------

void ReflectionProbes::Update()
{
    TrimRenderDataPool();
    dynamic_array<ReflectionProbe*> probes(m_Probes);
    for (ReflectionProbe* probe : probes)
    {
        if (probe->IsRealtime() && probe->GetRefreshMode() == kReflectionProbeRefreshEveryFrame)
            (void)RenderProbe(*probe, probe->GetTimeSlicingMode(), kInstanceIDNone, false);
    }
    RebuildProbeData();
    ProcessTasks();
}

bool ReflectionProbes::PopTimeSlicedTask(ReflectionProbeTask& out)
{
    if (m_TimeSlicedHead >= m_TimeSlicedTasks.size())
        return false;
    out = m_TimeSlicedTasks[m_TimeSlicedHead++];
    // Compact once the queue has drained, so that its storage does not grow without end.
    if (m_TimeSlicedHead == m_TimeSlicedTasks.size())
    {
        m_TimeSlicedTasks.clear();
        m_TimeSlicedHead = 0;
    }
    return true;
}

void ReflectionProbes::ProcessTasks()
{
    const int32_t enabled = RealtimeProbesEnabledInQuality() ? 1 : 0;
    if (m_RealtimeProbesEnabled != enabled)
        m_RealtimeProbesEnabled = enabled;
    if (enabled == 0)
        return;
    m_SchedulingAllowed = false;
    for (size_t i = 0; i < m_ImmediateTasks.size();)
    {
        const ReflectionProbeTask task = m_ImmediateTasks[i];
        if (task.probe->GetRefreshMode() == kReflectionProbeRefreshOnAwake && !AreAllRealtimeGISystemsReady())
        {
            ++i;
            continue;
        }
        m_ImmediateTasks.erase(m_ImmediateTasks.begin() + i);
        RunTask(task);
    }
    ReflectionProbeTask task;
    if (PopTimeSlicedTask(task))
        RunTask(task);
    m_SchedulingAllowed = true;
}

void ReflectionProbes::RunTask(const ReflectionProbeTask& task)
{
    ReflectionProbe& probe = *task.probe;
    switch (task.kind)
    {
    case kProbeTaskRenderFaces:
        if (!RenderFaces(probe, task.faceMask))
        {
            // The capture failed: the probe keeps the texture it had, and the rest of this
            // rendering is dropped rather than finishing with faces that were never drawn.
            RemoveTasksOf(probe);
            probe.SetRefreshPending(false);
            ReleaseProbeRenderData(probe);
        }
        break;
    case kProbeTaskConvolveFirstLevel: Convolve(probe, true); break;
    case kProbeTaskConvolveRestAndFinish:
        Convolve(probe, false);
        FinishProbe(probe);
        break;
    case kProbeTaskRenderImmediately: RenderImmediately(probe); break;
    default: break;
    }
}

void ReflectionProbes::RemoveTasksOf(const ReflectionProbe& probe)
{
    size_t kept = m_TimeSlicedHead;
    for (size_t i = m_TimeSlicedHead; i < m_TimeSlicedTasks.size(); ++i)
    {
        if (m_TimeSlicedTasks[i].probe != &probe)
            m_TimeSlicedTasks[kept++] = m_TimeSlicedTasks[i];
    }
    m_TimeSlicedTasks.resize_uninitialized(kept);
    kept = 0;
    for (size_t i = 0; i < m_ImmediateTasks.size(); ++i)
    {
        if (m_ImmediateTasks[i].probe != &probe)
            m_ImmediateTasks[kept++] = m_ImmediateTasks[i];
    }
    m_ImmediateTasks.resize_uninitialized(kept);
}

void ReflectionProbes::RenderImmediately(ReflectionProbe& probe)
{
    // Each bounce updates the probe's slot before the next capture, so later bounces reflect the
    // earlier results.
    const int32_t bounces = ReflectionBounces();
    for (int32_t bounce = 0; bounce < bounces; ++bounce)
    {
        if (!RenderFaces(probe, kAllCubeFaces))
        {
            probe.SetRefreshPending(false);
            ReleaseProbeRenderData(probe);
            return;
        }
        Convolve(probe, true);
        Convolve(probe, false);
        FinishProbe(probe);
    }
}

bool ReflectionProbes::RenderFaces(ReflectionProbe& probe, int32_t faceMask)
{
    // With a single bounce the capture must not see any probe's reflection.
    const bool singleBounce = ReflectionBounces() == 1;
    if (singleBounce)
    {
        for (ReflectionProbe* registered : m_Probes)
            SetProbeTexture(*registered, nullptr);
    }
    ProbeRenderTargets& data = AcquireRenderData(probe);
    const bool rendered = RenderReflectionProbeFaces(data, probe, faceMask, probe.GetUseOcclusionCulling());
    if (singleBounce)
        RebuildProbeData();
    return rendered;
}

void ReflectionProbes::Convolve(ReflectionProbe& probe, bool firstLevel)
{
    ProbeRenderTargets& data = AcquireRenderData(probe);
    if (firstLevel)
        ConvolveReflectionProbeMips(data, true, kAllCubeFaces, 1, 1, false);
    else
        ConvolveReflectionProbeMips(data, true, kAllCubeFaces, 2, -1, true);
}

void ReflectionProbes::FinishProbe(ReflectionProbe& probe)
{
    ProbeRenderTargets& data = AcquireRenderData(probe);
    probe.FinishRealtimeTexture(data, GetFrameCount());
    if (probe.GetDataSlot() != -1)
        UpdateProbeData(probe, probe.GetDataSlot());
    probe.SetNeedsUpdate(false);
    ReleaseProbeRenderData(probe);
}

// ---- the pool ---------------------------------------------------------------------------------------

ProbeRenderTargets& ReflectionProbes::AcquireRenderData(ReflectionProbe& probe)
{
    if (ProbeRenderTargets* held = probe.GetRenderData())
        return *held;
    const Hash128 key = RenderDataKey(probe);
    const int32_t frame = GetFrameCount();
    ProbeRenderTargets* taken = nullptr;
    for (ProbeRenderTargets* entry : m_RenderDataPool)
    {
        if (entry->key != key)
            continue;
        entry->lastRequestedFrame = frame;
        if (taken == nullptr && entry->free)
            taken = entry;
    }
    if (taken == nullptr)
    {
        taken = TOVAN_NEW(ProbeRenderTargets, kMemRenderer)();
        taken->key = key;
        taken->lastRequestedFrame = frame;
        const bool mipmaps = GetGraphicsCaps().hasMipMappedRenderTextures;
        RenderTexture* target = probe.CreateProbeTexture(mipmaps);
        RenderTexture* convolution = probe.CreateProbeTexture(mipmaps);
        taken->renderTarget = target != nullptr ? target->GetInstanceID() : kInstanceIDNone;
        taken->convolutionTarget = convolution != nullptr ? convolution->GetInstanceID() : kInstanceIDNone;
        taken->ownsTextures = true;
        m_RenderDataPool.push_back(taken);
    }
    taken->free = false;
    probe.SetRenderData(taken);
    return *taken;
}

void ReflectionProbes::DestroyPoolEntry(ProbeRenderTargets* entry, bool destroyTextures)
{
    if (destroyTextures && entry->ownsTextures)
    {
        DestroyProbeTexture(entry->renderTarget);
        DestroyProbeTexture(entry->convolutionTarget);
    }
    TOVAN_DELETE(entry, kMemRenderer);
}

void ReflectionProbes::ReleaseUnusedRenderData(bool destroyTextures)
{
    size_t kept = 0;
    for (size_t i = 0; i < m_RenderDataPool.size(); ++i)
    {
        ProbeRenderTargets* entry = m_RenderDataPool[i];
        if (entry->free)
            DestroyPoolEntry(entry, destroyTextures);
        else
            m_RenderDataPool[kept++] = entry;
    }
    m_RenderDataPool.resize_uninitialized(kept);
}

void ReflectionProbes::TrimRenderDataPool()
{
    const int32_t frame = GetFrameCount();
    size_t kept = 0;
    for (size_t i = 0; i < m_RenderDataPool.size(); ++i)
    {
        ProbeRenderTargets* entry = m_RenderDataPool[i];
        if (entry->free && frame - entry->lastRequestedFrame >= kUnusedRenderDataFrames)
            DestroyPoolEntry(entry, true);
        else
            m_RenderDataPool[kept++] = entry;
    }
    m_RenderDataPool.resize_uninitialized(kept);
}

// ---- the capture camera ------------------------------------------------------------------------------

Camera* ReflectionProbes::GetRenderCamera()
{
    PPtr<Camera> stored;
    stored.SetInstanceID(m_ProbesCamera);
    if (Camera* camera = m_ProbesCamera != kInstanceIDNone ? stored.Get() : nullptr)
        return camera;
    GameObject* go = CreateGameObjectWithHideFlags("Reflection Probes Camera", true, kProbesCameraHideFlags, "Camera", nullptr);
    Camera* camera = go != nullptr ? go->QueryComponent<Camera>() : nullptr;
    m_ProbesCamera = camera != nullptr ? camera->GetInstanceID() : kInstanceIDNone;
    if (camera == nullptr)
        return nullptr;
    // Disabled, so that the render manager never renders it as a scene camera.
    camera->SetEnabled(false);
    camera->SetCameraType(kProbesCameraType);
    return camera;
}
