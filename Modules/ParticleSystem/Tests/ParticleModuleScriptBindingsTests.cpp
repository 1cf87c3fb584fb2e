// The module, renderer and query calls of the particle script classes, called the way the script
// runtime calls them, on the paths that raise nothing: which setting each call reaches, what is
// stored as given and what is converted, the renderer calls without a runtime, the collision and
// trigger queries over recorded lists, and the trigger write-back.
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include "Modules/ParticleSystem/Events/ParticleCollisionEvents.h"
#include "Modules/ParticleSystem/Modules/ShapeModule.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Tests/ParticleScriptBindingsFixture.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"

using namespace particlebindingtests;

namespace
{
using Vector2Setter = void (*)(ScriptingObjectPtr, const Vector2f*);
using Vector2Getter = void (*)(ScriptingObjectPtr, Vector2f*);
using IndexedObjectSetter = void (*)(ScriptingObjectPtr, int32_t, ScriptingObjectPtr);

// A module call by its class and name after "TovanEngine.ParticleSystem/".
template<class Function>
Function ModuleCall(const std::string& name)
{
    // The joined name is a temporary that lives until the end of this statement, so its characters
    // stay readable for the whole lookup. The caller picks the function type, and this template
    // does not check it: the type has to match the signature the script runtime would use.
    return Bound<Function>(("TovanEngine.ParticleSystem/" + name).c_str());
}

// A script array of 40-byte collision events.
struct FakeEventArray
{
    // Lays out header and elements in one zero-filled buffer, as the script runtime would. A
    // length of 2 gives the header offset plus 80 bytes. The length must not be negative, because
    // it is widened to size_t before the multiplication.
    explicit FakeEventArray(int32_t length) : bytes(kScriptingArrayElementsOffset + size_t(length) * sizeof(ParticleCollisionEvent), 0)
    {
        // The queries read the array's capacity from this spot in the header, so a wrong length
        // here would let them write past the buffer.
        std::memcpy(bytes.data() + kScriptingArrayLengthOffset, &length, sizeof(length));
    }
    // Points into the vector's own storage, so the result is good only while this object lives and
    // bytes is not resized.
    ScriptingArrayPtr Get() { return reinterpret_cast<ScriptingArrayPtr>(bytes.data()); }
    ParticleCollisionEvent& At(int32_t i) { return reinterpret_cast<ParticleCollisionEvent*>(bytes.data() + kScriptingArrayElementsOffset)[i]; }
    std::vector<char> bytes;
};

// Builds an event that differs from the others only in its x and its receiver, so a test can
// recognise it by intersection.x and colliderInstanceId. The same id goes into both id arguments.
ParticleCollisionEventRecord EventAt(float x, int32_t receiver)
{
    ParticleCollisionEventRecord e;
    MakeCollisionEvent(e, Vector3f(x, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f), receiver, receiver);
    return e;
}
} // namespace

