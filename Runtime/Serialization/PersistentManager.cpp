/*
 * Opens serialized files when they are first needed and turns the references between them into
 * engine-wide instance ids. Each file index owns a stream slot and two sorted tables, which
 * translate the file's own numbering of other files into indices and back; opening fills them,
 * unloading empties them. A lookup goes from the instance id through the remapper to a file and
 * local identifier, then to the slot. Many entry points take the stream lock, while helpers such
 * as GetOrOpenStream rely on the caller holding it. Where the explicit path lock is needed too, it
 * is taken second.
 */
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Core/Strings/StringCompare.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Files/PathConfinement.h"
#include "Runtime/Transfer/ResourceImageFile.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Serialization/SerializedFileWriter.h"
#include <algorithm>
#include <set>

static const uint64_t kStreamCacheBlockSize = 7168;

struct ExplicitPathSet
{
    std::set<core::string, std::less<core::string>, stl_allocator<core::string, kMemSerialization>> paths;
};

static bool FileExists(const char* path)
{
    // Without a file system every file counts as missing.
    if (GetFileSystem() == nullptr)
        return false;
    FileEntryData entry;
    return entry.SetPath(path) && entry.Exists() && !entry.IsDirectory();
}

static core::string ToAbsolutePath(const char* path)
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr ? fileSystem->ToAbsolute(path) : core::string(path);
}

// ---- Creation ------------------------------------------------------------------------------

PersistentManager::PersistentManager()
    : m_Streams(kMemManager), m_LocalToGlobal(kMemSerialization), m_GlobalToLocal(kMemSerialization),
      m_Remapper(TOVAN_NEW(InstanceIdRemapper, kMemSerialization)()), m_Redirects(kMemManager),
      m_ExplicitPaths(TOVAN_NEW(ExplicitPathSet, kMemManager)()), m_ReadingFileIndex(-1), m_WritingFileIndex(-1)
{
}

PersistentManager::~PersistentManager()
{
    {
        // The two blocks hold one lock each, never both, and each lock is given back before the
        // mutex itself is destroyed with the members.
        Mutex::AutoLock lock(m_StreamLock);
        for (StreamSlot& slot : m_Streams)
        {
            FreeRemovedList(slot);
            ReleaseSlotFile(slot);
        }
        TOVAN_DELETE(m_Remapper, kMemSerialization);
        m_Remapper = nullptr;
    }
    {
        Mutex::AutoLock lock(m_ThreadedLoadLock);
        // Objects that were never integrated belong to nobody else.
        m_ThreadedLoads.ForEach([](ThreadedLoadEntry& entry) { DeleteUnregisteredObject(entry.object); });
        m_ThreadedLoads.Clear();
    }
    TOVAN_DELETE(m_ExplicitPaths, kMemManager);
}

// The three arrays grow together so that one file index fits them all. Growing may move the slots,
// which ends the life of references and pointers into m_Streams.
void PersistentManager::AddStreamForNewIndex()
{
    m_Streams.push_back(StreamSlot());
    m_LocalToGlobal.push_back(IndexTable(kMemSerialization));
    m_GlobalToLocal.push_back(IndexTable(kMemSerialization));
}

// ---- Reference tables ----------------------------------------------------------------------

void PersistentManager::SetIndex(IndexTable& table, int32_t key, int32_t value)
{
    // Finds the first pair whose key is not smaller, then overwrites or inserts there. With keys
    // 0, 2 and 5, key 3 goes in before 5. This keeps the table sorted and free of duplicates,
    // which the binary search of FindIndex needs.
    IndexPair* at = std::lower_bound(table.begin(), table.end(), key, [](const IndexPair& p, int32_t k) { return p.key < k; });
    if (at != table.end() && at->key == key)
        at->value = value;
    else
        table.insert(at, IndexPair{key, value});
}

// Null tells a missing key apart from the value 0, which names the file itself. The pointer lasts
// only until the table changes.
const PersistentManager::IndexPair* PersistentManager::FindIndex(const IndexTable& table, int32_t key)
{
    const IndexPair* at = std::lower_bound(table.begin(), table.end(), key, [](const IndexPair& p, int32_t k) { return p.key < k; });
    return at != table.end() && at->key == key ? at : nullptr;
}

