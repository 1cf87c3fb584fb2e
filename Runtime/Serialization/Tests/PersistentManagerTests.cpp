/*
 * Tests a PersistentManager from file to awakened object: fixtures write small asset files under
 * mem: paths, the manager maps a path and local identifier to an instance id, and objects are
 * loaded by a dereference, as a whole file, or as a contiguous scene. Threaded loads leave
 * finished objects waiting in the manager until they are integrated or extracted, and they are
 * registered and awakened after that. The records in g_Awakes are the shared evidence of what was
 * awakened, in which order and in which mode. Fixtures go out of scope before the manager that
 * reads their files is started.
 */
#include "Runtime/Core/Logging/LogOutput.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/AwakeQueue.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Testing/Serialization/PersistentManagerTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include <cstdarg>

using namespace persistenttests;

namespace
{
// Object 1 (A) refers to object 2 (B).
void WriteLinkedPair(const char* path, int32_t valueA = 10, int32_t valueB = 20)
{
    // The fixture is local, so its destructor has run by the time a caller starts the manager that
    // reads the file.
    FixtureFile fixture(path);
    LinkedAsset* a = fixture.Add<LinkedAsset>(1);
    LinkedAsset* b = fixture.Add<LinkedAsset>(2);
    a->m_Value = valueA;
    a->m_Other = b;
    b->m_Value = valueB;
}

std::vector<std::string> g_ConsoleLines;
bool CaptureConsole(int32_t, const char* format, va_list args)
{
    // vsnprintf cuts longer text at 511 characters and adds the closing zero, so an overlong line
    // is shortened and not written past the buffer.
    char buffer[512];
    vsnprintf(buffer, sizeof(buffer), format, args);
    g_ConsoleLines.push_back(buffer);
    return false;
}
}

TEST_F(PersistentManagerTest, DereferenceLoadsTheObjectAndWhatItRefersTo)
{
    WriteLinkedPair("mem:/pair.assets");
    PersistentManager& pm = StartManager();
    InstanceID a = pm.GetInstanceIDFromPathAndLocalID("mem:/pair.assets", 1);
    // Ids of mapped objects are even and start at 2 in a fresh manager, so A gets 2 and B, mapped
    // next, gets 4.
    EXPECT_EQ(a, 2);

    LinkedAsset* loaded = static_cast<LinkedAsset*>(DereferenceInstanceID(a));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->m_Value, 10);
    ASSERT_NE(loaded->m_Other, nullptr);
    EXPECT_EQ(loaded->m_Other->GetInstanceID(), 4);
    EXPECT_EQ(static_cast<LinkedAsset*>(loaded->m_Other)->m_Value, 20);
    EXPECT_EQ(FindObjectInIdMap(2), loaded);
    EXPECT_EQ(FindObjectInIdMap(4), loaded->m_Other);
    EXPECT_TRUE(loaded->IsPersistent());
    EXPECT_FALSE(pm.HasThreadedObjects());

    // A is awakened before the object it refers to. Both also had their threaded awake, counted
    // apart in g_ThreadedAwakes, though this test starts no thread.
    ASSERT_EQ(g_Awakes.size(), 2u);
    EXPECT_EQ(g_Awakes[0].id, 2);
    EXPECT_EQ(g_Awakes[1].id, 4);
    EXPECT_EQ(g_Awakes[0].mode, kDidLoadFromDisk);
    EXPECT_EQ(g_Awakes[1].mode, kDidLoadFromDisk);
    EXPECT_EQ(g_ThreadedAwakes.load(), 2);
    DestroyLoaded({2, 4});
}