// Script axes and properties reach fields whose names differ from them.
TEST_F(ParticleScriptBindings, ModuleCallsReachTheirFields)
{
    FakeScriptObject script;
    ParticleSystem& system = Make("Fields", script);
    ParticleSystemModules& m = *system.GetModules();
    // The value is planted straight in the module's curve and read through the script call, which
    // shows that the script's X multiplier is the scalar of that one curve.
    m.m_SizeModule.curve.Reset(kCurveModeConstant, 4.0f);
    EXPECT_EQ(ModuleCall<FloatGetter>("SizeOverLifetimeModule::GetXMultiplier")(script.Get()), 4.0f);
    m.m_SizeBySpeedModule.curve.Reset(kCurveModeConstant, 6.0f);
    EXPECT_EQ(ModuleCall<FloatGetter>("SizeBySpeedModule::GetXMultiplier")(script.Get()), 6.0f);

    struct Write
    {
        const char* call;
        float value;
        // Null for the rows whose value ends up inside a curve; those are checked by hand after
        // the loop.
        const float* field;
    };
    // Several values lie outside a useful range on purpose: a multiplier of -2, a distance of -1
    // and a voxel size of 0 would come back changed if a setter clamped them.
    const Write writes[] = {
        {"RotationOverLifetimeModule::SetZMultiplier", 2.0f, nullptr},
        {"RotationBySpeedModule::SetZMultiplier", 3.0f, nullptr},
        {"LimitVelocityOverLifetimeModule::SetDampen", 0.25f, &m.m_ClampVelocityModule.dampen},
        {"ExternalForcesModule::SetMultiplier", -2.0f, &m.m_ExternalForcesModule.multiplier},
        {"NoiseModule::SetOctaveMultiplier", 7.0f, &m.m_NoiseModule.octaveMultiplier},
        {"TrailModule::SetMinVertexDistance", -1.0f, &m.m_TrailModule.minVertexDistance},
        {"CollisionModule::SetVoxelSize", 0.0f, &m.m_CollisionModule.voxelSize},
    };
    for (const Write& w : writes)
    {
        ModuleCall<FloatSetter>(w.call)(script.Get(), w.value);
        if (w.field != nullptr)
        {
            EXPECT_EQ(*w.field, w.value) << w.call << ": stored as given";
        }
    }
    // The two rows without a field pointer: the script's Z multiplier is the scalar of the
    // module's curve.
    EXPECT_EQ(m.m_RotationModule.curve.GetScalar(), 2.0f);
    EXPECT_EQ(m.m_RotationBySpeedModule.curve.GetScalar(), 3.0f);

    ModuleCall<BoolSetter>("LimitVelocityOverLifetimeModule::SetSeparateAxes")(script.Get(), true);
    EXPECT_TRUE(m.m_ClampVelocityModule.separateAxis);
    ModuleCall<BoolSetter>("ForceOverLifetimeModule::SetRandomized")(script.Get(), true);
    EXPECT_TRUE(m.m_ForceModule.randomizePerFrame);
    ModuleCall<IntSetter>("CollisionModule::SetCollidesWith")(script.Get(), -2);
    // The signed mask is kept bit for bit: -2 in two's complement is every bit set except the
    // lowest.
    EXPECT_EQ(m.m_CollisionModule.collidesWith.m_Bits, 0xFFFFFFFEu);

    // Ranges keep their ends as given, in order.
    const Vector2f range(5.0f, 1.0f);
    // The range is given backwards, 5 to 1, so a setter that sorted or clamped the ends would fail
    // the next two checks.
    ModuleCall<Vector2Setter>("SizeBySpeedModule::INTERNAL_CALL_SetRange")(script.Get(), &range);
    EXPECT_EQ(m.m_SizeBySpeedModule.range.x, 5.0f);
    EXPECT_EQ(m.m_SizeBySpeedModule.range.y, 1.0f);
    Vector2f back;
    ModuleCall<Vector2Getter>("SizeBySpeedModule::INTERNAL_CALL_GetRange")(script.Get(), &back);
    EXPECT_EQ(back.x, 5.0f);
    FakeScriptObject unbound;
    // This script object has no native system behind it. The getter still has to write its output:
    // back holds 5 and 1 from the call above, and both must turn to 0.
    ModuleCall<Vector2Getter>("ColorBySpeedModule::INTERNAL_CALL_GetRange")(unbound.Get(), &back);
    EXPECT_EQ(back.x, 0.0f);
    EXPECT_EQ(back.y, 0.0f);
    // Looked at once after all the writes, so it shows that the system was marked but not which
    // setter did it.
    EXPECT_TRUE(system.GetState().proceduralInvalidated);
}

