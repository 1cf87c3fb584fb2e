#pragma once
// The script-driven view of one renderer's realtime GI at a time: which renderer of the scene
// mapping is shown, stepping through renderers or systems, and cycling on its own every two
// seconds. Main thread only.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Hash/Hash128.h"

class EnlightenSceneMapping;

struct GIDebugCandidate
{
    int32_t renderer;  // 0 when its object does not exist
    Hash128 system;    // the input-system hash of the renderer's system
};

class GIDebugVisualisation
{
public:
    static constexpr float kCycleInterval = 2.0f;
    static constexpr int32_t kDefaultTextureType = 3;  // irradiance

    // The clock (seconds since start-up), the mapping and whether an object exists are asked
    // of the caller so that the view can be driven by hand.
    struct Environment
    {
        double (*timeSinceStartup)();
        const EnlightenSceneMapping* (*sceneMapping)();
        bool (*objectExists)(int32_t instanceID);
    };
    explicit GIDebugVisualisation(const Environment& environment) : m_Environment(environment) {}

    // One entry per renderer record of the mapping, in its order.
    void BuildCandidates(dynamic_array<GIDebugCandidate>& out) const;
    void CycleSkipInstances(int32_t steps);
    // Each step moves to the next candidate of another system than the one shown.
    void CycleSkipSystems(int32_t steps);
    void SetCycleMode(bool on);
    void SetCyclePaused(bool paused) { m_CyclePaused = paused; }
    // The automatic step of a camera's draw: once the interval has passed, the next renderer.
    void AdvanceCycle();
    void ResetRuntimeInputTextures() { m_ShownVersion = Hash128(); }

    int32_t GetRenderer() const { return m_Renderer; }
    const Hash128& GetSystemHash() const { return m_SystemHash; }
    int32_t GetCycleIndex() const { return m_CycleIndex; }
    bool GetCycleMode() const { return m_CycleMode; }
    bool GetCyclePaused() const { return m_CyclePaused; }
    int32_t textureType = kDefaultTextureType;

private:
    Environment m_Environment;
    int32_t m_Renderer = 0;
    Hash128 m_SystemHash = {};
    Hash128 m_ShownVersion = {};
    bool m_CycleMode = false;
    bool m_CyclePaused = false;
    int32_t m_CycleIndex = 0;
    double m_NextCycleTime = 0.0;
};
