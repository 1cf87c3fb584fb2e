/*
 * Serves a directory tree from one sorted map of lower-cased relative paths to nodes, where a node
 * with data is a file and a node without is a directory. Path calls turn their argument into a key
 * with MakeKey and look it up under m_Mutex; Open then gives the entry an accessor over the node's
 * data, and Close deletes that accessor. The map is flat, so directory work means walking the keys
 * that begin with the directory's key: Delete has its own walk, while Enumerate and Move share
 * ListLocked. Delete and Move refuse the root's empty key, so the root node made by the
 * constructor stays for the handler's lifetime.
 */
#include "Runtime/Files/MemoryFileSystem.h"
#include <map>
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Files/FileSystemEntry.h"
#include "Runtime/Files/Internal/AsciiText.h"
#include "Runtime/Files/MemoryFileAccessor.h"
#include "Runtime/Files/MemoryFileData.h"
#include "Runtime/Memory/STLAllocator.h"

namespace
{
// A node holds one of these values, not a count of openers. Only the writing state turns others
// away; a file open for reading can still be opened for writing.
enum NodeLockState : int32_t
{
    kNodeOpenForReading = 1,
    kNodeOpenForWriting = 2,
    kNodeNotOpen = 8,
};
}

// One entry of the tree. The node owns a single reference on its data, which DestroyNode gives
// back; open files hold references of their own.
struct MemoryFileNode
{
    // One reference held; null for a directory.
    MemoryFileData* data = nullptr;
    // Stays 0 unless Move carries over another node's value.
    DateTimeTicks modificationTime = 0;
    int32_t lockState = kNodeNotOpen;
    uint32_t flags = 0;
    // The data is also another node's since a copy; it is cloned before this node is written.
    bool shared = false;
    // The relative path as first written, kept only when its letter case differs from the key.
    core::string displayPath;

    // Missing data is the only mark of a directory. Copy, Move and SetFileData rely on this: they
    // create the target as a directory and turn it into a file by giving it data.
    bool IsDirectory() const { return data == nullptr; }
    bool IsOpenForWriting() const { return data != nullptr && lockState == kNodeOpenForWriting; }
};

// Wraps the map in a named struct so that the header can declare it without knowing the map or
// node types.
struct MemoryFileNodeMap
{
    // The key is const here because the allocator's value type has to match the map's own element
    // type.
    typedef std::pair<const core::string, MemoryFileNode*> Value;
    std::map<core::string, MemoryFileNode*, std::less<core::string>, stl_allocator<Value, kMemFile>> nodes;
};

typedef decltype(MemoryFileNodeMap::nodes)::iterator NodeIterator;

namespace
{
// Tells real descendants from names that merely share the text: for "dir", the key "dir/a" is
// inside, but "dir.txt" and "dir" itself are not. The size test comes first so that the index and
// memcmp stay within the key. An empty directory key does not match ordinary keys, so callers
// treat the root separately.
bool KeyIsInside(const core::string& key, const core::string& directoryKey)
{
    return key.size() > directoryKey.size() && key[directoryKey.size()] == '/' &&
           memcmp(key.c_str(), directoryKey.c_str(), directoryKey.size()) == 0;
}

// The spelling for listings. It has the same length as the key, since folding replaces letters one
// for one.
const char* RelativeName(const MemoryFileNode* node, const core::string& key)
{
    return node->displayPath.empty() ? key.c_str() : node->displayPath.c_str();
}
} // namespace

MemoryFileSystem::MemoryFileSystem(const char* root)
    : m_Nodes(TOVAN_NEW(MemoryFileNodeMap, kMemFile)())
    , m_Root(root ? root : "", kMemString)
{
    // "mem:/" becomes "mem:". This must come before the root node is created, because MakeKey
    // strips m_Root from the path it is given.
    if (!m_Root.empty() && m_Root.back() == '/')
        m_Root.pop_back();
    Mutex::AutoLock lock(m_Mutex);
    GetOrCreateNode(m_Root.c_str(), true);
}

MemoryFileSystem::~MemoryFileSystem()
{
    for (auto& item : m_Nodes->nodes)
        DestroyNode(item.second);
    TOVAN_DELETE(m_Nodes, kMemFile);
}

// Releases the node's data reference and frees the node, but leaves the map entry alone: the
// caller must erase it or drop the whole map.
void MemoryFileSystem::DestroyNode(MemoryFileNode* node)
{
    if (node->data)
        node->data->Release();
    TOVAN_DELETE(node, kMemFile);
}

