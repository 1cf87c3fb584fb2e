#pragma once
// The global manager that measures the player's start, its scene loads and its frame times and
// reports them as performance events through the analytics session. It carries no data of its
// own. Two switches gate the reports: the remote "performance"."enabled" and the scripts' local
// switch; the start-up report follows only the remote one.
// Threads: main thread, except the remote switch, which the cloud worker writes.
#include <atomic>
#include <cstdint>
#include "Modules/TovanAnalytics/Events/FrameTimeHistogram.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/GameManager.h"

class RemoteConfigRegistry;
struct JSONNode;
struct SceneLoadTimings;

// The remote "performance" section's switch.
class PerformanceConfig
{
public:
    void Register(RemoteConfigRegistry& registry);
    void Unregister(RemoteConfigRegistry& registry);
    bool IsRegistered() const { return m_Registered; }
    bool IsEnabled() const { return m_Enabled.load(std::memory_order_relaxed); }
    static void OnRemoteSettings(void* userData, const core::string& section, const JSONNode* root);

private:
    bool m_Registered = false;
    std::atomic<bool> m_Enabled{true};
};

class PerformanceReportingManager final : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(PerformanceReportingManager, GlobalGameManager)
public:
    // Registers the milestones, the session handler, the start-up hook and the frame sample, and
    // votes for sending in the session service.
    PerformanceReportingManager(MemLabelIdentifier label, ObjectCreationMode mode);
    // Takes back its vote when the local switch is on.
    ~PerformanceReportingManager() override;

    bool IsEnabled() const { return m_Enabled; }
    // A change moves the session service's enabled-client count by one.
    void SetEnabled(bool enabled);
    bool IsActive() const { return m_Enabled && m_Config.IsEnabled(); }
    bool IsListening() const { return m_Listening; }
    bool IsStartupSent() const { return m_StartupSent; }
    const PerformanceConfig& GetConfig() const { return m_Config; }
    FrameTimeHistogram& GetHistogram() { return m_Histogram; }

    void StartListening();
    void StopListening();
    void SendRenderingInfo();

    static void OnSessionStateChanged(const void* manager, int32_t state, uint64_t sessionId, uint64_t elapsed);
    static void OnSceneLoadTiming(const SceneLoadTimings& timings, const char* sceneName);
    static void SendStartupTime(const void* manager, int32_t sceneHandle, void* awakeQueue, int32_t loadMode);
    static void SampleFrame();

private:
    void RegisterCallbacks();
    void UnregisterCallbacks();
    static void RecordGfxDone(const void* manager);
    static void RecordDomainDone(const void* manager);
    static void RecordAssembliesDone(const void* manager);
    static void RecordFirstScene(const void* manager);
    static void RecordSceneInit(const void* manager, int32_t sceneHandle, void* awakeQueue, int32_t loadMode);

    bool m_Listening = false;
    bool m_CallbacksRegistered = false;
    bool m_Enabled = false;
    bool m_StartupSent = false;
    double m_GfxDone = 0.0;
    double m_AssembliesDone = 0.0;
    double m_DomainDone = 0.0;
    double m_FirstScene = 0.0;
    double m_SceneInit = 0.0;
    RemoteConfigRegistry* m_RemoteListeners = nullptr;
    PerformanceConfig m_Config;
    FrameTimeHistogram m_Histogram;
};

// The manager in its global slot, or null when the game's settings carry none.
PerformanceReportingManager* GetPerformanceReportingManager();

// The player-loop slot of the frame sample: once per frame, before the fixed-step loop.
const int32_t kPerformanceFrameSampleLoopSlot = 38;

// The module's start and shut-down: the frame-time sample step in its player-loop slot.
void StartPerformanceReportingModule();
void ShutdownPerformanceReportingModule();