TEST_F(ParticleScriptBindings, NumbersStoredAsGivenOrTruncated)
{
    FakeScriptObject script;
    ParticleSystem& system = Make("Numbers", script);
    ParticleSystemModules& m = *system.GetModules();

    ModuleCall<IntSetter>("NoiseModule::SetOctaveCount")(script.Get(), -2);
    // The count goes in and comes out as -2, so neither direction applies a lower limit.
    EXPECT_EQ(ModuleCall<IntGetter>("NoiseModule::GetOctaveCount")(script.Get()), -2);
    ModuleCall<IntSetter>("TextureSheetAnimationModule::SetNumTilesX")(script.Get(), 0);
    EXPECT_EQ(m.m_UVModule.tilesX, 0);
    // The lower limit of one tile is applied when the sheet information is built, not when the
    // value is stored. Code that reads tilesX directly must therefore cope with 0.
    EXPECT_EQ(m.m_UVModule.GetTextureSheetInfo().tilesX, 1) << "the sheet still draws one column";
    // Only initial (0) and current (1) exist: anything else is stored as initial.
    ModuleCall<IntSetter>("InheritVelocityModule::SetMode")(script.Get(), 7);
    // The 7 falls back to the initial mode instead of being clamped to the nearest valid value,
    // which would have been 1.
    EXPECT_EQ(m.m_InheritVelocityModule.m_Mode, kInheritModeInitial);

    struct Truncation
    {
        float value;
        int32_t expected;
    };
    // Conversion cuts toward zero, so -1.5 gives -1 where rounding down would give -2. NaN becomes
    // 0 and 1e20 stops at the largest int32. A plain C++ cast is undefined for those last two, so
    // the binding needs its own handling for them.
    const Truncation modes[] = {{1.9f, 1}, {-1.5f, -1}, {std::nanf(""), 0}, {1e20f, INT32_MAX}};
    for (const Truncation& t : modes)
    {
        ModuleCall<FloatSetter>("TrailModule::SetTextureMode")(script.Get(), t.value);
        EXPECT_EQ(m.m_TrailModule.textureMode, t.expected) << t.value;
    }
    // 2.9 gives 2, which rules out rounding to the nearest whole number.
    const Truncation cycles[] = {{2.75f, 2}, {2.9f, 2}, {-1.5f, -1}};
    for (const Truncation& t : cycles)
    {
        // Written to the field directly, because the script setter takes only whole numbers and
        // could not store a fraction.
        m.m_UVModule.cycles = t.value;
        EXPECT_EQ(ModuleCall<IntGetter>("TextureSheetAnimationModule::GetCycleCount")(script.Get()), t.expected) << t.value;
    }
    ModuleCall<IntSetter>("TextureSheetAnimationModule::SetCycleCount")(script.Get(), 3);
    EXPECT_EQ(m.m_UVModule.cycles, 3.0f);
}

// The selection setters change what the next emission samples, not only the stored values.
TEST_F(ParticleScriptBindings, SubMeshSelectionSettersRebuildTheMeshTables)
{
    meshtest::MeshTest meshes;
    Mesh* mesh = meshtest::NewMesh();
    // Two right triangles with different areas, so the total tells which were counted: legs of 1
    // and 1 give 0.5, and legs of 4 and 4 give 8.
    const Vector3f positions[6] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {9, 0, 0}, {5, 4, 0}};
    mesh->SetVertices(positions, 6);
    // Both sub-meshes have to exist before indices are assigned to sub-mesh 1 below.
    mesh->SetSubMeshCount(2, false);
    const uint16_t first[3] = {0, 1, 2}, second[3] = {3, 4, 5};
    ASSERT_TRUE(mesh->SetIndices16(first, 3, 0, kMeshTopologyTriangles));
    ASSERT_TRUE(mesh->SetIndices16(second, 3, 1, kMeshTopologyTriangles));

    FakeScriptObject script;
    ParticleSystem& system = Make("Selection", script);
    ShapeModule& shape = system.GetModules()->m_ShapeModule;
    shape.type = kMesh;
    shape.m_Mesh = PPtr<Mesh>(mesh);
    Matrix4x4f identity;
    identity.SetIdentity();
    // Measures what an emission would sample: acquires the mesh data, reads the total area while
    // the tables are held, then releases them. Each acquire is paired with a release, so later
    // calls start from the same state. The identity matrix keeps scale out of the area.
    auto sampledArea = [&]() {
        EXPECT_TRUE(shape.AcquireMeshData(identity));
        const float area = shape.GetMeshTables().meshTotalArea;
        shape.ReleaseMeshData();
        return area;
    };
    EXPECT_FLOAT_EQ(sampledArea(), 0.5f + 8.0f) << "both sub-meshes";

    // No index has been set yet, so this also shows that the selection starts at sub-mesh 0.
    ModuleCall<BoolSetter>("ShapeModule::SetUseMeshMaterialIndex")(script.Get(), true);
    EXPECT_FLOAT_EQ(sampledArea(), 0.5f) << "only sub-mesh 0";
    ModuleCall<IntSetter>("ShapeModule::SetMeshMaterialIndex")(script.Get(), 1);
    EXPECT_FLOAT_EQ(sampledArea(), 8.0f) << "only sub-mesh 1";
    // The index was 1 before this call, so the area has to drop from 8 back to 0.5. The getter
    // below then returns 0 and not -3.
    ModuleCall<IntSetter>("ShapeModule::SetMeshMaterialIndex")(script.Get(), -3);
    EXPECT_FLOAT_EQ(sampledArea(), 0.5f) << "a negative index selects sub-mesh 0";
    EXPECT_EQ(ModuleCall<IntGetter>("ShapeModule::GetMeshMaterialIndex")(script.Get()), 0);
    // With the selection off the index no longer matters and both areas count again, 0.5 + 8 =
    // 8.5.
    ModuleCall<BoolSetter>("ShapeModule::SetUseMeshMaterialIndex")(script.Get(), false);
    EXPECT_FLOAT_EQ(sampledArea(), 0.5f + 8.0f);
    // The shape lets go of the mesh before the mesh is destroyed; in the other order it would
    // still be attached to an object that is gone.
    shape.DetachFromMesh();
    meshtest::DestroyMesh(mesh);
}

