// The sub-emitter list: which entries collection turns into live systems and in what order, the
// list operations of scripts, and the stored form with its older six-reference layout, written by
// the engine and by the independent writer.
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Internal/ParticleRandom.h"
#include "Modules/ParticleSystem/Modules/SubModule.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"
#include "Runtime/Transfer/PersistentManagerHooks.h"
#include "Runtime/Transfer/Transfer.h"
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace submoduletests
{
// An object holding one sub-emitter module under its stored name.
class StoredSubModule : public Object
{
    DECLARE_OBJECT_CLASS(StoredSubModule, Object)
public:
    using Super::Super;
    // Transfer stores this module as SubModule; the tests fill it or check it directly after a
    // read.
    SubModule m_Sub;
};
template<class TransferFunction>
void StoredSubModule::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The name has to equal the field name in the description built by ReadFromIndependentWriter,
    // because that file is read back through this same function.
    transfer.Transfer(m_Sub, "SubModule");
}
// ReadFromIndependentWriter writes the same sum as the classID of its type, so the two numbers
// must change together.
IMPLEMENT_OBJECT_CLASS(StoredSubModule, {.persistentTypeID = kFirstTestPersistentTypeID + 5231})
IMPLEMENT_TRANSFERS(StoredSubModule)
}

namespace
{
using submoduletests::StoredSubModule;

class SubEmitterList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The renderer environment and the object model have to exist before Make creates the
        // first game object.
        rendertest::EnsureRendererEnvironment();
        playertests::EnsurePlayerObjectModel();
        m_Owner = &Make("Owner");
        // Collection from a disabled module yields nothing, so the fixture switches it on for
        // every test.
        Module().SetEnabled(true);
    }
    void TearDown() override
    {
        // Destroying a hierarchy takes its children along. A test that destroys an object itself,
        // or parents it to another one in the list, must first take it out of m_Made, or it would
        // be destroyed twice here.
        for (GameObject* go : m_Made)
            DestroyGameObjectHierarchy(*go);
    }

    ParticleSystem& Make(const char* name)
    {
        // The component names are a variable argument list, and the null pointer ends it.
        GameObject* go = CreateGameObject(name, "Transform", "ParticleSystem", nullptr);
        m_Made.push_back(go);
        return *go->QueryComponent<ParticleSystem>();
    }
    SubModule& Module() { return m_Owner->GetModules()->m_SubModule; }
    // Pushes straight into the list instead of going through AddSubEmitter, so a placeholder is
    // not replaced and types outside 0 to 2 go in unchanged.
    void Add(ParticleSystem* system, int type, int properties = 0)
    {
        SubEmitterData entry;
        entry.emitter = PPtr<ParticleSystem>(system);
        entry.type = type;
        entry.properties = properties;
        Module().subEmitters.push_back(entry);
    }

    struct Collected
    {
        std::vector<ParticleSystem*> systems;
        std::vector<uint32_t> properties;
        // The counts start at -1, so one that CollectSubEmitters leaves unwritten cannot pass for
        // a real 0.
        int births = -1, collisions = -1, deaths = -1;
    };
    Collected Collect()
    {
        Collected c;
        const int n = Module().GetSubEmittersCount();
        // GetSubEmittersCount is the upper bound for what collection writes. The extra slot keeps
        // data() pointing at real storage when that count is 0.
        c.systems.resize(size_t(n) + 1);
        c.properties.resize(size_t(n) + 1);
        const int written = Module().CollectSubEmitters(m_Owner, c.systems.data(), c.properties.data(), c.births, c.collisions, c.deaths);
        // Merged and skipped entries make the written number smaller than the list, so the unused
        // tail is cut off before the comparison.
        c.systems.resize(size_t(written));
        c.properties.resize(size_t(written));
        return c;
    }

    ParticleSystem* m_Owner = nullptr;
    std::vector<GameObject*> m_Made;
};
} // namespace

