// The loading half of the persistent manager: reading objects out of open files (on whichever
// thread loads, under the stream lock) and integrating them on the main thread.
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/RTTI.h"
#include "Runtime/Objects/AwakeQueue.h"
#include "Runtime/Serialization/SerializedFile.h"
#include <algorithm>

void LoadProgress::Step()
{
    done = std::min(done + 1.0f, total);
    if (output != nullptr)
        *output = total == 0.0f ? 1.0f : weight * done / total;
}

void LoadProgress::Notify(Object* object)
{
    for (const CallbackEntry& callback : callbacks)
        callback.function(object, callback.userData);
}

namespace
{
// How far the local identifiers of a file loaded with contiguous ids may spread before its range
// is refused: this many identifiers per object, plus a fixed allowance.
const int64_t kReservedIdsPerObject = 16;
const int64_t kReservedIdSlack = 4096;
}

// ---- Reading -------------------------------------------------------------------------------

Object* PersistentManager::ProduceObject(SerializedFile& file, int32_t fileIndex, int64_t localIdentifier, InstanceID id, ObjectCreationMode mode)
{
    const RTTI* type = nullptr;
    ScriptTypeReference script;
    MemLabelIdentifier label = kMemBaseObject;
    if (!file.GetObjectInfo(localIdentifier, type, script, label))
        return nullptr;
    Object* object = Object::Produce(Object::GetTypeStatic(), type, id, label, mode);
    if (object == nullptr)
    {
        if (type != nullptr)
            ErrorStringFormat("Could not produce class with ID %d.", type->persistentTypeID);
        else
            ErrorString("Could not produce class with NULL type.");
        return nullptr;
    }

    const ScriptBehaviourBinding& binding = m_ScriptBinding;
    if (script.localIdentifier != 0 && binding.bindScript != nullptr && binding.behaviourType != nullptr && object->IsDerivedFrom(binding.behaviourType))
    {
        InstanceID scriptID = LocalReferenceToInstanceID(fileIndex, script.fileIndex, script.localIdentifier);
        Object* scriptObject = FindThreadedObject(scriptID);
        if (scriptObject == nullptr || (binding.scriptType != nullptr && !scriptObject->IsDerivedFrom(binding.scriptType)))
        {
            // Only the lookup runs under the object mutex: binding may reach the scripting runtime,
            // whose locks must never be taken inside it.
            LockObjectCreation();
            scriptObject = FindObjectInIdMap(scriptID);
            UnlockObjectCreation();
        }
        if (scriptObject != nullptr && binding.scriptType != nullptr && !scriptObject->IsDerivedFrom(binding.scriptType))
            scriptObject = nullptr;
        binding.bindScript(object, scriptID, scriptObject);
    }
    return object;
}

Object* PersistentManager::PrepareThreadedEntry(SerializedFile& file, int32_t fileIndex, int64_t localIdentifier, InstanceID id, bool request)
{
    {
        Mutex::AutoLock lock(m_ThreadedLoadLock);
        if (ThreadedLoadEntry* entry = m_ThreadedLoads.Find(id))
        {
            if (request)
                entry->requested = 1;
            return entry->object;
        }
    }
    // Produced outside the threaded-load lock; every producer holds the stream lock, so no other
    // thread can add an entry for the id meanwhile.
    Object* object = ProduceObject(file, fileIndex, localIdentifier, id, kCreateObjectFromNonMainThread);
    if (object == nullptr)
        return nullptr;
    Mutex::AutoLock lock(m_ThreadedLoadLock);
    m_ThreadedLoads.Insert(ThreadedLoadEntry{id, nullptr, object, 0, 0, uint8_t(request ? 1 : 0)});
    return object;
}

