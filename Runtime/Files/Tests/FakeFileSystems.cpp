/*
 * Serves the file handler interface from the maps of a MapFileStore. Open hangs a MapAccessor on
 * the entry, reads and writes go through it straight into the stored string, and Close deletes it.
 * Directories are a separate set of full paths with no tree behind them, so listing, deleting and
 * moving find children by comparing path prefixes. Switches in the store make writes, deletes and
 * listings fail on demand. The free functions at the end go through entries, File and the archive
 * writer, so they work with whichever handler owns the path.
 */
#include "Runtime/Files/Tests/FakeFileSystems.h"
#include <algorithm>
#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "Runtime/Files/File.h"

namespace
{
// Holds the store by reference and looks the file up by path on each access instead of keeping a
// copy. Writes are therefore visible at once to other accessors on the same path, and the store
// must outlive the accessor.
class MapAccessor : public FileAccessor
{
public:
    MapAccessor(MapFileStore& store, const std::string& path, int32_t mode) : m_Store(store), m_Path(path), m_Mode(mode) {}
    // The map's operator[] inserts an empty string for an absent path, so an access after the file
    // was deleted makes it exist again.
    std::string& Bytes() { return m_Store.files[m_Path]; }

    bool IsOpen() override { return true; }
    bool Close() override { return true; }
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override
    {
        // Records the size asked for, not the size delivered: a request for 65,536 bytes with
        // 4,464 left is logged as 65,536.
        m_Store.readSizes.push_back(size);
        std::string& bytes = Bytes();
        // A read across the end is cut short and one past the end delivers 0 bytes; both still
        // answer true. In a 10-byte file, 4 bytes asked for at position 8 give 2.
        uint64_t count = position >= bytes.size() ? 0 : std::min<uint64_t>(size, bytes.size() - position);
        memcpy(buffer, bytes.data() + position, count);
        // Positioned reads move the current position too, which is what lets Read be a ReadAt from
        // m_Position.
        m_Position = position + count;
        if (bytesRead)
            *bytesRead = count;
        return true;
    }
    bool Read(uint64_t size, void* buffer, uint64_t* bytesRead) override { return ReadAt(m_Position, size, buffer, bytesRead); }
    bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten) override
    {
        if (m_Mode == kFileOpenRead)
            return false;
        // The limit covers all files of the store together and is tested before anything changes.
        // A write that would cross it is refused whole and leaves no recorded size: with a limit
        // of 65,536 already reached, 4,464 more bytes fail. The sign is tested first because a
        // negative limit would turn into a huge unsigned number.
        if (m_Store.failWritesAfter >= 0 && m_Store.bytesWritten + size > uint64_t(m_Store.failWritesAfter))
            return false;
        m_Store.writeSizes.push_back(size);
        m_Store.bytesWritten += size;
        std::string& bytes = Bytes();
        // Writing beyond the end fills the gap with zero bytes; writing inside the file never
        // shortens it.
        if (bytes.size() < position + size)
            bytes.resize(position + size);
        memcpy(&bytes[position], data, size);
        m_Position = position + size;
        if (bytesWritten)
            *bytesWritten = size;
        return true;
    }
    bool Write(uint64_t size, const void* data, uint64_t* bytesWritten) override { return WriteAt(m_Position, size, data, bytesWritten); }
    bool Seek(int64_t offset, int32_t origin) override
    {
        // An origin other than end or current counts from the start. A negative offset works
        // through unsigned wrap-around: base 10 with offset -3 gives 7.
        uint64_t base = origin == kFileSeekEnd ? Bytes().size() : origin == kFileSeekCurrent ? m_Position : 0;
        m_Position = base + offset;
        return true;
    }
    uint64_t GetPosition() override { return m_Position; }
    bool SetSize(uint64_t size) override { Bytes().resize(size); return true; }
    uint64_t GetSize() override { return Bytes().size(); }
    bool IsRandomAccess() override { return true; }

private:
    MapFileStore& m_Store;
    std::string m_Path;
    int32_t m_Mode;
    uint64_t m_Position = 0;
};