// Covers both constant modes. In a single constant the multiplier is the value itself; with two
// constants it replaces the upper one and leaves the lower one and the mode alone.
TEST_F(ParticleScriptBindings, MultiplierSettersChangeOnlyTheUpperConstant)
{
    FakeScriptObject script;
    ParticleSystem& system = Make("Strength", script);
    MinMaxCurve& strength = system.GetModules()->m_NoiseModule.strength;
    const auto setMultiplier = ModuleCall<FloatSetter>("NoiseModule::SetStrengthXMultiplier");
    strength.Reset(kCurveModeConstant, 1.0f);
    setMultiplier(script.Get(), 2.0f);
    // Zeroed first, so the 2 checked below can only come from the getter.
    ScriptMinMaxCurve read{};
    ModuleCall<CurveGetter>("NoiseModule::GetStrengthX")(script.Get(), &read);
    EXPECT_EQ(read.mode, kCurveModeConstant);
    EXPECT_EQ(read.constantMax, 2.0f);
    strength.Reset(kCurveModeRandomBetweenConstants, 4.0f);
    // The lower constant is set apart from the upper one. The multiplier then takes the upper from
    // 4 to 2; had it scaled the pair by the same ratio, the lower would have become -0.5 instead
    // of staying -1.
    strength.SetMinScalar(-1.0f);
    setMultiplier(script.Get(), 2.0f);
    EXPECT_EQ(strength.GetMode(), kCurveModeRandomBetweenConstants);
    EXPECT_EQ(strength.GetScalar(), 2.0f);
    EXPECT_EQ(strength.GetMinScalar(), -1.0f);
}

TEST_F(ParticleScriptBindings, TrailWorldSpaceChangesResetTheTrailsOnlyWhenTheyChange)
{
    FakeScriptObject script;
    ParticleSystem& system = Make("Trails", script);
    TrailModule& trail = system.GetModules()->m_TrailModule;
    const auto setWorldSpace = ModuleCall<BoolSetter>("TrailModule::SetWorldSpace");
    // Writes the value the module already has. That is enough to invalidate the procedural state,
    // but the trails must not be thrown away for it.
    setWorldSpace(script.Get(), trail.worldSpace);
    EXPECT_FALSE(trail.trailsNeedReset);
    EXPECT_TRUE(system.GetState().proceduralInvalidated);
    // Negating the current value makes this a real change whatever the default is.
    setWorldSpace(script.Get(), !trail.worldSpace);
    EXPECT_TRUE(trail.trailsNeedReset);
}

