#pragma once
// The one place through which the engine reaches its serialized files. Every file path gets a
// small integer, the file index (dense, in order of registration, never removed). The file behind
// an index is opened when first needed, with its companion resource files, and stays open until
// it is unloaded. References stored in a file (local file id, local identifier) translate to
// engine-wide instance ids through the instance-id remapper.
//
// Loading is two stages that may run on different threads: reading (produce the object without
// registering it, read its data, AwakeFromLoadThreaded) under the stream lock on whichever thread
// loads, and integration (register in the id map, AwakeFromLoad with "read from a file") on the
// main thread. Between the two an object lives only in the threaded-load table.
//
// Locks: the stream lock (files, paths, reference tables, remapper, every read of object data)
// comes first; the threaded-load lock (the threaded-load table) and the global object mutex are
// each taken inside it but never one inside the other here, so lookups that take the object mutex
// first and then ask for loaded objects cannot deadlock with integration. The explicit-path lock
// guards only the set of explicitly loaded paths.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Serialization/InstanceIdRemapper.h"
#include "Runtime/Serialization/ThreadedLoadTable.h"

class AwakeQueue;
class Object;
class SerializedFile;
class SerializedFileWriter;
class TypeTree;
struct ExternalFileReference;
struct RTTI;
struct ExplicitPathSet;

// Results kept per file of the last attempt to open it (0 also when never tried).
enum StreamLoadResult : int32_t
{
    kStreamLoadSucceeded = 0,
    kStreamLoadTooNew = 1,
    kStreamLoadTooLarge = 2,
    kStreamLoadFailed = -1,
    // No file at the path. Remembered, so that the path is not looked for again on every
    // dereference, until a redirect changes or the file is loaded explicitly.
    kStreamLoadNotFound = -2,
};

// The result of loading every object of one file.
enum class LoadFileResult : int32_t
{
    kLoaded,
    kUnknownFile,  // the path is not one of the manager's files
    kCannotOpen,   // the file could not be opened (its load result says why)
};

struct StreamSlot
{
    SerializedFile* file = nullptr;
    // Local identifiers of objects destroyed while the file was open; they count as absent.
    dynamic_array<int64_t>* removedLocalIdentifiers = nullptr;
    int32_t loadResult = kStreamLoadSucceeded;
};

struct LoadProgress
{
    typedef void (*Callback)(Object* object, void* userData);
    struct CallbackEntry
    {
        Callback function;
        void* userData;
    };

    explicit LoadProgress(MemLabelIdentifier label = kMemSerialization) : callbacks(label) {}
    // done = min(done + 1, total); the output gets weight * done / total (1 when total is 0).
    void Step();
    void Notify(Object* object);

    float* output = nullptr;
    float weight = 1.0f;
    float total = 0.0f;
    float done = 0.0f;
    dynamic_array<CallbackEntry> callbacks;
};

// Binding a produced script behaviour to its script before its data is read. Set by the scripting
// bridge; without it behaviours are produced unbound. `bindScript` stores the script's instance id
// in the behaviour and binds it to the script (null when the script is not loaded). It runs on the
// loading thread under the stream lock, never under the object mutex or the threaded-load lock.
struct ScriptBehaviourBinding
{
    const RTTI* behaviourType = nullptr; // objects derived from it have a script
    const RTTI* scriptType = nullptr;    // the script asset class
    void (*bindScript)(Object* behaviour, InstanceID scriptID, Object* script) = nullptr;
};

class PersistentManager
{
public:
    PersistentManager();
    virtual ~PersistentManager();
    PersistentManager(const PersistentManager&) = delete;
    PersistentManager& operator=(const PersistentManager&) = delete;

    // The path table, kept by the concrete class.
    virtual int32_t FindFileIndexOfReference(const ExternalFileReference& reference, bool create) = 0;
    virtual int32_t FindFileIndex(const char* path, bool create) = 0;
    virtual core::string GetPathName(int32_t fileIndex) = 0;
    virtual ExternalFileReference GetFileReference(int32_t fileIndex) = 0;