Object* PersistentManager::LoadObjectThreaded(InstanceID id, int32_t fileIndex, int64_t localIdentifier, SerializedFile* file, bool persistent)
{
    Mutex::AutoLock streamLock(m_StreamLock);
    if (file == nullptr)
        file = GetAvailableFile(fileIndex, localIdentifier);
    if (file == nullptr)
        return nullptr;
    Object* object = PrepareThreadedEntry(*file, fileIndex, localIdentifier, id, true);
    if (object == nullptr)
        return nullptr;

    const TypeTree* storedType = nullptr;
    bool safeRead = false;
    // A failed read was logged by the reader; the object keeps the values it was made with.
    [[maybe_unused]] bool read = ReadObjectFromFile(*file, fileIndex, localIdentifier, 1, persistent, &storedType, &safeRead, *object);
    // Still the reading thread's business, with its file the reading one: a dereference from
    // here is refused as recursive.
    int32_t previousReading = m_ReadingFileIndex;
    m_ReadingFileIndex = fileIndex;
    object->AwakeFromLoadThreaded();
    m_ReadingFileIndex = previousReading;
    SetThreadedObjectLoaded(id, storedType, safeRead);
    return object;
}

bool PersistentManager::ReadObjectFromFile(SerializedFile& file, int32_t fileIndex, int64_t localIdentifier, int32_t loadMode, bool persistent,
                                           const TypeTree** storedType, bool* safeRead, Object& object)
{
    Mutex::AutoLock streamLock(m_StreamLock);
    int32_t previousReading = m_ReadingFileIndex;
    // The object's references are relative to its own file: they resolve through that file's
    // reference table while it is read.
    m_ReadingFileIndex = fileIndex;
    bool read = file.ReadObject(localIdentifier, loadMode, persistent, storedType, safeRead, object);
    m_ReadingFileIndex = previousReading;
    return read;
}

void PersistentManager::SetThreadedObjectLoaded(InstanceID id, const TypeTree* storedType, bool safeRead)
{
    Mutex::AutoLock lock(m_ThreadedLoadLock);
    if (ThreadedLoadEntry* entry = m_ThreadedLoads.Find(id))
    {
        entry->storedType = storedType;
        entry->safeRead = safeRead ? 1 : 0;
        entry->loaded = 1;
    }
}

Object* PersistentManager::LoadObjectThreadedByID(InstanceID id)
{
    Mutex::AutoLock streamLock(m_StreamLock);
    {
        Mutex::AutoLock lock(m_ThreadedLoadLock);
        ThreadedLoadEntry* entry = m_ThreadedLoads.Find(id);
        if (entry != nullptr && entry->requested)
            return entry->object;
    }
    FileObjectIdentifier identifier;
    if (!m_Remapper->InstanceIdToIdentifier(id, identifier))
        return nullptr;
    return LoadObjectThreaded(id, identifier.serializedFileIndex, identifier.localIdentifierInFile, nullptr, true);
}

Object* PersistentManager::PreallocateObjectThreaded(InstanceID id)
{
    // Each lock alone, in the order stream (held by the reading caller), threaded-load, object.
    if (Object* live = FindObjectInIdMap(id))
        return live;
    if (Object* waiting = FindThreadedObject(id))
        return waiting;
    Mutex::AutoLock streamLock(m_StreamLock);
    FileObjectIdentifier identifier;
    if (!m_Remapper->InstanceIdToIdentifier(id, identifier))
        return nullptr;
    SerializedFile* file = GetAvailableFile(identifier.serializedFileIndex, identifier.localIdentifierInFile);
    if (file == nullptr)
        return nullptr;
    return PrepareThreadedEntry(*file, identifier.serializedFileIndex, identifier.localIdentifierInFile, id, false);
}

void PersistentManager::SortAndLoadRecords(dynamic_array<LoadRecord>& records, bool sort, LoadProgress* progress)
{
    if (sort)
        std::sort(records.begin(), records.end(), [](const LoadRecord& a, const LoadRecord& b) {
            return FileObjectIdentifier(a.fileIndex, a.localIdentifier) < FileObjectIdentifier(b.fileIndex, b.localIdentifier);
        });
    for (const LoadRecord& record : records)
    {
        if (progress != nullptr)
            progress->Step();
        if (record.id == kInstanceIDNone)
            continue;
        Object* object = LoadObjectThreaded(record.id, record.fileIndex, record.localIdentifier, nullptr, true);
        if (object != nullptr && progress != nullptr)
            progress->Notify(object);
    }
}