// Gives the map key of a path: the root and one trailing '/' are removed and ASCII letters are
// lowered, so "mem:/A/B/" gives "a/b". The root itself gives the empty key.
core::string MemoryFileSystem::MakeKey(const char* path) const
{
    const char* relative = SkipPathPrefix(path, m_Root.c_str(), m_Root.size(), true);
    size_t length = strlen(relative);
    if (length > 0 && relative[length - 1] == '/')
        --length;
    core::string key(relative, length, kMemString);
    char* d = key.mutable_data();
    for (size_t i = 0; i < length; ++i)
        d[i] = ToLowerAscii(d[i]);
    return key;
}

MemoryFileNode* MemoryFileSystem::FindNode(const core::string& key)
{
    auto it = m_Nodes->nodes.find(key);
    return it == m_Nodes->nodes.end() ? nullptr : it->second;
}

// Returns the existing node whatever its kind, ignoring asDirectory, so a caller that needs a file
// must check IsDirectory on the result. The caller holds the mutex.
MemoryFileNode* MemoryFileSystem::GetOrCreateNode(const char* path, bool asDirectory)
{
    core::string key = MakeKey(path);
    // Inserting a null placeholder finds or creates the entry in a single search; the placeholder
    // is replaced by the new node before the method returns.
    auto inserted = m_Nodes->nodes.insert(MemoryFileNodeMap::Value(key, nullptr));
    if (!inserted.second)
        return inserted.first->second;
    MemoryFileNode* node = TOVAN_NEW(MemoryFileNode, kMemFile)();
    if (!asDirectory)
        node->data = TOVAN_NEW(MemoryFileDataBlocks, kMemFile)(kMemFile, MemoryFileDataBlocks::kDefaultBlockSize);
    const char* relative = SkipPathPrefix(path, m_Root.c_str(), m_Root.size(), true);
    // Comparing with the folded key shows whether any letter was changed. "mem:/Data/A.txt" has
    // the key "data/a.txt" and keeps "Data/A.txt"; the key's length leaves out a trailing '/'.
    if (memcmp(relative, key.c_str(), key.size()) != 0)
        node->displayPath.assign(relative, key.size());
    inserted.first->second = node;
    return node;
}

bool MemoryFileSystem::Open(FileEntryData& entry, int32_t mode, int32_t flags)
{
    if (mode < kFileOpenRead || mode > kFileOpenAppend)
        return false;
    MemoryFileAccessor* accessor = nullptr;
    {
        Mutex::AutoLock lock(m_Mutex);
        if (mode == kFileOpenRead)
        {
            MemoryFileNode* node = FindNode(MakeKey(entry.GetPath()));
            if (node == nullptr || node->IsOpenForWriting())
                return false;
            node->lockState = kNodeOpenForReading;
            // A directory has no data: the accessor makes empty data of its own and reads nothing.
            accessor = TOVAN_NEW(MemoryFileAccessor, kMemFile)(kMemFile, node->data, mode);
        }
        else
        {
            // Every mode but reading creates a missing file. The path may also name an existing
            // directory, which is refused next.
            MemoryFileNode* node = GetOrCreateNode(entry.GetPath(), false);
            if (node->IsDirectory() || node->lockState == kNodeOpenForWriting)
                return false;
            if (node->shared)
            {
                // After a Copy the data has two references: the first node to be written clones it
                // and releases its own, leaving one. When the other node is written later, the
                // count is 1 and it keeps the data without cloning.
                if (node->data->GetReferenceCount() > 1)
                {
                    MemoryFileData* own = node->data->Clone();
                    if (own == nullptr)
                        return false;
                    node->data->Release();
                    node->data = own;
                }
                node->shared = false;
            }
            node->lockState = kNodeOpenForWriting;
            accessor = TOVAN_NEW(MemoryFileAccessor, kMemFile)(kMemFile, node->data, mode);
            // Plain write mode starts from an empty file, and append starts at the end. A failed
            // seek closes the accessor, so the check below deletes it and reports the failure.
            if (mode == kFileOpenWrite)
                accessor->SetSize(0);
            else if (mode == kFileOpenAppend && !accessor->Seek(0, kFileSeekEnd))
                accessor->Close();
        }
    }
    if (!accessor->IsOpen())
    {
        TOVAN_DELETE(accessor, kMemFile);
        entry.SetLastError(kFileErrorFailure);
        return false;
    }
    entry.SetHandler(this, this);
    // Stored as the base pointer because Close and GetSize take the handle back as a FileAccessor.
    entry.SetNativeHandle(static_cast<FileAccessor*>(accessor));
    return true;
}