TEST_F(SubEmitterList, CollectionOrdersMergesAndCounts)
{
    ParticleSystem* s[3] = {&Make("A"), &Make("B"), &Make("C")};
    // The expected lists depend on the order of instance ids. Sorting makes A < B < C hold
    // whatever ids the three systems were given.
    std::sort(s, s + 3, [](ParticleSystem* x, ParticleSystem* y) { return x->GetInstanceID() < y->GetInstanceID(); });
    ParticleSystem *A = s[0], *B = s[1], *C = s[2];
    struct Entry { ParticleSystem* system; int type; int properties; };
    struct Case
    {
        const char* label;
        std::vector<Entry> entries;
        std::vector<ParticleSystem*> expected;
        int births, collisions, deaths;
    };
    // The result runs births, collisions, deaths, and by instance id within a kind. In the first
    // case B is a death, A a birth and C a collision, which gives A, C, B. Merging needs both the
    // same system and the same kind, so A as birth and as death stays twice. In the fifth case
    // type -1 puts B among the births, ahead of A, whose type 5 lands among the deaths.
    const Case cases[] = {
        {"one of each kind, listed out of order", {{B, 2, 0}, {A, 0, 0}, {C, 1, 0}}, {A, C, B}, 1, 1, 1},
        {"a repeated birth merges", {{A, 0, 0}, {A, 0, 0}, {B, 2, 0}}, {A, B}, 1, 0, 1},
        {"one system under two kinds stays twice", {{A, 0, 0}, {A, 2, 0}}, {A, A}, 1, 0, 1},
        {"births by instance id", {{C, 0, 0}, {A, 0, 0}}, {A, C}, 2, 0, 0},
        {"types above 2 count as deaths, below 0 as births", {{A, 5, 0}, {B, -1, 0}}, {B, A}, 1, 0, 1},
        {"a lone negative type is a birth", {{A, -1, 0}}, {A}, 1, 0, 0},
        {"a negative type before a collision", {{A, -1, 0}, {B, 1, 0}}, {A, B}, 1, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        Module().subEmitters.clear();
        for (const Entry& e : c.entries)
            Add(e.system, e.type, e.properties);
        const Collected got = Collect();
        EXPECT_EQ(got.systems, c.expected);
        EXPECT_EQ(got.births, c.births);
        EXPECT_EQ(got.collisions, c.collisions);
        EXPECT_EQ(got.deaths, c.deaths);
    }

    // Duplicates keep the properties of one of them.
    Module().subEmitters.clear();
    Add(A, 0, 1);
    Add(A, 0, 4);
    Collected merged = Collect();
    ASSERT_EQ(merged.systems.size(), 1u);
    // Which of the two equal entries survives is left open, so either value passes, but a
    // combination such as 1 | 4 = 5 would not.
    EXPECT_TRUE(merged.properties[0] == 1u || merged.properties[0] == 4u);

    // The list still holds both entries, so the empty result comes from the enabled flag alone.
    Module().SetEnabled(false);
    const Collected off = Collect();
    EXPECT_TRUE(off.systems.empty());
    EXPECT_EQ(off.births + off.collisions + off.deaths, 0);
}

TEST_F(SubEmitterList, OnlyTheSystemsOwnActiveFlagCounts)
{
    ParticleSystem& inactive = Make("Inactive");
    inactive.GetGameObject().SetActive(false);
    ParticleSystem& parent = Make("Parent");
    ParticleSystem& child = Make("Child");
    // The child keeps its own active flag while its parent is switched off. It is therefore
    // inactive in the hierarchy and still has to be collected, whereas the system whose own flag
    // is off is left out.
    child.GetGameObject().QueryTransform()->SetParent(parent.GetGameObject().QueryTransform());
    m_Made.pop_back();  // goes with its parent
    parent.GetGameObject().SetActive(false);
    Add(&inactive, 0);
    Add(&child, 0);
    const Collected got = Collect();
    EXPECT_EQ(got.systems, std::vector<ParticleSystem*>{&child});
}

TEST_F(SubEmitterList, MissingEmittersAndThePlaceholder)
{
    ParticleSystem& gone = Make("Gone");
    // The id is taken while the system is alive, since it is the only handle on it after the
    // destruction.
    const InstanceID goneID = gone.GetInstanceID();
    Texture2D* texture = NewObject<Texture2D>();
    ASSERT_NE(texture, nullptr);
    const InstanceID textureID = texture->GetInstanceID();
    DestroyGameObjectHierarchy(gone.GetGameObject());
    // Gone was the last system made, so the last element is its entry; TearDown must not destroy
    // it again.
    m_Made.erase(m_Made.end() - 1);

    struct Case { const char* label; std::vector<InstanceID> ids; int count; };
    // A single entry that resolves to no particle system counts as an empty list, whether it is
    // none, destroyed or of another class. Two such entries count as 2, although collection finds
    // no system in them either, so the count is no measure of live systems.
    const Case cases[] = {
        {"placeholder", {kInstanceIDNone}, 0},
        {"one destroyed system", {goneID}, 0},
        {"two destroyed systems", {goneID, goneID}, 2},
        {"a texture is no particle system", {textureID}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        Module().subEmitters.clear();
        for (InstanceID id : c.ids)
        {
            SubEmitterData entry;
            // Building the reference from a bare id gets round the pointer type, which is how a
            // texture's id can stand in a particle system reference.
            entry.emitter = PPtr<ParticleSystem>::FromInstanceID(id);
            Module().subEmitters.push_back(entry);
        }
        EXPECT_EQ(Module().GetSubEmittersCount(), c.count);
        EXPECT_TRUE(Collect().systems.empty());
    }
    // The texture is not in m_Made, so TearDown would not reach it.
    DestroySingleObject(texture);
}

TEST_F(SubEmitterList, ListOperations)
{
    ParticleSystem& a = Make("A");
    ParticleSystem& b = Make("B");
    // Adding to the placeholder replaces it; adding to a real entry appends.
    Module().subEmitters.push_back(SubEmitterData());
    Module().AddSubEmitter(&a, kSubEmitterDeath, 3);
    ASSERT_EQ(Module().subEmitters.size(), 1u);
    EXPECT_EQ(Module().subEmitters[0].emitter.GetInstanceID(), a.GetInstanceID());
    EXPECT_EQ(Module().subEmitters[0].properties, 3);
    Module().AddSubEmitter(&b, kSubEmitterBirth, 0);
    ASSERT_EQ(Module().subEmitters.size(), 2u);

    // Indices are list positions; an entry of another type is not the one asked for.
    struct Get { int type, index; InstanceID expected; };
    // The list now holds a death at 0 and a birth at 1. Asking for a birth at 0 meets the wrong
    // type, 2 is one past the end and -1 lies before the start; all three answer none.
    const Get gets[] = {
        {kSubEmitterDeath, 0, a.GetInstanceID()}, {kSubEmitterBirth, 1, b.GetInstanceID()}, {kSubEmitterBirth, 0, kInstanceIDNone},
        {kSubEmitterBirth, 2, kInstanceIDNone}, {kSubEmitterBirth, -1, kInstanceIDNone},
    };
    for (const Get& g : gets)
        EXPECT_EQ(Module().GetSubEmitter(g.type, g.index), g.expected) << g.type << " " << g.index;

    Module().SetSubEmitter(kSubEmitterBirth, 1, &a);  // replaces
    EXPECT_EQ(Module().GetSubEmitter(kSubEmitterBirth, 1), a.GetInstanceID());
    Module().SetSubEmitter(kSubEmitterCollision, 0, &b);  // entry 0 is a death: appended
    ASSERT_EQ(Module().subEmitters.size(), 3u);
    EXPECT_EQ(Module().GetSubEmitter(kSubEmitterCollision, 2), b.GetInstanceID());
    // The mismatch at index 0 must leave the death entry there untouched.
    EXPECT_EQ(Module().GetSubEmitter(kSubEmitterDeath, 0), a.GetInstanceID());
}

TEST_F(SubEmitterList, ASystemIsNotItsOwnSubEmitter)
{
    ParticleSystem& other = Make("Other");
    Add(m_Owner, kSubEmitterBirth);
    Add(&other, kSubEmitterBirth);
    LogCapture log;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Collect().systems, std::vector<ParticleSystem*>{&other});
    // The owner is skipped in each of the three collections, yet the warning comes once and not
    // three times.
    EXPECT_EQ(log.CountOfType(kLogTypeWarning), 1u);
}

// ---- Stored form --------------------------------------------------------------------------------

namespace
{
class SubModuleStoredForm : public SubEmitterList
{
protected:
    void SetUp() override
    {
        // The base fixture prepares the object model, so it has to run before NewObject; TearDown
        // goes the opposite way.
        SubEmitterList::SetUp();
        m_Object = NewObject<StoredSubModule>();
    }
    void TearDown() override
    {
        DestroySingleObject(m_Object);
        SubEmitterList::TearDown();
    }

    // Describes a file with one type and one object, has the Python writer produce it and reads it
    // into m_Object. The text is pasted into JSON: fields follows a comma and so must not be
    // empty, while values is either empty or starts with its own comma.
    void ReadFromIndependentWriter(int moduleVersion, const std::string& fields, const std::string& values)
    {
        const std::string description = std::string(R"({"types": [{"classID": )") + std::to_string(kFirstTestPersistentTypeID + 5231) +
            R"(, "className": "StoredSubModule", "fields": [{"name": "SubModule", "type": "SubModule", "version": )" +
            std::to_string(moduleVersion) + R"(, "fields": [{"name": "enabled", "type": "bool", "align": true}, )" + fields +
            R"(]}]}], "objects": [{"id": 1, "type": 0, "values": {"SubModule": {"enabled": 1)" + values + "}}}]}";
        const std::vector<uint8_t> file = WriteSerializedFileWithPython(description);
        ASSERT_FALSE(file.empty());
        SerializedFile* serialized = SerializedFile::Create();
        ASSERT_EQ(serialized->OpenFromMemory(file.data(), file.size(), 0), kSerializedFileLoadSucceeded);
        // File references read as their path id, so that a test can name a live system.
        PersistentManagerHooks& hooks = GetPersistentManagerHooks();
        // This is a copy, not a reference: the hooks are global, and the replaced one has to be
        // put back after the read so that later tests resolve references as before.
        const PersistentManagerHooks saved = hooks;
        hooks.localReferenceToInstanceID = [](int32_t, int64_t pathID) { return InstanceID(pathID); };
        // The first argument is the object id given in the description.
        EXPECT_TRUE(serialized->ReadObject(1, 0, true, nullptr, nullptr, *m_Object));
        hooks = saved;
        serialized->Release();
    }

    // The element carries a version of its own, apart from the module version passed to
    // ReadFromIndependentWriter, so the two can be varied independently.
    static std::string EntriesField(int elementVersion)
    {
        return R"({"name": "subEmitters", "type": "vector", "align": true, "array": {"type": "SubEmitterData", "version": )" +
            std::to_string(elementVersion) +
            R"(, "fields": [{"name": "emitter", "type": "PPtr<ParticleSystem>"}, {"name": "type", "type": "int"}, {"name": "properties", "type": "int"}]}})";
    }

    StoredSubModule* m_Object = nullptr;
};
} // namespace

TEST_F(SubModuleStoredForm, MemoryRoundTripCarriesInstanceIds)
{
    ParticleSystem& a = Make("A");
    SubModule& sub = m_Object->m_Sub;
    sub.SetEnabled(true);
    sub.AddSubEmitter(&a, kSubEmitterCollision, 15);
    // The first entry is a real one, so this null entry is appended. Its type 7 lies outside the
    // three kinds and must come through storage unclamped.
    sub.AddSubEmitter(nullptr, 7, 2);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*m_Object, bytes, 0);
    // enabled (aligned), count, then 20 bytes per entry: file id, path id, type, properties.
    ASSERT_EQ(bytes.size(), 8u + 2u * 20u);
    int32_t fileID = 0, type = 0, properties = 0;
    // Starts at -1 so that the 0 expected below has to come from the bytes.
    int64_t pathID = -1;
    std::memcpy(&fileID, bytes.data() + 8, 4);
    // The first entry begins at 8, which puts the eight-byte path id at 12. That is not a multiple
    // of 8, hence the copy instead of a cast.
    std::memcpy(&pathID, bytes.data() + 12, 8);
    std::memcpy(&type, bytes.data() + 20, 4);
    std::memcpy(&properties, bytes.data() + 24, 4);
    // In the memory form the instance id sits in the file id slot and the path id stays 0.
    EXPECT_EQ(fileID, a.GetInstanceID());
    EXPECT_EQ(pathID, 0);
    EXPECT_EQ(type, kSubEmitterCollision);
    EXPECT_EQ(properties, 15);

    StoredSubModule* copy = NewObject<StoredSubModule>();
    ASSERT_TRUE(ReadObjectFromByteArray(*copy, bytes, 0));
    ASSERT_EQ(copy->m_Sub.subEmitters.size(), 2u);
    EXPECT_TRUE(copy->m_Sub.GetEnabled());
    EXPECT_EQ(copy->m_Sub.subEmitters[0].emitter.GetInstanceID(), a.GetInstanceID());
    EXPECT_EQ(copy->m_Sub.subEmitters[1].type, 7);
    EXPECT_EQ(copy->m_Sub.subEmitters[1].properties, 2);
    DestroySingleObject(copy);
}

