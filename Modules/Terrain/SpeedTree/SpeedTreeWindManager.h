#pragma once
// Decides which wind each SpeedTree tree sees and keeps those winds moving: the winds of the
// loaded wind assets, the directional wind zones sampled once per manager time as the global wind,
// private local winds for trees that sphere zones reach (from a fixed-block pool, kept sorted by
// address), and the per-frame advance of every wind a tree asked for. It also writes a wind's
// shader table into a tree renderer's property sheet. Main thread only; no locks.
#include <vector>
#include "Modules/Terrain/SpeedTree/SpeedTreeWind.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Memory/STLAllocator.h"

class FixedBlockPool;
class ShaderPropertySheet;
class SpeedTreeWindAsset;

// A tree's own wind while sphere zones blow on it, in one pool block.
struct alignas(16) SpeedTreeLocalWind
{
    AABB bounds;
    SpeedTreeWind wind;
    bool needsUpdate = false;
};

class SpeedTreeWindManager
{
public:
    SpeedTreeWindManager();
    ~SpeedTreeWindManager();

    // A wind not yet listed is advanced disabled at the manager time (calm shader table) and
    // appended; a listed one is left alone.
    void AddWind(SpeedTreeWind& wind);
    // Keeps the others' order; an unlisted wind is ignored.
    void RemoveWind(SpeedTreeWind& wind);
    // The per-frame step at game time `time`: winds asked for since the last step are steered and
    // advanced, the others only keep their time current.
    void Update(float time);
    // The wind a tree in box `bounds` should use, or null for none; `slot` is the tree's local
    // wind pointer.
    SpeedTreeWind* GetLocalWind(const AABB& bounds, SpeedTreeLocalWind*& slot, SpeedTreeWindAsset& asset);
    // As GetLocalWind, and brings the tree's phases forward once per manager time.
    SpeedTreeWind* UpdateTreeWind(TreeWindData& tree, SpeedTreeLocalWind*& slot, const AABB& bounds, SpeedTreeWindAsset& asset);
    // Null is ignored.
    void ReleaseLocalWind(SpeedTreeLocalWind* local);
    // The tree components' and tree renderers' view of the same two steps: a tree's wind state,
    // its own wind instance (made on demand, null while the shared wind serves) and its box.
    SpeedTreeWind* UpdateInstance(TreeWindData& state, SpeedTreeLocalWind*& handle, const AABB& bounds, SpeedTreeWindAsset& asset)
    {
        return UpdateTreeWind(state, handle, bounds, asset);
    }
    void RemoveInstance(SpeedTreeLocalWind* handle) { ReleaseLocalWind(handle); }

    float GetTime() const { return m_Time; }
    const Vector3f& GetGlobalWind() const { return m_GlobalWind; }
    size_t GetWindCount() const { return m_Winds.size(); }
    size_t GetLocalWindCount() const { return m_LocalWinds.size(); }
    const FixedBlockPool& GetLocalWindPool() const { return *m_Pool; }
    bool IsWindListed(const SpeedTreeWind& wind) const { return FindWind(wind) != kNotListed; }
    bool NeedsUpdate(const SpeedTreeWind& wind) const;

private:
    struct WindEntry
    {
        SpeedTreeWind* wind;
        bool needsUpdate;
    };
    static const size_t kNotListed = size_t(-1);

    size_t FindWind(const SpeedTreeWind& wind) const;
    void SampleGlobalWindIfNeeded();
    static void Steer(SpeedTreeWind& wind, const Vector3f& target);

    dynamic_array<WindEntry> m_Winds;
    std::vector<SpeedTreeLocalWind*, stl_allocator<SpeedTreeLocalWind*, kMemTerrain>> m_LocalWinds;
    FixedBlockPool* m_Pool;
    Vector3f m_GlobalWind;
    float m_GlobalWindTime = 0.0f;
    bool m_GlobalWindSampled = false;
    float m_Time = 0.0f;
};

SpeedTreeWindManager* GetSpeedTreeWindManagerPtr();
// Made and removed by the terrain library's wiring row; tests call them directly.
void InitializeSpeedTreeWind();
void CleanupSpeedTreeWind();
// The function the manager fills the player loop's SpeedTree wind slot with.
void SpeedTreeWindUpdateCallback();
const int32_t kSpeedTreeWindPlayerLoopSlot = 59;

// The wind properties of a tree renderer's sheet: "_WindEnabled", then the fifteen shader vectors
// (full) or "_ST_WindVector", "_ST_WindGlobal" and "_ST_WindBranchAdherences" (reduced), packed as
// 61 or 13 floats.
void InitSpeedTreeWindProperties(ShaderPropertySheet& sheet, bool reduced);
// Writes a wind (or the calm state when null) into a sheet prepared with the same `reduced`; a
// full sheet takes the tree's own phases. Recomputes the hash.
void SetSpeedTreeWindProperties(ShaderPropertySheet& sheet, bool reduced, const SpeedTreeWind* wind, const TreeWindData& tree);
// Fills a reduced sheet from a full one; the caller recomputes the destination's hash.
void CopySpeedTreeWindPropertiesReduced(ShaderPropertySheet& destination, const ShaderPropertySheet& source);

// The same sheet steps under the names the tree code uses; billboard mode is the reduced layout.
inline void InitSpeedTreeWindState(TreeWindData& state) { state.Reset(); }
inline void SetSpeedTreeWindDefaults(ShaderPropertySheet& sheet, bool billboardMode) { InitSpeedTreeWindProperties(sheet, billboardMode); }
inline void ApplySpeedTreeWind(ShaderPropertySheet& sheet, bool billboardMode, const SpeedTreeWind* wind, const TreeWindData& state)
{
    SetSpeedTreeWindProperties(sheet, billboardMode, wind, state);
}
inline void CopySpeedTreeBillboardWind(ShaderPropertySheet& target, const ShaderPropertySheet& source) { CopySpeedTreeWindPropertiesReduced(target, source); }
