/*
 * Exercises the persistent manager on serialized files kept in memory: path lookup and redirects,
 * references between files, availability, reloading, script binding, preload lists and companion
 * resource images. Most tests write a file in an inner scope, start a fresh manager and then load
 * from the file through instance ids. Loaded objects are registered globally, so a test destroys
 * those it loaded before it ends. Calls on the manager's files and references are often bracketed
 * by Lock and Unlock, while dereferencing an id is done outside them.
 */
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ObjectModelHooks.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Transfer/CachedReader.h"
#include "Runtime/Serialization/PreloadData.h"
#include "Runtime/Transfer/ResourceImageFile.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Testing/Serialization/PersistentManagerTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Transfer/FailingReadFileSystem.h"
#include "Runtime/Files/File.h"
#include <thread>

using namespace persistenttests;

TEST_F(PersistentManagerTest, PathsAreFoundAgainIgnoringAsciiCase)
{
    PersistentManager& pm = StartManager();
    EXPECT_EQ(pm.FindFileIndex("mem:/Never", false), -1);
    // A lookup that may not create an entry leaves the path list unchanged.
    EXPECT_EQ(pm.GetStreamCount(), 0u);
    int32_t a = pm.FindFileIndex("mem:/Data/Level0", true);
    EXPECT_EQ(pm.FindFileIndex("MEM:/data/LEVEL0", true), a);
    // The spelling of the first registration is kept; later lookups only have to match it.
    EXPECT_EQ(std::string(pm.GetPathName(a).c_str()), "mem:/Data/Level0");
    // Only ASCII letters fold: "É" and "é" are different paths.
    int32_t upper = pm.FindFileIndex("mem:/\xC3\x89", true);
    int32_t lower = pm.FindFileIndex("mem:/\xC3\xA9", true);
    EXPECT_NE(upper, lower);
    EXPECT_EQ(pm.GetStreamCount(), 3u);
}

TEST_F(PersistentManagerTest, RedirectsAreCaseInsensitiveAndFirstOneWins)
{
    PersistentManager& pm = StartManager();
    pm.AddPathRedirect("library/tovan default resources", "mem:/builtin");
    pm.AddPathRedirect("Library/Tovan Default Resources", "mem:/other");
    EXPECT_EQ(std::string(pm.RemapPath("LIBRARY/tovan default resources").c_str()), "mem:/builtin");
    // An empty target removes the redirect, and the second target, which lost above, does not take
    // its place.
    pm.AddPathRedirect("library/TOVAN default resources", "");
    EXPECT_FALSE(pm.IsRedirectSource("library/tovan default resources"));
    EXPECT_EQ(std::string(pm.RemapPath("mem:/x").c_str()), "mem:/x");
}

