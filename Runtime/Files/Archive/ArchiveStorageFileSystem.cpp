/*
 * Serves the nodes of mounted archives as read-only files by looking their paths up in one shared
 * node map. Mounting from a path or a memory block opens an ArchiveStorageReader, gets its
 * directory read, and has AddArchive push one mapping per node; unmounting takes those mappings
 * out before the reader is released. A lookup turns the full path into a key with GetRelativePath
 * and takes the top of that key's stack. Open stores an ArchiveFileAccessor as the entry's native
 * handle, and later reads, seeks and size queries on the entry go straight to it until Close
 * deletes it.
 */
#include "Runtime/Files/Archive/ArchiveStorageFileSystem.h"
#include <algorithm>
#include <map>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Files/Archive/ArchiveFileAccessor.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/FileSystemEntry.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/STLAllocator.h"

// The node pointer points into the reader's own directory, so a mapping holds good only while the
// reader lives and its node array is not replaced.
struct ArchiveNodeMapping
{
    ArchiveStorageReader* reader;
    const ArchiveNode* node;
};

// The id is kept because unmounting has to rebuild the name "memarchive<id>" to delete the
// published file.
struct ArchiveMemoryMount
{
    uint32_t id;
    ArchiveStorageReader* reader;
};

template<class K, class V>
using FileMap = std::map<K, V, std::less<K>, stl_allocator<std::pair<const K, V>, kMemFile>>;

// The mount list and the node map only borrow their readers; the references are counted in byPath
// and byBlock. A reader must therefore leave the first two before its reference is given up.
struct ArchiveMountTables
{
    // Mount order.
    dynamic_array<ArchiveStorageReader*> mounted{kMemFile};
    // Readers opened from a path; one reference each.
    FileMap<core::string, ArchiveStorageReader*> byPath;
    // Readers opened from a memory block; one reference each.
    FileMap<const void*, ArchiveMemoryMount> byBlock;
    // Each key's mappings, the one that serves it last.
    FileMap<core::string, dynamic_array<ArchiveNodeMapping>> nodes;
};

ArchiveStorageFileSystem::ArchiveStorageFileSystem(const char* prefix)
    : m_Prefix(prefix ? prefix : "", kMemString)
    , m_Tables(TOVAN_NEW(ArchiveMountTables, kMemFile)())
    , m_MemoryFileSystem(nullptr)
    , m_NextMemoryArchiveId(0)
{
    if (!m_Prefix.empty() && m_Prefix[m_Prefix.size() - 1] == '/')
        m_Prefix.resize(m_Prefix.size() - 1);
}

// The readers go before the memory handler, because the last release closes a reader's file, and
// for a memory archive that file belongs to this handler.
ArchiveStorageFileSystem::~ArchiveStorageFileSystem()
{
    for (auto& archive : m_Tables->byPath)
        archive.second->Release();
    for (auto& archive : m_Tables->byBlock)
        archive.second.reader->Release();
    TOVAN_DELETE(m_Tables, kMemFile);
    if (m_MemoryFileSystem)
        TOVAN_DELETE(m_MemoryFileSystem, kMemFile);
}

ArchiveFileSystem* CreateArchiveFileSystem(const char* root, MemLabelIdentifier label)
{
    return TOVAN_NEW(ArchiveStorageFileSystem, label)(root);
}

// Answers a pointer into the given path, just behind the owned folder, or null when nothing owns
// it. The prefix is tried first, then the base folders in mount order. With the prefix "archive:",
// the path "archive:/data/a.txt" gives "/data/a.txt".
const char* ArchiveStorageFileSystem::SkipOwnedFolder(const char* path)
{
    if (!m_Prefix.empty() && strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0)
        return path + m_Prefix.size();
    for (ArchiveStorageReader* reader : m_Tables->mounted)
    {
        const core::string& base = reader->GetBaseFolder();
        if (!base.empty() && strncmp(path, base.c_str(), base.size()) == 0)
            return path + base.size();
    }
    return nullptr;
}

bool ArchiveStorageFileSystem::IsOwner(const char* path)
{
    Mutex::AutoLock lock(m_Mutex);
    return SkipOwnedFolder(path) != nullptr;
}

// Drops one leading slash from what SkipOwnedFolder leaves, so "/data/a.txt" becomes the key
// "data/a.txt". A path nobody owns is used whole, which lets callers pass a bare key. The lock is
// taken again here when FindNode calls, which relies on the mutex being recursive.
core::string ArchiveStorageFileSystem::GetRelativePath(const char* path)
{
    Mutex::AutoLock lock(m_Mutex);
    const char* rest = SkipOwnedFolder(path);
    if (rest == nullptr)
        rest = path;
    if (*rest == '/')
        ++rest;
    return core::string(rest, kMemTempAlloc);
}

