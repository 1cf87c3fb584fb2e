/*
 * Answers visibility questions from a baked database: which static objects a camera sees, which
 * lights, bounds and shadow casters can be dropped, and which portals are open. Callers hold a
 * database as an opaque pointer to its bytes, which is turned back into the runtime type wherever
 * it is read. A query fills a result's index lists and occlusion buffer, sliced results are merged
 * into the first, and the light, sphere and bounds tests then read that buffer, so they must come
 * after the query. Shadow casters are tested against receiver boxes prepared beforehand.
 */
#include "Modules/OcclusionCulling/OcclusionCullingBackEnd.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include "Modules/OcclusionCulling/OcclusionCullingData.h"
#include "Modules/OcclusionCulling/OcclusionCullingSettings.h"
#include "Modules/OcclusionCulling/OcclusionPortal.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Geometry/RayQueries.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Scene/Scene.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const char* kDeprecatedMessage = "Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling data.";

// Unloading needs a mutable database while the lookup from bytes answers a const one.
pvs::Database* MutableRuntime(PVSDatabase* database) { return const_cast<pvs::Database*>(pvs::Database::FromBytes(database)); }

// Atomic because the slices of a query may fail in several jobs at once.
std::atomic<bool> s_QueryFailureLogged{false};

// A query the runtime could not answer is culled by planes alone; said once per run, because it
// would repeat every frame.
void LogQueryFailureOnce(int status)
{
    // The exchange answers the earlier value, so exactly one caller sees false and writes the
    // warning.
    if (!s_QueryFailureLogged.exchange(true))
        WarningStringFormat("Occlusion culling query failed (status %d); culling by the camera planes instead.", status);
}

pvs::IndexOutput AsOutput(OcclusionIndexList& list)
{
    // A negative capacity would turn into a huge unsigned one and let the query write past the
    // buffer.
    const int32_t capacity = list.capacity < 0 ? 0 : list.capacity;
    return pvs::IndexOutput{reinterpret_cast<uint32_t*>(list.indices), uint32_t(capacity), 0};
}

// The size is whatever count the query reported and is not clamped when stored, so readers go
// through this to stay within the entries the buffer can hold.
int32_t EffectiveSize(const OcclusionIndexList& list) { return list.size < list.capacity ? list.size : list.capacity; }

// Appends the entries of `from` that `bits` lacks to `into`, marking them.
void MergeUnique(OcclusionIndexList& into, int32_t& count, const OcclusionIndexList& from, uint32_t* bits, int32_t limit)
{
    const int32_t size = EffectiveSize(from);
    for (int32_t i = 0; i < size; ++i)
    {
        const int32_t v = from.indices[i];
        // Entries outside the limit have no bit in the set and are dropped before it is indexed.
        // Entry 37 lives in word 37 >> 5 = 1 at bit 37 & 31 = 5.
        if (v < 0 || v >= limit || ((bits[v >> 5] >> (v & 31)) & 1u) != 0)
            continue;
        bits[v >> 5] |= 1u << (v & 31);
        if (count < into.capacity)
            into.indices[count++] = v;
    }
}

// One zeroed bit for each entry, allocated from kMemTempAlloc and freed by the caller. A spare
// word keeps the allocation from being empty: 33 bits need 2 words and take 12 bytes, 0 bits take
// 4.
uint32_t* NewBitSet(int32_t bitCount)
{
    const size_t words = (size_t(bitCount < 0 ? 0 : bitCount) + 31) / 32;
    uint32_t* bits = static_cast<uint32_t*>(TOVAN_MALLOC(kMemTempAlloc, words * 4 + 4));
    std::memset(bits, 0, words * 4 + 4);
    return bits;
}

OcclusionCullingBackEnd* s_BackEnd = nullptr;

// Boxes are six floats, the minimum corner and then the maximum. fmin and fmax answer the other
// operand when one is NaN, so a NaN corner does not spoil the box built so far.
void GrowBox(float* box, const float* by)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        box[axis] = std::fmin(box[axis], by[axis]);
        box[3 + axis] = std::fmax(box[3 + axis], by[3 + axis]);
    }
}