TEST_F(PersistentManagerTest, ReferencesResolveThroughTheFilesExternalTable)
{
    {
        FixtureFile fixture("mem:/refs.assets");
        fixture.Add<LinkedAsset>(1);
        SerializedFileWriter& writer = fixture.GetWriter();
        GUID guid;
        writer.AddExternalReference("mem:/shared.assets", guid, 0);   // local file id 1
        writer.AddExternalReference("../../etc/passwd", guid, 0);     // 2: outside the data
        writer.AddExternalReference("/etc/shadow", guid, 0);          // 3: outside the data
        writer.AddExternalReference("MEM:/SHARED.assets", guid, 0);   // 4: the same file again
    }
    PersistentManager& pm = StartManager();
    LogCapture log;
    pm.Lock();
    int32_t index = pm.FindFileIndex("mem:/refs.assets", true);
    // Opening the file is what registers its external paths, so the lookup of the shared file
    // below succeeds without creating an entry.
    ASSERT_NE(pm.GetSerializedFile(index), nullptr);
    int32_t shared = pm.FindFileIndex("mem:/shared.assets", false);
    ASSERT_NE(shared, -1);
    InstanceID viaFirst = pm.LocalReferenceToInstanceID(index, 1, 7);
    EXPECT_NE(viaFirst, 0);
    // Local file ids 1 and 4 differ only in case, so both lead to one file and the same object
    // gets one instance id.
    EXPECT_EQ(pm.LocalReferenceToInstanceID(index, 4, 7), viaFirst);
    EXPECT_EQ(pm.LocalReferenceToInstanceID(index, 2, 7), 0);
    EXPECT_EQ(pm.LocalReferenceToInstanceID(index, 3, 7), 0);
    // The table has four entries, so file id 9 refers to nothing; in the next line, local
    // identifier 0 is the empty reference.
    EXPECT_EQ(pm.LocalReferenceToInstanceID(index, 9, 7), 0);
    EXPECT_EQ(pm.LocalReferenceToInstanceID(index, 1, 0), 0);
    EXPECT_EQ(pm.FindFileIndex("/etc/shadow", false), -1);
    EXPECT_EQ(log.Count("lies outside the game's data"), 2u);

    // Written back, the shared file is the later of its two local file ids.
    pm.SetActiveFileIndex(1, index);
    int32_t fileID = -1;
    int64_t pathID = -1;
    pm.InstanceIDToLocalReference(viaFirst, fileID, pathID);
    EXPECT_EQ(fileID, 4);
    EXPECT_EQ(pathID, 7);
    // The new file is not among the four external references, so writing a reference to it appends
    // number 5.
    pm.InstanceIDToLocalReference(pm.GetOrCreateInstanceID(pm.FindFileIndex("mem:/new.assets", true), 3), fileID, pathID);
    EXPECT_EQ(fileID, 5); // appended as a new external reference
    EXPECT_EQ(pathID, 3);
    pm.ClearActiveFileIndex(1);
    pm.Unlock();
}