// The reader and node handed out are borrowed from the tables, so the caller must finish with
// them, or build its accessor, before it lets go of the mutex. Both outputs stay untouched when
// nothing is found.
bool ArchiveStorageFileSystem::FindNode(const char* path, ArchiveStorageReader*& reader, const ArchiveNode*& node)
{
    auto found = m_Tables->nodes.find(GetRelativePath(path));
    if (found == m_Tables->nodes.end() || found->second.empty())
        return false;
    reader = found->second.back().reader;
    node = found->second.back().node;
    return true;
}

// The directory must be complete and the mount prefix set before this runs, since both go into the
// keys. The two are joined without a separator: "data/" and "a.txt" give "data/a.txt", but "data"
// and "a.txt" give "dataa.txt".
void ArchiveStorageFileSystem::AddArchive(ArchiveStorageReader* reader)
{
    m_Tables->mounted.push_back(reader);
    for (const ArchiveNode& node : reader->GetDirectory().nodes)
    {
        core::string key = reader->GetMountPrefix();
        key += node.path;
        m_Tables->nodes[key].push_back(ArchiveNodeMapping{reader, &node});
    }
}

// Rebuilds the same keys as AddArchive from the reader's current mount prefix and directory, so
// neither may change while the reader is mounted. A reader that is not mounted is left alone.
void ArchiveStorageFileSystem::RemoveArchive(ArchiveStorageReader* reader)
{
    auto& mounted = m_Tables->mounted;
    ArchiveStorageReader** position = std::find(mounted.begin(), mounted.end(), reader);
    if (position == mounted.end())
        return;
    for (const ArchiveNode& node : reader->GetDirectory().nodes)
    {
        core::string key = reader->GetMountPrefix();
        key += node.path;
        auto found = m_Tables->nodes.find(key);
        // A path that occurs twice in one directory has lost its key on the first pass when no
        // other archive shares it.
        if (found == m_Tables->nodes.end())
            continue;
        // Only this reader's mappings go; an earlier archive's mapping serves the key again.
        dynamic_array<ArchiveNodeMapping>& stack = found->second;
        // Compacts in place and keeps the order of the rest: taking B out of the stack A, B, C
        // leaves A, C, and C goes on serving the key. An emptied stack is erased with its key, so
        // lookups and listings can take the last mapping.
        size_t kept = 0;
        for (size_t i = 0; i < stack.size(); ++i)
            if (stack[i].reader != reader)
                stack[kept++] = stack[i];
        stack.resize_uninitialized(kept);
        if (kept == 0)
            m_Tables->nodes.erase(found);
    }
    // Shifts the later readers down by one, because the mount order decides which base folder
    // SkipOwnedFolder tries first.
    for (ArchiveStorageReader** it = position; it + 1 != mounted.end(); ++it)
        *it = *(it + 1);
    mounted.pop_back();
}

// The archive is opened and its directory read before the mutex is taken, so slow file access does
// not block lookups. Whether the path is already mounted is therefore decided only under the lock,
// and a second mount of the same path throws away the reader it has just opened.
bool ArchiveStorageFileSystem::MountArchiveFile(const char* archivePath, const char* mountPrefix)
{
    ArchiveStorageReader* reader = TOVAN_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
    ArchiveReadResult result = reader->OpenPath(core::string(archivePath, kMemTempAlloc), 0);
    // A short archive file is no download in progress here: it is damaged.
    if (result == kArchiveReadShort)
        ErrorStringFormat("Unable to read header from archive file: %s", archivePath);
    if (result == kArchiveReadOk && !reader->ReadDirectoryFromContent())
    {
        ErrorStringFormat("Unable to read directory from archive file: %s", archivePath);
        reader->CloseFile();
        result = kArchiveReadInvalid;
    }
    if (result != kArchiveReadOk)
    {
        reader->Release();
        return false;
    }
    // The prefix and, below, the base folder are set before AddArchive makes the nodes reachable;
    // the keys are built from the prefix.
    reader->GetMountPrefix() = mountPrefix ? mountPrefix : "";
    Mutex::AutoLock lock(m_Mutex);
    core::string path(archivePath, kMemString);
    if (m_Tables->byPath.count(path) != 0)
    {
        reader->CloseFile();
        reader->Release();
        return false;
    }
    m_Tables->byPath.emplace(path, reader);
    reader->GetBaseFolder() = GetParentPath(path);
    AddArchive(reader);
    // The archive file stays closed until a file inside it is opened.
    reader->CloseFile();
    return true;
}

