// The unused-asset collection over a builder-written game: assets embedded in a scene, assets of
// its shared-assets file, the built-in resource file, and the jobs scene loading queues.
#include <gtest/gtest.h>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Logging/LogOutput.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/CurrentDirectory.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/InstanceIdMap.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Objects/UnusedAssetMarking.h"
#include "Runtime/Player/PlayerLifecycle.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Scene/PreloadManager.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Scene/UnloadUnusedAssetsOperation.h"
#include "Runtime/Serialization/GlobalGameManagerLoading.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/PreloadData.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Transfer/Transfer.h"
#include "Runtime/Unloading/UnloadUnusedAssets.h"
#include "tools/data-folder-builder/DataFolderBuilder.h"

namespace unusedassettests
{
// An asset that references one other object.
class PropAsset : public Object
{
    DECLARE_OBJECT_CLASS(PropAsset, Object)
public:
    using Super::Super;
    // The pointer leads into m_Name and holds only until the name is next changed.
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override { m_Name = name; }
    core::string m_Name;
    // The scene description fills this by field name, as in {"m_Next", 1}, so renaming the field
    // means changing the string in SetUp too.
    PPtr<Object> m_Next;
};
// The reference has to be transferred along with the name, or A would come back from disk without
// its link to B and nothing would keep B loaded.
template<class TransferFunction>
void PropAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Name);
    TRANSFER(m_Next);
}
// Each class needs a persistent id of its own, so PropUser below takes the next number.
IMPLEMENT_OBJECT_CLASS(PropAsset, {.persistentTypeID = kFirstTestPersistentTypeID + 4701})
IMPLEMENT_TRANSFERS(PropAsset)

// A scene component that uses an asset.
class PropUser : public Component
{
    DECLARE_OBJECT_CLASS(PropUser, Component)
public:
    using Super::Super;
    // Set through rootReferences in SetUp, again by the field's name. It is the link from the
    // scene's root to asset A.
    PPtr<Object> m_Prop;
};
template<class TransferFunction>
void PropUser::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Prop);
}
// SetUp asks for this component by its class name in extraComponents, so the two have to match.
IMPLEMENT_OBJECT_CLASS(PropUser, {.persistentTypeID = kFirstTestPersistentTypeID + 4702})
IMPLEMENT_TRANSFERS(PropUser)

// Stand-ins of built-in resource classes the program does not have yet, with their real ids.
#define BUILTIN_STAND_IN(Name, ID)                                                \
    class Name : public Object                                                    \
    {                                                                             \
        DECLARE_OBJECT_CLASS(Name, Object)                                        \
    public:                                                                       \
        using Super::Super;                                                       \
        const char* GetName() const override { return m_Name.c_str(); }           \
        void SetName(const char* name) override { m_Name = name; }                \
        core::string m_Name;                                                      \
    };                                                                            \
    template<class TransferFunction>                                              \
    void Name::Transfer(TransferFunction& transfer)                               \
    {                                                                             \
        Super::Transfer(transfer);                                                \
        TRANSFER(m_Name);                                                         \
    }                                                                             \
    IMPLEMENT_OBJECT_CLASS(Name, {.persistentTypeID = ID})                        \
    IMPLEMENT_TRANSFERS(Name)
BUILTIN_STAND_IN(Material, 21)
BUILTIN_STAND_IN(Sprite, 213)

std::mutex s_ConsoleLock;
// Holds the text of all messages run together, while s_ConsoleMessages holds them one by one with
// their times. Messages can come from the preload thread as well as the main thread, so both are
// touched only under s_ConsoleLock.
std::string s_Console;
// When each message was printed, on the preload manager's clock.
std::vector<std::pair<uint64_t, std::string>> s_ConsoleMessages;
bool CaptureUnusedAssetConsole(int32_t, const char* format, va_list args)
{
    // A longer message is cut to 2047 characters and the closing null, so a test should look for
    // words near the start of a message.
    char text[2048];
    vsnprintf(text, sizeof(text), format, args);
    // The time is read before the lock is taken, so waiting for another thread does not make a
    // message look later than it was. Two messages arriving together may then stand in the list in
    // another order than their times.
    const uint64_t now = GetPreloadClockNanoseconds();
    std::lock_guard<std::mutex> lock(s_ConsoleLock);
    s_Console += text;
    s_ConsoleMessages.emplace_back(now, text);
    return false;
}