// A file numbers its external references from 1 and itself as 0. If file index 4 refers to files
// that get indices 7 and 9, its local table becomes 0 to 4, 1 to 7 and 2 to 9. A reference that is
// skipped leaves no entry, so LocalReferenceToInstanceID later answers no object for it.
void PersistentManager::BuildReferenceTables(int32_t fileIndex, SerializedFile& file)
{
    uint32_t count = file.GetExternalReferenceCount();
    for (uint32_t k = 1; k <= count; ++k)
    {
        const ExternalFileReference& reference = file.GetExternalReference(k - 1);
        // A file names other files; it may not reach outside the game's data that way.
        if (!IsRedirectSource(reference.path.c_str()) && !IsConfinedPath(reference.path.c_str()))
        {
            ErrorStringFormat("The file '%s' refers to '%s', which lies outside the game's data; its references there stay empty.",
                              GetPathName(fileIndex).c_str(), reference.path.c_str());
            continue;
        }
        // May register a new path and so move the outer table arrays; that is why the tables are
        // indexed afresh below and not held by reference.
        int32_t global = FindFileIndexOfReference(reference, true);
        if (global == -1)
            continue;
        // When two references lead to the same file, both local numbers resolve to it, while the
        // way back keeps the later one.
        SetIndex(m_GlobalToLocal[fileIndex], global, int32_t(k));
        SetIndex(m_LocalToGlobal[fileIndex], int32_t(k), global);
    }
    // Written after the loop so that it wins over an entry made there: a file that lists itself
    // among its references still writes references to itself as 0.
    SetIndex(m_GlobalToLocal[fileIndex], fileIndex, 0);
    SetIndex(m_LocalToGlobal[fileIndex], 0, fileIndex);
}

// The tables describe the file that was open; the next open builds them again from what the file
// then holds.
void PersistentManager::ClearReferenceTables(int32_t fileIndex)
{
    m_LocalToGlobal[fileIndex].clear_dealloc();
    m_GlobalToLocal[fileIndex].clear_dealloc();
}

// Gives up the slot's hold on the file and leaves its load result and its list of removed objects
// alone.
void PersistentManager::ReleaseSlotFile(StreamSlot& slot)
{
    if (slot.file != nullptr)
        slot.file->Release();
    slot.file = nullptr;
}

void PersistentManager::FreeRemovedList(StreamSlot& slot)
{
    TOVAN_DELETE(slot.removedLocalIdentifiers, kMemSerialization);
    slot.removedLocalIdentifiers = nullptr;
}

bool PersistentManager::IsRemoved(const StreamSlot& slot, int64_t localIdentifier) const
{
    // No list has been made until the first removal, so null means nothing was removed.
    if (slot.removedLocalIdentifiers == nullptr)
        return false;
    for (int64_t removed : *slot.removedLocalIdentifiers)
        if (removed == localIdentifier)
            return true;
    return false;
}

// ---- Opening files -------------------------------------------------------------------------

SerializedFile* PersistentManager::OpenSerializedFile(const char* path, bool withResourceImages, uint32_t options, uint32_t baseOffset, int64_t length, int32_t& result)
{
    // Files opened on demand bring their resource image companions; LoadStream opens without them
    // and passes an empty group.
    ResourceImageGroup images;
    if (withResourceImages)
        LoadResourceImageCompanions(path, images);
    SerializedFile* file = SerializedFile::Create(kMemSerialization);
    // The result is handed to the caller on failure too, since the null file alone does not say
    // why the open failed.
    result = file->Open(path, images, kStreamCacheBlockSize, 0, options, baseOffset, length);
    if (result != kStreamLoadSucceeded)
    {
        file->Release();
        return nullptr;
    }
    return file;
}

// The file is registered under path but read from physicalPath, so redirects play no part here.
// Unlike a file opened on demand, it then stays loaded until it is unloaded by name or with all
// the others.
bool PersistentManager::LoadStream(const char* path, const char* physicalPath, uint32_t options, uint32_t baseOffset, int64_t length)
{
    Mutex::AutoLock lock(m_StreamLock);
    int32_t index = FindFileIndex(path, true);
    if (index == -1)
        return false;
    StreamSlot& slot = m_Streams[index];
    if (slot.file != nullptr)
    {
        ErrorString("Tryng to load a stream which is already loaded.");
        return false;
    }
    // Returns without touching the slot's load result, so a missing physical file does not mark
    // the registered path as not found.
    if (!FileExists(physicalPath))
        return false;
    int32_t result = kStreamLoadFailed;
    SerializedFile* file = OpenSerializedFile(physicalPath, false, options, baseOffset, length, result);
    m_Streams[index].loadResult = result;
    if (file == nullptr)
        return false;
    InstallExplicitStream(index, path, *file);
    return true;
}

