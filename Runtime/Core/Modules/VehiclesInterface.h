#pragma once
// What the 3D physics module asks of the vehicles module through GetVehicles. A vehicle is the
// module's object, which a body only carries and hands back. Every operation does nothing by
// default: the base class answers while the module is absent. Main thread only.
#include <cstdint>
#include "Runtime/Core/Modules/ModuleInterfaces.h"

namespace pk
{
class VehicleNoDrive;
}
class Collider;

class VehiclesInterface
{
public:
    virtual ~VehiclesInterface() = default;
    // Whether the step has vehicles to move or re-tag: true makes the scene simulate.
    virtual bool HasVehicleWork() { return false; }
    // The collider's shape is about to be released: no wheel may keep it as its ground.
    virtual void ForgetWheelContactsWithShape(const Collider&) {}
    // Before the scene simulates, with the same step.
    virtual void UpdateVehicles(float) {}
    // The body's mass or mass properties changed.
    virtual void UpdateSprungMasses(pk::VehicleNoDrive&, float) {}
    // The wheel of a slot (null for a free slot or past the end); slotCount gets the vehicle's
    // number of slots.
    virtual Collider* GetWheelCollider(pk::VehicleNoDrive&, uint32_t, uint32_t& slotCount)
    {
        slotCount = 0;
        return nullptr;
    }
    // A shape was attached to the body of the vehicle with this index.
    virtual void FlagVehicleDirty(int32_t) {}
    virtual void InitVehicleSDK() {}
    virtual void CreateVehicleSceneData() {}
    virtual void ReleaseVehicleSceneData() {}
    virtual void CloseVehicleSDK() {}
};

// The vehicles module's interface, or the base class's answers while the module is absent.
inline VehiclesInterface& GetVehicles()
{
    return ModuleOrNullObject(GetVehiclesInterface());
}