// The print times of the messages holding the words, in print order.
std::vector<uint64_t> TakeMessageTimes(const char* words)
{
    std::lock_guard<std::mutex> lock(s_ConsoleLock);
    std::vector<uint64_t> times;
    // The messages are copied from and not removed, so several searches can run over the same
    // output. TakeConsole() is what clears them.
    for (const std::pair<uint64_t, std::string>& message : s_ConsoleMessages)
        if (message.second.find(words) != std::string::npos)
            times.push_back(message.first);
    return times;
}

// Hands over the text and empties both records, so TakeMessageTimes() has to be called first if
// the times are wanted. Tests also call it just to drop output that came before the step they
// check.
std::string TakeConsole()
{
    std::lock_guard<std::mutex> lock(s_ConsoleLock);
    std::string text;
    text.swap(s_Console);
    s_ConsoleMessages.clear();
    return text;
}

// The list outlives a single test, so a test that uses it clears it before registering the two
// recorders below.
std::vector<std::string> s_UnusedAssetSceneEvents;
void RecordSceneUnloadedForUnusedAssets(int32_t handle)
{
    s_UnusedAssetSceneEvents.push_back("unloaded " + std::to_string(handle));
}
void RecordSceneLoadedForUnusedAssets(InstanceID handle, int32_t)
{
    s_UnusedAssetSceneEvents.push_back("loaded " + std::to_string(handle));
}

// Each test gets a freshly written game of three scenes with its managers ready but no scene
// loaded; the test loads what it needs. Nearly everything set up is process-wide, so TearDown
// takes it all down again for the next test.
class UnusedAssetGame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        playertests::EnsurePlayerObjectModel();
        SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
        CreateFileSystem();
        databuilder::DataFolderDescription description;
        databuilder::SceneDescription main;
        main.path = "Assets/Main.scene";
        main.extraComponents = {"PropUser"};
        // A (embedded in the scene, used by the root) references B.
        main.levelAssets = {{"PropAsset", "A", {{"m_Next", 1}}}, {"PropAsset", "B", {}}};
        // The index counts through levelAssets, so 0 is A. A's own m_Next of 1 is B in the same
        // way, which gives the chain root, A, B.
        main.rootReferences = {{"m_Prop", 0}};
        // C is used by nothing; D is listed by the shared file's PreloadData only.
        main.sharedAssets = {{"PropAsset", "C", {}}, {"PropAsset", "D", {}}};
        // Index 1 of sharedAssets is D. In the written file the preload list has local identifier
        // 1, C has 2 and D has 3, and the tests ask for them by these numbers.
        main.preloadedAssets = {1};
        databuilder::SceneDescription second;
        second.path = "Assets/Second.scene";
        databuilder::SceneDescription third;
        third.path = "Assets/Third.scene";
        // The order here is the scene index used for loading: Main is 0, Second is 1 and Third is
        // 2.
        description.scenes = {main, second, third};
        description.builtinResources = true;
        ASSERT_TRUE(databuilder::WriteDataFolder(m_Folder.Path(), description));

        // The global managers and the shared assets are opened by relative names, so the game's
        // folder has to be current before any of them is read.
        SetCurrentDirectory(m_Folder.Path().c_str());
        CreateAsyncReadManager();
        CreatePersistentManager();
        // Built-in resources are asked for under a fixed library path, which the redirect leads to
        // the file written in the game's Resources folder.
        GetPersistentManager().AddPathRedirect("library/tovan default resources", (m_Folder.Path() + "/Resources/tovan default resources").c_str());
        (void)LoadGlobalGameManagersAndAssets("globalgamemanagers", "globalgamemanagers.assets",
            (1u << kBuildSettingsSlot) | (1u << kTimeManagerSlot) | (1u << kQualitySettingsSlot));
        // The result of the load above is dropped, so this check is what shows that the build
        // settings were read.
        ASSERT_NE(nullptr, GetManagerFromContext(kBuildSettingsSlot));
        CreateSceneManager();
        InstallUnusedAssetUnloading();
        BuildIgnoredReferenceTypes();
        // The hook goes in after the game is set up, and the record is then emptied, so a test
        // starts without messages from the set-up or from the test before it.
        m_PreviousHook = GetLogOutputHook();
        SetLogOutputHook(&CaptureUnusedAssetConsole);
        TakeConsole();
    }

    void TearDown() override
    {
        // The hook is put back first, so messages from the teardown do not reach the record.
        SetLogOutputHook(m_PreviousHook);
        // The preload manager goes before the scenes, so no queued operation is left to work on
        // them while they are destroyed.
        DestroyPreloadManager();
        SceneManager& manager = GetSceneManager();
        for (size_t i = 0; i < manager.GetSceneCount(); ++i)
        {
            manager.GetSceneAt(i)->DestroyRootGameObjects();
            manager.GetSceneAt(i)->DestroySettingsObjects();
        }
        // This scene is held apart from the numbered ones, so the loop above does not reach it.
        manager.GetDontDestroyOnLoadScene().DestroyRootGameObjects();
        DestroySceneManager();
        // Everything else the game loaded goes, so that the next test's ids are free.
        dynamic_array<Object*, 16> leftovers;
        // Objects are gathered first and destroyed afterwards, because destroying them here would
        // change the map while it is being walked.
        GetIdMap().ForEach([&](InstanceID, Object* object) {
            if (object->GetType() == Transform::GetTypeStatic() || object->IsDerivedFrom(PropAsset::GetTypeStatic()) ||
                object->IsDerivedFrom(PreloadData::GetTypeStatic()) || object->IsDerivedFrom(PropUser::GetTypeStatic()))
                leftovers.push_back(object);
        });
        for (Object* object : leftovers)
            if (FindObjectInIdMap(object->GetInstanceID()) == object)
                DestroySingleObject(object);
        for (int32_t slot = 0; slot < kManagerCount; ++slot)
            if (Object* object = GetManagerFromContext(slot))
            {
                // The slot is cleared before the manager is destroyed, so nothing called during
                // its destruction can find it through the context.
                SetManagerInContext(slot, nullptr);
                DestroyObjectChecked(object, false);
            }
        // From here on the order is the reverse of SetUp. The current directory is reset because
        // the folder is deleted with the fixture's members, after this method.
        DestroyPersistentManager();
        DestroyAsyncReadManager();
        ResetCurrentDirectory();
        DestroyFileSystem();
        SetLocalFileSystemFactory(nullptr);
    }

    // Gives an id, whether or not the object is in memory. DereferenceInstanceID() reads the
    // object from disk if need be, while FindObjectInIdMap() only looks among the loaded ones; the
    // tests depend on that difference.
    static InstanceID SharedAssetID(int64_t localIdentifier)
    {
        return GetPersistentManager().GetInstanceIDFromPathAndLocalID("sharedassets0.assets", localIdentifier);
    }

    // Looks only through objects in memory and reads nothing from disk, so null means that the
    // asset is not loaded. If two assets had the same name, the one visited last would be
    // returned.
    static PropAsset* FindLoadedAsset(const char* name)
    {
        PropAsset* found = nullptr;
        GetIdMap().ForEach([&](InstanceID, Object* object) {
            if (object->GetType() == PropAsset::GetTypeStatic() && static_cast<PropAsset*>(object)->m_Name == name)
                found = static_cast<PropAsset*>(object);
        });
        return found;
    }

    TemporaryFolder m_Folder;
    LogOutputHook m_PreviousHook = nullptr;
};
}