// On true the slot takes over the caller's hold on the file and releases it when the stream is
// unloaded. On false the file is untouched and remains the caller's.
bool PersistentManager::AdoptStream(const char* path, SerializedFile& file)
{
    Mutex::AutoLock lock(m_StreamLock);
    int32_t index = FindFileIndex(path, true);
    if (index == -1)
        return false;
    if (m_Streams[index].file != nullptr)
    {
        ErrorStringFormat("The file '%s' is already loaded.", path);
        return false;
    }
    m_Streams[index].loadResult = kStreamLoadSucceeded;
    InstallExplicitStream(index, path, file);
    return true;
}

void PersistentManager::InstallExplicitStream(int32_t index, const char* path, SerializedFile& file)
{
    m_Streams[index].file = &file;
    // This mark makes UnloadUnusedStreams pass the file over.
    file.SetExplicitlyLoaded(true);
    BuildReferenceTables(index, file);
    // Taken while the caller holds the stream lock, the same order as in UnloadStream; the
    // opposite order somewhere else could deadlock.
    Mutex::AutoLock pathLock(m_ExplicitPathLock);
    m_ExplicitPaths->paths.insert(core::string(path));
}

// Needs a valid index and the stream lock held by the caller. The slot may come back without a
// file, so callers must test for that. The reference holds only until another path is registered.
StreamSlot& PersistentManager::GetOrOpenStream(int32_t fileIndex)
{
    StreamSlot* slot = &m_Streams[fileIndex];
    // Only a missing file is remembered and not looked for again; a file that failed to open for
    // another reason is tried anew at each call.
    if (slot->file != nullptr || slot->loadResult == kStreamLoadNotFound)
        return *slot;
    core::string path = GetPathName(fileIndex);
    if (path.empty())
        return *slot;
    // The redirect decides which file is read, while the slot, the tables and the check for
    // built-in files keep using the registered path.
    core::string realPath = RemapPath(path.c_str());
    if (!FileExists(realPath.c_str()))
    {
        slot->loadResult = kStreamLoadNotFound;
        return *slot;
    }
    uint32_t options = 0;
    if (StrICmp(path.c_str(), "library/tovan default resources") == 0 || StrICmp(path.c_str(), "library/tovan editor resources") == 0)
        options = kSerializedFileIsBuiltinResources;
    int32_t result = kStreamLoadFailed;
    SerializedFile* file = OpenSerializedFile(realPath.c_str(), true, options, 0, -1, result);
    slot->loadResult = result;
    slot->file = file;
    // Registering the paths the file refers to may grow the slot array.
    if (file != nullptr)
        BuildReferenceTables(fileIndex, *file);
    // Fetched again by index because the pointer taken at the top may be stale by now.
    return m_Streams[fileIndex];
}

SerializedFile* PersistentManager::GetSerializedFile(int32_t fileIndex)
{
    // Accepts -1, so the answer of FindFileIndex can be passed in directly, as
    // GetSerializedFileOfPath does.
    if (fileIndex < 0 || size_t(fileIndex) >= m_Streams.size())
        return nullptr;
    return GetOrOpenStream(fileIndex).file;
}

SerializedFile* PersistentManager::GetSerializedFileOfPath(const char* path)
{
    return GetSerializedFile(FindFileIndex(path, true));
}

StreamSlot* PersistentManager::GetStreamSlotOfPath(const char* path)
{
    // Neither registers the path nor opens the file. The pointer is good only until a new path is
    // registered.
    int32_t index = FindFileIndex(path, false);
    return index == -1 ? nullptr : &m_Streams[index];
}

bool PersistentManager::IsStreamLoaded(const char* path)
{
    // Answers from the slot alone; asking does not open the file.
    Mutex::AutoLock lock(m_StreamLock);
    int32_t index = FindFileIndex(path, false);
    return index != -1 && m_Streams[index].file != nullptr;
}