// Ten bits spread to every third bit.
uint64_t SpreadBits(uint32_t v)
{
    // Each step moves the upper half of every group further up and masks off the copies. For 5,
    // binary 101, the bits 0 and 2 end at 0 and 6, which gives 65. The two free bits between them
    // take the other axes.
    uint64_t x = v & 0x3FFu;
    x = (x | (x << 16)) & 0x030000FFull;
    x = (x | (x << 8)) & 0x0300F00Full;
    x = (x | (x << 4)) & 0x030C30C3ull;
    x = (x | (x << 2)) & 0x09249249ull;
    return x;
}

// Merges `count` boxes into kShadowReceiverCapacity boxes of neighbours: the boxes ordered along
// a curve through their centres within `bounds`, then cut into runs of equal length.
void MergeReceivers(const float* corners, int32_t count, const float* bounds, ShadowCullingState& state)
{
    dynamic_array<uint64_t> order(kMemTempAlloc);
    order.resize_uninitialized(size_t(count));
    for (int32_t b = 0; b < count; ++b)
    {
        const float* box = corners + size_t(b) * 6;
        uint64_t key = 0;
        for (int axis = 0; axis < 3; ++axis)
        {
            const float size = bounds[3 + axis] - bounds[axis];
            // Maps the box's centre to 0..1023 within the bounds, the range ten bits can hold. A
            // flat axis has no extent to divide by and gets 0.
            float t = size > 0.0f ? ((box[axis] + box[3 + axis]) * 0.5f - bounds[axis]) / size * 1023.0f : 0.0f;
            // The comparison is false for NaN, which therefore becomes 0 here and never reaches
            // the conversion to an integer, where it would be undefined.
            t = t >= 0.0f ? std::fmin(t, 1023.0f) : 0.0f;
            key |= SpreadBits(uint32_t(t)) << axis;
        }
        // The curve position fills the upper half and the box number the lower, so sorting plain
        // integers orders the boxes and still tells which is which. Equal positions fall back to
        // the box number, which keeps the result the same on every run.
        order[size_t(b)] = (key << 32) | uint32_t(b);
    }
    std::sort(order.begin(), order.end());
    for (uint32_t r = 0; r < kShadowReceiverCapacity; ++r)
    {
        // Run r covers the sorted boxes from count * r / capacity up to the next run's start, so
        // the runs leave no gap and do not overlap. The caller merges only when there are more
        // boxes than the capacity, so each run holds at least one and order[first] exists. The
        // product is taken in 64 bits so it cannot overflow.
        const size_t first = size_t(uint64_t(count) * r / kShadowReceiverCapacity);
        const size_t end = size_t(uint64_t(count) * (r + 1) / kShadowReceiverCapacity);
        float* merged = state.receivers[r];
        std::memcpy(merged, corners + size_t(uint32_t(order[first])) * 6, 6 * sizeof(float));
        for (size_t i = first + 1; i < end; ++i)
            GrowBox(merged, corners + size_t(uint32_t(order[i])) * 6);
    }
    state.receiverCount = kShadowReceiverCapacity;
}

// Whether the box swept from `caster` along `direction` (t >= 0) meets the receiver box: whether
// the ray from the origin along the direction reaches the box of receiver minus caster.
bool SweptBoxMeets(const AABB& caster, const float direction[3], const float receiver[6])
{
    const Vector3f low(receiver[0], receiver[1], receiver[2]), high(receiver[3], receiver[4], receiver[5]);
    // An inverted receiver box (the empty box) receives nothing.
    if (low.x > high.x || low.y > high.y || low.z > high.z)
        return false;
    // Subtracting the boxes subtracts the centres and adds the half sizes. A caster at height 10
    // with extent 1, over a receiver from y = -1 to 0, gives a reach centred at -10.5 with half
    // height 1.5. A ray straight down enters it at 9, the gap between the two boxes.
    const AABB reach((low + high) * 0.5f - caster.m_Center, (high - low) * 0.5f + caster.m_Extent);
    return IntersectRayAABB(Ray(Vector3f(0, 0, 0), Vector3f(direction[0], direction[1], direction[2])), reach);
}