bool MemoryFileSystem::Close(FileEntryData& entry)
{
    FileAccessor* accessor = GetEntryAccessor(entry);
    if (accessor == nullptr)
        return true;
    // The accessor goes first so that its reference is no longer counted when the node's state is
    // decided below.
    TOVAN_DELETE(accessor, kMemFile);
    entry.SetNativeHandle(nullptr);
    entry.SetLastError(kFileErrorNone);
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* node = FindNode(MakeKey(entry.GetPath()));
    // Other open files keep the state until the last one closes.
    if (node && (node->data == nullptr || node->data->GetReferenceCount() == 1))
        node->lockState = kNodeNotOpen;
    return true;
}

uint64_t MemoryFileSystem::GetSize(FileEntryData& entry)
{
    // An open entry is answered by its accessor without a path lookup, so this works even after
    // the path was deleted.
    if (FileAccessor* accessor = GetEntryAccessor(entry))
        return accessor->GetSize();
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* node = FindNode(MakeKey(entry.GetPath()));
    return node && node->data ? node->data->GetSize() : 0;
}

bool MemoryFileSystem::IsPathHandled(const char* path)
{
    // Only as a prefix: "x/mem:/y" is an ordinary path that happens to contain the text.
    size_t n = m_Root.size();
    // With the root "mem:", both "mem:" and "mem:/a" match but "mem:x" does not.
    return n == 0 || (strncmp(path, m_Root.c_str(), n) == 0 && (path[n] == '/' || path[n] == 0));
}

core::string MemoryFileSystem::ToAbsolute(const char* path)
{
    return JoinPath(m_Root.c_str(), path);
}

bool MemoryFileSystem::IsAbsolute(const char* path)
{
    return IsPathHandled(path);
}

void MemoryFileSystem::AttachEntry(FileEntryData& entry)
{
    entry.SetHandler(this, this);
}

// The parent path is written even when the result is false.
bool MemoryFileSystem::GetParent(const char* path, core::string& parent)
{
    parent = GetParentPath(core::string(path));
    Mutex::AutoLock lock(m_Mutex);
    return FindNode(MakeKey(parent.c_str())) != nullptr;
}

const char* MemoryFileSystem::GetLastPathComponent(const char* path)
{
    return FindFileNameInPath(path);
}

bool MemoryFileSystem::IsDirectory(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* node = FindNode(MakeKey(entry.GetPath()));
    return node && node->IsDirectory();
}

bool MemoryFileSystem::TestFileFlagBit2(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* node = FindNode(MakeKey(entry.GetPath()));
    return node && (node->flags & 4) != 0;
}

DateTimeTicks MemoryFileSystem::GetLastModificationTime(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* node = FindNode(MakeKey(entry.GetPath()));
    return node ? node->modificationTime : 0;
}

bool MemoryFileSystem::IsLocked(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* node = FindNode(MakeKey(entry.GetPath()));
    return node && node->IsOpenForWriting();
}

bool MemoryFileSystem::SetFileFlags(FileEntryData& entry, uint32_t mask, uint32_t flags)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* node = FindNode(MakeKey(entry.GetPath()));
    if (node == nullptr)
        return false;
    // Clears the masked bits, then sets the given ones: flags 5 with mask 4 and new flags 0 become
    // 1.
    node->flags = (node->flags & ~mask) | flags;
    return true;
}

bool MemoryFileSystem::CreateAsFile(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    // Checked first because GetOrCreateNode would quietly return an existing node, file or
    // directory.
    if (FindNode(MakeKey(entry.GetPath())) != nullptr)
        return false;
    GetOrCreateNode(entry.GetPath(), false);
    return true;
}

bool MemoryFileSystem::CreateAsDirectory(FileEntryData& entry)
{
    core::string path = StripLeadingSlash(core::string(entry.GetPath()));
    Mutex::AutoLock lock(m_Mutex);
    if (FindNode(MakeKey(path.c_str())) != nullptr)
        return false;
    GetOrCreateNode(path.c_str(), true);
    return true;
}