bool PersistentManager::IsStreamExplicitlyLoaded(const char* path)
{
    // Takes only the path lock, so it can answer while another thread holds the stream lock to
    // open a file.
    Mutex::AutoLock lock(m_ExplicitPathLock);
    return m_ExplicitPaths->paths.count(core::string(path)) != 0;
}

void PersistentManager::UnloadStream(const char* path, bool freeRemovedList)
{
    Mutex::AutoLock lock(m_StreamLock);
    int32_t index = FindFileIndex(path, false);
    if (index == -1 || m_Streams[index].file == nullptr)
        return;
    // A list that is kept goes on hiding the removed objects when the file is opened again. The
    // instance ids of the file stay mapped either way.
    if (freeRemovedList)
        FreeRemovedList(m_Streams[index]);
    ReleaseSlotFile(m_Streams[index]);
    ClearReferenceTables(index);
    Mutex::AutoLock pathLock(m_ExplicitPathLock);
    m_ExplicitPaths->paths.erase(core::string(path));
}

void PersistentManager::UnloadUnusedStreams()
{
    Mutex::AutoLock lock(m_StreamLock);
    int unloaded = 0;
    int kept = 0;
    for (size_t i = 0; i < m_Streams.size(); ++i)
    {
        StreamSlot& slot = m_Streams[i];
        if (slot.file == nullptr)
            continue;
        // A file with recorded removals stays: freeing its list here would make the removed
        // objects available again at the next open.
        if (slot.file->IsExplicitlyLoaded() || (slot.removedLocalIdentifiers != nullptr && !slot.removedLocalIdentifiers->empty()))
        {
            ++kept;
            continue;
        }
        FreeRemovedList(slot);
        ReleaseSlotFile(slot);
        ClearReferenceTables(int32_t(i));
        ++unloaded;
    }
    PrintConsole("Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n", unloaded, kept);
}

void PersistentManager::UnloadAllStreams()
{
    Mutex::AutoLock lock(m_StreamLock);
    for (size_t i = 0; i < m_Streams.size(); ++i)
    {
        // The removal lists stay with their slots, so a file opened again later still hides what
        // was removed from it.
        ReleaseSlotFile(m_Streams[i]);
        ClearReferenceTables(int32_t(i));
    }
}

StreamLoadResult PersistentManager::GetLoadResult(const char* path)
{
    Mutex::AutoLock lock(m_StreamLock);
    int32_t index = FindFileIndex(path, true);
    if (index == -1)
        return kStreamLoadFailed;
    // Tries to open the file if it is not open yet, so asking for the result can load it.
    return StreamLoadResult(GetOrOpenStream(index).loadResult);
}

core::string PersistentManager::GetLoadErrorMessage(const char* path)
{
    // Goes through GetLoadResult and so may open the file itself. Success gives the empty text.
    switch (GetLoadResult(path))
    {
        case kStreamLoadFailed:
            return FormatString("Unknown error occurred while loading '%s'.", path);
        case kStreamLoadTooNew:
            return FormatString("Failed to load '%s' because its serialized file version is higher than what this version of Tovan supports.", path);
        case kStreamLoadNotFound:
            return FormatString("Failed to load '%s' because the file does not exist.", path);
        default:
            return core::string();
    }
}

// ---- Redirects -----------------------------------------------------------------------------

void PersistentManager::AddPathRedirect(const char* source, const char* target)
{
    // The list stays sorted without regard to case, and each search in it must use this same
    // comparison.
    auto at = std::lower_bound(m_Redirects.begin(), m_Redirects.end(), source,
                               [](const std::pair<core::string, core::string>& r, const char* s) { return StrICmp(r.first.c_str(), s) < 0; });
    bool exists = at != m_Redirects.end() && StrICmp(at->first.c_str(), source) == 0;
    if (target != nullptr && target[0] != '\0')
    {
        // The first redirect of a source wins. To change it, remove it with a null or empty target
        // and then add the new one.
        if (exists)
            return;
        m_Redirects.insert(at, std::make_pair(core::string(source), core::string(target)));
    }
    else if (exists)
        m_Redirects.erase(at);
    else
        return;
    // Where a path leads has changed: files found missing may exist now.
    Mutex::AutoLock lock(m_StreamLock);
    ForgetMissingFiles();
}