// A file written anew by a writer (the data-folder builder's way) names the other files of its
// folder that its objects refer to by their names, once each; a file elsewhere stays unnamed and
// its references empty, with an error, and references within the file stay local.
TEST_F(PersistentManagerTest, AFileWrittenAnewNamesTheFilesOfItsFolderItRefersTo)
{
    {
        PersistentManager& writing = CreatePersistentManager();
        const int32_t file = writing.FindFileIndex("mem:/data/refs.assets", true);
        const int32_t sibling = writing.FindFileIndex("mem:/data/Shared.assets", true);
        const int32_t elsewhere = writing.FindFileIndex("mem:/other/far.assets", true);
        std::vector<Object*> made;
        // Creates an object under the id already tied to its file and local identifier, so a
        // reference to it can be traced back to that file. The objects are kept in a list because
        // they are deleted by hand as unregistered ones.
        const auto make = [&](int32_t index, int64_t localIdentifier, Object* other) {
            InstanceID id = writing.GetOrCreateInstanceID(index, localIdentifier);
            LinkedAsset* asset = static_cast<LinkedAsset*>(
                Object::Produce(LinkedAsset::GetTypeStatic(), LinkedAsset::GetTypeStatic(), id, kMemBaseObject, kCreateObjectFromNonMainThread));
            asset->m_Other = other;
            made.push_back(asset);
            return asset;
        };
        LinkedAsset* shared = make(sibling, 4, nullptr);
        LinkedAsset* far = make(elsewhere, 1, nullptr);
        LinkedAsset* first = make(file, 1, shared);
        LinkedAsset* second = make(file, 2, shared);
        LinkedAsset* toFar = make(file, 3, far);
        LinkedAsset* toSelf = make(file, 4, first);
        SerializedFileWriter writer;
        LogCapture log;
        // Both the active file and the writer must be set before the first AddObject, since it
        // writes the object's data at once and converts its references while doing so.
        writing.SetActiveFileIndex(1, file);
        writing.SetWritingFileWriter(&writer);
        for (LinkedAsset* asset : {first, second, toFar, toSelf})
            writer.AddObject(writing.FindLocalId(asset->GetInstanceID()), *asset);
        writing.SetWritingFileWriter(nullptr);
        writing.ClearActiveFileIndex(1);
        // Only the third object points outside the folder, so there is exactly one error.
        EXPECT_EQ(log.Count("'mem:/data/refs.assets' refers to an object of 'mem:/other/far.assets', outside its folder; the reference is written empty."), 1u);
        dynamic_array<uint8_t> bytes;
        writer.WriteToBytes(bytes);
        void* copy = TOVAN_MALLOC(kMemFile, bytes.size());
        memcpy(copy, bytes.data(), bytes.size());
        ASSERT_TRUE(GetFileSystem()->GetMemoryFileSystem()->SetFileData("mem:/data/refs.assets", copy, bytes.size(), true));
        // The objects go before the persistent manager that gave them their ids.
        for (Object* object : made)
            DeleteUnregisteredObject(object);
        DestroyPersistentManager();
    }
    PersistentManager& pm = StartManager();
    pm.Lock();
    const int32_t index = pm.FindFileIndex("mem:/data/refs.assets", true);
    SerializedFile* file = pm.GetSerializedFile(index);
    ASSERT_NE(file, nullptr);
    // Two objects refer to the sibling but share one entry. The reference to the far file was
    // dropped and the one within the file needs no entry.
    ASSERT_EQ(file->GetExternalReferenceCount(), 1u);
    EXPECT_EQ(file->GetExternalReference(0).path, "Shared.assets");
    // Read back, the name is a file of its own (the player opens its data files by these names).
    const FileObjectIdentifier shared = pm.FindFileAndLocalId(pm.LocalReferenceToInstanceID(index, 1, 4));
    EXPECT_EQ(shared.serializedFileIndex, pm.FindFileIndex("Shared.assets", false));
    EXPECT_EQ(shared.localIdentifierInFile, 4);
    pm.Unlock();
    const InstanceID toFar = pm.GetInstanceIDFromPathAndLocalID("mem:/data/refs.assets", 3);
    const InstanceID toSelf = pm.GetInstanceIDFromPathAndLocalID("mem:/data/refs.assets", 4);
    LinkedAsset* far = static_cast<LinkedAsset*>(DereferenceInstanceID(toFar));
    LinkedAsset* self = static_cast<LinkedAsset*>(DereferenceInstanceID(toSelf));
    ASSERT_NE(far, nullptr);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(far->m_Other, nullptr);
    ASSERT_NE(self->m_Other, nullptr);
    EXPECT_EQ(self->m_Other->GetInstanceID(), pm.GetInstanceIDFromPathAndLocalID("mem:/data/refs.assets", 1));
    // Loading the fourth object brought in the first through its reference, so that one has to be
    // destroyed as well.
    DestroyLoaded({toFar, toSelf, self->m_Other->GetInstanceID()});
}

TEST_F(PersistentManagerTest, DestroyedObjectIsNoLongerAvailableUntilItsFileIsClosed)
{
    {
        FixtureFile fixture("mem:/avail.assets");
        fixture.Add<LinkedAsset>(1);
    }
    PersistentManager& pm = StartManager();
    InstanceID id = pm.GetInstanceIDFromPathAndLocalID("mem:/avail.assets", 1);
    // Availability and type are answered from the file, before the object has been loaded.
    EXPECT_TRUE(pm.IsObjectAvailable(id));
    EXPECT_EQ(pm.GetTypeOfObjectOnDisk(id), LinkedAsset::GetTypeStatic());
    EXPECT_FALSE(pm.IsObjectAvailable(pm.GetInstanceIDFromPathAndLocalID("mem:/avail.assets", 2)));
    Object* object = DereferenceInstanceID(id);
    ASSERT_NE(object, nullptr);
    DestroySingleObject(object);
    InstanceID again = pm.GetInstanceIDFromPathAndLocalID("mem:/avail.assets", 1);
    // Destroying the object dropped its id, so the same file and identifier now get a new one. The
    // new id stays unavailable until the file is unloaded, because the manager remembers the
    // destruction.
    EXPECT_NE(again, id);
    EXPECT_FALSE(pm.IsObjectAvailable(again));
    pm.UnloadStream("mem:/avail.assets");
    EXPECT_TRUE(pm.IsObjectAvailable(again));
}

