#pragma once
// Every vehicle of the scene, in one list whose positions are the vehicle indices the bodies
// keep, with the wheels' query records beside it; the step that re-tags flagged vehicles, casts
// the suspension rays and updates all vehicles; and the ray filter that keeps a wheel off its own
// vehicle. Main thread only.
#include <algorithm>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "External/VehicleKit/VehicleKit.h"
#include "Runtime/Core/Modules/VehiclesInterface.h"

namespace pk
{
class BatchQuery;
class VehicleDrivableSurfaceToTireFrictionPairs;
class VehicleNoDrive;
struct FilterData;
struct RaycastQueryResult;
struct SceneRaycastHit;
struct VehicleWheelQueryResult;
struct WheelQueryResult;
}

// The block of ray results the batch writes into: a header, then capacity results and capacity
// touches.
struct WheelRaycastBuffer
{
    pk::RaycastQueryResult* results = nullptr;
    pk::SceneRaycastHit* touches = nullptr;
    uint32_t (*preFilter)(pk::FilterData, pk::FilterData, const void*, uint32_t, uint32_t&) = nullptr;
    void* postFilter = nullptr;
    uint32_t reserved = 0;
    uint32_t capacity = 0;
};

class VehicleRegistry
{
public:
    VehicleRegistry();
    ~VehicleRegistry();

    bool HasVehicleWork() const { return !m_Dirty.empty() || !m_Vehicles.empty(); }
    void ForgetWheelContactsWithShape(const Collider& collider);
    void UpdateVehicles(float step);
    void FlagVehicleDirty(int32_t index);
    int32_t AddVehicle(pk::VehicleNoDrive& vehicle, uint32_t slotCount, pk::WheelQueryResult* results);
    void RemoveVehicle(int32_t index);
    void CreateSceneData();
    void ReleaseSceneData();
    void CloseLists();

    uint32_t GetVehicleCount() const { return uint32_t(m_Vehicles.size()); }
    pk::VehicleNoDrive* GetVehicle(uint32_t index) const { return m_Vehicles[index]; }
    uint32_t GetNeededResultCount() const { return m_NeededResults; }
    uint32_t GetRaycastCapacity() const { return m_Buffer ? m_Buffer->capacity : 0; }
    uint32_t GetDirtyCount() const { return uint32_t(m_Dirty.size()); }
    // For inspection: how many vehicles the vehicle, wheel-query and step lists all hold without
    // growing.
    uint32_t GetListRoom() const { return uint32_t(std::min({m_Vehicles.capacity(), m_WheelQueries.capacity(), m_Dirty.capacity()})); }

private:
    void AllocateBuffer(uint32_t capacity);
    void FreeBuffer();
    void CreateBatchQuery();
    void Retag(uint32_t index);

    dynamic_array<pk::VehicleNoDrive*> m_Vehicles;
    dynamic_array<pk::VehicleWheelQueryResult> m_WheelQueries;
    dynamic_array<uint32_t> m_Dirty;
    dynamic_array<bool> m_DirtyBits;
    uint32_t m_NeededResults = 0;
    WheelRaycastBuffer* m_Buffer = nullptr;
    pk::BatchQuery* m_BatchQuery = nullptr;
    pk::VehicleDrivableSurfaceToTireFrictionPairs* m_FrictionPairs = nullptr;
};

// The module's one registry.
VehicleRegistry& GetVehicleRegistry();

// What the wheels call; they forward to the registry.
int32_t AddVehicle(pk::VehicleNoDrive& vehicle, uint32_t slotCount, pk::WheelQueryResult* results);
void RemoveVehicle(int32_t index);
void FlagVehicleDirty(int32_t index);
// Each enabled slot's wheel re-reads its offsets; then the slots share the mass.
void UpdateSprungMasses(pk::VehicleNoDrive& vehicle, float totalMass);

// The wheel ray's filter: no hit on the wheel's own vehicle, on triggers, on layers or collider
// pairs that do not collide, or on shapes flagged out of wheel rays.
uint32_t WheelRaycastPreFilter(pk::FilterData queryData, pk::FilterData objectData, const void* constantBlock, uint32_t constantBlockSize,
                               uint32_t& hitFlags);

// The interface the physics module calls.
class VehiclesInterfaceImpl : public VehiclesInterface
{
public:
    bool HasVehicleWork() override;
    void ForgetWheelContactsWithShape(const Collider& collider) override;
    void UpdateVehicles(float step) override;
    void UpdateSprungMasses(pk::VehicleNoDrive& vehicle, float totalMass) override;
    Collider* GetWheelCollider(pk::VehicleNoDrive& vehicle, uint32_t slot, uint32_t& slotCount) override;
    void FlagVehicleDirty(int32_t index) override;
    void InitVehicleSDK() override;
    void CreateVehicleSceneData() override;
    void ReleaseVehicleSceneData() override;
    void CloseVehicleSDK() override;

    bool IsSDKInitialised() const { return m_SDKInitialised; }
    bool HasSceneData() const { return m_SceneData; }

private:
    bool m_SDKInitialised = false;
    bool m_SceneData = false;
};