void PersistentManager::ForgetMissingFiles()
{
    // A slot without a file whose result is not "not found" is one GetOrOpenStream will try, so
    // this reset is enough to have the file looked for again at its next use.
    for (StreamSlot& slot : m_Streams)
        if (slot.loadResult == kStreamLoadNotFound)
            slot.loadResult = kStreamLoadSucceeded;
}

// BuildReferenceTables accepts a redirected name without the confinement check.
bool PersistentManager::IsRedirectSource(const char* path) const
{
    auto at = std::lower_bound(m_Redirects.begin(), m_Redirects.end(), path,
                               [](const std::pair<core::string, core::string>& r, const char* s) { return StrICmp(r.first.c_str(), s) < 0; });
    return at != m_Redirects.end() && StrICmp(at->first.c_str(), path) == 0;
}

// A redirect target is returned just as it was added; only a path without a redirect is made
// absolute.
core::string PersistentManager::RemapPath(const char* path) const
{
    auto at = std::lower_bound(m_Redirects.begin(), m_Redirects.end(), path,
                               [](const std::pair<core::string, core::string>& r, const char* s) { return StrICmp(r.first.c_str(), s) < 0; });
    if (at != m_Redirects.end() && StrICmp(at->first.c_str(), path) == 0)
        return at->second;
    return ToAbsolutePath(path);
}

// ---- Identifiers ---------------------------------------------------------------------------

InstanceID PersistentManager::GetInstanceIDFromPathAndLocalID(const char* path, int64_t localIdentifier)
{
    // Registers the path and the pair without opening the file, so an id is no proof that the
    // object exists.
    Mutex::AutoLock lock(m_StreamLock);
    return m_Remapper->GetOrCreateInstanceId(FileObjectIdentifier(FindFileIndex(path, true), localIdentifier));
}

// Resolves a reference as a file stores it: file id 0 is the file itself, any other goes through
// its local table, and path id 0 is no object. If the table of file index 4 maps 2 to 9, the
// reference (2, 30) becomes object 30 of file index 9. Takes no lock itself, and the table must
// have been built by opening the file.
InstanceID PersistentManager::LocalReferenceToInstanceID(int32_t fileIndex, int32_t fileID, int64_t pathID)
{
    if (pathID == 0 || fileIndex < 0 || size_t(fileIndex) >= m_LocalToGlobal.size())
        return kInstanceIDNone;
    if (fileID != 0)
    {
        const IndexPair* found = FindIndex(m_LocalToGlobal[fileIndex], fileID);
        if (found == nullptr)
            return kInstanceIDNone;
        fileIndex = found->value;
    }
    return m_Remapper->GetOrCreateInstanceId(FileObjectIdentifier(fileIndex, pathID));
}

InstanceID PersistentManager::LocalReferenceToInstanceIDForReadingFile(int32_t fileID, int64_t pathID)
{
    // Outside a read the index is -1, which resolves to no object.
    return LocalReferenceToInstanceID(m_ReadingFileIndex, fileID, pathID);
}

// 0 sets the file being read, any other value the file being written.
void PersistentManager::SetActiveFileIndex(int which, int32_t fileIndex)
{
    (which == 0 ? m_ReadingFileIndex : m_WritingFileIndex) = fileIndex;
    // A file being written refers to itself as local file id 0 even before it was ever opened.
    if (which == 1 && fileIndex >= 0 && size_t(fileIndex) < m_Streams.size())
    {
        SetIndex(m_GlobalToLocal[fileIndex], fileIndex, 0);
        SetIndex(m_LocalToGlobal[fileIndex], 0, fileIndex);
    }
}

void PersistentManager::ClearActiveFileIndex(int which)
{
    // -1 also fails the range test in SetActiveFileIndex, so no table is touched.
    SetActiveFileIndex(which, -1);
}

InstanceID PersistentManager::ReferenceToInstanceID(const ExternalFileReference& reference, int64_t localIdentifier)
{
    Mutex::AutoLock lock(m_StreamLock);
    return m_Remapper->GetOrCreateInstanceId(FileObjectIdentifier(FindFileIndexOfReference(reference, true), localIdentifier));
}