TEST_F(PersistentManagerTest, ReloadFromDiskRestoresStoredDataAndLoadsWhatItRefersTo)
{
    {
        FixtureFile fixture("mem:/reload.assets");
        LinkedAsset* a = fixture.Add<LinkedAsset>(1);
        LinkedAsset* b = fixture.Add<LinkedAsset>(2);
        a->m_Value = 5;
        a->m_Other = b;
    }
    PersistentManager& pm = StartManager();
    // Load A alone through its file, without its reference target being integrated yet.
    InstanceID a = pm.GetInstanceIDFromPathAndLocalID("mem:/reload.assets", 1);
    LinkedAsset* asset = static_cast<LinkedAsset*>(DereferenceInstanceID(a));
    ASSERT_NE(asset, nullptr);
    // Dereferencing the first object also loaded its target, whose id is noted here before the
    // target is unloaded.
    InstanceID b = asset->m_Other->GetInstanceID();
    UnloadObject(b); // gone from memory, still on disk
    asset->m_Value = 99;
    asset->m_Other = nullptr;
    g_Awakes.clear();

    // The first round has to bring the unloaded target back from disk; the second finds it already
    // in memory. Both must end with the same result.
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE(pm.ReloadFromDisk(asset));
        EXPECT_EQ(asset->m_Value, 5);
        ASSERT_NE(asset->m_Other, nullptr);
        // The target must be the object registered under its id, not one still waiting to be
        // integrated.
        EXPECT_EQ(FindObjectInIdMap(asset->m_Other->GetInstanceID()), asset->m_Other);
    }
    EXPECT_FALSE(pm.HasThreadedObjects());

    LogCapture log;
    // An object created at run time has no file behind it, so the reload fails with an error
    // instead of resetting it.
    LinkedAsset* runtime = NewObject<LinkedAsset>();
    EXPECT_FALSE(pm.ReloadFromDisk(runtime));
    EXPECT_TRUE(log.Contains("Trying to reload asset from disk that is not stored on disk"));
    DestroySingleObject(runtime);
    DestroyLoaded({a, asset->m_Other->GetInstanceID()});
}

namespace
{
// The binding is set up with a bare function and no data of the test's own, so the callback leaves
// what it saw in these variables.
std::atomic<int> g_BindCalls{0};
InstanceID g_BoundScriptID = 0;
Object* g_BoundScript = nullptr;
bool g_LocksWereFree = false;

// True when another thread can take the object mutex and the threaded-load lock at once.
bool OtherThreadCanTakeLocks()
{
    std::atomic<bool> taken{false};
    // The probe runs on a thread of its own, because a lock that allows re-entry would let the
    // thread already holding it in again.
    std::thread other([&] {
        PersistentManager& pm = GetPersistentManager();
        if (pm.GetThreadedLoadLock().TryLock())
        {
            pm.GetThreadedLoadLock().Unlock();
            LockObjectCreation();
            UnlockObjectCreation();
            taken = true;
        }
    });
    other.join();
    return taken;
}

void BindScript(Object* behaviour, InstanceID scriptID, Object* script)
{
    ++g_BindCalls;
    g_BoundScriptID = scriptID;
    g_BoundScript = script;
    g_LocksWereFree = OtherThreadCanTakeLocks();
}
}

