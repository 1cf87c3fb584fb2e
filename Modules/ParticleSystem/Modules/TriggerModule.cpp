// The trigger module's settings, stored form and property rows, the main-thread resolution of its
// collider slots, and the per-step test with its actions.
#include "Modules/ParticleSystem/Modules/TriggerModule.h"
#include <algorithm>
#include <immintrin.h>
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Modules/CurvePropertyRows.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/Core/Modules/Physics2DModuleInterface.h"
// The interface names the hit record in an array: it must be complete first.
#include "Runtime/Geometry/RaycastHit.h"
#include "Runtime/Core/Modules/RaycastInterface.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Transfer/Transfer.h"

void TriggerModule::Reset()
{
    m_Enabled = false;
    inside = kTriggerActionKill;
    outside = kTriggerActionIgnore;
    enter = kTriggerActionIgnore;
    exit = kTriggerActionIgnore;
    radiusScale = 1.0f;
}

void TriggerModule::CheckConsistency()
{
    // NaN fails the test and takes the floor too.
    if (!(radiusScale >= kMinRadiusScale))
        radiusScale = kMinRadiusScale;
}

template<class TransferFunction>
void TriggerModule::Transfer(TransferFunction& transfer)
{
    ParticleModule::Transfer(transfer);
    // These names are the keys of the stored form. The table needs one name per slot: a higher
    // kTriggerColliderSlots without new names would leave null entries.
    static const char* const kSlotNames[kTriggerColliderSlots] = {"collisionShape0", "collisionShape1", "collisionShape2", "collisionShape3",
        "collisionShape4", "collisionShape5"};
    for (int i = 0; i < kTriggerColliderSlots; ++i)
        transfer.Transfer(collisionShapes[i], kSlotNames[i]);
    TRANSFER(inside);
    TRANSFER(outside);
    TRANSFER(enter);
    TRANSFER(exit);
    TRANSFER(radiusScale);
}

// Instantiated here for every transfer kind: the slot references need the Component class.
#define INSTANTIATE_TRIGGER_TRANSFER(Kind, ...) template void TriggerModule::Transfer(Kind&);
TOVAN_FOR_EACH_TRANSFER_KIND(INSTANTIATE_TRIGGER_TRANSFER)
#undef INSTANTIATE_TRIGGER_TRANSFER

// ---- Collider slots ----------------------------------------------------------------------------

namespace
{
// The physics modules register these classes; a kind whose module is absent has no type. Looked
// up per call (once per system and frame), so a registration made later is seen.
const RTTI* ColliderType()
{
    return FindTypeByName("Collider");
}

const RTTI* Collider2DType()
{
    return FindTypeByName("Collider2D");
}
} // namespace

// Packs the colliders it finds by kind, so an index in `out` is not a slot number: if only slots 0
// and 3 lead to 3D colliders, these become colliders3D[0] and colliders3D[1]. Two slots that name
// the same game object list its collider twice.
void TriggerModule::ResolveColliders(TriggerColliders& out) const
{
    out = TriggerColliders();
    const RTTI* type3D = ColliderType();
    const RTTI* type2D = Collider2DType();
    for (const PPtr<Component>& slot : collisionShapes)
    {
        // Only what is loaded: nothing is read from disk for a slot.
        Object* object = FindObjectInIdMap(slot.GetInstanceID());
        // The id may belong to an object of another class, so the type is checked before the
        // static_cast below.
        if (object == nullptr || !object->Is<Component>())
            continue;
        GameObject* go = static_cast<Component*>(object)->GetGameObjectPtr();
        if (go == nullptr)
            continue;
        // The first collider of either kind ends the search. A slot therefore adds at most one
        // entry, which keeps both counts within the six places of the arrays.
        for (size_t c = 0; c < go->GetComponentCount(); ++c)
        {
            Component& component = go->GetComponentAtIndex(c);
            if (type3D != nullptr && component.IsDerivedFrom(type3D))
            {
                out.ids3D[out.count3D] = component.GetInstanceID();
                // The cast keeps the address as it is, so it relies on the Component part lying at
                // the start of the collider object.
                out.colliders3D[out.count3D++] = reinterpret_cast<Collider*>(&component);
                break;
            }
            if (type2D != nullptr && component.IsDerivedFrom(type2D))
            {
                out.ids2D[out.count2D] = component.GetInstanceID();
                out.colliders2D[out.count2D++] = reinterpret_cast<Collider2D*>(&component);
                break;
            }
        }
    }
}

// ---- The test ------------------------------------------------------------------------------------

namespace
{
// 512 chunks of 144 bytes: a batch and its entries fit in a core's second-level cache.
constexpr size_t kChunksPerBatch = 512;

// The sizes a radius is taken from: the current ones when the size modules write them.
struct SizeSource
{
    const float* x;
    const float* y;
    const float* z;  // y and z null without three-dimensional sizes

