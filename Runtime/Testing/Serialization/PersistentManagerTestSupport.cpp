/*
 * Builds serialized files in the memory file system and records what happens when a persistent
 * manager loads them. A fixture file creates a manager to hand out instance ids, collects objects,
 * writes them and destroys that manager; the test then starts its own. SetUp has to run first,
 * because writing needs the memory file system. Results are kept in globals, of which SetUp clears
 * the awake records but not the dereference ones.
 */
#include "Runtime/Testing/Serialization/PersistentManagerTestSupport.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Transfer/Transfer.h"

namespace persistenttests
{
std::vector<AwakeRecord> g_Awakes;
std::atomic<int> g_ThreadedAwakes{0};
Object* RecursiveAsset::s_Dereferenced = nullptr;
bool RecursiveAsset::s_Dereferencing = false;

template<class TransferFunction>
void LinkedAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Value);
    TRANSFER(m_Other);
}

template<class TransferFunction>
void RecursiveAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Ref);
    // Only reading transfers compile this branch, so writing the fixture does not dereference
    // anything. The call runs while this object is still being read. The flag is set first and
    // stays set, so a test can tell a null result from a branch that was not reached.
    if constexpr (TransferFunction::kIsReading)
        if (m_Ref.GetInstanceID() != kInstanceIDNone)
        {
            s_Dereferencing = true;
            s_Dereferenced = DereferenceInstanceID(m_Ref.GetInstanceID());
        }
}

IMPLEMENT_OBJECT_CLASS(LinkedAsset, {.persistentTypeID = kFirstTestPersistentTypeID + 1201})
IMPLEMENT_TRANSFERS(LinkedAsset)
IMPLEMENT_OBJECT_CLASS(RecursiveAsset, {.persistentTypeID = kFirstTestPersistentTypeID + 1202})
IMPLEMENT_TRANSFERS(RecursiveAsset)
IMPLEMENT_OBJECT_CLASS(ScriptAsset, {.persistentTypeID = kFirstTestPersistentTypeID + 1203})
IMPLEMENT_OBJECT_CLASS(ScriptUser, {.persistentTypeID = kFirstTestPersistentTypeID + 1204})

FixtureFile::FixtureFile(const char* path, int32_t formatVersion) : m_Path(path), m_Writer(formatVersion)
{
    // The index belongs to this manager and loses its meaning once WriteBytes destroys it.
    m_FileIndex = CreatePersistentManager().FindFileIndex(path, true);
}

FixtureFile::~FixtureFile()
{
    // Leaving scope is enough to get the file written; m_Written keeps the destructor from writing
    // again after the manager has gone.
    if (!m_Written)
        Write();
}

Object* FixtureFile::AddObject(const RTTI* type, int64_t localIdentifier, int16_t scriptTypeIndex)
{
    InstanceID id = GetPersistentManager().GetOrCreateInstanceID(m_FileIndex, localIdentifier);
    Object* object = Object::Produce(type, type, id, kMemBaseObject, kCreateObjectFromNonMainThread);
    m_Objects.push_back({localIdentifier, scriptTypeIndex, object});
    return object;
}

Object* FixtureFile::Get(int64_t localIdentifier)
{
    // With duplicate identifiers the first one added wins. After writing, the list is empty and
    // every lookup gives null.
    for (const Entry& e : m_Objects)
        if (e.localIdentifier == localIdentifier)
            return e.object;
    return nullptr;
}

void FixtureFile::WriteBytes(std::function<void(dynamic_array<uint8_t>&)> patch)
{
    PersistentManager& writing = GetPersistentManager();
    writing.SetActiveFileIndex(1, m_FileIndex);
    for (const Entry& e : m_Objects)
        m_Writer.AddObject(e.localIdentifier, *e.object, e.scriptTypeIndex);
    writing.ClearActiveFileIndex(1);
    dynamic_array<uint8_t> bytes;
    m_Writer.WriteToBytes(bytes);
    // The patch may also change the size, since the allocation and copy below use bytes.size()
    // afterwards.
    patch(bytes);
    MemoryFileSystem* memory = GetFileSystem()->GetMemoryFileSystem();
    // The local array is freed on return, so the memory file gets an allocation of its own.
    void* copy = TOVAN_MALLOC(kMemFile, bytes.size());
    memcpy(copy, bytes.data(), bytes.size());
    EXPECT_TRUE(memory->SetFileData(m_Path.c_str(), copy, bytes.size(), true));
    for (const Entry& e : m_Objects)
        DeleteUnregisteredObject(e.object);
    m_Objects.clear();
    DestroyPersistentManager();
    m_Written = true;
}

void FixtureFile::Write()
{
    WriteBytes([](dynamic_array<uint8_t>&) {});
}

void PersistentManagerTest::SetUp()
{
    testclasses::EnsureObjectModel();
    if (!IsFileSystemCreated())
        CreateFileSystem();
    GetFileSystem()->AcquireMemoryFileSystem();
    // Serialized files are read through the asynchronous read manager.
    CreateAsyncReadManager();
    g_Awakes.clear();
    g_ThreadedAwakes = 0;
}

void PersistentManagerTest::TearDown()
{
    // A test may end without having started a manager. The file system goes last, after the
    // managers that read through it.
    if (GetPersistentManagerPtr() != nullptr)
        DestroyPersistentManager();
    DestroyAsyncReadManager();
    GetFileSystem()->ReleaseMemoryFileSystem();
    DestroyFileSystem();
}

PersistentManager& PersistentManagerTest::StartManager()
{
    // Call this after the fixtures are written, because WriteBytes destroys whichever manager is
    // current.
    manager = &CreatePersistentManager();
    return *manager;
}

void PersistentManagerTest::DestroyLoaded(std::initializer_list<InstanceID> ids)
{
    // Only the listed ids are destroyed; an id with no object in the map is skipped.
    for (InstanceID id : ids)
        if (Object* object = FindObjectInIdMap(id))
            DestroySingleObject(object);
}
}