TEST_F(PersistentManagerTest, ScriptBindingRunsOutsideTheObjectAndThreadedLoadLocks)
{
    {
        FixtureFile fixture("mem:/scripts.assets");
        fixture.Add<ScriptAsset>(1);
        // File index 0 means the file itself, so this names object 1 as the script. The returned
        // index is stored with the type of the object that uses it.
        int16_t scriptType = fixture.GetWriter().AddScriptType(0, 1);
        fixture.Add<ScriptUser>(2, scriptType);
    }
    PersistentManager& pm = StartManager();
    ScriptBehaviourBinding binding;
    binding.behaviourType = ScriptUser::GetTypeStatic();
    binding.scriptType = ScriptAsset::GetTypeStatic();
    binding.bindScript = &BindScript;
    pm.SetScriptBehaviourBinding(binding);
    InstanceID script = pm.GetInstanceIDFromPathAndLocalID("mem:/scripts.assets", 1);
    // The script is loaded first so that its pointer is known and can be compared with the one
    // passed to the callback.
    Object* scriptObject = DereferenceInstanceID(script);
    ASSERT_NE(scriptObject, nullptr);
    InstanceID user = pm.GetInstanceIDFromPathAndLocalID("mem:/scripts.assets", 2);
    // Reset after the script itself was loaded, so the count covers the behaviour alone.
    g_BindCalls = 0;
    ASSERT_NE(DereferenceInstanceID(user), nullptr);
    EXPECT_EQ(g_BindCalls.load(), 1);
    EXPECT_EQ(g_BoundScriptID, script);
    EXPECT_EQ(g_BoundScript, scriptObject);
    EXPECT_TRUE(g_LocksWereFree);
    DestroyLoaded({script, user});
}

TEST(LoadProgress, StepsTowardsTheWeightedTotal)
{
    struct Case
    {
        float total;
        int steps;
        // The output is weight * steps / total: one step of four gives 0.9 / 4 = 0.225. Five steps
        // of two stay at 0.9, and a total of zero shows 1 regardless of the weight.
        float expected;
    } cases[] = {{0.0f, 1, 1.0f}, {4.0f, 1, 0.225f}, {4.0f, 4, 0.9f}, {2.0f, 5, 0.9f}};
    for (const Case& c : cases)
    {
        LoadProgress progress;
        float shown = -1.0f;
        progress.output = &shown;
        progress.weight = 0.9f;
        progress.total = c.total;
        for (int i = 0; i < c.steps; ++i)
            progress.Step();
        EXPECT_FLOAT_EQ(shown, c.expected) << c.total << " " << c.steps;
    }
}

TEST_F(PersistentManagerTest, PreloadDataListsTheAssetsToLoadWithIt)
{
    {
        FixtureFile fixture("mem:/shared.assets");
        PreloadData* preload = fixture.Add<PreloadData>(1);
        preload->SetName("preload");
        LinkedAsset* a = fixture.Add<LinkedAsset>(5);
        LinkedAsset* b = fixture.Add<LinkedAsset>(9);
        a->m_Value = 55;
        b->m_Value = 99;
        preload->GetAssets().resize(2);
        // Listed in the opposite order to their identifiers, so the checks below show that the
        // stored list order is kept.
        preload->GetAssets()[0].SetInstanceID(b->GetInstanceID());
        preload->GetAssets()[1].SetInstanceID(a->GetInstanceID());
    }
    PersistentManager& pm = StartManager();
    InstanceID preloadID = pm.GetInstanceIDFromPathAndLocalID("mem:/shared.assets", 1);
    Object* loaded = DereferenceInstanceID(preloadID);
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(loaded->Is<PreloadData>());
    PreloadData* preload = static_cast<PreloadData*>(loaded);
    EXPECT_STREQ(preload->GetName(), "preload");
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    preload->GetAssetInstanceIDs(ids);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], pm.GetInstanceIDFromPathAndLocalID("mem:/shared.assets", 9));
    EXPECT_EQ(ids[1], pm.GetInstanceIDFromPathAndLocalID("mem:/shared.assets", 5));

    LoadProgress progress;
    int notified = 0;
    progress.callbacks.push_back({[](Object*, void* count) { ++*static_cast<int*>(count); }, &notified});
    // Two objects will be loaded, each counting as one step.
    progress.total = 2.0f;
    pm.Lock();
    pm.LoadObjectsThreaded(ids.data(), int32_t(ids.size()), progress, true);
    pm.Unlock();
    // Integration runs after the lock has been released. The loaded objects are looked up in the
    // id map only after this call.
    pm.IntegrateAllThreadedObjects();
    EXPECT_EQ(notified, 2);
    ASSERT_NE(FindObjectInIdMap(ids[0]), nullptr);
    EXPECT_EQ(static_cast<LinkedAsset*>(FindObjectInIdMap(ids[0]))->m_Value, 99);
    DestroyLoaded({preloadID, ids[0], ids[1]});
}