void PersistentManager::LoadRemainingPreallocatedObjects()
{
    Mutex::AutoLock streamLock(m_StreamLock);
    dynamic_array<LoadRecord> records(kMemTempAlloc);
    dynamic_array<InstanceID> collected(kMemTempAlloc);
    records.reserve(100);
    for (;;)
    {
        records.clear();
        collected.clear();
        {
            Mutex::AutoLock lock(m_ThreadedLoadLock);
            m_ThreadedLoads.ForEach([&](ThreadedLoadEntry& entry) {
                if (!entry.requested)
                    collected.push_back(entry.instanceID);
            });
        }
        if (collected.empty())
            return;
        for (InstanceID id : collected)
        {
            FileObjectIdentifier identifier;
            bool mapped = m_Remapper->InstanceIdToIdentifier(id, identifier);
            records.push_back(LoadRecord{identifier.serializedFileIndex, identifier.localIdentifierInFile, mapped ? id : kInstanceIDNone});
        }
        SortAndLoadRecords(records, true, nullptr);
        // An entry that could not be read (its mapping or its file is gone) keeps the data it was
        // produced with; marking it done ends the passes, which would otherwise collect it forever.
        Mutex::AutoLock lock(m_ThreadedLoadLock);
        for (InstanceID id : collected)
            if (ThreadedLoadEntry* entry = m_ThreadedLoads.Find(id); entry != nullptr && !entry->requested)
            {
                entry->requested = 1;
                entry->loaded = 1;
            }
    }
}

LoadFileResult PersistentManager::LoadFileCompletelyThreaded(const char* path, const int64_t* localIdentifiers, InstanceID* ids, int32_t count, bool contiguousIds, LoadProgress& progress)
{
    Mutex::AutoLock streamLock(m_StreamLock);
    int32_t index = FindFileIndex(path, true);
    if (index == -1)
        return LoadFileResult::kUnknownFile;
    SerializedFile* file = GetOrOpenStream(index).file;
    if (file == nullptr)
        return LoadFileResult::kCannotOpen;

    dynamic_array<int64_t> ownLocalIdentifiers(kMemTempAlloc);
    dynamic_array<InstanceID> ownIds(kMemTempAlloc);
    if (count == -1)
    {
        GetLocalIdsOfFile(path, ownLocalIdentifiers);
        count = int32_t(ownLocalIdentifiers.size());
        progress.total += float(count);
        ownIds.resize_initialized(size_t(count), kInstanceIDNone);
        localIdentifiers = ownLocalIdentifiers.data();
        ids = ownIds.data();
    }

    // Ids that had to come from the maps although the load wanted a reserved range; they are
    // forgotten again afterwards, like the range.
    dynamic_array<InstanceID> mappedForRange(kMemTempAlloc);
    bool persistent = true;
    if (contiguousIds)
    {
        int64_t largest = 0;
        for (int32_t i = 0; i < count; ++i)
            largest = std::max(largest, localIdentifiers[i]);
        // The range covers every identifier up to the largest. Identifiers spread thinly over a
        // wide span would spend the id space on nothing (one file could use it up), so such a
        // file takes ids from the map instead, forgotten afterwards all the same.
        bool dense = largest <= int64_t(std::max(count, 0)) * kReservedIdsPerObject + kReservedIdSlack;
        InstanceID first = 0, last = 0;
        bool reserved = dense && m_Remapper->ReserveInstanceIds(largest, index, first, last);
        if (count <= 0)
        {
            LoadRemainingPreallocatedObjects();
            m_Remapper->ClearReservedIds();
            return LoadFileResult::kLoaded;
        }
        persistent = false;
        for (int32_t i = 0; i < count; ++i)
        {
            // Outside the range (or without one: a range for these identifiers would leave the
            // 32-bit id space) the id comes from the map.
            ids[i] = m_Remapper->GetOrCreateInstanceId(FileObjectIdentifier(index, localIdentifiers[i]));
            bool inRange = reserved && ids[i] >= first && ids[i] <= last;
            if (!inRange && ids[i] != kInstanceIDNone)
                mappedForRange.push_back(ids[i]);
        }
    }
    else if (count > 0)
    {
        for (int32_t i = 0; i < count; ++i)
            ids[i] = m_Remapper->GetOrCreateInstanceId(FileObjectIdentifier(index, localIdentifiers[i]));
        FilterIdsBeingLoaded(ids, count);
    }
    else
    {
        FilterIdsBeingLoaded(ids, count);
        LoadRemainingPreallocatedObjects();
        return LoadFileResult::kLoaded;
    }

    for (int32_t i = 0; i < count; ++i)
    {
        progress.Step();
        if (ids[i] == kInstanceIDNone)
            continue;
        if (Object* object = LoadObjectThreaded(ids[i], index, localIdentifiers[i], file, persistent))
            progress.Notify(object);
    }
    LoadRemainingPreallocatedObjects();
    if (contiguousIds)
    {
        m_Remapper->ClearReservedIds();
        for (InstanceID id : mappedForRange)
            m_Remapper->RemoveInstanceId(id);
    }
    return LoadFileResult::kLoaded;
}

