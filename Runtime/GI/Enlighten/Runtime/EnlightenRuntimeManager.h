#pragma once
// The one object through which the engine uses realtime GI: it owns the kit's update manager
// and the data store, keeps the GI settings, the environment and the pending albedo work in step
// with the kit once per frame, and answers whether the output has converged. Main thread only,
// except SuspendUpdates, which the preload thread calls.
#include <atomic>
#include <cstdint>
#include <map>
#include "External/GIKit/GeoBase.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GI/Enlighten/GIAtlasTextureSet.h"
#include "Runtime/GI/Enlighten/GIDataStore.h"
#include "Runtime/GI/Enlighten/GISortedVector.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"

class AtlasedSystem;
class EnlightenSceneMapping;
class LightProbes;
struct ProbeSetHashMap;
namespace Enlighten { class ProbeSet; }
class HLRTManager;
class IGIRuntimeInputs;
class Object;
class Texture2D;
struct ColorRGBAf;

// One input point of a system as the debug view reads it: its index (bits 0-15) with bit 24
// set, its lit colour (RGB, 1) and its position and normal.
struct GIInputLightingPoint
{
    uint32_t packed;
    float colour[4];
    float values[6];
};
static_assert(sizeof(GIInputLightingPoint) == 44, "a point record is 44 bytes");

// The GI settings last sent to the kit. The bounce scale starts off the default so that the
// first comparison fails and the first frame sends them.
struct GIUpdateParameters
{
    int32_t version = 1;
    float indirectOutputScale = 1.0f;
    float bounceScale = 0.9f;
    float temporalCoherenceThreshold = 1.0f;
    float sendFactor = 0.0625f;
    float unitFactor = 1.0f;
    int32_t reserved = 0;
    uint8_t flags = 0x3C;
};

class EnlightenRuntimeManager final
{
public:
    // A frame's budget for each of the albedo rendering and the albedo issuing loops: a loop
    // stops once more than this many nanoseconds have passed.
    static constexpr uint64_t kFrameBudgetNs = 7999999;
    // A system whose albedo update keeps failing is given up after this many frames.
    static constexpr int32_t kMaxIssueRetryFrames = 30;
    static constexpr int32_t kDefaultEnvironmentResolution = 8;

    explicit EnlightenRuntimeManager(IGIRuntimeInputs& inputs);
    ~EnlightenRuntimeManager();
    EnlightenRuntimeManager(const EnlightenRuntimeManager&) = delete;
    EnlightenRuntimeManager& operator=(const EnlightenRuntimeManager&) = delete;

    // What the engine asks through the realtime GI interface (the wiring's implementation).
    void SuspendUpdates() { m_Suspended.store(true, std::memory_order_release); }
    bool LoadSceneRealtimeGITimeSliced(int32_t budgetMs, int32_t sceneHandle, Object* lightmapSettings, int32_t loadMode);
    void InvalidateEnvironment();

    void Update();
    bool IsConverged() const;
    bool IsSuspended() const { return m_Suspended.load(std::memory_order_acquire); }

    // The update manager, created when absent; null while creation fails.
    HLRTManager* GetUpdateManager();
    HLRTManager* GetUpdateManagerIfExists() const { return m_UpdateManager; }
    void RecreateUpdateManager();
    void UpdateSettings(bool force);
    void UpdateEnvironment();
    // Exactly resolution² x 24 floats (six faces of RGBA texels), or none to let the sky be sent
    // again; any other count answers false and changes nothing.
    bool SetEnvironmentData(const float* values, size_t count);
    void Clear();

    // The systems waiting to have their albedo and emission rendered, and those whose buffers
    // wait to be handed to the kit.
    void QueueSystemRender(const Hash128& system) { m_PendingRender.InsertUnique(system); }
    const GIPendingList& PendingRender() const { return m_PendingRender; }
    const GIPendingList& PendingApply() const { return m_PendingApply; }

    GIDataStore& GetDataStore() { return m_DataStore; }
    size_t AtlasTextureSetCount() const { return m_Atlases.size(); }
    GIAtlasTextureSet* FindAtlasTextureSet(const Hash128& atlasHash);