// The way back from LocalReferenceToInstanceID, seen from the file being written. Both outputs
// start at 0, so each early return leaves an empty reference; an id that belongs to no file is
// written that way too.
void PersistentManager::InstanceIDToLocalReference(InstanceID id, int32_t& fileID, int64_t& pathID)
{
    fileID = 0;
    pathID = 0;
    FileObjectIdentifier identifier;
    if (id == kInstanceIDNone || !m_Remapper->InstanceIdToIdentifier(id, identifier))
        return;
    int32_t writing = m_WritingFileIndex;
    if (writing < 0 || size_t(writing) >= m_Streams.size())
    {
        ErrorString("A reference is written without a file being written.");
        return;
    }
    // A writer keeps its own list of external references, so the tables of the slot are neither
    // read nor changed in this case.
    if (m_WritingFileWriter != nullptr)
    {
        if (identifier.serializedFileIndex != writing && !WriterReferenceOfFile(identifier.serializedFileIndex, fileID))
            return;
        pathID = identifier.localIdentifierInFile;
        return;
    }
    const IndexPair* found = FindIndex(m_GlobalToLocal[writing], identifier.serializedFileIndex);
    int32_t local;
    if (found != nullptr)
        local = found->value;
    else
    {
        // The file being written does not name the target yet. Without an open file there is no
        // list to add it to, and the reference stays empty.
        SerializedFile* file = m_Streams[writing].file;
        if (file == nullptr)
            return;
        local = file->AddExternalReference(GetFileReference(identifier.serializedFileIndex));
        // Recorded both ways so that the next reference to the same file finds this number and the
        // file can resolve what was written.
        SetIndex(m_GlobalToLocal[writing], identifier.serializedFileIndex, local);
        SetIndex(m_LocalToGlobal[writing], local, identifier.serializedFileIndex);
    }
    fileID = local;
    pathID = identifier.localIdentifierInFile;
}

// Only files of the same folder can be named, by their last path component: from "data/a", the
// file "data/b" is written as "b", while "data/sub/b" is refused. The caller handles references
// within the file itself, so they do not come here.
bool PersistentManager::WriterReferenceOfFile(int32_t fileIndex, int32_t& fileID)
{
    const core::string writingPath = GetPathName(m_WritingFileIndex);
    const core::string targetPath = GetPathName(fileIndex);
    const core::string folder = GetParentPath(writingPath);
    if (targetPath.empty() || GetParentPath(targetPath) != folder)
    {
        // The file could only be named by a path the game's data may not use: the reference is
        // written empty, and said so rather than lost unseen.
        ErrorStringFormat("'%s' refers to an object of '%s', outside its folder; the reference is written empty.", writingPath.c_str(),
                          targetPath.c_str());
        return false;
    }
    ExternalFileReference reference = GetFileReference(fileIndex);
    reference.path = GetLastPathComponent(targetPath);
    fileID = m_WritingFileWriter->FindOrAddExternalReference(reference);
    return true;
}

FileObjectIdentifier PersistentManager::FindFileAndLocalId(InstanceID id)
{
    Mutex::AutoLock lock(m_StreamLock);
    FileObjectIdentifier identifier;
    // The return value is not needed: for an unknown id the identifier is set to (-1, 0), which is
    // the answer callers get.
    m_Remapper->InstanceIdToIdentifier(id, identifier);
    return identifier;
}

InstanceID PersistentManager::GetOrCreateInstanceID(int32_t fileIndex, int64_t localIdentifier)
{
    Mutex::AutoLock lock(m_StreamLock);
    return m_Remapper->GetOrCreateInstanceId(FileObjectIdentifier(fileIndex, localIdentifier));
}

int64_t PersistentManager::FindLocalId(InstanceID id)
{
    // 0 for an id that is not mapped.
    return FindFileAndLocalId(id).localIdentifierInFile;
}

core::string PersistentManager::FindPathNameOfObject(InstanceID id)
{
    Mutex::AutoLock lock(m_StreamLock);
    FileObjectIdentifier identifier;
    if (!m_Remapper->InstanceIdToIdentifier(id, identifier))
        return core::string();
    return GetPathName(identifier.serializedFileIndex);
}

bool PersistentManager::ForgetInstanceIDsOfFile(const char* path)
{
    Mutex::AutoLock lock(m_StreamLock);
    int32_t index = FindFileIndex(path, false);
    if (index == -1)
        return false;
    dynamic_array<InstanceID> removed(kMemTempAlloc);
    // The removed ids are not needed here. Objects already in memory are not touched, but asking
    // for one of them by path and local identifier afterwards makes a new id.
    m_Remapper->RemoveFile(index, removed);
    return true;
}