LoadFileResult PersistentManager::LoadFileCompletely(const char* path)
{
    Mutex::AutoLock streamLock(m_StreamLock);
    LoadProgress progress(kMemSerialization);
    LoadFileResult result = LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, false, progress);
    IntegrateAllThreadedObjects();
    return result;
}

void PersistentManager::LoadObjectsThreaded(const InstanceID* ids, int32_t count, LoadProgress& progress, bool sortByFile)
{
    if (count <= 0)
        return;
    Mutex::AutoLock streamLock(m_StreamLock);
    dynamic_array<InstanceID> filtered(kMemTempAlloc);
    filtered.assign(ids, ids + count);
    FilterIdsBeingLoaded(filtered.data(), count);
    dynamic_array<LoadRecord> records(kMemTempAlloc);
    records.reserve(size_t(count));
    for (InstanceID id : filtered)
    {
        FileObjectIdentifier identifier;
        bool mapped = id != kInstanceIDNone && m_Remapper->InstanceIdToIdentifier(id, identifier);
        records.push_back(LoadRecord{identifier.serializedFileIndex, identifier.localIdentifierInFile, mapped ? id : kInstanceIDNone});
    }
    SortAndLoadRecords(records, sortByFile, &progress);
    LoadRemainingPreallocatedObjects();
}

void PersistentManager::FilterIdsBeingLoaded(InstanceID* ids, int32_t count)
{
    {
        Mutex::AutoLock lock(m_ThreadedLoadLock);
        for (int32_t i = 0; i < count; ++i)
            if (m_ThreadedLoads.Find(ids[i]) != nullptr)
                ids[i] = kInstanceIDNone;
    }
    LockObjectCreation();
    ZeroRegisteredInstanceIDs(ids, count);
    UnlockObjectCreation();
}

// ---- Dereference and integration -----------------------------------------------------------

Object* PersistentManager::ReadObject(InstanceID id)
{
    m_ThreadedLoadLock.Lock();
    if (Object* integrated = IntegrateThreadedObject(id))
        return integrated;

    Mutex::AutoLock streamLock(m_StreamLock);
    if (m_ReadingFileIndex != -1)
    {
        ErrorString("Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors of C# classes may not load objects either. See stacktrace.)");
        return nullptr;
    }
    Object* object = LoadObjectThreadedByID(id);
    if (object != nullptr)
        LoadAndIntegrateAll();
    return object;
}

Object* PersistentManager::IntegrateThreadedObject(InstanceID id)
{
    ThreadedLoadEntry* entry = m_ThreadedLoads.Find(id);
    if (entry == nullptr || !entry->loaded || entry->integrating)
    {
        m_ThreadedLoadLock.Unlock();
        return nullptr;
    }
    Object* object = entry->object;
    entry->integrating = 1;
    m_ThreadedLoadLock.Unlock();
    // The object mutex is never taken inside the threaded-load lock (lookups from other threads
    // take them the other way round). The entry stays until the object is in the id map, so a
    // loading thread looking for the id finds it in one of the two places throughout.
    const bool registered = RegisterObjectInstanceIdWithLock(object);
    {
        Mutex::AutoLock lock(m_ThreadedLoadLock);
        m_ThreadedLoads.Erase(id);
    }
    if (!registered)
    {
        // Another object holds the id (the refusal is logged): the loaded copy has no other owner,
        // so it is freed, and the caller gets the object the id names.
        DestroyObjectLocked(object);
        return FindObjectInIdMap(id);
    }
    object->AwakeFromLoad(kDidLoadFromDisk);
    return object;
}