bool CanShadowAnyReceiver(const ShadowCullingState& state, const AABB& caster)
{
    // The box around all receivers rejects most hopeless casters with one test. With no receivers
    // it is the inverted empty box, so every caster is rejected here.
    if (!SweptBoxMeets(caster, state.direction, state.receiverBounds))
        return false;
    for (uint32_t r = 0; r < state.receiverCount; ++r)
    {
        if (SweptBoxMeets(caster, state.direction, state.receivers[r]))
            return true;
    }
    return false;
}

// The data the active scene's settings name; null without settings or when it cannot be found
// or loaded.
const OcclusionCullingData* CurrentData()
{
    // Get may have to load the asset, so the result can be null even when the settings name one.
    const OcclusionCullingSettings* settings = GetOcclusionCullingSettings();
    return settings != nullptr ? settings->m_OcclusionCullingData.Get() : nullptr;
}

// Every loaded scene's settings, in the scene manager's order.
template<class Visit>
void ForEachLoadedSettings(Visit visit)
{
    SceneManager* manager = GetSceneManagerPtr();
    if (manager == nullptr)
        return;
    for (size_t i = 0; i < manager->GetSceneCount(); ++i)
    {
        const Scene* scene = manager->GetSceneAt(i);
        if (scene == nullptr || !scene->IsLoaded())
            continue;
        // The slot holds a plain Object, so its type is checked before the cast.
        Object* object = scene->GetSettingsObject(kOcclusionCullingSettingsSlot);
        if (object != nullptr && object->Is<OcclusionCullingSettings>())
            visit(static_cast<const OcclusionCullingSettings&>(*object));
    }
}
} // namespace

PVSDatabase* OcclusionCullingBackEnd::LoadPVSDatabase(const void* bytes, size_t count)
{
    pvs::LoadStatus status;
    pvs::Database* database = pvs::Database::Load(bytes, count, &status);
    if (status == pvs::kLoadDeprecated)
        WarningString(kDeprecatedMessage);
    // The handle given out is the address of the database's own bytes, not of the caller's input.
    // It goes back to UnloadPVSDatabase to be released.
    return database != nullptr ? static_cast<PVSDatabase*>(const_cast<void*>(database->GetBytes())) : nullptr;
}

void OcclusionCullingBackEnd::UnloadPVSDatabase(PVSDatabase* database) { pvs::Database::Unload(MutableRuntime(database)); }

uint32_t OcclusionCullingBackEnd::GetPVSDatabaseSize(const PVSDatabase* database)
{
    return database != nullptr ? ::ToRuntime(database)->GetSize() : 0;
}

int32_t OcclusionCullingBackEnd::GetStaticObjectCount(const PVSDatabase* database)
{
    return database != nullptr ? int32_t(::ToRuntime(database)->GetStaticObjectCount()) : 0;
}

uint32_t OcclusionCullingBackEnd::GetStaticObjectUserID(const PVSDatabase* database, int32_t object)
{
    const pvs::Database* db = ::ToRuntime(database);
    // An object number out of range answers kNoUserID, so callers may pass numbers they have not
    // checked.
    if (db == nullptr || object < 0 || uint32_t(object) >= db->GetStaticObjectCount())
        return pvs::kNoUserID;
    return db->GetStaticObjectUserID(uint32_t(object));
}

ShadowCullingState* OcclusionCullingBackEnd::CreateShadowCullingState()
{
    // The memory is raw: the receiver boxes and their bounds hold garbage until
    // PrepareShadowCullingState writes them. Clearing prepared keeps CullShadowCasters from
    // reading them before that.
    void* memory = TOVAN_MALLOC_ALIGNED(kMemTempAlloc, kShadowCullingStateBytes, 16);
    ShadowCullingState* state = static_cast<ShadowCullingState*>(memory);
    state->cameraBuffer = nullptr;
    state->direction[0] = state->direction[1] = state->direction[2] = 0.0f;
    state->prepared = 0;
    state->receiverCount = 0;
    return state;
}

void OcclusionCullingBackEnd::DestroyShadowCullingState(ShadowCullingState* state)
{
    if (state != nullptr)
        TOVAN_FREE(kMemTempAlloc, state);
}

OcclusionBuffer* OcclusionCullingBackEnd::GetOcclusionBuffer(OcclusionQueryResult* result) { return result != nullptr ? result->buffer : nullptr; }