// Slot indices are clamped into the six slots, never refused.
TEST_F(ParticleScriptBindings, ColliderAndPlaneSlotsAreClamped)
{
    FakeScriptObject script;
    ParticleSystem& system = Make("Slots", script);
    ParticleSystemModules& m = *system.GetModules();
    // Called without any object, since the limit is a constant of the class.
    EXPECT_EQ(ModuleCall<int32_t (*)()>("TriggerModule::GetMaxColliderCount")(), 6);
    FakeScriptObject unbound;
    // The plane count is asked through an instance, yet it answers 6 even when that instance has
    // no native system.
    EXPECT_EQ(ModuleCall<IntGetter>("CollisionModule::GetMaxPlaneCount")(unbound.Get()), 6);

    struct Case
    {
        int32_t index;
        int slot;
    };
    // 9 lands in the last slot, 5; -3 lands in slot 0; 2 is in range and stays.
    const Case cases[] = {{9, 5}, {-3, 0}, {2, 2}};
    for (const Case& c : cases)
    {
        // Refilled for every case, because the case before emptied a slot. The ids run from 100 to
        // 105 and from 200 to 205, none of them 0, so an emptied slot stands out and a write to
        // the wrong list or slot shows.
        for (int s = 0; s < 6; ++s)
        {
            m.m_TriggerModule.collisionShapes[s].SetInstanceID(100 + s);
            m.m_CollisionModule.planes[s].SetInstanceID(200 + s);
        }
        // A null object empties the slot it reaches.
        ModuleCall<IndexedObjectSetter>("TriggerModule::SetCollider")(script.Get(), c.index, nullptr);
        ModuleCall<IndexedObjectSetter>("CollisionModule::SetPlane")(script.Get(), c.index, nullptr);
        for (int s = 0; s < 6; ++s)
        {
            // Checks the neighbours as well as the target: exactly one slot may read 0, and the
            // other five must keep their ids.
            EXPECT_EQ(m.m_TriggerModule.collisionShapes[s].GetInstanceID(), s == c.slot ? 0 : 100 + s) << c.index << " " << s;
            EXPECT_EQ(m.m_CollisionModule.planes[s].GetInstanceID(), s == c.slot ? 0 : 200 + s) << c.index << " " << s;
        }
    }
}

TEST_F(ParticleScriptBindings, SubEmitterListEditsKeepTheOrder)
{
    FakeScriptObject script, a, b, c;
    ParticleSystem& system = Make("Parent", script);
    ParticleSystem* children[3] = {&Make("A", a), &Make("B", b), &Make("C", c)};
    SubModule& sub = system.GetModules()->m_SubModule;
    // Starts from no entries at all, so the typed write below has nothing to replace and must
    // append.
    sub.subEmitters.clear();
    // On an empty list a typed write appends the system with that type and nothing inherited.
    ModuleCall<IndexedObjectSetter>("SubEmittersModule::SetDeath")(script.Get(), 0, a.Get());
    ASSERT_EQ(sub.subEmitters.size(), 1u);
    EXPECT_EQ(sub.subEmitters[0].emitter.GetInstanceID(), children[0]->GetInstanceID());
    EXPECT_EQ(sub.subEmitters[0].type, kSubEmitterDeath);
    EXPECT_EQ(sub.subEmitters[0].properties, 0);

    using Add = void (*)(ScriptingObjectPtr, ScriptingObjectPtr, int32_t, int32_t);
    // B and C get different types and properties, so an entry can be traced after the list shifts.
    ModuleCall<Add>("SubEmittersModule::AddSubEmitter")(script.Get(), b.Get(), kSubEmitterBirth, 3);
    ModuleCall<Add>("SubEmittersModule::AddSubEmitter")(script.Get(), c.Get(), kSubEmitterCollision, 5);
    EXPECT_EQ(ModuleCall<IntGetter>("SubEmittersModule::GetSubEmittersCount")(script.Get()), 3);
    // Takes out B. C moves from index 2 to index 1 and keeps its properties of 5, so an index held
    // by script from before a removal may name another system afterwards.
    ModuleCall<IntSetter>("SubEmittersModule::RemoveSubEmitter")(script.Get(), 1);
    ASSERT_EQ(sub.subEmitters.size(), 2u);
    EXPECT_EQ(sub.subEmitters[0].emitter.GetInstanceID(), children[0]->GetInstanceID());
    EXPECT_EQ(sub.subEmitters[1].emitter.GetInstanceID(), children[2]->GetInstanceID());
    EXPECT_EQ(sub.subEmitters[1].properties, 5);
    using IndexedInt = void (*)(ScriptingObjectPtr, int32_t, int32_t);
    // Index 1 now means C, whose 5 is replaced by 15.
    ModuleCall<IndexedInt>("SubEmittersModule::SetSubEmitterProperties")(script.Get(), 1, 15);
    EXPECT_EQ(ModuleCall<int32_t (*)(ScriptingObjectPtr, int32_t)>("SubEmittersModule::GetSubEmitterProperties")(script.Get(), 1), 15);
    FakeScriptObject unbound;
    EXPECT_EQ(ModuleCall<IntGetter>("SubEmittersModule::GetSubEmittersCount")(unbound.Get()), 0);
}