// The path has to be spelled exactly as it was at mounting, as it is compared as text. The
// mappings go first, because the release may destroy the directory that RemoveArchive walks.
void ArchiveStorageFileSystem::UnmountArchiveFile(const char* archivePath)
{
    Mutex::AutoLock lock(m_Mutex);
    auto found = m_Tables->byPath.find(core::string(archivePath, kMemTempAlloc));
    if (found == m_Tables->byPath.end())
        return;
    RemoveArchive(found->second);
    found->second->Release();
    m_Tables->byPath.erase(found);
}

bool ArchiveStorageFileSystem::HasMountedArchives()
{
    Mutex::AutoLock lock(m_Mutex);
    return !m_Tables->mounted.empty();
}

bool ArchiveStorageFileSystem::MountArchive(ArchiveStorageReader* reader)
{
    Mutex::AutoLock lock(m_Mutex);
    AddArchive(reader);
    return true;
}

bool ArchiveStorageFileSystem::UnmountArchive(ArchiveStorageReader* reader)
{
    Mutex::AutoLock lock(m_Mutex);
    RemoveArchive(reader);
    return true;
}

// The archive is read through the same reader code as one on disk, by way of the published file. A
// block that is already mounted is refused by its address, after the new file has been published
// and opened.
bool ArchiveStorageFileSystem::MountMemoryArchive(void* block, uint64_t size, bool takeOwnership)
{
    uint32_t id;
    {
        Mutex::AutoLock lock(m_Mutex);
        if (m_MemoryFileSystem == nullptr)
            m_MemoryFileSystem = TOVAN_NEW(MemoryFileSystem, kMemFile)("");
        // Taking the number under the lock gives concurrent mounts different file names.
        id = m_NextMemoryArchiveId++;
    }
    core::string name = FormatString("memarchive%u", id);
    m_MemoryFileSystem->SetFileData(name.c_str(), block, size, takeOwnership);
    FileEntryData entry;
    (void)entry.SetPathWithHandler(name.c_str(), m_MemoryFileSystem);

    ArchiveStorageReader* reader = TOVAN_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
    ArchiveReadResult result = reader->Open(entry, 0, true);
    if (result == kArchiveReadShort)
        ErrorStringFormat("Unable to read header from archive file: %s", name.c_str());
    bool mounted = false;
    if (result == kArchiveReadOk && reader->ReadDirectoryFromContent())
    {
        Mutex::AutoLock lock(m_Mutex);
        if (m_Tables->byBlock.count(block) == 0)
        {
            m_Tables->byBlock.emplace(block, ArchiveMemoryMount{id, reader});
            AddArchive(reader);
            mounted = true;
        }
    }
    // A failed open has already given back its own hold on the file, so only a successful one is
    // closed here.
    if (result == kArchiveReadOk)
        reader->CloseFile();
    if (!mounted)
    {
        // Nothing else would ever delete the published file (and a taken-over block with it).
        reader->Release();
        (void)m_MemoryFileSystem->Delete(entry, false);
    }
    return mounted;
}

bool ArchiveStorageFileSystem::UnmountMemoryArchive(void* block)
{
    Mutex::AutoLock lock(m_Mutex);
    auto found = m_Tables->byBlock.find(block);
    if (found == m_Tables->byBlock.end())
        return false;
    // The reader lets go of the file before the file is deleted, and the table entry is erased
    // last because the name is built from its id.
    RemoveArchive(found->second.reader);
    found->second.reader->Release();
    if (m_MemoryFileSystem)
    {
        FileEntryData entry;
        core::string name = FormatString("memarchive%u", found->second.id);
        if (entry.SetPathWithHandler(name.c_str(), m_MemoryFileSystem))
            (void)m_MemoryFileSystem->Delete(entry, false);
    }
    m_Tables->byBlock.erase(found);
    return true;
}

bool ArchiveStorageFileSystem::Open(FileEntryData& entry, int32_t mode, int32_t flags)
{
    if (mode != kFileOpenRead)
        return false;
    ArchiveStorageReader* reader = nullptr;
    const ArchiveNode* node = nullptr;
    ArchiveFileAccessor* accessor = nullptr;
    {
        Mutex::AutoLock lock(m_Mutex);
        if (!FindNode(entry.GetPath(), reader, node))
            return false;
        // Built under the same lock as the lookup, so that no unmount can release the reader
        // between finding it and handing it to the accessor.
        accessor = TOVAN_NEW(ArchiveFileAccessor, kMemFile)(reader, node);
    }
    if (!accessor->IsOpen())
    {
        TOVAN_DELETE(accessor, kMemFile);
        entry.SetLastError(kFileErrorFailure);
        return false;
    }
    entry.SetHandler(this, this);
    entry.SetNativeHandle(accessor);
    return true;
}

// Null once Close has cleared the handle; the callers then answer false or 0.
static FileAccessor* OpenAccessor(FileEntryData& entry)
{
    return static_cast<FileAccessor*>(entry.GetNativeHandle());
}

