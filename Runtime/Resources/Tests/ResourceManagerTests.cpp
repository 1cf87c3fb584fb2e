/*
 * Checks path lookup, folder matching, dependency walks and storage of the resource manager, then
 * the lookups that load through it and the table of built-in resources. Most tests fill a fresh
 * manager with made-up ids and never load an object, so the expected results are plain id lists.
 * Tests that reach the disk side create a persistent manager first and destroy it last. The final
 * test reads two assets from a file in memory and compares the order in which they awake.
 */
#include <cstring>
#include <gtest/gtest.h>
#include "Runtime/Objects/ClassAttributes.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Resources/ResourceLookups.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/PreloadData.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Serialization/PersistentManagerTestSupport.h"
#include "Runtime/Transfer/Transfer.h"
#include "Runtime/Transfer/TypeTree.h"

namespace resourcetests
{
// Stand-ins of the built-in resources' classes that this program does not link, with their ids.
#define RESOURCE_STAND_IN(Name, Base, ID)                  \
    class Name : public Base                               \
    {                                                      \
        DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(Name, Base)  \
    public:                                                \
        using Super::Super;                                \
    };                                                     \
    IMPLEMENT_OBJECT_CLASS(Name, {.persistentTypeID = ID})
// Font, Material and Shader serve only as classes to ask for; Texture2D and Sprite are also
// instantiated by the lookup test.
RESOURCE_STAND_IN(Font, Object, 128)
RESOURCE_STAND_IN(Material, Object, 21)
RESOURCE_STAND_IN(Shader, Object, 48)
RESOURCE_STAND_IN(Sprite, Object, 213)
RESOURCE_STAND_IN(Texture2D, Object, 28)
// A subclass of a class that ignores references does not inherit the attribute.
RESOURCE_STAND_IN(DerivedResourceTable, ResourceManager, kFirstTestPersistentTypeID + 4501)

InstanceID Id(int n)
{
    // Ids grow with n, so entries ordered by n are also ordered by id, for example Id(4) = 8
    // before Id(7) = 14. The tests of the sorted table rely on this.
    return InstanceID(2 * n);
}

PPtr<Object> Ref(int n)
{
    return PPtr<Object>::FromInstanceID(Id(n));
}

dynamic_array<PPtr<Object>> Refs(std::initializer_list<int> ns)
{
    dynamic_array<PPtr<Object>> refs;
    for (int n : ns)
        refs.push_back(Ref(n));
    return refs;
}

// A std::vector lets the tests write the expected ids as a braced list and compare with EXPECT_EQ.
std::vector<InstanceID> ToVector(const dynamic_array<int32_t>& ids)
{
    return std::vector<InstanceID>(ids.begin(), ids.end());
}

class ResourceManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testclasses::EnsureObjectModel();
        // Each test starts with empty tables, and TearDown destroys this manager; other objects a
        // test makes are its own to destroy.
        m_Manager = NewObject<ResourceManager>();
    }
    void TearDown() override { DestroySingleObject(m_Manager); }

    // Reads the ids without resolving the references, so entries may name objects that do not
    // exist.
    std::vector<InstanceID> PathRange(const char* path) const
    {
        std::vector<InstanceID> ids;
        ResourceManager::Range range = m_Manager->GetPathRange(core::string(path));
        for (auto it = range.first; it != range.second; ++it)
            ids.push_back(it->second.GetInstanceID());
        return ids;
    }

    ResourceManager* m_Manager = nullptr;
};
}

using namespace resourcetests;

TEST_F(ResourceManagerTest, PathLookupFoldsOnlyTheQuery)
{
    m_Manager->AddResource("textures/wall", Ref(1));
    m_Manager->AddResource("Textures/Capital", Ref(2));
    m_Manager->AddResource("textures/wall", Ref(3));
    // Both objects stored under one path, in the order they were added.
    EXPECT_EQ(PathRange("Textures/WALL"), (std::vector<InstanceID>{Id(1), Id(3)}));
    // The query is folded to "textures/capital", which differs from the stored key in its
    // capitals, so even the exact spelling finds nothing.
    EXPECT_TRUE(PathRange("Textures/Capital").empty());
    // GetPathRange does not turn a backslash into '/'; compare the lookup test below, where
    // LoadResource accepts one.
    EXPECT_TRUE(PathRange("textures\\wall").empty());
    // A lookup needs the whole key; the leading part of a path is no match.
    EXPECT_TRUE(PathRange("textures").empty());
}