using namespace unusedassettests;

// A is kept by the root's component and B only through A, so the collection has to follow
// references over more than one step. C is brought in by its id alone, and nothing refers to it.
TEST_F(UnusedAssetGame, SceneReferencesKeepTheirAssetsAndAnUnusedOneIsReadAgainLater)
{
    GetSceneManager().CreateSceneAndActivate();
    ASSERT_EQ(nullptr, LoadFirstScene(false));
    ASSERT_NE(nullptr, FindLoadedAsset("A"));
    ASSERT_NE(nullptr, FindLoadedAsset("B"));
    // What the load left unused goes first, so that the count below is C's alone.
    UnloadUnusedAssets(true);
    InstanceID c = SharedAssetID(2);
    ASSERT_NE(nullptr, DereferenceInstanceID(c));
    // Drops the report of the first collection, which would otherwise be searched together with
    // the second.
    TakeConsole();

    UnloadUnusedAssets(true);
    std::string console = TakeConsole();
    char expected[160];
    // The object count is read after the collection because the message gives the number left.
    // Taken before it, the count would still include C and be one too high.
    snprintf(expected, sizeof(expected), "\nUnloading 1 unused Assets to reduce memory usage. Loaded Objects now: %d.\n", int(GetIdMap().Size()));
    EXPECT_NE(std::string::npos, console.find(expected)) << console;
    // The timings differ from run to run, so only the fixed words between them are looked for.
    EXPECT_NE(std::string::npos, console.find(" ms  DeleteObjects: ")) << console;
    EXPECT_EQ(nullptr, FindObjectInIdMap(c));
    EXPECT_NE(nullptr, FindLoadedAsset("A"));
    EXPECT_NE(nullptr, FindLoadedAsset("B"));

    // The file mapping stays: the next reference reads C from disk again.
    PropAsset* again = static_cast<PropAsset*>(DereferenceInstanceID(c));
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(core::string("C"), again->m_Name);
}

