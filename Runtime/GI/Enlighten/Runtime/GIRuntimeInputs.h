#pragma once
// What the realtime GI runtime manager reads of the world around it, behind one interface so
// that the frame budgets, the worker count and the scene's GI settings can be driven by hand:
// the clock, the graphics tier's CPU share, the processor count, and the per-system albedo and
// emission work that runs within the manager's budgets.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Hash/Hash128.h"

class EnlightenRuntimeManager;
class EnlightenSceneMapping;
struct GISettings;

class IGIRuntimeInputs
{
public:
    // Monotonic nanoseconds.
    virtual uint64_t NowNanoseconds() = 0;
    // The current graphics tier's share of the processors for GI, in percent.
    virtual int32_t RealtimeGICPUUsage() = 0;
    virtual int32_t ProcessorCount() = 0;
    // The scene's GI settings; null when there are no lightmap settings.
    virtual const GISettings* Settings() = 0;
    // The lightmap settings' directional mode and scene mapping (null without settings).
    virtual int32_t DirectionalMode() = 0;
    virtual const EnlightenSceneMapping* SceneMapping() = 0;
    // The path of a loaded scene; empty when the handle names none.
    virtual core::string ScenePath(int32_t sceneHandle) = 0;
    // Renders one system's albedo and emission; false when it could not be rendered.
    virtual bool RenderSystemInputs(EnlightenRuntimeManager& manager, const Hash128& system) = 0;
    // Hands one system's rendered buffers to the kit; false when the kit did not take them.
    virtual bool IssueAlbedoUpdate(EnlightenRuntimeManager& manager, const Hash128& system) = 0;

protected:
    ~IGIRuntimeInputs() = default;
};

// The engine's own: the wall clock, the graphics settings' tier, the affinity-aware processor
// count, the loaded lightmap settings and scenes; it renders and issues through the manager.
IGIRuntimeInputs& GetEngineGIRuntimeInputs();