OcclusionQueryResult* OcclusionCullingBackEnd::CreateQueryResult(const PVSDatabase* database, int32_t* indexBuffer, MemLabelIdentifier label)
{
    const pvs::Database* db = ::ToRuntime(database);
    // Without a database both lists get capacity 0, but the result is still complete and is
    // destroyed like any other.
    const int32_t objectCount = db != nullptr ? int32_t(db->GetStaticObjectCount()) : 0;
    const int32_t cellCount = db != nullptr ? int32_t(db->GetCellCount()) : 0;
    if (indexBuffer == nullptr)
        indexBuffer = static_cast<int32_t*>(TOVAN_MALLOC_ALIGNED(kMemTempJobAlloc, size_t(objectCount) * 4 + 4, 16));
    // The four spare bytes keep the buffer from being empty when there are no cells.
    int32_t* cellBuffer = static_cast<int32_t*>(TOVAN_MALLOC_ALIGNED(label, size_t(cellCount) * 4 + 4, 16));
    OcclusionIndexList* objects = new (TOVAN_MALLOC_ALIGNED(label, sizeof(OcclusionIndexList), 16)) OcclusionIndexList();
    objects->indices = indexBuffer;
    // The capacity is the database's object count, so an index buffer passed in must have room for
    // that many entries.
    objects->capacity = objectCount;
    OcclusionBuffer* buffer = static_cast<OcclusionBuffer*>(TOVAN_MALLOC_ALIGNED(label, sizeof(OcclusionBuffer), 16));
    pvs::InitOcclusionBuffer(buffer->data);
    OcclusionQueryResult* result = static_cast<OcclusionQueryResult*>(TOVAN_MALLOC_ALIGNED(label, sizeof(OcclusionQueryResult), 16));
    OcclusionIndexList* cells = new (TOVAN_MALLOC_ALIGNED(label, sizeof(OcclusionIndexList), 16)) OcclusionIndexList();
    cells->indices = cellBuffer;
    cells->capacity = cellCount;
    result->objects = objects;
    result->cells = cells;
    result->buffer = buffer;
    result->cellBuffer = cellBuffer;
    return result;
}

void OcclusionCullingBackEnd::DestroyQueryResult(OcclusionQueryResult* result, bool freeIndexBuffer, MemLabelIdentifier label)
{
    if (result == nullptr)
        return;
    // Only a buffer made by CreateQueryResult may be freed here; one the caller passed in stays
    // the caller's. This comes first because the pointer is read through the object list freed
    // below.
    if (freeIndexBuffer)
        TOVAN_FREE(label, result->objects->indices);
    TOVAN_FREE(label, result->cellBuffer);
    TOVAN_FREE(label, result->objects);
    TOVAN_FREE(label, result->buffer);
    // The pointer is taken out before the result that holds it is freed.
    OcclusionIndexList* cells = result->cells;
    TOVAN_FREE(label, result);
    TOVAN_FREE(label, cells);
}

void OcclusionCullingBackEnd::SetPortalState(const PVSDatabase* database, PortalStateBits* states, int32_t portal, bool open)
{
    const pvs::Database* db = ::ToRuntime(database);
    if (db == nullptr)
        return;
    // A negative portal becomes a large unsigned number, so the one comparison below rejects it
    // too.
    const uint32_t index = uint32_t(portal);
    if (index >= db->GetPortalCount())
    {
        ErrorString("Invalid portal index");
        return;
    }
    // The index is checked first, so a wrong one is reported even when there are no states to
    // change.
    if (states == nullptr)
        return;
    // Portal 37 is bit 5 of word 1. This is a plain read and write of a word shared by 32 portals,
    // so two threads must not change states at once.
    if (open)
        states[index >> 5] |= 1u << (index & 31);
    else
        states[index >> 5] &= ~(1u << (index & 31));
}