    void Lock() { m_StreamLock.Lock(); }
    void Unlock() { m_StreamLock.Unlock(); }

    // ---- Files and paths ----
    // Opens a file explicitly from a physical path; it stays open through UnloadUnusedStreams.
    [[nodiscard]] bool LoadStream(const char* path, const char* physicalPath, uint32_t options = 0, uint32_t baseOffset = 0, int64_t length = -1);
    // Makes a file opened by the caller (from memory, say) the explicitly loaded stream of the
    // path; the manager owns it from then on. False when the path has an open stream already.
    [[nodiscard]] bool AdoptStream(const char* path, SerializedFile& file);
    // The slot of the index, its file opened on demand. The caller holds the stream lock.
    StreamSlot& GetOrOpenStream(int32_t fileIndex);
    SerializedFile* GetSerializedFile(int32_t fileIndex);
    SerializedFile* GetSerializedFileOfPath(const char* path);
    StreamSlot* GetStreamSlotOfPath(const char* path);
    bool IsStreamLoaded(const char* path);
    bool IsStreamExplicitlyLoaded(const char* path);
    void UnloadStream(const char* path, bool freeRemovedList = true);
    void UnloadUnusedStreams();
    void UnloadAllStreams();
    // Empty when the last attempt succeeded (or failed with a message of its own).
    core::string GetLoadErrorMessage(const char* path);
    StreamLoadResult GetLoadResult(const char* path);

    // Start-up registers these before anything is loaded; they are read without a lock.
    void AddPathRedirect(const char* source, const char* target);
    core::string RemapPath(const char* path) const;
    bool IsRedirectSource(const char* path) const;

    // ---- Identifiers ----
    InstanceID GetInstanceIDFromPathAndLocalID(const char* path, int64_t localIdentifier);
    InstanceID LocalReferenceToInstanceID(int32_t fileIndex, int32_t fileID, int64_t pathID);
    InstanceID LocalReferenceToInstanceIDForReadingFile(int32_t fileID, int64_t pathID);
    // which: 0 the reading file, 1 the writing file.
    void SetActiveFileIndex(int which, int32_t fileIndex);
    void ClearActiveFileIndex(int which);
    InstanceID ReferenceToInstanceID(const ExternalFileReference& reference, int64_t localIdentifier);
    // Relative to the writing file; (0, 0) for id 0 or an object not on disk.
    void InstanceIDToLocalReference(InstanceID id, int32_t& fileID, int64_t& pathID);
    // While a file is written anew by `writer` (it is not one of the open files, so it has no
    // reference table of its own), a reference to an object of another file of the writing file's
    // folder adds that file to the writer's external references by its name, as the game's files
    // name each other; a reference to a file elsewhere is written empty, with an error. Null ends
    // it.
    void SetWritingFileWriter(SerializedFileWriter* writer) { m_WritingFileWriter = writer; }
    // (-1, 0) when not mapped.
    FileObjectIdentifier FindFileAndLocalId(InstanceID id);
    InstanceID GetOrCreateInstanceID(int32_t fileIndex, int64_t localIdentifier);
    int64_t FindLocalId(InstanceID id);
    core::string FindPathNameOfObject(InstanceID id);
    bool ForgetInstanceIDsOfFile(const char* path);
    // Sorted, without duplicates.
    void GetLoadedInstanceIDsOfFile(const char* path, dynamic_array<InstanceID>& ids);
    void GetInstanceIDsOfFile(const char* path, dynamic_array<InstanceID>& ids);
    void DetachObjectFromFile(InstanceID id, bool recordRemoval);