    explicit SizeSource(const ParticleSystemParticles& particles)
    {
        const bool current = particles.UsesSize();
        x = particles.Channel(current ? kParticleSizeX : kParticleStartSizeX);
        y = particles.UsesSize3D() ? particles.Channel(current ? kParticleSizeY : kParticleStartSizeY) : nullptr;
        z = particles.UsesSize3D() ? particles.Channel(current ? kParticleSizeZ : kParticleStartSizeZ) : nullptr;
    }
    float Largest(size_t i) const { return y != nullptr ? std::max(x[i], std::max(y[i], z[i])) : x[i]; }
};

// Four particles per chunk straight from the buffer's arrays, which are padded to a multiple of
// four; the spare lanes of the last chunk are then made copies of its lane 0.
void FillChunks(const ParticleSystemParticles& particles, size_t begin, float dt, float radiusScale, ParticleTriggerChunk* chunks, size_t chunkCount)
{
    const size_t count = particles.GetCount();
    const float* p[3] = {particles.Channel(kParticlePositionX), particles.Channel(kParticlePositionY), particles.Channel(kParticlePositionZ)};
    const float* v[3] = {particles.Channel(kParticleVelocityX), particles.Channel(kParticleVelocityY), particles.Channel(kParticleVelocityZ)};
    const float* a[3] = {particles.Channel(kParticleAnimatedVelocityX), particles.Channel(kParticleAnimatedVelocityY),
        particles.Channel(kParticleAnimatedVelocityZ)};
    const SizeSource sizes(particles);
    const __m128 step = _mm_set1_ps(dt);
    // Sizes are diameters, hence the half: size 2 at scale 1 gives radius 1.
    const __m128 halfScale = _mm_set1_ps(radiusScale * 0.5f);
    const __m128i laneOffsets = _mm_setr_epi32(0, 1, 2, 3);
    for (size_t c = 0; c < chunkCount; ++c)
    {
        ParticleTriggerChunk& chunk = chunks[c];
        const size_t i = begin + 4 * c;
        float* start[3] = {chunk.startX, chunk.startY, chunk.startZ};
        float* end[3] = {chunk.endX, chunk.endY, chunk.endZ};
        for (int axis = 0; axis < 3; ++axis)
        {
            // Aligned loads need a 16-byte boundary, so with channels aligned that way `begin` has
            // to be a multiple of four.
            const __m128 position = _mm_load_ps(p[axis] + i);
            const __m128 velocity = _mm_add_ps(_mm_load_ps(v[axis] + i), _mm_load_ps(a[axis] + i));
            _mm_storeu_ps(end[axis], position);
            // The segment runs from where the particle was before this step to where it is now,
            // using both velocities. Position 10 with velocities 5 and 1 over 0.5 seconds starts
            // at 10 - 6 * 0.5 = 7.
            _mm_storeu_ps(start[axis], _mm_sub_ps(position, _mm_mul_ps(velocity, step)));
        }
        __m128 size = _mm_load_ps(sizes.x + i);
        if (sizes.y != nullptr)
            size = _mm_max_ps(size, _mm_max_ps(_mm_load_ps(sizes.y + i), _mm_load_ps(sizes.z + i)));
        _mm_storeu_ps(chunk.radius, _mm_mul_ps(size, halfScale));
        // `user` carries the particle index through the queries, so that the answer can be matched
        // to its particle afterwards.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(chunk.user), _mm_add_epi32(_mm_set1_epi32(int32_t(i)), laneOffsets));
        // A lane counts as outside until a query sets bit 0 of its result.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(chunk.result), _mm_setzero_si128());
    }
    if (chunkCount == 0)
        return;
    ParticleTriggerChunk& last = chunks[chunkCount - 1];
    const size_t lastFirst = begin + 4 * (chunkCount - 1);
    // Lane 0 is a real particle because the chunk count is rounded up from the particle count.
    // With begin 0 and 10 particles the last chunk starts at 8, so lanes 2 and 3 are filled from
    // lane 0. In a batch that ends before the last particles, every lane is real and the loop
    // changes nothing.
    for (int lane = 1; lane < 4; ++lane)
    {
        if (lastFirst + size_t(lane) < count)
            continue;
        // One past the last particle, so this is no valid index. Update cuts the entries of these
        // lanes off before any action sees them.
        last.user[lane] = int32_t(count);
        last.startX[lane] = last.startX[0], last.startY[lane] = last.startY[0], last.startZ[lane] = last.startZ[0];
        last.endX[lane] = last.endX[0], last.endY[lane] = last.endY[0], last.endZ[lane] = last.endZ[0];
        last.radius[lane] = last.radius[0];
    }
}

// Carries both ends of each segment to world space in place. The radius is not touched, so the
// scale of the matrix does not change it.
void ChunksToWorld(const Matrix4x4f& localToWorld, ParticleTriggerChunk* chunks, size_t chunkCount)
{
    for (size_t c = 0; c < chunkCount; ++c)
    {
        ParticleTriggerChunk& chunk = chunks[c];
        for (int lane = 0; lane < 4; ++lane)
        {
            const Vector3f start = localToWorld.MultiplyPoint3(Vector3f(chunk.startX[lane], chunk.startY[lane], chunk.startZ[lane]));
            const Vector3f end = localToWorld.MultiplyPoint3(Vector3f(chunk.endX[lane], chunk.endY[lane], chunk.endZ[lane]));
            chunk.startX[lane] = start.x, chunk.startY[lane] = start.y, chunk.startZ[lane] = start.z;
            chunk.endX[lane] = end.x, chunk.endY[lane] = end.y, chunk.endZ[lane] = end.z;
        }
    }
}

// Only the age is written. The particle keeps its slot and the count stays the same, so indices
// already put in the trigger lists still point at the same particles for the rest of the step.
void Kill(ParticleSystemParticles& particles, uint32_t index)
{
    particles.Channel(kParticleAge)[index] = TriggerModule::kKilledAge;
}

// An entry is the particle index shifted left by one with the inside flag in bit 0: particle 5
// gives 11 when inside and 10 when outside.
bool IsInside(uint32_t entry)
{
    return (entry & 1u) != 0;
}
} // namespace