bool ArchiveStorageFileSystem::ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    FileAccessor* accessor = OpenAccessor(entry);
    return accessor && accessor->ReadAt(position, size, buffer, bytesRead);
}

bool ArchiveStorageFileSystem::Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    FileAccessor* accessor = OpenAccessor(entry);
    return accessor && accessor->Read(size, buffer, bytesRead);
}

// Clearing the handle makes a second close answer false instead of deleting the accessor twice.
bool ArchiveStorageFileSystem::Close(FileEntryData& entry)
{
    FileAccessor* accessor = OpenAccessor(entry);
    if (accessor == nullptr)
        return false;
    TOVAN_DELETE(accessor, kMemFile);
    entry.SetLastError(kFileErrorNone);
    entry.SetNativeHandle(nullptr);
    return true;
}

bool ArchiveStorageFileSystem::Seek(FileEntryData& entry, int64_t offset, int32_t origin)
{
    FileAccessor* accessor = OpenAccessor(entry);
    return accessor && accessor->Seek(offset, origin);
}

uint64_t ArchiveStorageFileSystem::GetPosition(FileEntryData& entry)
{
    FileAccessor* accessor = OpenAccessor(entry);
    return accessor ? accessor->GetPosition() : 0;
}

uint64_t ArchiveStorageFileSystem::GetSize(FileEntryData& entry)
{
    if (FileAccessor* accessor = OpenAccessor(entry))
        return accessor->GetSize();
    Mutex::AutoLock lock(m_Mutex);
    ArchiveStorageReader* reader = nullptr;
    const ArchiveNode* node = nullptr;
    return FindNode(entry.GetPath(), reader, node) ? node->size : 0;
}

core::string ArchiveStorageFileSystem::ToAbsolute(const char* path)
{
    return JoinPath(m_Prefix.c_str(), path);
}

// The parent text is filled in either way; the result tells whether the parent is itself a node of
// a mounted archive, so a folder that is merely implied by its files' paths gives false.
bool ArchiveStorageFileSystem::GetParent(const char* path, core::string& parent)
{
    parent = GetParentPath(core::string(path, kMemTempAlloc));
    Mutex::AutoLock lock(m_Mutex);
    ArchiveStorageReader* reader = nullptr;
    const ArchiveNode* node = nullptr;
    return FindNode(parent.c_str(), reader, node);
}

bool ArchiveStorageFileSystem::IsDirectory(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    ArchiveStorageReader* reader = nullptr;
    const ArchiveNode* node = nullptr;
    return FindNode(entry.GetPath(), reader, node) && (node->flags & kArchiveNodeDirectory) != 0;
}

bool ArchiveStorageFileSystem::Exists(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    ArchiveStorageReader* reader = nullptr;
    const ArchiveNode* node = nullptr;
    return FindNode(entry.GetPath(), reader, node);
}

// An empty key stands for the root and is accepted as soon as any node is mounted; any other
// directory must be a node itself.
bool ArchiveStorageFileSystem::Enumerate(FileEntryData& directory, dynamic_array<FileSystemEntry>& out, bool recursive, uint64_t*, uint32_t filter)
{
    Mutex::AutoLock lock(m_Mutex);
    core::string key = GetRelativePath(directory.GetPath());
    if (!key.empty() && key[key.size() - 1] == '/')
        key.resize(key.size() - 1);
    const bool absolute = SkipOwnedFolder(directory.GetPath()) != nullptr;
    auto& nodes = m_Tables->nodes;
    if (key.empty() ? nodes.empty() : nodes.count(key) == 0)
        return false;
    core::string below = key;
    if (!key.empty())
        below += "/";
    // The map is sorted, so the keys that start with "dir/" stand together: the walk begins at the
    // first of them and stops at the first key that differs. The added slash keeps "dir2/a" out of
    // a listing of "dir".
    for (auto it = nodes.lower_bound(below); it != nodes.end(); ++it)
    {
        const core::string& path = it->first;
        if (path.size() < below.size() || memcmp(path.c_str(), below.c_str(), below.size()) != 0)
            break;
        if (path.size() == below.size())
            continue;
        // Without recursion, a further slash marks a deeper entry: below "dir/", "dir/a" is listed
        // and "dir/b/c" is not.
        if (!recursive && strchr(path.c_str() + below.size(), '/') != nullptr)
            continue;
        // The listing shows the archive that serves the key at present, and an owned directory
        // path gets its results back as full paths under that archive's base folder.
        const ArchiveNodeMapping& mapping = it->second.back();
        core::string listed = path;
        if (absolute)
            listed = JoinPath(mapping.reader->GetBaseFolder(), path);
        (void)AppendListingRecord(out, listed.c_str(), listed.size(), (mapping.node->flags & kArchiveNodeDirectory) != 0, false, false, 0, filter);
    }
    return true;
}