TEST_F(ParticleScriptBindings, RendererModesKeepTheirLow16BitsAndTheTrailMaterialIsSlotOne)
{
    FakeScriptObject script, renderer;
    ParticleSystem& system = Make("Drawn", script);
    // The renderer sits on the same game object as the system, but it is a component of its own
    // with its own script object.
    ParticleSystemRenderer& r = *system.GetGameObject().QueryComponent<ParticleSystemRenderer>();
    // Bound by hand, since Make was given only the system's script object. Without this the
    // renderer calls would have no native object to reach.
    renderer.native = &r;
    const struct
    {
        int32_t value;
        int32_t stored;
    } modes[] = {{65537, 1}, {3, 3}, {65536 + 9, kParticleRenderModeNone}};
    // 65537 is 65536 + 1 and leaves 1 in the low 16 bits. 65536 + 9 leaves 9, which reads back as
    // kParticleRenderModeNone.
    for (const auto& c : modes)
    {
        Bound<IntSetter>("TovanEngine.ParticleSystemRenderer::set_renderMode")(renderer.Get(), c.value);
        EXPECT_EQ(Bound<IntGetter>("TovanEngine.ParticleSystemRenderer::get_renderMode")(renderer.Get()), c.stored) << c.value;
    }
    // The sort mode is cut the same way: 65538 is 65536 + 2, so 2 remains.
    Bound<IntSetter>("TovanEngine.ParticleSystemRenderer::set_sortMode")(renderer.Get(), 65538);
    EXPECT_EQ(r.GetSortMode(), 2);

    // Only the particle material's slot exists at first, so the trail getter must return null
    // instead of reading slot 1.
    r.SetMaterialCount(1);
    r.SetMaterial(MaterialReference::FromInstanceID(4242), 0);
    using ObjectGetter = ScriptingObjectPtr (*)(ScriptingObjectPtr);
    EXPECT_EQ(Bound<ObjectGetter>("TovanEngine.ParticleSystemRenderer::get_trailMaterial")(renderer.Get()), nullptr);
    // Even a null material makes the list grow to two slots; the new slot then holds no material.
    Bound<void (*)(ScriptingObjectPtr, ScriptingObjectPtr)>("TovanEngine.ParticleSystemRenderer::set_trailMaterial")(renderer.Get(), nullptr);
    EXPECT_EQ(r.GetMaterialCount(), 2);
    EXPECT_EQ(r.GetMaterial(0).GetInstanceID(), 4242) << "the particle material stays";
    EXPECT_EQ(r.GetMaterial(1).GetInstanceID(), kInstanceIDNone);

    // The mask interaction reaches the renderer's own shader property (the shader names exist).
    if (!FastPropertyName::RegistryExists())
        FastPropertyName::InitializeRegistry();
    // The nonzero interaction goes first, so the second pass has to overwrite a stored 1 with 0
    // instead of finding a 0 that was there already.
    for (const auto& c : {std::pair<int32_t, float>{2, 1.0f}, std::pair<int32_t, float>{0, 0.0f}})
    {
        Bound<IntSetter>("TovanEngine.ParticleSystemRenderer::set_maskInteraction")(renderer.Get(), c.first);
        // Fetched again after each write, because the setter may create the sheet; it has to exist
        // once the call returns.
        const ShaderPropertySheet* sheet = r.GetRendererData().customProperties;
        ASSERT_NE(sheet, nullptr);
        const int32_t index = sheet->Find(FastPropertyName::FromName("_MaskInteractionEnabled"), kShaderPropFloat);
        // A negative index means the property was not found, and it must not reach GetFloatAt.
        ASSERT_GE(index, 0);
        EXPECT_EQ(sheet->GetFloatAt(index), c.second) << c.first;
    }

    const Vector3f pivot(1.0f, 2.0f, 3.0f);
    Bound<void (*)(ScriptingObjectPtr, const Vector3f*)>("TovanEngine.ParticleSystemRenderer::INTERNAL_set_pivot")(renderer.Get(), &pivot);
    EXPECT_EQ(r.GetPivot(), pivot);
}