PortalStateBits* OcclusionCullingBackEnd::CreatePortalStates(const PVSDatabase* database)
{
    const pvs::Database* db = ::ToRuntime(database);
    const OcclusionCullingData* current = CurrentData();
    if (db == nullptr || current == nullptr)
        return nullptr;
    const uint32_t portalCount = db->GetPortalCount();
    // The renderer binding of the same rebuild has reported the entries it leaves out.
    const uint32_t staticRenderers = current->GetStaticRendererCount(false);
    // Instance ids of the portals by their number across all baked scenes. Scenes may come in any
    // order, so the table only grows, and numbers no loaded scene fills stay kInstanceIDNone.
    dynamic_array<int32_t> table(kMemTempAlloc);
    bool refused = false;
    ForEachLoadedSettings([&](const OcclusionCullingSettings& settings) {
        const OcclusionCullingData* data = settings.m_OcclusionCullingData.Get();
        const OcclusionScene* entry = data != nullptr ? data->FindScene(settings.m_SceneGUID) : nullptr;
        if (entry == nullptr)
            return;
        // The range comes from the file: it must lie inside the database's portals, or the table
        // would grow by whatever the file says.
        const int64_t first = entry->indexPortals;
        const int64_t end = first + int64_t(settings.m_Portals.size());
        if (first < 0 || end > int64_t(portalCount))
        {
            refused = true;
            return;
        }
        if (table.size() < size_t(end))
            table.resize_initialized(size_t(end), kInstanceIDNone);
        for (size_t j = 0; j < settings.m_Portals.size(); ++j)
            table[size_t(first) + j] = settings.m_Portals[j].GetInstanceID();
    });
    // Reported once after the visit, however many scenes were refused; the portals of the other
    // scenes are still bound.
    if (refused)
        ErrorString("Occlusion culling settings list portals outside the baked data's portals; those portals are not bound.");
    if (portalCount == 0 || table.empty())
        return nullptr;
    const size_t words = (size_t(portalCount) + 31) / 32;
    // The caller owns the bits. They start at zero, so a portal whose object is not found is left
    // not open.
    PortalStateBits* bits = static_cast<PortalStateBits*>(TOVAN_MALLOC_ALIGNED(kMemCulling, words * 4, 16));
    std::memset(bits, 0, words * 4);
    for (uint32_t i = 0; i < portalCount; ++i)
    {
        // Portal user ids follow those of the static renderers: with 100 renderers, user id 103 is
        // entry 3 of the table. An id below 100 wraps to a huge number and fails the range check.
        const uint32_t u = db->GetPortalUserID(i) - staticRenderers;
        if (u >= table.size())
            continue;
        Object* object = FindObjectInIdMap(table[u]);
        if (object == nullptr || !object->Is<OcclusionPortal>())
            continue;
        OcclusionPortal& portal = static_cast<OcclusionPortal&>(*object);
        // The portal is given its number in the database, which is also its bit, not its place in
        // the table.
        portal.SetPortalIndex(int32_t(i));
        if (portal.GetEffectiveOpen())
            bits[i >> 5] |= 1u << (i & 31);
    }
    return bits;
}

void OcclusionCullingBackEnd::CullLights(const OcclusionLightCullingJobData& data, OcclusionJobRange& range)
{
    const OcclusionCullingOutput* output = data.parameters != nullptr ? data.parameters->output : nullptr;
    // Without an occlusion result the range is left as it is and every light stays.
    if (output == nullptr || !output->useOcclusion || output->result == nullptr || range.count <= 0)
        return;
    const pvs::OcclusionBuffer& buffer = output->result->buffer->data;
    // The survivors are packed into the same range. The write position never passes the read
    // position, so no light is overwritten before it is read.
    int32_t* lights = data.lightIndices + range.start;
    // Sized for the case that no light in the range is flagged.
    int32_t* unflagged = static_cast<int32_t*>(TOVAN_MALLOC(kMemTempJobAlloc, size_t(range.count) * 4));
    int64_t kept = 0, unflaggedCount = 0;
    for (int64_t i = 0; i < range.count; ++i)
    {
        const int32_t light = lights[i];
        const float* s = data.lightSpheres + size_t(light) * 4;
        // The test uses the box around the sphere, which is larger, so a light may stay although
        // its sphere is hidden.
        const float lo[3] = {s[0] - s[3], s[1] - s[3], s[2] - s[3]};
        const float hi[3] = {s[0] + s[3], s[1] + s[3], s[2] + s[3]};
        if (!pvs::IsBoxVisible(buffer, lo, hi))
            continue;
        if (data.lightFlags[light] != 0)
            lights[kept++] = light;
        else
            unflagged[unflaggedCount++] = light;
    }
    // The light query: a flagged light stays when its sphere reaches a cell the camera sees. Its
    // box test above already asked that of the frusta, so the cell list keeps what passed.
    std::memcpy(lights + kept, unflagged, size_t(unflaggedCount) * 4);
    TOVAN_FREE(kMemTempJobAlloc, unflagged);
    // The range now holds the flagged lights first and then the others, each group in its earlier
    // order.
    range.count = kept + unflaggedCount;
}