    // ---- Objects on disk ----
    bool IsObjectAvailable(InstanceID id);
    SerializedFile* GetAvailableFile(int32_t fileIndex, int64_t localIdentifier);
    const RTTI* GetTypeOfObjectOnDisk(InstanceID id);
    // Where each of many objects lies, under one lock: its class as its file lists it (null when
    // the file is not loaded or does not hold it), the file's index and the object's local
    // identifier (-1 and 0 for an id no file places).
    struct StoredObjectLocation
    {
        const RTTI* type = nullptr;
        int32_t serializedFileIndex = -1;
        int64_t localIdentifier = 0;
    };
    void GetStoredObjectLocations(const InstanceID* ids, size_t count, StoredObjectLocation* locations);
    const RTTI* GetTypeOfLocalObject(const char* path, int64_t localIdentifier);
    const RTTI* GetTypeOfInstanceID(InstanceID id);
    void GetObjectsOfFile(const char* path, dynamic_array<int64_t>& localIdentifiers, dynamic_array<const RTTI*>& types);
    void GetLocalIdsOfFile(const char* path, dynamic_array<int64_t>& localIdentifiers);

    // ---- Loading ----
    Object* ProduceObject(SerializedFile& file, int32_t fileIndex, int64_t localIdentifier, InstanceID id, ObjectCreationMode mode);
    // The entry's object, produced when the id has no entry yet. The caller holds the stream lock.
    Object* PrepareThreadedEntry(SerializedFile& file, int32_t fileIndex, int64_t localIdentifier, InstanceID id, bool request);
    // The caller holds the stream lock.
    Object* LoadObjectThreaded(InstanceID id, int32_t fileIndex, int64_t localIdentifier, SerializedFile* file, bool persistent);
    // Reads one object's data from the file at the index with its references resolved as a load
    // resolves them; nothing else of a load happens (the object is not tracked or awoken). False
    // when the read failed (logged by the reader).
    [[nodiscard]] bool ReadObjectFromFile(SerializedFile& file, int32_t fileIndex, int64_t localIdentifier, int32_t loadMode, bool persistent,
                                          const TypeTree** storedType, bool* safeRead, Object& object);
    Object* LoadObjectThreadedByID(InstanceID id);
    Object* PreallocateObjectThreaded(InstanceID id);
    void LoadRemainingPreallocatedObjects();
    // Fails only when the file cannot be found or opened; objects that fail to read are logged
    // and skipped. With contiguousIds the objects take ids first + 2 * local identifier from one
    // reserved range, are not persistent and lose their file mapping afterwards.
    [[nodiscard]] LoadFileResult LoadFileCompletelyThreaded(const char* path, const int64_t* localIdentifiers, InstanceID* ids, int32_t count, bool contiguousIds, LoadProgress& progress);
    [[nodiscard]] LoadFileResult LoadFileCompletely(const char* path);
    void LoadObjectsThreaded(const InstanceID* ids, int32_t count, LoadProgress& progress, bool sortByFile);
    void FilterIdsBeingLoaded(InstanceID* ids, int32_t count);
    // Dereference of an object not in the id map (ids above 0).
    Object* ReadObject(InstanceID id);
    // Call with the threaded-load lock held; it is released in every case.
    Object* IntegrateThreadedObject(InstanceID id);
    void IntegrateAllThreadedObjects();
    void LoadAndIntegrateAll();
    void ExtractThreadedObjects(const InstanceID* ids, int32_t count, AwakeQueue& queue);
    // The caller holds the threaded-load lock.
    void CopyThreadedObjectsToQueue(AwakeQueue& queue);
    void MoveThreadedObjectsToQueue(AwakeQueue& queue);
    // Appends the ids of every waiting object in awake-queue order (each list in table order).
    void WriteThreadedObjectsInAwakeOrder(dynamic_array<InstanceID>& idChannel);
    Object* FindThreadedObject(InstanceID id);
    Object* FindLoadedThreadedObject(InstanceID id);
    bool HasThreadedObjects();
    bool HasUnrequestedThreadedObjects();
    void SetThreadedObjectLoaded(InstanceID id, const TypeTree* storedType, bool safeRead);
    Mutex& GetThreadedLoadLock() { return m_ThreadedLoadLock; }