// An id that another object took while the file loaded: the loaded copy is refused, freed (the
// sanitizer build would see it read after freeing) and never awakened; the caller gets the holder.
TEST_F(PersistentManagerTest, IntegratingAnIdThatAnotherObjectHoldsFreesTheLoadedCopy)
{
    WriteLinkedPair("mem:/taken.assets");
    PersistentManager& pm = StartManager();
    LoadProgress progress;
    ASSERT_EQ(pm.LoadFileCompletelyThreaded("mem:/taken.assets", nullptr, nullptr, -1, false, progress), LoadFileResult::kLoaded);
    const InstanceID a = pm.GetInstanceIDFromPathAndLocalID("mem:/taken.assets", 1);
    const InstanceID b = pm.GetInstanceIDFromPathAndLocalID("mem:/taken.assets", 2);
    // The holder is produced under A's id after the load has finished but before integration, so
    // the clash first shows when the waiting copy is to be registered.
    Object* holder = Object::Produce(nullptr, LinkedAsset::GetTypeStatic(), a, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(holder, nullptr);

    LogCapture log;
    g_Awakes.clear();
    // IntegrateThreadedObject is entered with this lock held and gives it back itself, which is
    // why no Unlock follows and the lock is taken again for the next object.
    pm.GetThreadedLoadLock().Lock();
    EXPECT_EQ(pm.IntegrateThreadedObject(a), holder);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
    EXPECT_TRUE(log.Contains("is already registered")) << log.All();
    EXPECT_TRUE(g_Awakes.empty());
    EXPECT_EQ(FindObjectInIdMap(a), holder);

    // Refusing A must not take B with it: B came from the same load and still waits, so it is
    // integrated and awakened on its own.
    pm.GetThreadedLoadLock().Lock();
    Object* loadedB = pm.IntegrateThreadedObject(b);
    ASSERT_NE(loadedB, nullptr);
    ASSERT_EQ(g_Awakes.size(), 1u);
    EXPECT_EQ(g_Awakes[0].id, b);
    EXPECT_FALSE(pm.HasThreadedObjects());
    DestroyLoaded({a, b});
}

TEST_F(PersistentManagerTest, ThreadedWholeFileLoadIsIntegratedOnTheMainThread)
{
    {
        FixtureFile fixture("mem:/many.assets");
        LinkedAsset* previous = nullptr;
        // Counting down lets an asset point to the one created just before it: 1 refers to 2, 2 to
        // 3, and so on up to 40, which refers to null. The forty objects take the even ids 2 to
        // 80.
        for (int64_t local = 40; local >= 1; --local)
        {
            LinkedAsset* asset = fixture.Add<LinkedAsset>(local);
            asset->m_Value = int32_t(local);
            asset->m_Other = previous;
            previous = asset;
        }
    }
    PersistentManager& pm = StartManager();
    struct Loader
    {
        PersistentManager* pm;
        // Filled by the loading thread before it sets done and read by the main thread after it
        // sees done; the release store and the acquire load order the two, so no lock is needed.
        dynamic_array<InstanceID> channel;
        std::atomic<bool> done{false};
        std::atomic<bool> integrated{false};
        // failed and lost are plain fields, read by the main thread after WaitForExit. lost is
        // still counted after done is set, so reading it any earlier would be a data race.
        bool failed = false;
        int lost = 0;
        static void* Run(void* self)
        {
            Loader& l = *static_cast<Loader*>(self);
            LoadProgress progress;
            // Null lists with a count of -1 select the whole file: all 40 objects are expected
            // without naming one.
            l.failed = l.pm->LoadFileCompletelyThreaded("mem:/many.assets", nullptr, nullptr, -1, false, progress) != LoadFileResult::kLoaded;
            l.pm->WriteThreadedObjectsInAwakeOrder(l.channel);
            l.done.store(true, std::memory_order_release);
            // While the main thread integrates, every loaded object stays findable the way a
            // loading thread looks (the object mutex first, then the waiting objects).
            while (!l.integrated.load(std::memory_order_acquire))
                for (InstanceID id = 2; id <= 80; id += 2)
                    l.lost += InstanceIDToObjectThreadSafe(id, true) == nullptr;
            return nullptr;
        }
    } loader;
    loader.pm = &pm;
    Thread thread;
    ASSERT_TRUE(thread.Run(&Loader::Run, &loader));

    // While the loading thread reads, the main thread integrates what it finished, never
    // waiting for the threaded-load lock.
    while (!loader.done.load(std::memory_order_acquire))
        for (InstanceID id = 2; id <= 80; id += 2)
            if (pm.GetThreadedLoadLock().TryLock())
                pm.IntegrateThreadedObject(id);
    // Takes what is left in the order the loading thread listed. The loop above may have
    // integrated some of these between the listing and done, so a repeated id must do nothing; the
    // check for exactly 40 awakes would catch a second awakening.
    for (InstanceID id : loader.channel)
    {
        pm.GetThreadedLoadLock().Lock();
        pm.IntegrateThreadedObject(id);
    }
    // Must come before WaitForExit: the loading thread spins until it sees this flag, so waiting
    // for it first would never end.
    loader.integrated.store(true, std::memory_order_release);
    thread.WaitForExit(false);
    EXPECT_FALSE(loader.failed);
    EXPECT_EQ(loader.lost, 0);
    EXPECT_FALSE(pm.HasThreadedObjects());
    EXPECT_EQ(g_Awakes.size(), 40u);
    for (const AwakeRecord& r : g_Awakes)
        EXPECT_EQ(r.mode, kDidLoadFromDisk);
    for (InstanceID id = 2; id <= 80; id += 2)
    {
        LinkedAsset* asset = static_cast<LinkedAsset*>(FindObjectInIdMap(id));
        ASSERT_NE(asset, nullptr) << id;
        // The value was written as the local identifier, so this checks the mapping without
        // assuming in which order the objects were mapped.
        EXPECT_EQ(asset->m_Value, pm.FindLocalId(id));
    }
    for (InstanceID id = 2; id <= 80; id += 2)
        DestroyLoaded({id});
}

TEST_F(PersistentManagerTest, LoadStreamTwiceAndTooNewFilesAreRefused)
{
    WriteLinkedPair("mem:/twice.assets");
    {
        FixtureFile fixture("mem:/new.assets");
        fixture.Add<LinkedAsset>(1);
        // Format version 18 in the big-endian header.
        fixture.WriteBytes([](dynamic_array<uint8_t>& bytes) { bytes[11] = 18; });
    }
    PersistentManager& pm = StartManager();
    LogCapture log;
    EXPECT_TRUE(pm.LoadStream("mem:/twice.assets", "mem:/twice.assets"));
    EXPECT_TRUE(pm.IsStreamExplicitlyLoaded("mem:/twice.assets"));
    EXPECT_FALSE(pm.LoadStream("mem:/twice.assets", "mem:/twice.assets"));
    EXPECT_TRUE(log.Contains("Tryng to load a stream which is already loaded."));
    EXPECT_TRUE(pm.IsStreamLoaded("mem:/twice.assets"));

    EXPECT_EQ(std::string(pm.GetLoadErrorMessage("mem:/new.assets").c_str()),
              "Failed to load 'mem:/new.assets' because its serialized file version is higher than what this version of Tovan supports.");
    // An empty message stands for a file that can be loaded.
    EXPECT_EQ(pm.GetLoadErrorMessage("mem:/twice.assets").size(), 0u);
}

// A missing file answers kStreamLoadNotFound when its state is asked for and kCannotOpen when it
// is loaded whole. The last lines show a path already answered with not found succeeding after a
// redirect, although no file was ever written under that path.
TEST_F(PersistentManagerTest, MissingFileHasItsOwnResultAndIsRememberedUntilARedirectChanges)
{
    PersistentManager& pm = StartManager();
    EXPECT_EQ(pm.GetLoadResult("mem:/later.assets"), kStreamLoadNotFound);
    EXPECT_EQ(std::string(pm.GetLoadErrorMessage("mem:/later.assets").c_str()), "Failed to load 'mem:/later.assets' because the file does not exist.");
    EXPECT_EQ(pm.LoadFileCompletely("mem:/later.assets"), LoadFileResult::kCannotOpen);

    // The file appears; the manager does not look again until where paths lead changes.
    DestroyPersistentManager();
    WriteLinkedPair("mem:/later.assets");
    PersistentManager& again = StartManager();
    EXPECT_EQ(again.GetLoadResult("mem:/later.assets"), kStreamLoadSucceeded);
    EXPECT_EQ(again.GetLoadResult("mem:/absent.assets"), kStreamLoadNotFound);
    again.AddPathRedirect("mem:/absent.assets", "mem:/later.assets");
    EXPECT_EQ(again.GetLoadResult("mem:/absent.assets"), kStreamLoadSucceeded);
}

TEST_F(PersistentManagerTest, RecursiveDereferenceWhileReadingIsRefused)
{
    {
        FixtureFile fixture("mem:/recursive.assets");
        RecursiveAsset* r = fixture.Add<RecursiveAsset>(1);
        LinkedAsset* target = fixture.Add<LinkedAsset>(2);
        r->m_Ref.SetInstanceID(target->GetInstanceID());
    }
    PersistentManager& pm = StartManager();
    // Both statics outlive a test and are set back first. Afterwards s_Dereferencing proves that
    // the attempt was made; without it the null in s_Dereferenced, which is also the reset value,
    // would show nothing.
    RecursiveAsset::s_Dereferenced = nullptr;
    RecursiveAsset::s_Dereferencing = false;
    LogCapture log;
    InstanceID id = pm.GetInstanceIDFromPathAndLocalID("mem:/recursive.assets", 1);
    // The outer load has to succeed although the dereference inside it is refused: the refusal
    // costs an error message and a null pointer, not the object being read.
    ASSERT_NE(DereferenceInstanceID(id), nullptr);
    EXPECT_TRUE(RecursiveAsset::s_Dereferencing);
    EXPECT_EQ(RecursiveAsset::s_Dereferenced, nullptr);
    EXPECT_EQ(log.Count("Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors of C# classes may not load objects either. See stacktrace.)"), 1u);
    DestroyLoaded({id});
}

TEST_F(PersistentManagerTest, ContiguousLoadGivesComputedIdsThatAreNotPersistent)
{
    {
        FixtureFile fixture("mem:/scene");
        fixture.Add<LinkedAsset>(1);
        fixture.Add<LinkedAsset>(3);
    }
    PersistentManager& pm = StartManager();
    // Uses up an id first, so the computed range has to begin after ids already given out.
    InstanceID unrelated = pm.GetInstanceIDFromPathAndLocalID("mem:/other", 5);
    int64_t locals[2] = {1, 3};
    InstanceID ids[2] = {0, 0};
    LoadProgress progress;
    // Starts at a value that is no progress, so the 1.0 below must have been written: two objects
    // read out of a total of 2.
    float shown = -1.0f;
    progress.output = &shown;
    progress.total = 2.0f;
    ASSERT_EQ(pm.LoadFileCompletelyThreaded("mem:/scene", locals, ids, 2, true, progress), LoadFileResult::kLoaded);
    // Ids are computed as first + 2 * local. If unrelated is 2, first is 4, and the locals 1 and 3
    // become 6 and 10; the id for the absent local 2 stays unused.
    InstanceID first = unrelated + 2;
    EXPECT_EQ(ids[0], first + 2);
    EXPECT_EQ(ids[1], first + 6);
    EXPECT_FLOAT_EQ(shown, 1.0f);
    for (InstanceID id : ids)
    {
        Object* object = pm.FindThreadedObject(id);
        ASSERT_NE(object, nullptr);
        EXPECT_FALSE(object->IsPersistent());
        EXPECT_EQ(pm.FindFileAndLocalId(id).serializedFileIndex, -1);
    }
    // The order matters: extraction moves the objects out of the manager, registration makes their
    // ids findable, and awakening comes last, when the objects can already be looked up.
    AwakeQueue queue;
    pm.ExtractThreadedObjects(ids, 2, queue);
    EXPECT_FALSE(pm.HasThreadedObjects());
    queue.RegisterInstanceIds();
    queue.AwakeAll();
    EXPECT_EQ(g_Awakes.size(), 2u);
    DestroyLoaded({ids[0], ids[1]});
}

TEST_F(PersistentManagerTest, ContiguousLoadOfHugeLocalIdentifiersFallsBackToMappedIds)
{
    {
        FixtureFile fixture("mem:/hugescene");
        fixture.Add<LinkedAsset>(1);
        fixture.Add<LinkedAsset>(int64_t(1) << 40);
        fixture.Add<LinkedAsset>(-7);
    }
    PersistentManager& pm = StartManager();
    // These do not suit first + 2 * local: 2^40 would need an offset of 2^41, and -7 would fall
    // before the start of the range. The ids are mapped instead, yet they must still be positive
    // and lead back to no file.
    int64_t locals[3] = {-7, 1, int64_t(1) << 40};
    InstanceID ids[3] = {0, 0, 0};
    LoadProgress progress;
    ASSERT_EQ(pm.LoadFileCompletelyThreaded("mem:/hugescene", locals, ids, 3, true, progress), LoadFileResult::kLoaded);
    for (InstanceID id : ids)
    {
        EXPECT_GT(id, 0);
        Object* object = pm.FindThreadedObject(id);
        ASSERT_NE(object, nullptr);
        EXPECT_FALSE(object->IsPersistent());
        EXPECT_EQ(pm.FindFileAndLocalId(id).serializedFileIndex, -1) << id;
    }
    pm.IntegrateAllThreadedObjects();
    EXPECT_EQ(g_Awakes.size(), 3u);
    DestroyLoaded({ids[0], ids[1], ids[2]});
}

TEST_F(PersistentManagerTest, ContiguousLoadOfSparseLocalIdentifiersKeepsTheIdSpace)
{
    // Twice this is 2,000,000,000, which still fits a signed 32-bit number, so a check for
    // overflow alone would let the range through.
    const int64_t sparse = 1000000000;
    {
        FixtureFile fixture("mem:/sparsescene");
        fixture.Add<LinkedAsset>(1);
        fixture.Add<LinkedAsset>(sparse);
    }
    PersistentManager& pm = StartManager();
    int64_t locals[2] = {1, sparse};
    InstanceID ids[2] = {0, 0};
    LoadProgress progress;
    ASSERT_EQ(pm.LoadFileCompletelyThreaded("mem:/sparsescene", locals, ids, 2, true, progress), LoadFileResult::kLoaded);
    // A range up to the largest identifier would have spent about two billion ids on two objects.
    EXPECT_LT(pm.GetRemapper().GetHighestId(), 100);
    for (InstanceID id : ids)
    {
        EXPECT_GT(id, 0);
        EXPECT_NE(pm.FindThreadedObject(id), nullptr);
        EXPECT_EQ(pm.FindFileAndLocalId(id).serializedFileIndex, -1) << id;
    }
    pm.IntegrateAllThreadedObjects();
    DestroyLoaded({ids[0], ids[1]});
}

TEST_F(PersistentManagerTest, UnloadUnusedStreamsKeepsExplicitFilesAndFilesWithDestroyedObjects)
{
    // The three files come to be open in different ways: by an explicit LoadStream, by a
    // dereference, and by asking for the serialized file. Just the last has nothing that keeps it
    // open.
    WriteLinkedPair("mem:/explicit.assets");
    WriteLinkedPair("mem:/destroyed.assets");
    WriteLinkedPair("mem:/plain.assets");
    PersistentManager& pm = StartManager();
    ASSERT_TRUE(pm.LoadStream("mem:/explicit.assets", "mem:/explicit.assets"));
    InstanceID doomed = pm.GetInstanceIDFromPathAndLocalID("mem:/destroyed.assets", 2);
    Object* object = DereferenceInstanceID(doomed);
    ASSERT_NE(object, nullptr);
    DestroySingleObject(object);
    EXPECT_FALSE(pm.IsObjectAvailable(pm.GetInstanceIDFromPathAndLocalID("mem:/destroyed.assets", 2)));
    // The call is made with the manager locked. It opens the file as a side effect, which gives
    // unloading its one candidate.
    pm.Lock();
    EXPECT_NE(pm.GetSerializedFileOfPath("mem:/plain.assets"), nullptr);
    pm.Unlock();

    g_ConsoleLines.clear();
    // The hook is put back before the first ASSERT, which leaves the test on failure and would
    // otherwise keep CaptureConsole installed for later tests.
    LogOutputHook previous = GetLogOutputHook();
    SetLogOutputHook(&CaptureConsole);
    pm.UnloadUnusedStreams();
    SetLogOutputHook(previous);
    ASSERT_EQ(g_ConsoleLines.size(), 1u);
    EXPECT_EQ(g_ConsoleLines[0], "Unloading 1 Unused Serialized files (Serialized files now loaded: 2)\n");
    EXPECT_FALSE(pm.IsStreamLoaded("mem:/plain.assets"));
    EXPECT_TRUE(pm.IsStreamLoaded("mem:/explicit.assets"));
    EXPECT_TRUE(pm.IsStreamLoaded("mem:/destroyed.assets"));
    DestroyLoaded({pm.GetInstanceIDFromPathAndLocalID("mem:/destroyed.assets", 1)});
}