// The list names D, yet D has to go while the list itself stays. This shows that being listed for
// preloading does not count as a use.
TEST_F(UnusedAssetGame, APreloadDataListKeepsNothing)
{
    GetSceneManager().CreateSceneAndActivate();
    ASSERT_EQ(nullptr, LoadFirstScene(false));
    PreloadData* preload = static_cast<PreloadData*>(DereferenceInstanceID(SharedAssetID(1)));
    ASSERT_NE(nullptr, preload);
    // The single entry is D, so the list is known to name the asset before the collection runs.
    ASSERT_EQ(1u, preload->GetAssets().size());
    // Kept itself, so that only its list is in question.
    preload->SetHideFlags(32);
    InstanceID d = SharedAssetID(3);
    ASSERT_NE(nullptr, DereferenceInstanceID(d));
    UnloadUnusedAssets(true);
    // If the list had been collected too, the loss of D below would prove nothing about its
    // entries.
    EXPECT_NE(nullptr, FindObjectInIdMap(preload->GetInstanceID()));
    EXPECT_EQ(nullptr, FindObjectInIdMap(d));
    preload->SetHideFlags(0);
}

// One name can stand for several resources, so a lookup needs the name and the class together.
// Arial.ttf is asked for as a font, a material and a texture, and then as a class it does not
// have.
TEST_F(UnusedAssetGame, BuiltinResourcesAreFoundByNameAndExactClass)
{
    // Textures read their sizes against the device's capabilities.
    CreateGraphicsCapsInstance();
    CreateBuiltinResourceManager();
    InitializeBuiltinResources();
    BuiltinResourceManager& builtin = GetBuiltinResourceManager();
    Object* font = builtin.GetResource(FindTypeByName("Font"), core::string("Arial.ttf"));
    Object* material = builtin.GetResource(Material::GetTypeStatic(), core::string("Arial.ttf"));
    Object* texture = builtin.GetResource(FindTypeByName("Texture2D"), core::string("Arial.ttf"));
    ASSERT_NE(nullptr, font);
    ASSERT_NE(nullptr, material);
    ASSERT_NE(nullptr, texture);
    // A lookup by name alone would return one object for all three requests, so the ids are
    // compared in pairs.
    EXPECT_NE(font->GetInstanceID(), material->GetInstanceID());
    EXPECT_NE(material->GetInstanceID(), texture->GetInstanceID());
    EXPECT_NE(font->GetInstanceID(), texture->GetInstanceID());
    // Asked again: the object in memory.
    EXPECT_EQ(font, builtin.GetResource(FindTypeByName("Font"), core::string("Arial.ttf")));
    {
        // Each capture has its own block, so a message from one failed lookup cannot satisfy the
        // check of another.
        LogCapture log;
        EXPECT_EQ(nullptr, builtin.GetResource(Shader::GetTypeStatic(), core::string("Arial.ttf")));
        EXPECT_TRUE(log.Contains("The resource Arial.ttf could not be loaded from the resource file!")) << log.All();
    }
    EXPECT_NE(nullptr, builtin.GetResource(FindTypeByName("Texture2D"), core::string("TovanSplash-cube.png")));
    EXPECT_NE(nullptr, builtin.GetResource(Sprite::GetTypeStatic(), core::string("TovanSplash-cube.png")));
    {
        LogCapture log;
        // Here no resource of that name and class is found at all, and the outcome is the same as
        // for a wrong class: null and a logged message.
        EXPECT_EQ(nullptr, builtin.GetResource(FindTypeByName("Mesh"), core::string("cube.fbx")));
        EXPECT_TRUE(log.Contains("The resource cube.fbx could not be loaded from the resource file!")) << log.All();
    }
    EXPECT_NE(nullptr, builtin.GetResource(Shader::GetTypeStatic(), core::string("Internal-ErrorShader.shader")));
    // The shader was found just above, so the failure below shows that the call drops the entries
    // for lookup as well as the loaded objects.
    builtin.DestroyAllResources();
    {
        LogCapture log;
        EXPECT_EQ(nullptr, builtin.GetResource(Shader::GetTypeStatic(), core::string("Internal-ErrorShader.shader")));
        EXPECT_TRUE(log.Contains("The resource Internal-ErrorShader.shader could not be loaded from the resource file!")) << log.All();
    }
    // TearDown knows nothing of these two, so the test that created them destroys them, in reverse
    // order.
    DestroyBuiltinResourceManager();
    DestroyGraphicsCapsInstance();
}