// Runs the actions on one batch of entries, and the order matters. Enter and exit compare this
// step's answer with the trigger bit of the step before, so they come before the bits are
// overwritten. The kills for inside, enter and outside need only the current answer and come last.
// A particle can be both listed by one event and killed by another.
void TriggerModule::ApplyActions(const uint32_t* entries, size_t count, ParticleSystemParticles& particles) const
{
    const bool state = particles.UsesTriggerBits();
    // Without trigger bits nothing counts as having been inside, so no entry can be an exit.
    auto wasInside = [&](uint32_t index) { return state && particles.GetTriggerBit(index); };
    // Walks the whole batch for one event, handing `test` the packed entry and `act` the bare
    // particle index.
    auto each = [&](auto&& test, auto&& act) {
        for (size_t k = 0; k < count; ++k)
            if (test(entries[k]))
                act(entries[k] >> 1);
    };
    auto insideEntry = [](uint32_t e) { return IsInside(e); };
    auto outsideEntry = [](uint32_t e) { return !IsInside(e); };
    if (inside == kTriggerActionCallback)
        each(insideEntry, [&](uint32_t i) { particles.TriggerList(kTriggerListInside).push_back(i); });
    if (outside == kTriggerActionCallback)
        each(outsideEntry, [&](uint32_t i) { particles.TriggerList(kTriggerListOutside).push_back(i); });
    if (enter == kTriggerActionCallback)
        each([&](uint32_t e) { return IsInside(e) && !wasInside(e >> 1); }, [&](uint32_t i) { particles.TriggerList(kTriggerListEnter).push_back(i); });
    if (exit == kTriggerActionCallback)
        each([&](uint32_t e) { return !IsInside(e) && wasInside(e >> 1); }, [&](uint32_t i) { particles.TriggerList(kTriggerListExit).push_back(i); });
    if (exit == kTriggerActionKill)
        each([&](uint32_t e) { return !IsInside(e) && wasInside(e >> 1); }, [&](uint32_t i) { Kill(particles, i); });
    // From here on the bits hold this step's answers, and wasInside would no longer tell about the
    // previous step.
    if (state && KeepsState())
        for (size_t k = 0; k < count; ++k)
            particles.SetTriggerBit(entries[k] >> 1, IsInside(entries[k]));
    // Killing on entry uses the plain inside test, so it also takes particles that were already
    // inside and needs no memory of the last step. That is why KeepsState leaves it out.
    if (inside == kTriggerActionKill || enter == kTriggerActionKill)
        each(insideEntry, [&](uint32_t i) { Kill(particles, i); });
    if (outside == kTriggerActionKill)
        each(outsideEntry, [&](uint32_t i) { Kill(particles, i); });
}

// Covers a step in which no slot led to a collider. It looks at all particles, not just those from
// `begin` on, and acts on exit alone; the inside, outside and enter actions do not run on this
// path.
void TriggerModule::ApplyWithoutColliders(ParticleSystemParticles& particles) const
{
    if (!particles.UsesTriggerBits())
        return;
    // Nothing can be inside now: whatever was inside has left.
    const size_t count = particles.GetCount();
    for (size_t i = 0; i < count; ++i)
    {
        if (!particles.GetTriggerBit(i))
            continue;
        if (exit == kTriggerActionCallback)
            particles.TriggerList(kTriggerListExit).push_back(uint32_t(i));
        else if (exit == kTriggerActionKill)
            Kill(particles, uint32_t(i));
    }
    // Clearing the bits makes each exit count once, and a collider that appears later starts with
    // nothing inside.
    particles.ClearTriggerBits();
}

