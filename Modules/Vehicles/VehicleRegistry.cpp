/*
 * Keeps the list of live vehicles and steps them together. m_Vehicles and m_WheelQueries run in
 * parallel, and a vehicle's position in them is the index its body stores and its filter tags
 * carry. Removal fills the gap with the last vehicle, so an index can change; the vehicle is then
 * flagged, and UpdateVehicles rewrites its tags before casting rays. Scene data must exist before
 * an update can do its work, and vehicles must be released before the lists are closed.
 */
#include "Modules/Vehicles/VehicleRegistry.h"

#include <new>
#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/Scene.h"
#include "External/VehicleKit/VehicleKit.h"
#include "Modules/Physics/Collider.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsSetup.h"
#include "Modules/Physics/Rigidbody.h"
#include "Modules/Vehicles/WheelCollider.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// Room reserved up front in the lists, not a limit on the number of vehicles.
const uint32_t kReservedVehicles = 256;
const uint32_t kInitialRaycastCapacity = 128;
const uint32_t kRaycastSlack = 32;
const uint32_t kShapeBatch = 8;
// Bit 4 of word 2 keeps a shape out of wheel rays.
const uint32_t kExcludedFromWheelRays = 1u << 4;

// 5 slots count as 8 and 4 stay 4. AddVehicle and RemoveVehicle must both round this way, or
// m_NeededResults would drift away from the list.
uint32_t RoundUpToFour(uint32_t n) { return (n + 3u) & ~3u; }
uint32_t Tag(uint32_t index) { return (index + 1u) << 16; }
} // namespace

VehicleRegistry& GetVehicleRegistry()
{
    static VehicleRegistry s_Registry;
    return s_Registry;
}

VehicleRegistry::VehicleRegistry() : m_Vehicles(kMemPhysics), m_WheelQueries(kMemPhysics), m_Dirty(kMemPhysics), m_DirtyBits(kMemDefault) {}

VehicleRegistry::~VehicleRegistry()
{
    ReleaseSceneData();
    CloseLists();
}

int32_t AddVehicle(pk::VehicleNoDrive& vehicle, uint32_t slotCount, pk::WheelQueryResult* results)
{
    return GetVehicleRegistry().AddVehicle(vehicle, slotCount, results);
}
void RemoveVehicle(int32_t index) { GetVehicleRegistry().RemoveVehicle(index); }
void FlagVehicleDirty(int32_t index) { GetVehicleRegistry().FlagVehicleDirty(index); }

// The bit for an index keeps it from being queued again while it is waiting. Negative indices, as
// held by bodies without a vehicle, are ignored.
void VehicleRegistry::FlagVehicleDirty(int32_t index)
{
    if (index < 0)
        return;
    if (m_DirtyBits.size() <= size_t(index))
        m_DirtyBits.resize_initialized(size_t(index) + 1, false);
    if (m_DirtyBits[index])
        return;
    m_DirtyBits[index] = true;
    m_Dirty.push_back(uint32_t(index));
}

// The record keeps the pointer to results, an array that belongs to the body, so the array must
// live as long as the entry. The new index is the end of the list, and the flag makes the next
// update tag the body's shapes with it.
int32_t VehicleRegistry::AddVehicle(pk::VehicleNoDrive& vehicle, uint32_t slotCount, pk::WheelQueryResult* results)
{
    m_NeededResults += RoundUpToFour(slotCount);
    const int32_t index = int32_t(m_Vehicles.size());
    m_Vehicles.push_back(&vehicle);
    pk::VehicleWheelQueryResult record;
    record.wheelQueryResults = results;
    record.nbWheelQueryResults = slotCount;
    m_WheelQueries.push_back(record);
    FlagVehicleDirty(index);
    return index;
}

// The vehicle must still be alive here, since its slot count is read; callers free it afterwards.
// An index outside the list is ignored.
void VehicleRegistry::RemoveVehicle(int32_t index)
{
    if (index < 0 || size_t(index) >= m_Vehicles.size())
        return;
    const uint32_t slots = m_Vehicles[index]->getNbWheels();
    m_NeededResults = m_NeededResults >= RoundUpToFour(slots) ? m_NeededResults - RoundUpToFour(slots) : 0;
    const int32_t last = int32_t(m_Vehicles.size()) - 1;
    // With four vehicles, removing index 1 moves vehicle 3 into position 1 and tells its body so.
    // Its shapes and slots still carry the old tag until the next update, hence the flag.
    if (index < last)
    {
        m_Vehicles[index] = m_Vehicles[last];
        m_WheelQueries[index] = m_WheelQueries[last];
        FlagVehicleDirty(index);
        if (pk::RigidDynamic* actor = m_Vehicles[index]->getRigidDynamicActor())
            if (Rigidbody* body = static_cast<Rigidbody*>(actor->userData))
                body->vehicleIndex = index;
    }
    // The last position no longer exists, so its bit is dropped. Its number may stay queued in
    // m_Dirty, where UpdateVehicles passes over entries whose bit is clear.
    if (size_t(last) < m_DirtyBits.size())
        m_DirtyBits[last] = false;
    m_Vehicles.pop_back();
    m_WheelQueries.pop_back();
}