namespace
{
// Collects ids into a sorted array without duplicates.
struct SortedIdSet
{
    // Belongs to the caller and must be sorted already when it is not empty, or the search below
    // puts ids in the wrong place.
    dynamic_array<InstanceID>& ids;
    void insert(InstanceID id)
    {
        InstanceID* at = std::lower_bound(ids.begin(), ids.end(), id);
        if (at == ids.end() || *at != id)
            ids.insert(at, id);
    }
};
}

// Neither opens the file nor makes ids: only mapped objects that are alive now are added.
void PersistentManager::GetLoadedInstanceIDsOfFile(const char* path, dynamic_array<InstanceID>& ids)
{
    Mutex::AutoLock lock(m_StreamLock);
    int32_t index = FindFileIndex(path, false);
    if (index == -1)
        return;
    SortedIdSet set{ids};
    m_Remapper->GetLoadedIdsOfFile(index, set);
}

// Opens the file if needed and makes an id for each object it can produce, so a call can add many
// entries to the remapper.
void PersistentManager::GetInstanceIDsOfFile(const char* path, dynamic_array<InstanceID>& ids)
{
    Mutex::AutoLock lock(m_StreamLock);
    int32_t index = FindFileIndex(path, true);
    if (index == -1)
        return;
    dynamic_array<int64_t> localIdentifiers(kMemTempAlloc);
    // Takes the stream lock again on the same thread, so the mutex must allow that.
    GetLocalIdsOfFile(path, localIdentifiers);
    SortedIdSet set{ids};
    for (int64_t localIdentifier : localIdentifiers)
    {
        InstanceID id = m_Remapper->GetOrCreateInstanceId(FileObjectIdentifier(index, localIdentifier));
        // No object is the answer once the ids have run out; it must not enter the set.
        if (id != kInstanceIDNone)
            set.insert(id);
    }
    // Adds living objects that the file's list left out, such as those mapped but not producible;
    // ids already present are dropped by the set.
    m_Remapper->GetLoadedIdsOfFile(index, set);
}

void PersistentManager::DetachObjectFromFile(InstanceID id, bool recordRemoval)
{
    Object* live = FindObjectInIdMap(id);
    // An object in memory that is not persistent has nothing to detach, so its id is left as it
    // is.
    if (live != nullptr && !live->IsPersistent())
        return;
    {
        Mutex::AutoLock lock(m_StreamLock);
        FileObjectIdentifier identifier;
        if (recordRemoval && m_Remapper->InstanceIdToIdentifier(id, identifier) && identifier.serializedFileIndex >= 0 &&
            size_t(identifier.serializedFileIndex) < m_Streams.size())
        {
            // Opens the file if needed, since a removal is recorded only for a file that can be
            // opened.
            StreamSlot& slot = GetOrOpenStream(identifier.serializedFileIndex);
            if (slot.file != nullptr)
            {
                if (slot.removedLocalIdentifiers == nullptr)
                    slot.removedLocalIdentifiers = TOVAN_NEW(dynamic_array<int64_t>, kMemSerialization)(kMemSerialization);
                slot.removedLocalIdentifiers->push_back(identifier.localIdentifierInFile);
            }
        }
        // Must follow the recording above, which needs the mapping to find the file and local
        // identifier.
        m_Remapper->RemoveInstanceId(id);
    }
    // An object that is not in memory only loses its id.
    if (live != nullptr)
        live->SetIsPersistent(false);
}

// ---- Objects on disk -----------------------------------------------------------------------

SerializedFile* PersistentManager::GetAvailableFile(int32_t fileIndex, int64_t localIdentifier)
{
    if (fileIndex < 0 || size_t(fileIndex) >= m_Streams.size())
        return nullptr;
    StreamSlot& slot = GetOrOpenStream(fileIndex);
    // A removed object counts as absent although the file still holds its data.
    if (slot.file == nullptr || !slot.file->IsAvailable(localIdentifier) || IsRemoved(slot, localIdentifier))
        return nullptr;
    return slot.file;
}