int32_t OcclusionCullingBackEnd::CullShadowCasters(const OcclusionShadowCasterJobData& data, const OcclusionJobRange& range, int32_t jobIndex)
{
    if (data.output == nullptr || range.count <= 0)
        return 0;
    int64_t first = 0, end = range.count;
    if (data.listIndex == 0)
    {
        // The static casters of this job's share of the range.
        const int64_t jobs = range.jobCount < 1 ? 1 : range.jobCount;
        // Multiplying before dividing spreads the remainder without gaps or overlaps: 10 casters
        // in 3 jobs give 0 to 3, 3 to 6 and 6 to 10.
        first = range.count * jobIndex / jobs;
        end = range.count * (jobIndex + 1) / jobs;
    }
    // Any list number outside the array has no boxes to test, and its casters are all kept.
    const bool knownList = data.listIndex >= 0 && data.listIndex < int32_t(sizeof(data.parameters->listBounds) / sizeof(data.parameters->listBounds[0]));
    const AABB* bounds = data.parameters != nullptr && knownList ? data.parameters->listBounds[data.listIndex] : nullptr;
    // Without the light's receivers or the list's boxes nothing can be ruled out.
    const bool test = bounds != nullptr && data.state != nullptr && data.state->prepared != 0;
    int32_t size = 0;
    for (int64_t i = first; i < end; ++i)
    {
        const int64_t node = range.start + i;
        if (!test || CanShadowAnyReceiver(*data.state, bounds[node]))
            data.output[range.start + size++] = int32_t(node);
    }
    return size;
}

void OcclusionCullingBackEnd::CombineQueryResults(OcclusionCullingOutput& output, const PVSDatabase* database, OcclusionQueryResult* const* results,
                                                  int32_t count)
{
    // Later results are read without a null check, so the caller leaves out empty ones, as
    // MergeQueryContexts does.
    if (count <= 0 || results == nullptr || results[0] == nullptr)
        return;
    OcclusionQueryResult& first = *results[0];
    output.staticVisible.size = EffectiveSize(*first.objects);
    // A single result has nothing to merge; its size has just been clamped to the capacity.
    if (count <= 1)
        return;
    // The capacity equals the object count, so it also bounds the valid object numbers.
    uint32_t* objectBits = NewBitSet(output.staticVisible.capacity);
    int32_t merged = output.staticVisible.size;
    // The first result's own entries are marked before the others are merged: {2, 5} followed by
    // {5, 7} becomes {2, 5, 7}.
    for (int32_t i = 0; i < merged; ++i)
    {
        const int32_t v = output.staticVisible.indices[i];
        if (v >= 0 && v < output.staticVisible.capacity)
            objectBits[v >> 5] |= 1u << (v & 31);
    }
    for (int32_t r = 1; r < count; ++r)
        MergeUnique(output.staticVisible, merged, *results[r]->objects, objectBits, output.staticVisible.capacity);
    output.staticVisible.size = merged;
    // The first result gets the merged size as well, which is right only while the output shares
    // its index buffer, as MergeQueryContexts arranges. Later readers of the result then see the
    // merged list.
    first.objects->size = merged;

    const pvs::Database* db = ::ToRuntime(database);
    const int32_t cellCount = db != nullptr ? int32_t(db->GetCellCount()) : 0;
    uint32_t* cellBits = NewBitSet(cellCount);
    int32_t cells = EffectiveSize(*first.cells);
    for (int32_t i = 0; i < cells; ++i)
    {
        const int32_t v = first.cells->indices[i];
        if (v >= 0 && v < cellCount)
            cellBits[v >> 5] |= 1u << (v & 31);
    }
    for (int32_t r = 1; r < count; ++r)
        MergeUnique(*first.cells, cells, *results[r]->cells, cellBits, cellCount);
    first.cells->size = cells;
    for (int32_t r = 1; r < count; ++r)
        pvs::MergeOcclusionBuffers(first.buffer->data, results[r]->buffer->data);
    TOVAN_FREE(kMemTempAlloc, objectBits);
    TOVAN_FREE(kMemTempAlloc, cellBits);
}