// Drops the pointers that wheel results hold to this shape and its actor, so that ground queries
// do not follow them later. Such a wheel counts as in the air until an update writes a new result.
void VehicleRegistry::ForgetWheelContactsWithShape(const Collider& collider)
{
    const pk::Shape* shape = collider.GetShape();
    if (!shape)
        return;
    for (pk::VehicleWheelQueryResult& record : m_WheelQueries)
        for (uint32_t i = 0; i < record.nbWheelQueryResults; ++i)
        {
            pk::WheelQueryResult& result = record.wheelQueryResults[i];
            if (result.tireContactShape != shape)
                continue;
            result.tireContactActor = nullptr;
            result.tireContactShape = nullptr;
            result.isInAir = true;
        }
}

// Writes the vehicle's tag into the body's shapes and into its wheel queries. The ray filter
// compares the two, so both sides have to change together.
void VehicleRegistry::Retag(uint32_t index)
{
    pk::VehicleNoDrive& vehicle = *m_Vehicles[index];
    const uint32_t tag = Tag(index);
    if (pk::RigidDynamic* actor = vehicle.getRigidDynamicActor())
    {
        pk::Shape* shapes[kShapeBatch];
        // Shapes are fetched eight at a time, so 20 shapes take rounds of 8, 8 and 4.
        for (uint32_t start = 0; start < actor->getNbShapes(); start += kShapeBatch)
        {
            const uint32_t count = actor->getShapes(shapes, kShapeBatch, start);
            for (uint32_t i = 0; i < count; ++i)
            {
                pk::FilterData data = shapes[i]->getQueryFilterData();
                // Only the high half is replaced; the low half holds flags, among them the one
                // that keeps a shape out of wheel rays.
                data.word2 = tag | (data.word2 & 0xFFFFu);
                shapes[i]->setQueryFilterData(data);
            }
        }
    }
    for (uint32_t slot = 0; slot < vehicle.getNbWheels(); ++slot)
    {
        pk::FilterData data = vehicle.mWheelsSimData.getSceneQueryFilterData(slot);
        data.word2 = tag | (data.word2 & 0xFFFFu);
        vehicle.mWheelsSimData.setSceneQueryFilterData(slot, data);
    }
}

// Re-tags first, then makes room, then casts the rays, then updates. Tags must be right before the
// rays go out, or a wheel could hit its own body.
void VehicleRegistry::UpdateVehicles(float step)
{
    for (uint32_t index : m_Dirty)
        if (index < m_DirtyBits.size() && m_DirtyBits[index])
        {
            m_DirtyBits[index] = false;
            if (index < m_Vehicles.size())
                Retag(index);
        }
    m_Dirty.clear();
    for (size_t i = 0; i < m_DirtyBits.size(); ++i)
        m_DirtyBits[i] = false;

    // 33 vehicles of four wheels need 132 results, more than the first 128, so the buffer grows to
    // 132 + 32 = 164. A missing buffer counts as capacity 0, so a failed allocation is tried again
    // here at the next update.
    if (GetRaycastCapacity() < m_NeededResults)
    {
        FreeBuffer();
        AllocateBuffer(m_NeededResults + kRaycastSlack);
        CreateBatchQuery();
    }
    if (m_Vehicles.empty() || !m_BatchQuery || !m_Buffer || !m_FrictionPairs)
        return;
    pk::Scene* scene = GetPhysicsScene();
    const pk::Vec3 gravity = scene ? scene->getGravity() : pk::Vec3(0.0f, -9.81f, 0.0f);
    // The rays fill the results in m_Buffer, and the update then writes each wheel's outcome into
    // its body's array through m_WheelQueries.
    pk::vehicleSuspensionRaycasts(*m_BatchQuery, uint32_t(m_Vehicles.size()), m_Vehicles.data(), m_Buffer->capacity, m_Buffer->results);
    pk::vehicleUpdates(step, gravity, *m_FrictionPairs, uint32_t(m_Vehicles.size()), m_Vehicles.data(), m_WheelQueries.data());
}