    // Systems (keyed by their input-system hash, their kit GUID) and their data (keyed by the
    // radiosity-system hash).
    // Loads every required system not in the data store yet; answers the whole milliseconds of
    // the budget left, or -1 once the budget ran out.
    int32_t LoadRequiredSystemData(const core::string& folder, GISortedVector<Hash128>& required, int32_t budgetMs)
    {
        return LoadRequiredData(folder, required, budgetMs, false);
    }
    // Registers the required systems the kit does not hold and, unless additions only, removes
    // those no longer required; with release data, the removed systems' data goes too.
    void SyncRegisteredSystems(GISortedVector<Hash128>& required, bool releaseData, const EnlightenSceneMapping& mapping,
                               bool additionsOnly = false);
    void RemoveAll(bool releaseData);
    // After a scene was integrated: its systems and probe sets loaded in full from its GI folder
    // and registered, and the renderers' realtime texture table rebuilt. Load modes 1 and 5 add
    // the scene's systems to those already registered.
    void LoadSceneRealtimeGI(int32_t sceneHandle, int32_t loadMode);
    // Brings systems and probe sets in step with the current scene mapping, with no time limit:
    // per owner, only the owner's systems are added; otherwise what the mapping no longer
    // requires is removed with its data.
    void ReloadRealtimeGIData(int32_t owner, bool perOwner, const core::string& folder, bool skipProbeSets);
    // The time-sliced load of one mapping's systems from a folder.
    bool LoadSystemsTimeSliced(int32_t budgetMs, const core::string& folder, const EnlightenSceneMapping& mapping, int32_t loadMode,
                               LightProbes* probes = nullptr);
    size_t RegisteredSystemCount() { return m_RegisteredSystems.Count(); }
    AtlasedSystem* FindKitSystem(const Hash128& inputSystemHash) const;
    // The texture (0 irradiance, 1 directionality, 2 the systems' texture) of a registered
    // system's atlas, by its radiosity-system hash; null on any missing link.
    Texture2D* GetAtlasTexture(const Hash128& radiositySystemHash, int32_t index);
    // Builds the lightmap settings' table of realtime textures from the mapping's atlases.
    void RefreshRealtimeTextureTable(const EnlightenSceneMapping& mapping);
    // A set still used by systems keeps its textures and its record (answering false).
    bool ReleaseAtlasTextureSet(const Hash128& atlasHash);

    // Probe sets: each writes its probes' coefficients into the probe output, one record of 27
    // floats per probe of the light-probe set, from its first probe on.
    int32_t LoadRequiredProbeSetData(const core::string& folder, GISortedVector<Hash128>& required, int32_t budgetMs)
    {
        return LoadRequiredData(folder, required, budgetMs, true);
    }
    // The table: the light-probe set's probe sets by hash, with their first probe.
    void SyncRegisteredProbeSets(GISortedVector<Hash128>& required, bool releaseData, const ProbeSetHashMap& table);
    // False when the table does not list the set, and (logged) when its probes would lie beyond
    // the probe output.
    bool AddProbeSet(const Hash128& hash, const ProbeSetData& data, const ProbeSetHashMap& table);
    void ResizeProbeOutput(int32_t probeCount);
    const dynamic_array<SphericalHarmonicsL2>& GetProbeOutput() const { return m_ProbeOutput; }
    size_t RegisteredProbeSetCount() { return m_RegisteredProbeSets.Count(); }

    // A renderer's emission colour (gamma space) set on its material in its system without
    // rendering again; false when the scene mapping or the system's data does not know it.
    bool SetRendererEmissive(int32_t rendererInstanceID, const ColorRGBAf& colour);
    // Queues the renderer's system to have its albedo and emission rendered again.
    bool UpdateRendererGIMaterials(int32_t rendererInstanceID);
    void UpdateAllGIMaterials();

    // Draws the system's renderers with their Meta pass into its albedo and emission images, at
    // twice their size and reduced; false without data or when drawing fails.
    bool RenderSystemAlbedo(const Hash128& inputSystemHash);

    // The one system's rendered albedo and emission images made into the kit's buffers and
    // queued to it; false when the system or its data is missing.
    bool IssueSystemAlbedo(const Hash128& inputSystemHash);

    // Debug images of a registered system (types as the GI texture kinds: 0 charting, 1 albedo,
    // 2 emission, 3 irradiance, 4 directionality, 7 input lighting). Charting has a size only;
    // input lighting shows n points as max(1, sqrt n) columns of n / columns + 1 rows.
    bool GetDebugImageSize(const Hash128& inputSystemHash, int32_t type, int32_t& width, int32_t& height);
    // Types 1 (4 bytes a texel), 2 (four halves a texel) and 7 (one RGBA byte texel a point, the
    // rest zero); false when the destination holds fewer texels than the image.
    bool GetDebugImageData(const Hash128& inputSystemHash, int32_t type, void* destination, size_t elementCount);
    // One record per input point with the kit's current input lighting; waits for the worker.
    bool GetInputLightingPoints(const Hash128& inputSystemHash, dynamic_array<GIInputLightingPoint>& out);
    // A new hidden texture of the image, which the caller destroys; null when there is none.
    Texture2D* CreateDebugTexture(const Hash128& inputSystemHash, int32_t type);
    // Changes whenever the image's data may have changed.
    Hash128 GetDebugImageVersion(const Hash128& systemHash, int32_t type) const;