void PersistentManager::IntegrateAllThreadedObjects()
{
    Mutex::AutoLock streamLock(m_StreamLock);
    AwakeQueue queue;
    queue.Init(kMemTempAlloc);
    {
        Mutex::AutoLock lock(m_ThreadedLoadLock);
        CopyThreadedObjectsToQueue(queue);
        m_ThreadedLoads.Clear();
    }
    queue.RegisterInstanceIds();
    // A damaged file can link objects that do not fit together (a transform child that could not
    // be loaded, a father chain that loops); awakening walks those links, so every object repairs
    // its own first, as a scene load does before its awake pass.
    queue.CheckConsistencyInKindOrder();
    queue.AwakeAll();
}

void PersistentManager::LoadAndIntegrateAll()
{
    Mutex::AutoLock streamLock(m_StreamLock);
    while (HasThreadedObjects())
    {
        LoadRemainingPreallocatedObjects();
        IntegrateAllThreadedObjects();
    }
}

void PersistentManager::ExtractThreadedObjects(const InstanceID* ids, int32_t count, AwakeQueue& queue)
{
    Mutex::AutoLock lock(m_ThreadedLoadLock);
    queue.Reserve(size_t(count > 0 ? count : 0));
    for (int32_t i = 0; i < count; ++i)
        if (ThreadedLoadEntry* entry = m_ThreadedLoads.Find(ids[i]); entry != nullptr && !entry->integrating)
        {
            if (entry->object != nullptr)
                queue.Add(entry->object);
            m_ThreadedLoads.Erase(ids[i]);
        }
}

void PersistentManager::CopyThreadedObjectsToQueue(AwakeQueue& queue)
{
    queue.Reserve(m_ThreadedLoads.Size());
    m_ThreadedLoads.ForEach([&](ThreadedLoadEntry& entry) {
        if (entry.object != nullptr && !entry.integrating)
            queue.Add(entry.object);
    });
}

void PersistentManager::MoveThreadedObjectsToQueue(AwakeQueue& queue)
{
    Mutex::AutoLock lock(m_ThreadedLoadLock);
    CopyThreadedObjectsToQueue(queue);
    m_ThreadedLoads.Clear();
}

void PersistentManager::WriteThreadedObjectsInAwakeOrder(dynamic_array<InstanceID>& idChannel)
{
    AwakeQueue queue;
    queue.Init(kMemTempAlloc);
    {
        Mutex::AutoLock lock(m_ThreadedLoadLock);
        CopyThreadedObjectsToQueue(queue);
    }
    for (int list = 0; list < AwakeQueue::kListCount; ++list)
        for (const AwakeQueueItem& item : queue.GetList(list))
            idChannel.push_back(item.instanceID);
}

Object* PersistentManager::FindThreadedObject(InstanceID id)
{
    Mutex::AutoLock lock(m_ThreadedLoadLock);
    ThreadedLoadEntry* entry = m_ThreadedLoads.Find(id);
    return entry != nullptr ? entry->object : nullptr;
}

Object* PersistentManager::FindLoadedThreadedObject(InstanceID id)
{
    Mutex::AutoLock lock(m_ThreadedLoadLock);
    ThreadedLoadEntry* entry = m_ThreadedLoads.Find(id);
    return entry != nullptr && entry->loaded ? entry->object : nullptr;
}

bool PersistentManager::HasThreadedObjects()
{
    Mutex::AutoLock lock(m_ThreadedLoadLock);
    return !m_ThreadedLoads.Empty();
}

bool PersistentManager::HasUnrequestedThreadedObjects()
{
    Mutex::AutoLock lock(m_ThreadedLoadLock);
    bool any = false;
    m_ThreadedLoads.ForEach([&](ThreadedLoadEntry& entry) { any |= !entry.requested; });
    return any;
}