bool OcclusionCullingBackEnd::QueryPortalVisibility(OcclusionQueryResult* result, const OcclusionQueryParameters& parameters, uint32_t, int32_t jobIndex,
                                                    int32_t jobCount)
{
    // True means the query was not answered and the caller has to cull by planes.
    if (result == nullptr)
        return true;
    // Each call has its own work area, so slices with separate results share no scratch memory.
    void* workArea = TOVAN_MALLOC_NULL(kMemTempJobAlloc, pvs::kQueryWorkAreaBytes);
    if (workArea == nullptr)
    {
        LogQueryFailureOnce(-1);
        return true;
    }
    pvs::QueryInput input{};
    input.database = ::ToRuntime(parameters.database);
    input.portalBits = parameters.portalStates;
    input.planes = parameters.planes;
    input.planeCount = parameters.planeCount;
    std::memcpy(input.cameraPosition, parameters.cameraPosition, sizeof(input.cameraPosition));
    input.jobIndex = jobIndex;
    input.jobCount = jobCount;
    pvs::IndexOutput objects = AsOutput(*result->objects);
    pvs::IndexOutput cells = AsOutput(*result->cells);
    const pvs::QueryStatus status = pvs::RunQuery(input, objects, cells, result->buffer->data, workArea);
    TOVAN_FREE(kMemTempJobAlloc, workArea);
    // The query counted in local copies of the lists, so the sizes have to be carried back. This
    // happens on failure too, and the lists then mean nothing unless the return value is checked.
    result->objects->size = int32_t(objects.size);
    result->cells->size = int32_t(cells.size);
    if (status == pvs::kQueryOK)
        return false;
    // kQueryCannotServe is an expected answer for some cameras and is not worth a warning; the
    // caller still gets true.
    if (status != pvs::kQueryCannotServe)
        LogQueryFailureOnce(int(status));
    return true;
}

int32_t OcclusionCullingBackEnd::PrepareShadowCullingState(ShadowCullingState* state, const OcclusionQueryResult* cameraResult,
                                                           const OcclusionQueryParameters&, const float direction[3], const float* boxCorners, int32_t boxCount)
{
    if (state == nullptr)
        return 0;
    // The buffer is borrowed: it still belongs to the camera's result, and destroying the state
    // does not free it.
    state->cameraBuffer = cameraResult != nullptr ? cameraResult->buffer : nullptr;
    std::memcpy(state->direction, direction, sizeof(state->direction));
    state->receiverCount = 0;
    // An inverted box is the neutral start for GrowBox, as the first receiver replaces every
    // bound. With no receivers it stays inverted and SweptBoxMeets rejects it.
    const float empty[6] = {INFINITY, INFINITY, INFINITY, -INFINITY, -INFINITY, -INFINITY};
    std::memcpy(state->receiverBounds, empty, sizeof(empty));
    const int32_t count = boxCorners != nullptr && boxCount > 0 ? boxCount : 0;
    for (int32_t b = 0; b < count; ++b)
        GrowBox(state->receiverBounds, boxCorners + size_t(b) * 6);
    // Boxes that fit are copied unchanged. Beyond the capacity neighbours are joined, which may
    // keep casters that are not needed but drops none that is, since each merged box encloses its
    // members.
    if (uint32_t(count) <= kShadowReceiverCapacity)
    {
        if (count != 0)
            std::memcpy(state->receivers, boxCorners, size_t(count) * 6 * sizeof(float));
        state->receiverCount = uint32_t(count);
    }
    else
    {
        MergeReceivers(boxCorners, count, state->receiverBounds, *state);
    }
    // A light without a direction cannot say where shadows fall.
    state->prepared = direction[0] != 0.0f || direction[1] != 0.0f || direction[2] != 0.0f ? 1u : 0u;
    return 0;
}