// A path is not below itself, so callers treat the directory separately. Without recursion only
// direct children match: a further slash after the prefix means the path lies deeper.
bool IsBelow(const std::string& path, const std::string& directory, bool recursive)
{
    // The closing slash keeps siblings apart: "x:/dir2" does not start with "x:/dir/". An empty
    // directory gives an empty prefix, which every non-empty path matches.
    std::string prefix = directory.empty() || directory.back() == '/' ? directory : directory + "/";
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0)
        return false;
    return recursive || path.find('/', prefix.size()) == std::string::npos;
}
} // namespace

template<class Base>
bool MapHandler<Base>::Open(FileEntryData& entry, int32_t mode, int32_t flags)
{
    std::string path = entry.GetPath();
    // Only reading needs an existing file; the other modes create it through operator[] below.
    if (mode == kFileOpenRead && store.files.count(path) == 0)
    {
        entry.SetLastError(kFileErrorNotFound);
        return false;
    }
    // Must come before that operator[], or a directory's path would also become a file key.
    if (store.directories.count(path))
        return false;
    std::string& bytes = store.files[path];
    if (mode == kFileOpenWrite)
        bytes.clear();
    MapAccessor* accessor = new MapAccessor(store, path, mode);
    if (mode == kFileOpenAppend)
        accessor->Seek(0, kFileSeekEnd);
    entry.SetHandler(this, this);
    // The accessor now belongs to the open entry and lives until Close deletes it.
    entry.SetNativeHandle(static_cast<FileAccessor*>(accessor));
    return true;
}

template<class Base>
bool MapHandler<Base>::Close(FileEntryData& entry)
{
    delete GetEntryAccessor(entry);
    // Clearing the handle keeps a second Close from deleting the same accessor again.
    entry.SetNativeHandle(nullptr);
    return true;
}

template<class Base>
uint64_t MapHandler<Base>::GetSize(FileEntryData& entry)
{
    if (FileAccessor* accessor = GetEntryAccessor(entry))
        return accessor->GetSize();
    // Uses find and not operator[], so asking for the size of a missing file does not create it.
    auto it = store.files.find(entry.GetPath());
    return it == store.files.end() ? 0 : it->second.size();
}

template<class Base>
bool MapHandler<Base>::CreateAsFile(FileEntryData& entry)
{
    if (Exists(entry))
        return false;
    // The lookup is made for its side effect: it inserts an empty file.
    store.files[entry.GetPath()];
    return true;
}

template<class Base>
bool MapHandler<Base>::CreateAsDirectory(FileEntryData& entry)
{
    if (Exists(entry))
        return false;
    // Like a disk, a rooted path needs its parent.
    std::string path = entry.GetPath();
    size_t slash = path.rfind('/');
    // "/a/b" needs "/a", and "/a" needs "/" itself. Paths with a scheme, such as "fake:/x", do not
    // begin with a slash and are exempt.
    if (path[0] == '/' && slash != std::string::npos && !store.directories.count(slash == 0 ? "/" : path.substr(0, slash)))
        return false;
    store.directories.insert(entry.GetPath());
    return true;
}

template<class Base>
bool MapHandler<Base>::Delete(FileEntryData& entry, bool recursive)
{
    std::string path = entry.GetPath();
    if (store.files.erase(path))
        return !store.failDeletes;
    if (!store.directories.count(path))
    {
        entry.SetLastError(kFileErrorNotFound);
        return false;
    }
    // The search is recursive so that a deeper path counts as a child even if the directory
    // between is not in the set.
    bool hasChildren = false;
    for (const auto& file : store.files)
        hasChildren |= IsBelow(file.first, path, true);
    for (const auto& directory : store.directories)
        hasChildren |= IsBelow(directory, path, true);
    if (hasChildren && !recursive)
        return false;
    // erase returns the next iterator, which keeps the loop valid while it removes elements.
    for (auto it = store.files.begin(); it != store.files.end();)
        it = IsBelow(it->first, path, true) ? store.files.erase(it) : std::next(it);
    for (auto it = store.directories.begin(); it != store.directories.end();)
        it = IsBelow(*it, path, true) ? store.directories.erase(it) : std::next(it);
    store.directories.erase(path);
    return !store.failDeletes;
}

template<class Base>
bool MapHandler<Base>::Enumerate(FileEntryData& directory, dynamic_array<FileSystemEntry>& out, bool recursive, uint64_t* word, uint32_t filter)
{
    std::string path = directory.GetPath();
    // A failed listing must differ from an empty one: an empty directory answers true and adds no
    // records.
    if (!store.directories.count(path) || store.failListings)
        return false;
    for (const auto& file : store.files)
        if (IsBelow(file.first, path, recursive))
            AppendListingRecord(out, file.first.c_str(), file.first.size(), false, false, false, 0, filter);
    for (const auto& child : store.directories)
        if (IsBelow(child, path, recursive))
            AppendListingRecord(out, child.c_str(), child.size(), true, false, false, 0, filter);
    return true;
}