    bool synchronousMode = false;
    int32_t GetWorkerCountInUse() const { return m_WorkerCountInUse; }
    int32_t GetInputGeneration() const { return m_InputGeneration; }
    int32_t GetOutputGeneration() const { return m_OutputGeneration; }
    int32_t GetRecreationCount() const { return m_RecreationCount; }
    const GIUpdateParameters& GetUpdateParameters() const { return m_UpdateParameters; }
    const Hash128& GetEnvironmentHash() const { return m_EnvironmentHash; }
    int32_t GetEnvironmentResolution() const { return m_EnvironmentResolution; }

private:
    struct IssueFailure
    {
        int32_t firstFrame;
        bool logged;
    };

    void ReleaseUpdateManager();
    bool ShouldRecreate();
    bool RenderPendingSystems();
    void IssuePendingAlbedo();
    void TickKit();
    bool UploadOutputTextures();
    void ReleaseUnusedAtlases();
    bool EnsureEnvironmentBuffer();
    void SendEnvironmentBuffer();
    bool RealtimeLightmapsEnabled();
    int32_t LoadRequiredData(const core::string& folder, GISortedVector<Hash128>& required, int32_t budgetMs, bool probeSets);
    void AddSystems(const dynamic_array<Hash128>& additions, const EnlightenSceneMapping& mapping);
    void RemoveSystems(const dynamic_array<Hash128>& removals, bool releaseData);
    // Where the kit writes one output of a system: its rectangle inside its atlas texture;
    // null when the system, its atlas or the texture's pixels are missing, or the rectangle
    // leaves the atlas.
    void* GetSystemOutputPointer(const Hash128& inputSystemHash, AtlasedSystem& system, int32_t outputIndex, const EnlightenSceneMapping& mapping);
    void DestroyAtlasTextures(GIAtlasTextureSet& set);
    // Reads the kit's probe-set counters; true when any changed since the last frame.
    bool ProbeCountersChanged();
    LightProbes* ProbeOutputOwner() const;
    void SyncProbeSetsWithOwner(GISortedVector<Hash128>& required, bool releaseData);
    // Gives the light-probe set an output of its probe count, when it has another count or
    // owner; the probe sets writing into the old output go first.
    void FitProbeOutput(LightProbes* probes);
    RadiosityData* FindRegisteredSystemData(const Hash128& inputSystemHash);

    IGIRuntimeInputs& m_Inputs;
    GIPendingList m_PendingRender;
    GIPendingList m_PendingApply;
    int32_t m_InputGeneration = 0;
    int32_t m_OutputGeneration = 0;
    GIDataStore m_DataStore;
    // Read once when the manager is made: asking the system every frame cost a system call.
    int32_t m_ProcessorCount = 1;
    int32_t m_WorkerCountInUse = 1;
    HLRTManager* m_UpdateManager = nullptr;
    GIUpdateParameters m_UpdateParameters;
    std::map<Hash128, GIAtlasTextureSet*> m_Atlases;
    std::map<Hash128, Hash128> m_SystemMap;          // input-system hash -> radiosity-system hash
    std::map<Hash128, AtlasedSystem*> m_KitSystems;  // input-system hash -> kit system
    GISortedVector<GIHashedPair> m_RegisteredSystems{kMemDefault};  // radiosity -> input hash
    struct KitProbeSet
    {
        Enlighten::ProbeSet* probeSet;
        uint32_t lastUpdateCount;
    };
    std::map<Hash128, KitProbeSet> m_ProbeSets;                        // probe-set GUID -> kit probe set
    GISortedVector<GIHashedPair> m_RegisteredProbeSets{kMemDefault};  // data hash -> probe-set GUID
    dynamic_array<SphericalHarmonicsL2> m_ProbeOutput{kMemDynamicArray};
    int32_t m_ProbeOutputOwner = 0;  // instance id of the light-probe set given the probe output
    std::map<Hash128, IssueFailure> m_IssueFailures;
    Hash128 m_EnvironmentHash = {};
    int32_t m_EnvironmentResolution = kDefaultEnvironmentResolution;
    float* m_EnvironmentBuffer = nullptr;
    int32_t m_EnvironmentBufferSize = 0;
    Geo::GeoGuid m_EnvironmentId = {0, 8};
    std::atomic<bool> m_Suspended{false};
    int32_t m_OutputFormatInUse = 22;
    int32_t m_DirectionalModeInUse = 0;
    int32_t m_FrameIndex = 0;
    int32_t m_RecreationCount = 0;
};

// The folder of a scene's GI data: "GI/<scene name>" beside the scene.
core::string GetSceneGIFolder(const core::string& scenePath);

// The module's singleton, null before start-up and after clean-up.
EnlightenRuntimeManager* GetEnlightenRuntimeManager();
void SetEnlightenRuntimeManager(EnlightenRuntimeManager* manager);