// Header, results and touches share one block, so a single free releases all three. Call
// FreeBuffer first, since m_Buffer is overwritten. On failure it stays null and UpdateVehicles
// returns before casting.
void VehicleRegistry::AllocateBuffer(uint32_t capacity)
{
    const size_t bytes = sizeof(WheelRaycastBuffer) + capacity * (sizeof(pk::RaycastQueryResult) + sizeof(pk::SceneRaycastHit));
    void* block = TOVAN_MALLOC_ALIGNED(kMemPhysics, bytes, 16);
    if (!block)
        return;
    m_Buffer = new (block) WheelRaycastBuffer();
    char* results = static_cast<char*>(block) + sizeof(WheelRaycastBuffer);
    m_Buffer->results = new (results) pk::RaycastQueryResult[capacity];
    m_Buffer->touches = new (results + capacity * sizeof(pk::RaycastQueryResult)) pk::SceneRaycastHit[capacity];
    m_Buffer->preFilter = WheelRaycastPreFilter;
    m_Buffer->capacity = capacity;
}

void VehicleRegistry::FreeBuffer()
{
    if (m_Buffer)
        TOVAN_FREE(kMemPhysics, m_Buffer);
    m_Buffer = nullptr;
    // The batch query was created with pointers into the block, so it cannot outlive it.
    if (m_BatchQuery)
        m_BatchQuery->release();
    m_BatchQuery = nullptr;
}

void VehicleRegistry::CreateBatchQuery()
{
    pk::Scene* scene = GetPhysicsScene();
    if (!scene || !m_Buffer)
        return;
    pk::BatchQueryDesc desc;
    desc.preFilterShader = WheelRaycastPreFilter;
    desc.raycastResultBuffer = m_Buffer->results;
    desc.raycastResultBufferSize = m_Buffer->capacity;
    desc.raycastTouchBuffer = m_Buffer->touches;
    desc.raycastTouchBufferSize = m_Buffer->capacity;
    m_BatchQuery = pk::BatchQuery::create(*scene, desc);
}

// Expects an empty vehicle list: the needed count restarts at 0, while the list itself is not
// cleared. An earlier buffer and friction table are released before new ones are made.
void VehicleRegistry::CreateSceneData()
{
    m_Vehicles.reserve(kReservedVehicles);
    m_WheelQueries.reserve(kReservedVehicles);
    m_Dirty.reserve(kReservedVehicles);
    m_DirtyBits.resize_initialized(kReservedVehicles, false);
    for (size_t i = 0; i < m_DirtyBits.size(); ++i)
        m_DirtyBits[i] = false;
    m_NeededResults = 0;
    FreeBuffer();
    AllocateBuffer(kInitialRaycastCapacity);
    CreateBatchQuery();
    if (m_FrictionPairs)
        m_FrictionPairs->release();
    // A table with a single surface and a single tire type is enough, because WheelTireForceModel
    // takes its friction from the wheel's curves. It must still exist, as UpdateVehicles does
    // nothing without it.
    m_FrictionPairs = pk::VehicleDrivableSurfaceToTireFrictionPairs::allocate(1, 1);
    if (m_FrictionPairs)
    {
        const pk::Material* materials[1] = {nullptr};
        const uint32_t types[1] = {0};
        m_FrictionPairs->setup(1, 1, materials, types);
    }
}

// Frees the vehicles but leaves the wheels with their slot numbers. Cleanup copes with that: it
// finds no vehicle on the body and only resets the wheel. A second call finds empty lists and null
// pointers.
void VehicleRegistry::ReleaseSceneData()
{
    FreeBuffer();
    if (m_FrictionPairs)
        m_FrictionPairs->release();
    m_FrictionPairs = nullptr;
    // A body keeps its vehicle and index until its wheels go: each is told first, so that no body
    // holds a freed vehicle whatever comes after (a new scene, the wheels' clean-up).
    for (pk::VehicleNoDrive* vehicle : m_Vehicles)
    {
        if (pk::RigidDynamic* actor = vehicle->getRigidDynamicActor())
            if (Rigidbody* body = static_cast<Rigidbody*>(actor->userData))
                if (body->vehicle == vehicle)
                {
                    body->vehicle = nullptr;
                    body->vehicleIndex = -1;
                }
        vehicle->free();
    }
    m_Vehicles.clear();
    m_WheelQueries.clear();
    m_Dirty.clear();
    m_DirtyBits.clear_dealloc();
    m_NeededResults = 0;
}