TEST_F(ResourceManagerTest, FolderMatchIgnoresCaseAndNeedsASeparator)
{
    struct Case
    {
        const char* key;
        const char* folder;
        bool inside;
    };
    // In order: the same path, a '/' right after the folder, a difference in case only, a 'c'
    // where the '/' should be, the empty folder, a folder that brings its own '/', and a folder
    // longer than the key.
    const Case cases[] = {
        {"a/b", "a/b", true}, {"a/b/c", "a/b", true}, {"A/B/d", "a/b", true}, {"a/bc", "a/b", false},
        {"anything", "", true}, {"a/b/c", "a/b/", true}, {"a", "a/b", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsResourcePathInFolder(core::string(c.key), core::string(c.folder)), c.inside) << c.key << " in " << c.folder;
}

TEST_F(ResourceManagerTest, DependenciesAreCollectedDepthFirstOnce)
{
    m_Manager->AddDependencies(Ref(1), Refs({2, 3}));
    // Closes a cycle, 1 to 2 and back to 1. The walk appends 1, goes down into 2, finds 1 already
    // present, returns and appends 3; without the visited set it would not end.
    m_Manager->AddDependencies(Ref(2), Refs({1}));
    dynamic_array<int32_t> ids;
    m_Manager->CollectDependencies(Id(1), ids);
    EXPECT_EQ(ToVector(ids), (std::vector<InstanceID>{Id(1), Id(2), Id(3)}));
    // An id already in the list adds nothing; one without an entry adds itself alone.
    m_Manager->CollectDependencies(Id(2), ids);
    m_Manager->CollectDependencies(Id(9), ids);
    EXPECT_EQ(ToVector(ids), (std::vector<InstanceID>{Id(1), Id(2), Id(3), Id(9)}));
}

TEST_F(ResourceManagerTest, AChainOfAHundredThousandLinksIsCollected)
{
    const int links = 100000;
    // Fills the table directly because AddDependencies sorts it on every call, which would be slow
    // for this many entries.
    for (int i = 1; i <= links; ++i)
        m_Manager->GetDependentAssetsForTests().push_back(ResourceManager_Dependency());
    for (int i = 1; i <= links; ++i)
    {
        ResourceManager_Dependency& entry = m_Manager->GetDependentAssetsForTests()[i - 1];
        // Entry i - 1 belongs to object i, so the table is already in id order and the binary
        // search works without a sort.
        entry.m_Object = Ref(i);
        entry.m_Dependencies.push_back(Ref(i + 1));
    }
    dynamic_array<int32_t> ids;
    m_Manager->CollectDependencies(Id(1), ids);
    // The last link points to object 100001, which has no entry of its own, so the list holds one
    // id more than there are links and the last one sits at index 100000.
    ASSERT_EQ(ids.size(), size_t(links + 1));
    EXPECT_EQ(ids[links], Id(links + 1));
    // The preload walk follows the same chain; nothing of it can be loaded.
    CreatePersistentManager();
    // Both passes go down the whole chain, and each failed load must leave the walk running. There
    // is no value to compare: the test passes if the call returns without exhausting the stack.
    m_Manager->PreloadDependencies(Id(1));
    DestroyPersistentManager();
}

TEST_F(ResourceManagerTest, TablesSurviveAWriteAndReadWithTheDependenciesSorted)
{
    m_Manager->AddResource("b", Ref(2));
    // Added after "b" but expected before it, since the container orders by key; the two objects
    // under "b" must keep their order of insertion through the write and the read.
    m_Manager->AddResource("a", Ref(1));
    m_Manager->AddResource("b", Ref(3));
    m_Manager->AddDependencies(Ref(7), Refs({1}));
    m_Manager->AddDependencies(Ref(4), Refs({2, 3}));
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*m_Manager, bytes);
    ResourceManager* copy = NewObject<ResourceManager>();
    ASSERT_TRUE(ReadObjectFromByteArray(*copy, bytes));
    std::vector<std::pair<std::string, InstanceID>> entries;
    for (const auto& entry : copy->GetContainer())
        entries.push_back({entry.first.c_str(), entry.second.GetInstanceID()});
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, InstanceID>>{{"a", Id(1)}, {"b", Id(2)}, {"b", Id(3)}}));
    ASSERT_EQ(copy->GetDependentAssets().size(), 2u);
    // Object 4 was added after object 7 but has the smaller id, so it comes first.
    EXPECT_EQ(copy->GetDependentAssets()[0].m_Object.GetInstanceID(), Id(4));
    EXPECT_EQ(copy->GetDependentAssets()[0].m_Dependencies.size(), 2u);
    DestroySingleObject(copy);
}

