#pragma once
// The fixed table of the engine's singleton managers. Every manager has a slot known at compile
// time; code anywhere reaches a manager through its slot. Slots 0 to 23 hold the global managers
// (read from the global settings file at start-up), 24 to 27 the level managers of the loaded
// scene. A second table holds, per slot, the type record of the class the slot takes, or null
// when that class is not part of the program.
// Threads: main thread only, no lock (filled at start-up and by scene loading, cleared when a
// manager is destroyed).
#include <cstdint>

class Object;
struct RTTI;

enum ManagerContextSlot : int32_t
{
    kPlayerSettingsSlot = 0,
    kInputManagerSlot = 1,
    kTagManagerSlot = 2,
    kAudioManagerSlot = 3,
    kScriptMapperSlot = 4,
    kMonoManagerSlot = 5,
    kGraphicsSettingsSlot = 6,
    kTimeManagerSlot = 7,
    kDelayedCallManagerSlot = 8,
    kPhysicsManagerSlot = 9,
    kBuildSettingsSlot = 10,
    kQualitySettingsSlot = 11,
    kResourceManagerSlot = 12,
    kNetworkManagerSlot = 13,
    kMasterServerInterfaceSlot = 14,
    kNavMeshProjectSettingsSlot = 15,
    kPhysics2DSettingsSlot = 16,
    kClusterInputManagerSlot = 17,
    kRuntimeInitializeOnLoadManagerSlot = 18,
    kCloudWebServicesManagerSlot = 19,
    kTovanAnalyticsManagerSlot = 20,
    kTovanConnectSettingsSlot = 21,
    kCrashReportManagerSlot = 22,
    kPerformanceReportingManagerSlot = 23,
    kGlobalManagerCount = 24,
    kOcclusionCullingSettingsSlot = 24,
    kRenderSettingsSlot = 25,
    kLightmapSettingsSlot = 26,
    kNavMeshSettingsSlot = 27,
    kManagerCount = 28,
};

struct ManagerContext
{
    Object* managers[kManagerCount];
    const RTTI* managerTypes[kManagerCount];
};

// The name of the class each slot takes ("TimeManager" for slot 7); null outside 0..27.
const char* GetManagerContextSlotClassName(int32_t slot);

// Looks every slot's class up by exact name; a class the program lacks leaves its entry null.
// Run once every class is registered and numbered.
void InitializeManagerContextTypes();

// The manager of a slot, or null. A slot outside 0..27 is a programming error: it asserts and
// answers null.
Object* GetManagerFromContext(int32_t slot);
bool IsManagerInContext(int32_t slot);
// Stores the object (null clears the slot); no type check, for the loaders that checked already.
void SetManagerInContext(int32_t slot, Object* manager);
ManagerContext& GetManagerContext();

// Whether the game world runs; true until the player says otherwise. The player loop copies it at
// the start of each frame.
bool IsWorldPlaying();
void SetIsWorldPlaying(bool playing);