TEST_F(PersistentManagerTest, ResourceImagesAreReadWhole)
{
    MemoryFileSystem* memory = GetFileSystem()->GetMemoryFileSystem();
    static const char kBytes[] = "image";
    // The size leaves out the terminating zero. The last argument is false because the buffer is
    // static and must not be freed by the file system.
    ASSERT_TRUE(memory->SetFileData("mem:/a.assets.resG", const_cast<char*>(kBytes), 5, false));
    ResourceImage* image = LoadResourceImage("mem:/a.assets.resG");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size, 5u);
    EXPECT_EQ(memcmp(image->data, "image", 5), 0);
    DestroyResourceImage(image);
    EXPECT_EQ(LoadResourceImage("mem:/missing.resG"), nullptr);
}

TEST_F(PersistentManagerTest, CompanionImagesOpenWithTheirFile)
{
    {
        FixtureFile fixture("mem:/plain.assets");
        fixture.Add<LinkedAsset>(1)->m_Value = 5;
    }
    // The same file again on a handler whose ".res" files cannot be read.
    std::string bytes;
    {
        File file;
        ASSERT_TRUE(file.Open("mem:/plain.assets", kFileOpenRead));
        // The bytes are copied out so that an identical serialized file can be placed on the other
        // handler, next to companions of its own.
        bytes.resize(size_t(file.GetSize()));
        uint64_t read = 0;
        ASSERT_TRUE(file.ReadAt(0, bytes.size(), &bytes[0], &read));
    }
    const std::string graphics = "graphics";
    const std::string resource = "resource";
    // Reads fail for names ending in ".res"; the ".resG" companion does not match and stays
    // readable.
    FailingReadFileSystem failing("failing:", ".res");
    ASSERT_TRUE(GetFileSystem()->MountHandler(&failing));
    ASSERT_TRUE(failing.Put("failing:/x.assets", bytes));
    ASSERT_TRUE(failing.Put("failing:/x.assets.resG", graphics));
    ASSERT_TRUE(failing.Put("failing:/x.assets.res", resource));

    PersistentManager& pm = StartManager();
    LogCapture log;
    pm.Lock();
    SerializedFile* file = pm.GetSerializedFile(pm.FindFileIndex("failing:/x.assets", true));
    ASSERT_NE(file, nullptr);
    const ResourceImageGroup& images = file->GetResourceImages();
    // The graphics companion fills the first place. Of the two empty places only one has an error:
    // the ".res" file exists but cannot be read, while nothing was stored for the other. The
    // serialized file itself still opens.
    ASSERT_NE(images.images[0], nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(images.images[0]->data), images.images[0]->size), graphics);
    EXPECT_EQ(images.images[1], nullptr);
    EXPECT_EQ(images.images[2], nullptr);
    EXPECT_EQ(log.Count("Resource image couldn't be loaded completely"), 1u);

    SerializedFile* plain = pm.GetSerializedFile(pm.FindFileIndex("mem:/plain.assets", true));
    ASSERT_NE(plain, nullptr);
    for (ResourceImage* image : plain->GetResourceImages().images)
        EXPECT_EQ(image, nullptr);
    pm.Unlock();
    // The read manager keeps the files open until their serialized files go.
    DestroyPersistentManager();
    // The handler is a local object, so it has to be unmounted before the test returns.
    GetFileSystem()->UnmountHandler(&failing);
}