TEST_F(ResourceManagerTest, HostileCountsFailTheReadCleanly)
{
    m_Manager->AddDependencies(Ref(4), Refs({2}));
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*m_Manager, bytes);
    // The empty container's count, then the dependency table's.
    const size_t containerCount = 0;
    // Holds only while the container is empty: its count is then all it stores, four bytes, and
    // the table's count follows directly. Adding a resource above would move it.
    const size_t dependencyCount = 4;
    // The largest int32_t, a negative count, and a modest one that still asks for far more entries
    // than the few bytes behind it can hold.
    const int32_t hostile[] = {0x7FFFFFFF, -1, 1000};
    for (size_t offset : {containerCount, dependencyCount})
        for (int32_t count : hostile)
        {
            // A new copy for each case, so that only one count is damaged at a time.
            dynamic_array<uint8_t> damaged(bytes);
            std::memcpy(damaged.data() + offset, &count, sizeof(count));
            ResourceManager* copy = NewObject<ResourceManager>();
            LogCapture log;
            EXPECT_FALSE(ReadObjectFromByteArray(*copy, damaged)) << "offset " << offset << " count " << count;
            // The failure has to be reported as well as returned; the number of messages is left
            // open.
            EXPECT_GE(log.Entries().size(), 1u);
            DestroySingleObject(copy);
        }
}

TEST_F(ResourceManagerTest, StoredLayoutNamesTheContainerPairsAndTheDependencyRecords)
{
    TypeTree tree;
    GenerateObjectTypeTree(*m_Manager, tree);
    struct Row
    {
        const char* path;
        const char* type;
    };
    // The member names in these paths come from the fields passed to TRANSFER, so renaming a field
    // changes the stored layout and fails here. "Array.data" stands for one element of a
    // container.
    const Row rows[] = {
        {"m_Container", "map"},
        {"m_Container.Array.data", "pair"},
        {"m_Container.Array.data.first", "string"},
        {"m_Container.Array.data.second", "PPtr<Object>"},
        {"m_DependentAssets", "vector"},
        {"m_DependentAssets.Array.data", "ResourceManager_Dependency"},
        {"m_DependentAssets.Array.data.m_Object", "PPtr<Object>"},
        {"m_DependentAssets.Array.data.m_Dependencies", "vector"},
    };
    for (const Row& row : rows)
    {
        TypeTreeIterator it = tree.Root().FindChild(row.path);
        // Stops the test here, because the type below must not be asked of a null iterator.
        ASSERT_FALSE(it.IsNull()) << row.path;
        EXPECT_STREQ(it.GetType(), row.type) << row.path;
    }
}