TEST_F(SubModuleStoredForm, AHugeCountFailsTheReadWithOneError)
{
    m_Object->m_Sub.AddSubEmitter(m_Owner, kSubEmitterBirth, 0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*m_Object, bytes, 0);
    const int32_t huge = 1 << 30;
    // The count sits at offset 4, behind the aligned enabled flag. It now claims 2^30 entries of
    // 20 bytes, about 21 GB, while the array holds data for one.
    std::memcpy(bytes.data() + 4, &huge, 4);
    StoredSubModule* copy = NewObject<StoredSubModule>();
    LogCapture log;
    EXPECT_FALSE(ReadObjectFromByteArray(*copy, bytes, 0));
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
    EXPECT_TRUE(copy->m_Sub.subEmitters.empty());
    // A capacity of 0 shows that the count was refused before storage was reserved for it, not
    // after.
    EXPECT_EQ(copy->m_Sub.subEmitters.capacity(), 0u);
    DestroySingleObject(copy);
}

TEST_F(SubModuleStoredForm, ElementVersionOneHasNoLifetimeBit)
{
    for (int version : {1, 2})
    {
        SCOPED_TRACE(version);
        // Module version 2 is the list layout. The reference is null, and the entry must be kept
        // all the same.
        ReadFromIndependentWriter(2, EntriesField(version), R"(, "subEmitters": [{"emitter": [0, 0], "type": 2, "properties": 15}])");
        ASSERT_EQ(m_Object->m_Sub.subEmitters.size(), 1u);
        EXPECT_EQ(m_Object->m_Sub.subEmitters[0].type, kSubEmitterDeath);
        // 15 is binary 1111. An element of version 1 loses the bit of value 8 on reading and gives
        // 7; version 2 keeps all four.
        EXPECT_EQ(m_Object->m_Sub.subEmitters[0].properties, version == 1 ? 7 : 15);
    }
    // m_Object still holds the entry of the last read, so an empty stored list has to clear it.
    ReadFromIndependentWriter(2, EntriesField(2), R"(, "subEmitters": [])");
    EXPECT_TRUE(m_Object->m_Sub.subEmitters.empty());
}