template<class Base>
bool MapHandler<Base>::Exists(FileEntryData& entry)
{
    return store.files.count(entry.GetPath()) != 0 || store.directories.count(entry.GetPath()) != 0;
}

template<class Base>
bool MapHandler<Base>::Move(FileEntryData& source, FileEntryData& destination)
{
    if (!store.supportsMove)
        return Base::Move(source, destination);
    std::string from = source.GetPath();
    std::string to = destination.GetPath();
    if (!Exists(source) || store.directories.count(to))
        return false;
    // Swaps the leading source path for the target path: moving "fake:/src" to "fake:/src.tmp"
    // turns "fake:/src/a" into "fake:/src.tmp/a".
    auto rename = [&](const std::string& path) { return to + path.substr(from.size()); };
    // Keys cannot be changed in place, so both containers are rebuilt aside and swapped in at the
    // end.
    std::map<std::string, std::string> files;
    for (auto& file : store.files)
        files[file.first == from || IsBelow(file.first, from, true) ? rename(file.first) : file.first] = file.second;
    std::set<std::string> directories;
    for (const std::string& directory : store.directories)
        directories.insert(directory == from || IsBelow(directory, from, true) ? rename(directory) : directory);
    store.files.swap(files);
    store.directories.swap(directories);
    return true;
}

// The member bodies live in this source file, so each Base in use needs its own instantiation here
// or users of the header fail to link.
template class MapHandler<FileSystemHandler>;
template class MapHandler<LocalFileSystem>;

LocalFileSystem* CreateMapLocalFileSystem(MemLabelIdentifier label)
{
    return TOVAN_NEW(MapLocalFileSystem, label)();
}

bool WriteWholeEntry(FileEntryData& entry, const std::string& bytes, int32_t mode)
{
    File file;
    if (!file.OpenEntry(entry, mode))
        return false;
    uint64_t written = 0;
    // Empty content skips the write, since opening for writing has already emptied the file. A
    // short write counts as a failure.
    bool ok = bytes.empty() || (file.Write(bytes.size(), bytes.data(), &written) && written == bytes.size());
    // Close stands first so that it runs even when the write failed.
    return file.Close() && ok;
}

bool ReadWholeEntry(FileEntryData& entry, std::string& bytes)
{
    File file;
    if (!file.OpenEntry(entry, kFileOpenRead))
        return false;
    // The buffer gets its full size before the read, so after a failure it may hold zero filler;
    // the contents count only when the result is true.
    bytes.assign(file.GetSize(), '\0');
    uint64_t read = 0;
    bool ok = bytes.empty() || (file.Read(bytes.size(), &bytes[0], &read) && read == bytes.size());
    return file.Close() && ok;
}

bool WriteWholeFile(const char* path, const std::string& bytes)
{
    FileEntryData entry(path);
    return WriteWholeEntry(entry, bytes);
}

bool ReadWholeFile(const char* path, std::string& bytes)
{
    FileEntryData entry(path);
    return ReadWholeEntry(entry, bytes);
}

// Sorting makes comparisons independent of the order in which a handler lists its entries.
std::vector<std::string> ListingPaths(const dynamic_array<FileSystemEntry>& listing)
{
    std::vector<std::string> paths;
    for (const FileSystemEntry& record : listing)
        paths.push_back(record.path);
    std::sort(paths.begin(), paths.end());
    return paths;
}

// All nodes go into a single block in the given order. The first failure ends the work, and Finish
// is reached only when every node was added.
bool WriteArchiveFile(const char* path, const std::vector<std::pair<std::string, std::string>>& nodes)
{
    ArchiveStorageWriter writer;
    if (!writer.Open(core::string(path), false) || !writer.BeginBlock(kCompressionLZ4, 5, 65536))
        return false;
    for (const auto& node : nodes)
        if (!writer.AddNodeWithData(core::string(node.first.c_str()), 0, node.second.data(), node.second.size()))
            return false;
    return writer.Finish(nullptr);
}