// Gives back the lists' memory but frees no vehicle, so ReleaseSceneData has to run before it.
void VehicleRegistry::CloseLists()
{
    m_Vehicles.clear_dealloc();
    m_WheelQueries.clear_dealloc();
    m_Dirty.clear_dealloc();
}

uint32_t WheelRaycastPreFilter(pk::FilterData q, pk::FilterData o, const void*, uint32_t, uint32_t&)
{
    // The tag is the vehicle index plus one in the high half. A tag of 0 means no vehicle and must
    // not match, or untagged shapes would be passed over by an untagged wheel.
    const uint32_t ownTag = q.word2 & 0xFFFF0000u;
    if (ownTag != 0 && ownTag == (o.word2 & 0xFFFF0000u))
        return pk::kQueryHitNone;
    // Words 1 and 3 hold the wheel's own pointer. The wheel is used below without a null check, so
    // a query without one has to end here.
    if (q.word1 == 0 && q.word3 == 0)
        return pk::kQueryHitNone;
    // May be null for a shape without a collider; such a shape skips the trigger and pair tests
    // and can still be hit.
    const Collider* candidate = Collider::FromFilterWords(o.word1, o.word3);
    if (candidate && candidate->SupportsTrigger() && candidate->GetIsTrigger())
        return pk::kQueryHitNone;
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        if (manager->GetIgnoreLayerCollision(int(q.word0 & 0xFFu), int(o.word0 & 0xFFu)))
            return pk::kQueryHitNone;
    const Collider* wheel = Collider::FromFilterWords(q.word1, q.word3);
    if (candidate && wheel->IsIgnoring(candidate))
        return pk::kQueryHitNone;
    // The flag counts on either side, so it can shut out one shape or silence a whole query.
    if (((q.word2 | o.word2) & kExcludedFromWheelRays) != 0)
        return pk::kQueryHitNone;
    return pk::kQueryHitBlock;
}

// ---- The interface -----------------------------------------------------------------------------

bool VehiclesInterfaceImpl::HasVehicleWork() { return GetVehicleRegistry().HasVehicleWork(); }
void VehiclesInterfaceImpl::ForgetWheelContactsWithShape(const Collider& collider) { GetVehicleRegistry().ForgetWheelContactsWithShape(collider); }
void VehiclesInterfaceImpl::UpdateVehicles(float step) { GetVehicleRegistry().UpdateVehicles(step); }
// The leading :: picks the free function; without it this method would call itself.
void VehiclesInterfaceImpl::UpdateSprungMasses(pk::VehicleNoDrive& vehicle, float totalMass) { ::UpdateSprungMasses(vehicle, totalMass); }
void VehiclesInterfaceImpl::FlagVehicleDirty(int32_t index) { GetVehicleRegistry().FlagVehicleDirty(index); }

// slotCount is written even when the slot is out of range, so a caller can learn the count from
// any call. Null also stands for a slot whose wheel has gone, as Cleanup clears the user data.
Collider* VehiclesInterfaceImpl::GetWheelCollider(pk::VehicleNoDrive& vehicle, uint32_t slot, uint32_t& slotCount)
{
    slotCount = vehicle.getNbWheels();
    if (slot >= slotCount)
        return nullptr;
    return static_cast<WheelCollider*>(vehicle.mWheelsDynData.getUserData(slot));
}

// Without a physics kit the flag stays false, and CloseVehicleSDK then leaves the vehicle kit
// alone.
void VehiclesInterfaceImpl::InitVehicleSDK()
{
    if (pk::Physics* physics = GetPhysicsSDK())
        m_SDKInitialised = pk::initVehicleSDK(*physics);
}

void VehiclesInterfaceImpl::CreateVehicleSceneData()
{
    GetVehicleRegistry().CreateSceneData();
    m_SceneData = true;
}

void VehiclesInterfaceImpl::ReleaseVehicleSceneData()
{
    GetVehicleRegistry().ReleaseSceneData();
    m_SceneData = false;
}

// Only the list memory goes here; DestroyVehiclesInterface releases the scene data, and with it
// the vehicles, beforehand.
void VehiclesInterfaceImpl::CloseVehicleSDK()
{
    GetVehicleRegistry().CloseLists();
    if (m_SDKInitialised)
        pk::closeVehicleSDK();
    m_SDKInitialised = false;
}