// Three events on the receiver A and two on B: the query for A's game object gets A's run only.
TEST_F(ParticleScriptBindings, CollisionEventQueriesCopyTheRunOfTheGameObject)
{
    FakeScriptObject script, receiverA, receiverB;
    ParticleSystem& system = Make("Hit", script);
    GameObject* a = CreateGameObject("A", "Transform", nullptr);
    GameObject* b = CreateGameObject("B", "Transform", nullptr);
    m_Made.push_back(a);
    m_Made.push_back(b);
    // Events carry the ids of the components that were hit, while the query is given a game
    // object, so it has to match the Transform's id to its owner.
    const int32_t idA = a->QueryComponent<Transform>()->GetInstanceID(), idB = b->QueryComponent<Transform>()->GetInstanceID();
    ParticleCollisionEventList& events = system.GetParticles()->CollisionEvents();
    for (float x : {1.0f, 2.0f, 3.0f})
        events.push_back(EventAt(x, idA));
    for (float x : {4.0f, 5.0f})
        events.push_back(EventAt(x, idB));
    // Sorting puts the events of one receiver next to each other, which the query relies on to
    // copy them as a single run. It has to come after the last push_back.
    SortCollisionEvents(events);
    // The safe size counts the events of all receivers, 3 + 2, so an array of that length is large
    // enough for any one game object.
    EXPECT_EQ(Bound<IntGetter>("TovanEngine.ParticleSystemExtensionsImpl::GetSafeCollisionEventSize")(script.Get()), 5);

    receiverA.native = a;
    using Deprecated = int32_t (*)(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingArrayPtr);
    const auto query = Bound<Deprecated>("TovanEngine.ParticleSystemExtensionsImpl::GetCollisionEventsDeprecated");
    FakeEventArray room(8);
    ASSERT_EQ(query(script.Get(), receiverA.Get(), room.Get()), 3);
    // Adding up the x values checks the set without fixing its order: 1 + 2 + 3 = 6, and an event
    // of B in place of one of these would change the sum.
    float sum = 0.0f;
    for (int32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(room.At(i).colliderInstanceId, idA);
        sum += room.At(i).intersection.x;
    }
    EXPECT_EQ(sum, 6.0f);
    // Three events match but only two fit, so the copy stops at the array's length and the result
    // is the number written.
    FakeEventArray two(2);
    EXPECT_EQ(query(script.Get(), receiverA.Get(), two.Get()), 2) << "no more than the array holds";
    receiverB.native = b;
    // The array has eight slots whatever the query finds; only the returned count tells how many
    // hold this result.
    EXPECT_EQ(query(script.Get(), receiverB.Get(), room.Get()), 2);
}