    // Reads a live object's data again from its file and awakens it as if just loaded.
    [[nodiscard]] bool ReloadFromDisk(Object* object);

    void SetScriptBehaviourBinding(const ScriptBehaviourBinding& binding) { m_ScriptBinding = binding; }
    InstanceIdRemapper& GetRemapper() { return *m_Remapper; }
    size_t GetStreamCount() const { return m_Streams.size(); }

protected:
    // For the concrete class: a slot and reference tables for a newly registered index.
    void AddStreamForNewIndex();

private:
    struct IndexPair
    {
        int32_t key;
        int32_t value;
    };
    typedef dynamic_array<IndexPair> IndexTable; // sorted by key

    static void SetIndex(IndexTable& table, int32_t key, int32_t value);
    static const IndexPair* FindIndex(const IndexTable& table, int32_t key);

    void BuildReferenceTables(int32_t fileIndex, SerializedFile& file);
    void InstallExplicitStream(int32_t index, const char* path, SerializedFile& file);
    void ClearReferenceTables(int32_t fileIndex);
    void ReleaseSlotFile(StreamSlot& slot);
    void FreeRemovedList(StreamSlot& slot);
    bool IsRemoved(const StreamSlot& slot, int64_t localIdentifier) const;
    void ForgetMissingFiles();
    SerializedFile* OpenSerializedFile(const char* path, bool withResourceImages, uint32_t options, uint32_t baseOffset, int64_t length, int32_t& result);

    struct LoadRecord
    {
        int32_t fileIndex;
        int64_t localIdentifier;
        InstanceID id;
    };
    void SortAndLoadRecords(dynamic_array<LoadRecord>& records, bool sort, LoadProgress* progress);

protected:
    dynamic_array<StreamSlot> m_Streams;
    dynamic_array<IndexTable> m_LocalToGlobal;
    dynamic_array<IndexTable> m_GlobalToLocal;

private:
    InstanceIdRemapper* m_Remapper;
    dynamic_array<std::pair<core::string, core::string>> m_Redirects; // sorted, case-insensitive
    ExplicitPathSet* m_ExplicitPaths;
    int32_t m_ReadingFileIndex;
    // The writer's external reference (1 on) naming the file, for SetWritingFileWriter; false
    // (logged) for a file outside the writing file's folder.
    bool WriterReferenceOfFile(int32_t fileIndex, int32_t& fileID);

    int32_t m_WritingFileIndex;
    SerializedFileWriter* m_WritingFileWriter = nullptr;
    ThreadedLoadTable m_ThreadedLoads;
    ScriptBehaviourBinding m_ScriptBinding;
    Mutex m_StreamLock;
    Mutex m_ThreadedLoadLock;
    Mutex m_ExplicitPathLock;
};

// The persistent manager of the player: paths registered as given, found again by their ASCII
// case-folded form.
class PathTablePersistentManager : public PersistentManager
{
public:
    PathTablePersistentManager();
    ~PathTablePersistentManager() override;
    int32_t FindFileIndexOfReference(const ExternalFileReference& reference, bool create) override;
    int32_t FindFileIndex(const char* path, bool create) override;
    core::string GetPathName(int32_t fileIndex) override;
    ExternalFileReference GetFileReference(int32_t fileIndex) override;

private:
    struct PathMap;
    PathMap* m_PathMap;
    dynamic_array<core::string> m_Paths;
};

// Creates the one instance, installs the object model's hooks and registers the stored-value
// conversions; destroying removes the hooks.
PersistentManager& CreatePersistentManager();
void DestroyPersistentManager();
PersistentManager& GetPersistentManager();
PersistentManager* GetPersistentManagerPtr();
