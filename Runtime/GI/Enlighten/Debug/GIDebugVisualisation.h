#pragma once
// The script-driven view of one renderer's realtime GI at a time: which renderer of the scene
// mapping is shown, stepping through renderers or systems, and cycling on its own every two
// seconds. Main thread only.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Hash/Hash128.h"

class EnlightenSceneMapping;
class Texture2D;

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
    ~GIDebugVisualisation() { DestroyDebugTexture(); }
    GIDebugVisualisation(const GIDebugVisualisation&) = delete;
    GIDebugVisualisation& operator=(const GIDebugVisualisation&) = delete;

    // One entry per renderer record of the mapping, in its order.
    void BuildCandidates(dynamic_array<GIDebugCandidate>& out) const;
    void CycleSkipInstances(int32_t steps);
    // Each step moves to the next candidate of another system than the one shown.
    void CycleSkipSystems(int32_t steps);
    void SetCycleMode(bool on);
    void SetCyclePaused(bool paused) { m_CyclePaused = paused; }
    // The automatic step of a camera's draw: once the interval has passed, the next renderer.
    void AdvanceCycle();
    void ResetRuntimeInputTextures()
    {
        m_ShownVersion = Hash128();
        DestroyDebugTexture();
    }
    // A camera's end of render: the automatic step, then the shown renderer's debug image over
    // it in the screen's corner with its system's bounds, made anew when its version changed.
    // Nothing unless the world is playing and the runtime manager exists.
    void Draw();

    int32_t GetRenderer() const { return m_Renderer; }
    const Hash128& GetSystemHash() const { return m_SystemHash; }
    int32_t GetCycleIndex() const { return m_CycleIndex; }
    bool GetCycleMode() const { return m_CycleMode; }
    bool GetCyclePaused() const { return m_CyclePaused; }
    Texture2D* GetDebugTexture() const;
    int32_t textureType = kDefaultTextureType;
    // Applied to the debug texture while it is drawn (0: point).
    int32_t filterMode = 0;

    // Destroys the debug texture (at clean-up, while objects still exist).
    void DestroyDebugTexture();

private:

    Environment m_Environment;
    // By instance id: the object model may have destroyed the texture at shutdown.
    int32_t m_DebugTexture = 0;
    int32_t m_Renderer = 0;
    Hash128 m_SystemHash = {};
    Hash128 m_ShownVersion = {};
    bool m_CycleMode = false;
    bool m_CyclePaused = false;
    int32_t m_CycleIndex = 0;
    double m_NextCycleTime = 0.0;
};