TEST_F(ResourceManagerTest, LookupsLoadWhatMatchesTheRequestInContainerOrder)
{
    // Needed because one entry below names an id that is not in memory, which the lookup tries to
    // load.
    CreatePersistentManager();
    Texture2D* texture = NewObject<Texture2D>();
    Sprite* sprite = NewObject<Sprite>();
    GameObject* prefab = CreateGameObject("Hero", "Transform", nullptr);
    // A texture and a sprite under one path; an id that cannot be loaded before them.
    m_Manager->AddResource("art/wall", PPtr<Object>::FromInstanceID(2 * 9999));
    m_Manager->AddResource("art/wall", PPtr<Object>(texture));
    m_Manager->AddResource("art/wall", PPtr<Object>(sprite));
    m_Manager->AddResource("art/heroes/hero", PPtr<Object>(prefab));
    m_Manager->AddResource("artwork", PPtr<Object>(texture));

    // Found despite the capitals and the backslash. The entry that cannot be loaded and the
    // texture both come first under this path and must be passed over, not end the search.
    EXPECT_EQ(sprite, LoadResource(*m_Manager, core::string("Art\\Wall"), &MatchResourceOfType, Sprite::GetTypeStatic()));
    EXPECT_EQ(texture, LoadResource(*m_Manager, core::string("art/wall"), &MatchResourceOfType, Texture2D::GetTypeStatic()));
    // A game object answers its component of the requested class.
    EXPECT_EQ(prefab->QueryComponent<Transform>(),
        LoadResource(*m_Manager, core::string("art/heroes/hero"), &MatchResourceOfType, Transform::GetTypeStatic()));
    // The game object has no component of this class, so the path matches but the request does
    // not.
    EXPECT_EQ(nullptr, LoadResource(*m_Manager, core::string("art/heroes/hero"), &MatchResourceOfType, Sprite::GetTypeStatic()));

    dynamic_array<Object*> found;
    LoadAllResources(*m_Manager, core::string("ART"), &MatchResourceOfType, Texture2D::GetTypeStatic(), found);
    EXPECT_EQ((std::vector<Object*>{texture}), std::vector<Object*>(found.begin(), found.end())) << "'artwork' is not in the folder";
    // Emptied so that the next comparison sees the results of one call only.
    found.clear();
    LoadAllResources(*m_Manager, core::string(""), &MatchResourceOfType, Object::GetTypeStatic(), found);
    // The empty folder takes in every key, in byte order: "art/heroes/hero", "art/wall", then
    // "artwork", as '/' sorts before 'w'. The texture appears twice because it is stored under two
    // keys; results are not made unique.
    EXPECT_EQ((std::vector<Object*>{prefab, texture, sprite, texture}), std::vector<Object*>(found.begin(), found.end()));

    DestroyObjectChecked(prefab);
    DestroySingleObject(texture);
    DestroySingleObject(sprite);
    DestroyPersistentManager();
}

TEST(ResourceClassAttributes, OnlyTheClassesThatCarryThemIgnoreReferences)
{
    testclasses::EnsureObjectModel();
    EXPECT_TRUE(HasTypeAttribute<UnloadIgnoresReferencesAttribute>(ResourceManager::GetTypeStatic()));
    EXPECT_TRUE(HasTypeAttribute<UnloadIgnoresReferencesAttribute>(PreloadData::GetTypeStatic()));
    // Its base class carries the attribute, yet the answer is no: the attribute counts only on the
    // class that declares it.
    EXPECT_FALSE(HasTypeAttribute<UnloadIgnoresReferencesAttribute>(DerivedResourceTable::GetTypeStatic()));
    EXPECT_FALSE(HasTypeAttribute<UnloadIgnoresReferencesAttribute>(Object::GetTypeStatic()));
    ResourceManager* manager = NewObject<ResourceManager>();
    EXPECT_TRUE(manager->HasSpecialSerialization());
    DestroySingleObject(manager);
}

// Creates the persistent manager before the built-in one and destroys them in reverse.
// Registration is left to the test, which also checks the state before it.
class BuiltinResourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testclasses::EnsureObjectModel();
        CreatePersistentManager();
        CreateBuiltinResourceManager();
    }
    void TearDown() override
    {
        DestroyBuiltinResourceManager();
        DestroyPersistentManager();
    }
};