void OcclusionCullingBackEnd::CullBoundsIndices(const AABB* bounds, const OcclusionBuffer* buffer, int32_t* indices, int32_t& count)
{
    // Packs the visible indices to the front in their earlier order. Entries past the new count
    // are stale.
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        if (pvs::IsAABBVisible(buffer->data, bounds[indices[i]]))
            indices[kept++] = indices[i];
    }
    count = kept;
}

void OcclusionCullingBackEnd::CullSpheres(const float* spheres, const OcclusionBuffer* buffer, int32_t first, int32_t end, uint8_t* states, uint8_t mask,
                                          bool clearWhenHidden)
{
    for (int32_t i = first; i < end; ++i)
    {
        const float* s = spheres + size_t(i) * 4;
        const float lo[3] = {s[0] - s[3], s[1] - s[3], s[2] - s[3]};
        const float hi[3] = {s[0] + s[3], s[1] + s[3], s[2] + s[3]};
        // Sets the mask's bits for a visible sphere and leaves the others alone: state 5 with mask
        // 2 becomes 7. A hidden one loses them only with clearWhenHidden; otherwise bits set by an
        // earlier call survive.
        if (pvs::IsBoxVisible(buffer->data, lo, hi))
            states[i] |= mask;
        else if (clearWhenHidden)
            states[i] &= uint8_t(~mask);
    }
}

PVSDatabase* OcclusionCullingBackEnd::GetCurrentOcclusionData()
{
    const OcclusionCullingData* data = CurrentData();
    return data != nullptr ? data->GetDatabase() : nullptr;
}

void OcclusionCullingBackEnd::CollectStaticRendererIDs(PVSDatabase* database, dynamic_array<int32_t>& ids)
{
    // Cleared before the checks, so every early return leaves an empty list rather than old ids.
    ids.clear();
    const OcclusionCullingData* current = CurrentData();
    if (database == nullptr || current == nullptr || current->GetDatabase() != database)
        return;
    const uint32_t total = current->GetStaticRendererCount();
    // Entry i belongs to static renderer i of the baked data. Renderers of scenes that are not
    // loaded keep kInstanceIDNone, so the numbering has no shifts.
    ids.resize_initialized(total, kInstanceIDNone);
    ForEachLoadedSettings([&](const OcclusionCullingSettings& settings) {
        // Renderers bind only to the active scene's data: a scene naming another asset stays dynamic.
        if (settings.m_OcclusionCullingData.Get() != current)
            return;
        const OcclusionScene* entry = current->FindScene(settings.m_SceneGUID);
        // An entry with a negative field was reported when the total was counted.
        if (entry == nullptr || entry->indexRenderers < 0 || entry->sizeRenderers < 0)
            return;
        for (size_t j = 0; j < settings.m_StaticRenderers.size(); ++j)
        {
            // A scene whose entry starts at 10 and lists 3 renderers fills 10 to 12. Its list may
            // be longer than the bake expected, and the check against the total stops it from
            // writing past the end.
            const uint64_t index = uint64_t(entry->indexRenderers) + j;
            if (index >= total)
                break;
            ids[size_t(index)] = settings.m_StaticRenderers[j].GetInstanceID();
        }
    });
}

void OcclusionCullingBackEnd::UnbindAllPortals() { OcclusionPortal::UnbindAll(); }

void CreateOcclusionCullingBackEnd()
{
    void* memory = TOVAN_MALLOC_ALIGNED(kMemCulling, sizeof(OcclusionCullingBackEnd), 16);
    // The object is built in memory from the engine's allocator and published only once it is
    // complete.
    s_BackEnd = new (memory) OcclusionCullingBackEnd();
    SetOcclusionCullingInterface(s_BackEnd);
}

void DestroyOcclusionCullingBackEnd()
{
    // Unpublished before it is destroyed, so nobody can fetch the interface while it is going
    // away. This also runs when no back end was made.
    SetOcclusionCullingInterface(nullptr);
    if (s_BackEnd == nullptr)
        return;
    // Placement new pairs with an explicit destructor call; the memory then goes back under the
    // label it came from.
    s_BackEnd->~OcclusionCullingBackEnd();
    TOVAN_FREE(kMemCulling, s_BackEnd);
    s_BackEnd = nullptr;
}