TEST_F(SubModuleStoredForm, SixOldReferencesBecomeEntries)
{
    ParticleSystem& a = Make("A");
    // A file id of 0 and the instance id as path id; the hook in ReadFromIndependentWriter turns
    // the path id back into the live system.
    const std::string ref = "[0, " + std::to_string(a.GetInstanceID()) + "]";
    const char* names[] = {"subEmitterBirth", "subEmitterBirth1", "subEmitterCollision", "subEmitterCollision1", "subEmitterDeath", "subEmitterDeath1"};
    // Lists just the chosen references as stored fields, so a case can describe a layout that
    // lacks some of the six.
    auto fields = [&](std::initializer_list<int> which) {
        std::string f;
        for (int k : which)
            f += std::string(f.empty() ? "" : ", ") + R"({"name": ")" + names[k] + R"(", "type": "PPtr<ParticleSystem>"})";
        return f;
    };
    struct Case
    {
        const char* label;
        std::string fields;
        std::string values;
        std::vector<int> types;
    };
    // Null references are dropped on loading, so a lone second death gives one entry. Two births
    // of one system remain two entries at this stage. When none of the six is set, a single birth
    // entry without an emitter remains as the placeholder.
    const Case cases[] = {
        {"only the second death", fields({0, 1, 2, 3, 4, 5}), ", \"subEmitterDeath1\": " + ref, {kSubEmitterDeath}},
        {"the same system as both births", fields({0, 1, 4}), ", \"subEmitterBirth\": " + ref + ", \"subEmitterBirth1\": " + ref,
            {kSubEmitterBirth, kSubEmitterBirth}},
        {"births without collision fields", fields({0}), ", \"subEmitterBirth\": " + ref, {kSubEmitterBirth}},
        {"all six none", fields({0, 1, 2, 3, 4, 5}), "", {kSubEmitterBirth}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // The cases share m_Object, so entries of the case before must not be mistaken for
        // converted ones.
        m_Object->m_Sub.Reset();
        ReadFromIndependentWriter(1, c.fields, c.values);
        const SubModule& sub = m_Object->m_Sub;
        ASSERT_EQ(sub.subEmitters.size(), c.types.size());
        for (size_t i = 0; i < c.types.size(); ++i)
        {
            EXPECT_EQ(sub.subEmitters[i].type, c.types[i]);
            // The old layout has no properties to carry over, so the converted entries get 0.
            EXPECT_EQ(sub.subEmitters[i].properties, 0);
        }
        if (c.values.empty())
        {
            EXPECT_TRUE(sub.subEmitters[0].emitter.IsNull());
            EXPECT_EQ(sub.GetSubEmittersCount(), 0);
            continue;
        }
        EXPECT_EQ(sub.subEmitters[0].emitter.GetInstanceID(), a.GetInstanceID());
        // Collection merges the two births of one system.
        m_Object->m_Sub.SetEnabled(true);
        // Two slots suffice, since the longest converted list here has two entries. The call
        // passes no owner to exclude and no array for the properties, and collection has to accept
        // both.
        ParticleSystem* systems[2] = {};
        int births = 0, collisions = 0, deaths = 0;
        EXPECT_EQ(sub.CollectSubEmitters(nullptr, systems, nullptr, births, collisions, deaths), 1);
        EXPECT_EQ(systems[0], &a);
    }
}

TEST_F(SubEmitterList, ReseedingReachesTheSubEmitters)
{
    ParticleSystem& child = Make("Child");
    ParticleSystem& grandchild = Make("Grandchild");
    Add(&child, kSubEmitterDeath);
    child.GetModules()->m_SubModule.SetEnabled(true);
    // The grandchild hangs below the child's enabled module, so a reseed that went down
    // recursively would reach it.
    child.GetModules()->m_SubModule.AddSubEmitter(&grandchild, kSubEmitterBirth, 0);
    for (ParticleSystem* s : {&child, &grandchild})
    {
        s->GetMainSettings().randomSeed = 77;
        // A marker value: whether it is still there after the reseed tells if this generator was
        // touched.
        s->GetModules()->m_InitialModule.random.x[0] = 5;
    }
    m_Owner->ReseedModules();
    RandomState expected;
    InitState(expected, 77);
    // The first lane has to equal a scalar generator started from 77, which shows that the child
    // is reseeded from its own randomSeed.
    EXPECT_EQ(child.GetModules()->m_InitialModule.random.x[0], expected.x);
    // One level only: the child's own restart reseeds what lies below it.
    EXPECT_EQ(grandchild.GetModules()->m_InitialModule.random.x[0], 5u);
}