TEST_F(ParticleScriptBindings, TriggerParticleCountsNeedTheCallbackAction)
{
    FakeScriptObject script;
    ParticleSystem& system = Make("Trigger", script);
    TriggerModule& trigger = system.GetModules()->m_TriggerModule;
    ParticleSystemParticles& particles = *system.GetParticles();
    // List n gets n + 1 entries, so a size names the list it came from and no list is empty by
    // accident.
    for (int list = 0; list < kParticleTriggerLists; ++list)
        for (int k = 0; k <= list; ++k)
            particles.TriggerList(list).push_back(uint32_t(k));
    trigger.inside = kTriggerActionCallback;
    trigger.outside = kTriggerActionKill;
    trigger.enter = kTriggerActionCallback;
    trigger.exit = kTriggerActionIgnore;
    const auto size = Bound<int32_t (*)(ScriptingObjectPtr, int32_t)>("TovanEngine.ParticleSystemExtensionsImpl::GetSafeTriggerParticlesSize");
    // Inside and enter use the callback and report their 1 and 3 entries. Outside and exit hold 2
    // and 4 but report 0, because their actions are kill and ignore.
    const int32_t expected[] = {1, 0, 3, 0};
    for (int32_t type = 0; type < 4; ++type)
        EXPECT_EQ(size(script.Get(), type), expected[type]) << type;
    // Types past either end of the four lists give 0 instead of indexing outside them.
    EXPECT_EQ(size(script.Get(), 7), 0);
    EXPECT_EQ(size(script.Get(), -1), 0);
}

// Entries past the list end the write with one error; entries naming particles gone since the
// list was made are skipped; the written particles keep their trigger state.
TEST(ParticleTriggerWriteBack, WritesUpToTheListsEndAndSkipsStaleEntries)
{
    ParticleSystemParticles particles;
    // Room for eight but only six particles, so the index 9 used below lies beyond both.
    particles.Reserve(8);
    particles.Resize(6);
    particles.SetTriggerBitsEnabled(true);
    for (size_t i = 0; i < 6; ++i)
    {
        // No record has this x, so a particle still at -1 was not written.
        particles.Channel(kParticlePositionX)[i] = -1.0f;
        // Only particle 4 has its bit set, which lets the test see both a set and a clear bit
        // survive the write.
        particles.SetTriggerBit(i, i == 4);
    }
    dynamic_array<uint32_t>& enter = particles.TriggerList(kTriggerListEnter);
    // Entries 1 and 4 name living particles; 9 is stale, since only indices 0 to 5 exist.
    for (uint32_t index : {1u, 9u, 4u})
        enter.push_back(index);
    Particle records[4];
    // The cast to void pointer keeps compilers from warning about clearing a class type byte by
    // byte.
    std::memset(static_cast<void*>(records), 0, sizeof(records));
    for (int k = 0; k < 4; ++k)
    {
        // Records 0 to 3 carry x from 10 to 13, so a particle's position tells which record was
        // written to it.
        records[k].position = Vector3f(float(10 + k), 0.0f, 0.0f);
        records[k].startLifetime = records[k].remainingLifetime = 1.0f;
    }
    LogCapture log;
    // Four records meet three entries: record 0 goes to particle 1, record 1 is dropped because
    // entry 9 is stale, record 2 goes to particle 4, and record 3 finds no entry and raises the
    // error.
    SetTriggerParticles(particles, kTriggerListEnter, records, 0, 4);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
    EXPECT_TRUE(log.Contains("Assigning trigger particles to the wrong event type!"));
    EXPECT_EQ(particles.Channel(kParticlePositionX)[1], 10.0f);
    // 12 and not 11: a skipped entry still uses up its record, so records and entries stay in
    // step.
    EXPECT_EQ(particles.Channel(kParticlePositionX)[4], 12.0f);
    EXPECT_TRUE(particles.GetTriggerBit(4));
    EXPECT_FALSE(particles.GetTriggerBit(1));
    for (size_t untouched : {0u, 2u, 3u, 5u})
        EXPECT_EQ(particles.Channel(kParticlePositionX)[untouched], -1.0f) << untouched;

    // An offset moves the first record to that entry.
    LogCapture quiet;
    // Entry 2 names particle 4 and receives the record with x = 13. The offset counts list
    // entries; the record pointer is moved separately by the caller. Offset 2 plus one record ends
    // exactly at the list's three entries, so no error is logged.
    SetTriggerParticles(particles, kTriggerListEnter, records + 3, 2, 1);
    EXPECT_EQ(particles.Channel(kParticlePositionX)[4], 13.0f);
    EXPECT_EQ(quiet.CountOfType(kLogTypeError), 0u);
}
