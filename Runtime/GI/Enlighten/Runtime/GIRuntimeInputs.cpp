/*
 * Answers the GI manager's questions by asking the engine's global objects afresh on each call.
 * Nothing is cached, so a changed tier, setting or scene shows at the next call. Missing settings
 * or scenes come back as 0, null or an empty string, which callers have to expect. The two albedo
 * calls go straight back to the manager passed in, so its work can be replaced through the
 * interface.
 */
#include "Runtime/GI/Enlighten/Runtime/GIRuntimeInputs.h"
#include <chrono>
#include "Platform/Linux/SystemInformation.h"
#include "Runtime/GI/Enlighten/Runtime/EnlightenRuntimeManager.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Scene/Scene.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Scene/Lightmaps/LightmapSettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
class EngineGIRuntimeInputs final : public IGIRuntimeInputs
{
public:
    uint64_t NowNanoseconds() override
    {
        // Only the difference between two readings means anything; a steady clock does not jump
        // when the system time is set.
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
    }
    int32_t RealtimeGICPUUsage() override
    {
        GraphicsSettings* settings = GetGraphicsSettingsPtr();
        // A share of 0 still gives one worker when it goes through GetGIWorkerThreadCount.
        return settings != nullptr ? settings->GetTierSettings(GetGraphicsCaps().activeTier).realtimeGICPUUsage : 0;
    }
    int32_t ProcessorCount() override { return GetProcessorCount(); }
    const GISettings* Settings() override
    {
        LightmapSettings* settings = GetLightmapSettingsIfExists();
        // The pointer is borrowed from the settings object, so callers must not free it.
        return settings != nullptr ? &settings->GetGISettings() : nullptr;
    }
    int32_t DirectionalMode() override
    {
        LightmapSettings* settings = GetLightmapSettingsIfExists();
        return settings != nullptr ? settings->GetLightmapsMode() : 0;
    }
    const EnlightenSceneMapping* SceneMapping() override
    {
        LightmapSettings* settings = GetLightmapSettingsIfExists();
        return settings != nullptr ? &settings->GetEnlightenSceneMapping() : nullptr;
    }
    core::string ScenePath(int32_t sceneHandle) override
    {
        SceneManager* manager = GetSceneManagerPtr();
        Scene* scene = manager != nullptr ? manager->GetSceneByHandle(sceneHandle) : nullptr;
        if (scene == nullptr)
            return core::string();
        // Build index -1 means the scene has no entry among the build's levels, so its own path is
        // used.
        return scene->GetBuildIndex() == -1 ? scene->GetPath() : GetBuildSettings().GetLevelPathName(scene->GetBuildIndex());
    }
    bool RenderSystemInputs(EnlightenRuntimeManager& manager, const Hash128& system) override { return manager.RenderSystemAlbedo(system); }
    bool IssueAlbedoUpdate(EnlightenRuntimeManager& manager, const Hash128& system) override { return manager.IssueSystemAlbedo(system); }
};
}

IGIRuntimeInputs& GetEngineGIRuntimeInputs()
{
    static EngineGIRuntimeInputs inputs;
    return inputs;
}