bool MemoryFileSystem::Delete(FileEntryData& entry, bool recursive)
{
    core::string key = MakeKey(entry.GetPath());
    if (key.empty())
        return false;
    Mutex::AutoLock lock(m_Mutex);
    auto self = m_Nodes->nodes.find(key);
    if (self == m_Nodes->nodes.end())
        return false;
    if (self->second->IsDirectory())
    {
        // Keys inside the directory follow it in map order, possibly after siblings such as
        // "dir.txt" that share its text but not its '/'.
        auto it = std::next(self);
        while (it != m_Nodes->nodes.end() && it->first.size() >= key.size() && memcmp(it->first.c_str(), key.c_str(), key.size()) == 0)
        {
            if (!KeyIsInside(it->first, key))
            {
                ++it;
                continue;
            }
            // The first descendant ends the call before anything has been removed, so a refused
            // delete leaves the tree unchanged.
            if (!recursive)
                return false;
            DestroyNode(it->second);
            it = m_Nodes->nodes.erase(it);
        }
    }
    // Open files keep their own reference and go on working on the unnamed data.
    DestroyNode(self->second);
    m_Nodes->nodes.erase(self);
    return true;
}

bool MemoryFileSystem::Lock(FileEntryData& entry, int32_t lockMode)
{
    Mutex::AutoLock lock(m_Mutex);
    return false;
}

bool MemoryFileSystem::Touch(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    return false;
}

bool MemoryFileSystem::Copy(FileEntryData& source, FileEntryData& destination)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* from = FindNode(MakeKey(source.GetPath()));
    if (from == nullptr || from->IsDirectory() || from->lockState == kNodeOpenForWriting)
        return false;
    // A file open for writing would go on writing into data nobody sees; a directory would hide
    // its children under a file.
    MemoryFileNode* existing = FindNode(MakeKey(destination.GetPath()));
    if (existing && (existing->IsDirectory() || existing->lockState == kNodeOpenForWriting))
        return false;
    // Created without data, since the source's data is attached below. Adding to a map does not
    // move other elements, so the from pointer stays valid.
    MemoryFileNode* to = GetOrCreateNode(destination.GetPath(), true);
    if (to == from)
        return true;
    from->data->Retain();
    if (to->data)
        to->data->Release();
    to->data = from->data;
    // Both sides clone before their first write, so neither sees the other's later changes.
    to->shared = true;
    from->shared = true;
    return true;
}

bool MemoryFileSystem::Move(FileEntryData& source, FileEntryData& destination)
{
    core::string sourceKey = MakeKey(source.GetPath());
    if (sourceKey.empty())
        return false;
    Mutex::AutoLock lock(m_Mutex);
    // Takes the mutex a second time on this thread, which works because it is recursive.
    if (IsDirectory(destination))
        return false;
    MemoryFileNode* from = FindNode(sourceKey);
    if (from == nullptr)
        return false;
    core::string destinationKey = MakeKey(destination.GetPath());
    MemoryFileNode* to = FindNode(destinationKey);
    // Names that differ only in letter case have the same key, so renaming "A.txt" to "a.txt" is
    // refused here.
    if (to && (to->IsOpenForWriting() || to == from))
        return false;
    // Into its own subtree would overwrite the tree's own members while it is being moved.
    if (KeyIsInside(destinationKey, sourceKey))
        return false;

    dynamic_array<FileSystemEntry> work(kMemDynamicArray);
    core::string sourceName(RelativeName(from, sourceKey), kMemString);
    work.emplace_back().SetPath(sourceKey.c_str(), sourceKey.size());
    if (from->IsDirectory())
        ListLocked(sourceKey, false, true, kEnumerateAll, work);
    // All nodes are checked before the first one is moved, so a file open for writing anywhere in
    // the tree stops the move with nothing changed.
    for (const FileSystemEntry& record : work)
    {
        MemoryFileNode* node = FindNode(MakeKey(record.path));
        if (node && node->IsOpenForWriting())
            return false;
    }
    for (const FileSystemEntry& record : work)
    {
        // Cuts the source's name off by length, whatever its letter case: moving "a/b", the record
        // "a/b/x.txt" loses 3 characters and leaves "/x.txt". The minimum keeps the offset within
        // the record's path.
        size_t cut = sourceName.size() < strlen(record.path) ? sourceName.size() : strlen(record.path);
        core::string targetPath = JoinPath(destination.GetPath(), record.path + cut);
        core::string recordKey = MakeKey(record.path);
        auto it = m_Nodes->nodes.find(recordKey);
        if (it == m_Nodes->nodes.end())
            continue;
        MemoryFileNode* moving = it->second;
        MemoryFileNode* target = GetOrCreateNode(targetPath.c_str(), true);
        if (target->data)
            target->data->Release();
        target->data = moving->data;
        target->modificationTime = moving->modificationTime;
        target->flags = moving->flags;
        target->shared = moving->shared;
        // The reference passes to the target, so it is cleared here to keep DestroyNode from
        // releasing it.
        moving->data = nullptr;
        DestroyNode(moving);
        m_Nodes->nodes.erase(it);
    }
    return true;
}