TEST_F(BuiltinResourceTest, NamesAndClassesSelectExactlyOneResource)
{
    BuiltinResourceManager& manager = GetBuiltinResourceManager();
    {
        LogCapture log;
        // Before registration a miss is silent; the same kind of miss further down must log a
        // message.
        EXPECT_EQ(manager.GetResource(Font::GetTypeStatic(), core::string("Arial.ttf")), nullptr);
        EXPECT_TRUE(log.Entries().empty()) << "nothing is served before registration";
    }
    InitializeBuiltinResources();
    // One name is registered under three classes, and each must give its own id: the class is as
    // much a part of the key as the name.
    InstanceID font = manager.FindInstanceID(Font::GetTypeStatic(), core::string("Arial.ttf"));
    InstanceID material = manager.FindInstanceID(Material::GetTypeStatic(), core::string("Arial.ttf"));
    InstanceID texture = manager.FindInstanceID(Texture2D::GetTypeStatic(), core::string("Arial.ttf"));
    EXPECT_NE(font, 0);
    EXPECT_NE(material, 0);
    EXPECT_NE(texture, 0);
    EXPECT_NE(font, material);
    EXPECT_NE(material, texture);
    EXPECT_NE(font, texture);
    // 0 means not found: the name exists, but not for this class.
    EXPECT_EQ(manager.FindInstanceID(Shader::GetTypeStatic(), core::string("Arial.ttf")), 0);
    EXPECT_NE(manager.FindInstanceID(Texture2D::GetTypeStatic(), core::string("TovanSplash-cube.png")), 0);
    EXPECT_NE(manager.FindInstanceID(Sprite::GetTypeStatic(), core::string("TovanSplash-cube.png")), 0);
    // Names are matched exactly as registered, including where the space stands in this one; the
    // next line checks that the other spelling is not accepted.
    EXPECT_NE(manager.FindInstanceID(Texture2D::GetTypeStatic(), core::string("GameSkin/slidert humb hover.png")), 0);
    EXPECT_EQ(manager.FindInstanceID(Texture2D::GetTypeStatic(), core::string("GameSkin/slider thumb hover.png")), 0);
    // Pins the id the font has inside its file, not merely that some id was found.
    EXPECT_EQ(GetPersistentManager().FindLocalId(font), 10102);
    {
        LogCapture log;
        EXPECT_EQ(manager.GetResource(Shader::GetTypeStatic(), core::string("Arial.ttf")), nullptr);
        EXPECT_TRUE(log.Contains("The resource Arial.ttf could not be loaded from the resource file!"));
    }
    // After this the manager can still be asked, and a request it cannot serve gives null and a
    // message.
    manager.DestroyAllResources();
    {
        LogCapture log;
        EXPECT_EQ(manager.GetResource(Shader::GetTypeStatic(), core::string("Internal-ErrorShader.shader")), nullptr);
        EXPECT_TRUE(log.Contains("The resource Internal-ErrorShader.shader could not be loaded from the resource file!"));
    }
}

namespace
{
// Adds nothing to its base; it gives the test below a suite name of its own and keeps helpers such
// as StartManager and DestroyLoaded.
class ResourceLoadOrderTest : public persistenttests::PersistentManagerTest
{
};
}

// A resource read from its file awakes after its recorded dependencies are in memory.
TEST_F(ResourceLoadOrderTest, ARecordedDependencyIsInMemoryBeforeTheResourceAwakes)
{
    const char* const kPath = "mem:/resources.assets";
    {
        // The inner scope ends the fixture's life before the manager starts and looks up ids in
        // the file.
        persistenttests::FixtureFile file(kPath);
        file.Add<persistenttests::LinkedAsset>(1);
        // Nothing is set on either asset to link them, so the table entry added below is the only
        // thing that ties the second to the first.
        file.Add<persistenttests::LinkedAsset>(2);
    }
    PersistentManager& persistent = StartManager();
    const InstanceID resource = persistent.GetInstanceIDFromPathAndLocalID(kPath, 1);
    const InstanceID dependency = persistent.GetInstanceIDFromPathAndLocalID(kPath, 2);
    // Handed to LoadResource directly, so the test does not depend on a manager in the global
    // slot.
    ResourceManager* manager = NewObject<ResourceManager>();
    manager->AddResource("prefabs/crate", PPtr<Object>::FromInstanceID(resource));
    dynamic_array<PPtr<Object>> dependencies;
    dependencies.push_back(PPtr<Object>::FromInstanceID(dependency));
    manager->AddDependencies(PPtr<Object>::FromInstanceID(resource), dependencies);
    // The list is global, so it is emptied right before the load to record this load alone.
    persistenttests::g_Awakes.clear();
    Object* loaded = LoadResource(*manager, core::string("prefabs/crate"), &MatchResourceOfType, persistenttests::LinkedAsset::GetTypeStatic());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetInstanceID(), resource);
    // Exactly two, so neither asset awakes twice; it also guards the two indexes below.
    ASSERT_EQ(persistenttests::g_Awakes.size(), 2u);
    // The dependency has the higher local id, 2 against 1, so plain file order would give the
    // opposite result.
    EXPECT_EQ(persistenttests::g_Awakes[0].id, dependency);
    EXPECT_EQ(persistenttests::g_Awakes[1].id, resource);
    DestroySingleObject(manager);
    DestroyLoaded({resource, dependency});
}