// The job reports itself twice: its files line while it performs on the preload thread, its
// collection line when the main thread has collected.
TEST_F(UnusedAssetGame, OnlySingleLoadsQueueTheUnloadJobWhichHoldsThePreloadThread)
{
    SceneManager& manager = GetSceneManager();
    manager.CreateSceneAndActivate();
    // Read before the load and used by nothing.
    const InstanceID c = SharedAssetID(2);
    ASSERT_NE(nullptr, DereferenceInstanceID(c));
    // The third argument is false for a single load and true for the additive one below. Both are
    // queued before the wait, so the unload job has to find its place between them.
    PreloadManagerOperation* single = manager.LoadSceneByNameOrIndex("", 0, false, false);
    ASSERT_NE(nullptr, single);
    PreloadManagerOperation* additive = manager.LoadSceneByNameOrIndex("", 1, true, false);
    ASSERT_NE(nullptr, additive);
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    ASSERT_TRUE(single->IsDone());
    ASSERT_TRUE(additive->IsDone());
    // Both searches have to come before TakeConsole(), which clears the recorded times.
    const std::vector<uint64_t> files = TakeMessageTimes(" Unused Serialized files (Serialized files now loaded: ");
    const std::vector<uint64_t> collections = TakeMessageTimes(" unused Assets to reduce memory usage");
    std::string console = TakeConsole();
    ASSERT_EQ(1u, files.size()) << "one job, after the single load; an additive load queues none\n" << console;
    ASSERT_EQ(1u, collections.size()) << console;
    // The job performs after the single load, and the additive load is read only once the main
    // thread has collected: the preload thread waits for the collection.
    EXPECT_GE(files[0], single->m_PerformStartNs);
    EXPECT_LE(files[0], collections[0]);
    // The operations and the console hook take their times from the same clock, which is what
    // makes them comparable. Equal times are allowed, as two steps may fall on one reading.
    EXPECT_GE(additive->m_PerformStartNs, collections[0]);
    // What it collected: the asset nothing uses; the scene's own assets stay.
    EXPECT_EQ(nullptr, FindObjectInIdMap(c));
    EXPECT_NE(nullptr, FindLoadedAsset("A"));
    EXPECT_NE(nullptr, FindLoadedAsset("B"));
    // The operations are released last because their start times are read in the checks above.
    single->Release();
    additive->Release();
}

// Second is loaded first so that there is something to unload. Its unload and the load of Third
// are then queued back to back, and the recorded events show which one took effect first.
TEST_F(UnusedAssetGame, ASceneUnloadQueuedBeforeALoadIntegratesFirst)
{
    SceneManager& manager = GetSceneManager();
    manager.CreateSceneAndActivate();
    ASSERT_EQ(nullptr, LoadFirstScene(false));
    PreloadManagerOperation* second = manager.LoadSceneByNameOrIndex("", 1, true, false);
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    second->Release();
    Scene* secondScene = manager.GetSceneByName("Second");
    ASSERT_NE(nullptr, secondScene);
    // The handle is copied now because the scene must not be touched once it has been unloaded.
    int32_t secondHandle = secondScene->GetHandle();
    // The recorders go in only after Second has loaded, so the list will hold just the two
    // operations under test.
    s_UnusedAssetSceneEvents.clear();
    ASSERT_TRUE(GetGlobalCallbacks().didUnloadScene.Register(&RecordSceneUnloadedForUnusedAssets));
    GetSceneManagedEvents().sceneLoaded = &RecordSceneLoadedForUnusedAssets;
    PreloadManagerOperation* unload = manager.UnloadSceneAsync(*secondScene);
    ASSERT_NE(nullptr, unload);
    PreloadManagerOperation* third = manager.LoadSceneByNameOrIndex("", 2, true, false);
    ASSERT_NE(nullptr, third);
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    // The callbacks are process-wide; left in place, they would go on recording during later
    // tests.
    GetGlobalCallbacks().didUnloadScene.Unregister(&RecordSceneUnloadedForUnusedAssets);
    GetSceneManagedEvents().sceneLoaded = nullptr;
    // This has to stop the test on failure, as the next checks index both entries.
    ASSERT_EQ(2u, s_UnusedAssetSceneEvents.size());
    EXPECT_EQ("unloaded " + std::to_string(secondHandle), s_UnusedAssetSceneEvents[0]);
    // Third's handle is not known here, so only the start is compared. Searching from position 0
    // matters: "unloaded 5" also contains "loaded ", but at position 2, and so does not match.
    EXPECT_EQ(0u, s_UnusedAssetSceneEvents[1].rfind("loaded ", 0));
    unload->Release();
    third->Release();
}