// Each batch goes through FillChunks, the move to world space, the physics queries, the packing
// into entries and ApplyActions. The buffers are allocated once and reused, each batch writing
// what it reads.
void TriggerModule::Update(const TriggerColliders& colliders, const TriggerTestSpace& space, RaycastInterface* raycast,
    Physics2DModuleInterface* physics2D, ParticleSystemParticles& particles, size_t begin, float dt) const
{
    // Emptied before the early return, so a step without particles or actions leaves no stale
    // indices in these two lists. The enter and exit lists are not emptied here; this step's
    // events are appended to them.
    particles.TriggerList(kTriggerListInside).resize_uninitialized(0);
    particles.TriggerList(kTriggerListOutside).resize_uninitialized(0);
    const size_t count = particles.GetCount();
    if (begin >= count || (inside == 0 && outside == 0 && enter == 0 && exit == 0))
        return;
    // Has to come before both action paths, since each asks UsesTriggerBits whether there is a
    // previous state.
    particles.SetTriggerBitsEnabled(KeepsState());
    if (colliders.count3D == 0 && colliders.count2D == 0)
    {
        ApplyWithoutColliders(particles);
        return;
    }
    // Packed, tested and acted on in batches that stay in cache: every lane's answer and every
    // action depends on its own particle only, so the lists come out in the same order.
    const size_t chunkCount = (count - begin + 3) / 4;
    // At least 1, because begin < count was checked above; a step of 0 would keep the loop below
    // from advancing. 1300 chunks run as batches of 512, 512 and 276.
    const size_t batchChunks = std::min(chunkCount, kChunksPerBatch);
    dynamic_array<ParticleTriggerChunk> chunks(kMemTempJobAlloc);
    chunks.resize_uninitialized(batchChunks);
    dynamic_array<uint32_t> entries(kMemTempJobAlloc);
    entries.resize_uninitialized(batchChunks * 4);
    for (size_t first = 0; first < chunkCount; first += batchChunks)
    {
        const size_t n = std::min(batchChunks, chunkCount - first);
        const size_t from = begin + 4 * first;
        FillChunks(particles, from, dt, radiusScale, chunks.data(), n);
        // With no matrix the segments stay in the space the particles are simulated in.
        if (space.moveWithTransform != 1 && space.localToWorld != nullptr)
            ChunksToWorld(*space.localToWorld, chunks.data(), n);
        // Both queries get the same chunks, and the answer is read from bit 0 of `result` after
        // both had their turn. A kind without colliders or without its interface is skipped.
        if (colliders.count3D > 0 && raycast != nullptr)
            raycast->TestParticleTriggers(chunks.data(), n, colliders.colliders3D, size_t(colliders.count3D));
        if (colliders.count2D > 0 && physics2D != nullptr)
            physics2D->TestParticleSegments(chunks.data(), n, colliders.colliders2D, size_t(colliders.count2D));
        // Leaves out the spare lanes of the last chunk: 3 chunks for 10 remaining particles give
        // min(12, 10) = 10 entries.
        const size_t entryCount = std::min(4 * n, count - from);
        const __m128i one = _mm_set1_epi32(1);
        for (size_t c = 0; c < n; ++c)
        {
            const __m128i user = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunks[c].user));
            const __m128i result = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunks[c].result));
            // The mask drops everything but bit 0 of the result, which would otherwise spill into
            // the index bits.
            const __m128i entry = _mm_or_si128(_mm_slli_epi32(user, 1), _mm_and_si128(result, one));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(entries.data() + 4 * c), entry);
        }
        ApplyActions(entries.data(), entryCount, particles);
    }
}

namespace
{
// Gives null for a target without modules; otherwise the pointer refers into the target's own
// modules.
TriggerModule* TriggerModuleOf(ParticlePropertyTarget& target)
{
    return target.modules ? &target.modules->m_TriggerModule : nullptr;
}

// The actions and collider slots have no row here, so they cannot be set through this handler.
const ParticlePropertyRow<TriggerModule> kTriggerRows[] = {
    EnabledPropertyRow<TriggerModule>("TriggerModule.enabled"),
    FloatFieldRow<TriggerModule, &TriggerModule::radiusScale>("TriggerModule.radiusScale"),
};
} // namespace

ParticleModuleRowsHandler<TriggerModule> g_TriggerModulePropertyHandler(kTriggerRows, &TriggerModuleOf);