bool MemoryFileSystem::Enumerate(FileEntryData& directory, dynamic_array<FileSystemEntry>& out, bool recursive, uint64_t* word, uint32_t filter)
{
    bool absolute = IsAbsolute(directory.GetPath());
    core::string directoryKey = MakeKey(directory.GetPath());
    Mutex::AutoLock lock(m_Mutex);
    return ListLocked(directoryKey, absolute, recursive, filter, out);
}

// Finds where the directory's descendants begin, then lists until the first key outside it. The
// result is false when the directory is unknown or a record could not be appended; a failed record
// does not stop the listing.
bool MemoryFileSystem::ListLocked(const core::string& directoryKey, bool absolute, bool recursive, uint32_t filter, dynamic_array<FileSystemEntry>& out)
{
    auto& nodes = m_Nodes->nodes;
    NodeIterator it;
    size_t childStart = 0;
    if (directoryKey.empty())
        it = std::next(nodes.begin()); // the root node comes first
    else
    {
        it = nodes.find(directoryKey);
        if (it == nodes.end())
            return false;
        // Skips the directory itself and siblings such as "dir.txt", which sort before "dir/a"
        // because '.' comes before '/'.
        while (it != nodes.end() && !KeyIsInside(it->first, directoryKey))
        {
            if (it->first.size() < directoryKey.size() || memcmp(it->first.c_str(), directoryKey.c_str(), directoryKey.size()) != 0)
                return true; // past every key that starts with the directory's
            ++it;
        }
        childStart = directoryKey.size() + 1;
    }
    bool complete = true;
    core::string path(kMemTempAlloc);
    for (; it != nodes.end() && (directoryKey.empty() || KeyIsInside(it->first, directoryKey)); ++it)
    {
        // A further '/' after the child's start means a deeper level: in "dir" the search starts
        // at 4, so "dir/a.txt" is listed and "dir/sub/x" is skipped.
        if (!recursive && it->first.find('/', childStart) != core::string::npos)
            continue;
        const MemoryFileNode* node = it->second;
        path.clear();
        if (absolute && !m_Root.empty())
        {
            path.append(m_Root);
            path.push_back('/');
        }
        path.append(RelativeName(node, it->first));
        complete &= AppendListingRecord(out, path.c_str(), path.size(), node->IsDirectory(), false, false, node->modificationTime, filter);
    }
    return complete;
}

bool MemoryFileSystem::Exists(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    return FindNode(MakeKey(entry.GetPath())) != nullptr;
}

bool MemoryFileSystem::SetFileData(const char* path, void* bytes, uint64_t length, bool takeOwnership)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* node = GetOrCreateNode(path, true);
    // Files already open keep their references to the old data and do not see the new bytes.
    if (node->data)
        node->data->Release();
    node->data = TOVAN_NEW(MemoryFileDataContiguous, kMemFile)(kMemFile, bytes, length, takeOwnership);
    return true;
}

bool MemoryFileSystem::IsEmpty()
{
    Mutex::AutoLock lock(m_Mutex);
    // Counts the root node, which is present from construction on.
    return m_Nodes->nodes.size() == 1;
}

MemoryFileData* MemoryFileSystem::RetainFileData(const char* path)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* node = FindNode(MakeKey(path));
    if (node == nullptr || node->data == nullptr)
        return nullptr;
    // The extra reference keeps the data alive once the mutex is released, even if the node is
    // deleted meanwhile. The caller must release it.
    node->data->Retain();
    return node->data;
}

// The data's own lock is taken and given back outside the handler mutex: holding the data
// locked between the two calls must never be held against the handler mutex.
bool MemoryFileSystem::LockFileData(const char* path, void*& bytes, uint64_t& size)
{
    MemoryFileData* data = RetainFileData(path);
    if (data == nullptr)
        return false;
    size = data->GetSize();
    bytes = data->Lock();
    data->Release();
    return bytes != nullptr;
}

bool MemoryFileSystem::UnlockFileData(const char* path, void* bytes)
{
    // The path is looked up again, so between the two calls it must keep naming the data that was
    // locked.
    MemoryFileData* data = RetainFileData(path);
    if (data == nullptr)
        return false;
    data->Unlock(bytes);
    data->Release();
    return true;
}

int32_t MemoryFileSystem::GetReferenceCount(const char* path)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* node = FindNode(MakeKey(path));
    return node && node->data ? node->data->GetReferenceCount() : 0;
}