bool PersistentManager::IsObjectAvailable(InstanceID id)
{
    Mutex::AutoLock lock(m_StreamLock);
    FileObjectIdentifier identifier;
    if (!m_Remapper->InstanceIdToIdentifier(id, identifier))
        return false;
    SerializedFile* file = GetAvailableFile(identifier.serializedFileIndex, identifier.localIdentifierInFile);
    if (file == nullptr)
        return false;
    const RTTI* type = file->GetType(identifier.localIdentifierInFile);
    // An abstract class cannot be instantiated, so its object is not available even when the file
    // lists it.
    return type != nullptr && !type->isAbstract;
}

// Asks the file alone: unlike IsObjectAvailable it does not consult the removal list, so a removed
// object that is still mapped gives its stored type.
const RTTI* PersistentManager::GetTypeOfObjectOnDisk(InstanceID id)
{
    Mutex::AutoLock lock(m_StreamLock);
    FileObjectIdentifier identifier;
    if (!m_Remapper->InstanceIdToIdentifier(id, identifier))
        return nullptr;
    SerializedFile* file = GetSerializedFile(identifier.serializedFileIndex);
    return file != nullptr ? file->GetType(identifier.localIdentifierInFile) : nullptr;
}

// Needs room for count locations, and fills them under one hold of the lock.
void PersistentManager::GetStoredObjectLocations(const InstanceID* ids, size_t count, StoredObjectLocation* locations)
{
    Mutex::AutoLock lock(m_StreamLock);
    for (size_t i = 0; i < count; ++i)
    {
        StoredObjectLocation& location = locations[i];
        // Reset first, so an unmapped id leaves a default location and a file that does not open
        // leaves the default type.
        location = StoredObjectLocation();
        FileObjectIdentifier identifier;
        if (!m_Remapper->InstanceIdToIdentifier(ids[i], identifier))
            continue;
        location.serializedFileIndex = identifier.serializedFileIndex;
        location.localIdentifier = identifier.localIdentifierInFile;
        SerializedFile* file = GetSerializedFile(identifier.serializedFileIndex);
        if (file != nullptr)
            location.type = file->GetType(identifier.localIdentifierInFile);
    }
}

const RTTI* PersistentManager::GetTypeOfLocalObject(const char* path, int64_t localIdentifier)
{
    Mutex::AutoLock lock(m_StreamLock);
    SerializedFile* file = GetSerializedFile(FindFileIndex(path, true));
    return file != nullptr ? file->GetType(localIdentifier) : nullptr;
}

const RTTI* PersistentManager::GetTypeOfInstanceID(InstanceID id)
{
    if (id == kInstanceIDNone)
        return nullptr;
    // An object in memory answers for itself, without the stream lock or any file being opened.
    if (Object* live = FindObjectInIdMap(id))
        return live->GetType();
    const RTTI* type = GetTypeOfObjectOnDisk(id);
    // A class without a factory cannot be created from the file, so it is reported as no type.
    return type != nullptr && type->factory != nullptr ? type : nullptr;
}

void PersistentManager::GetObjectsOfFile(const char* path, dynamic_array<int64_t>& localIdentifiers, dynamic_array<const RTTI*>& types)
{
    Mutex::AutoLock lock(m_StreamLock);
    int32_t index = FindFileIndex(path, true);
    // Opening may register other paths and move the slots, so the loop below reaches the slot by
    // index.
    SerializedFile* file = GetSerializedFile(index);
    if (file == nullptr)
        return;
    dynamic_array<int64_t> producible(kMemTempAlloc);
    file->GetProducibleLocalIdentifiers(producible);
    localIdentifiers.reserve(localIdentifiers.size() + producible.size());
    types.reserve(types.size() + producible.size());
    for (int64_t localIdentifier : producible)
    {
        if (IsRemoved(m_Streams[index], localIdentifier))
            continue;
        // Both arrays are appended to in step: if they come in with equal sizes, entry i of one
        // belongs to entry i of the other.
        localIdentifiers.push_back(localIdentifier);
        types.push_back(file->GetType(localIdentifier));
    }
}

void PersistentManager::GetLocalIdsOfFile(const char* path, dynamic_array<int64_t>& localIdentifiers)
{
    // Filled only because GetObjectsOfFile needs it, then dropped.
    dynamic_array<const RTTI*> types(kMemTempAlloc);
    GetObjectsOfFile(path, localIdentifiers, types);
}
