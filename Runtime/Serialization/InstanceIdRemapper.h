#pragma once
// The two-way table between the objects of serialized files, named by (file index, local
// identifier), and the engine-wide instance ids. Ids handed out here are positive and even, so
// they never meet the negative ids of objects created at run time.
//
// A whole file loaded at once may reserve one contiguous range of ids instead: local identifier L
// of the reserved file is first + 2 * L, computed rather than stored. While the range is set it
// takes precedence over the maps; once cleared, its ids map back to nothing.
//
// No lock of its own: the persistent manager calls it under its stream lock.
#include <cstdint>
#include <map>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Objects/ObjectDefines.h"

struct FileObjectIdentifier
{
    int32_t serializedFileIndex = -1;
    int64_t localIdentifierInFile = 0;

    FileObjectIdentifier() = default;
    FileObjectIdentifier(int32_t fileIndex, int64_t localIdentifier) : serializedFileIndex(fileIndex), localIdentifierInFile(localIdentifier) {}

    friend bool operator<(const FileObjectIdentifier& a, const FileObjectIdentifier& b)
    {
        if (a.serializedFileIndex != b.serializedFileIndex)
            return a.serializedFileIndex < b.serializedFileIndex;
        return a.localIdentifierInFile < b.localIdentifierInFile;
    }
    friend bool operator==(const FileObjectIdentifier& a, const FileObjectIdentifier& b)
    {
        return a.serializedFileIndex == b.serializedFileIndex && a.localIdentifierInFile == b.localIdentifierInFile;
    }
};

class InstanceIdRemapper
{
public:
    InstanceIdRemapper();

    // 0 for file index -1, or when the 32-bit id space is used up (logged once per call).
    InstanceID GetOrCreateInstanceId(const FileObjectIdentifier& identifier);
    // False (and identifier (-1, 0)) for an id that is neither mapped nor in the reserved range.
    bool InstanceIdToIdentifier(InstanceID id, FileObjectIdentifier& identifier) const;

    // Reserves ids for local identifiers 0..largestLocalIdentifier of one file. False, with
    // nothing reserved, when the range would leave the 32-bit id space (or the local identifier
    // is negative); callers then take ids from the maps instead.
    [[nodiscard]] bool ReserveInstanceIds(int64_t largestLocalIdentifier, int32_t fileIndex, InstanceID& first, InstanceID& last);
    void ClearReservedIds();
    bool HasReservedIds() const { return m_ReservedFileIndex != -1; }

    void RemoveInstanceId(InstanceID id);
    // Forgets every mapped object of the file; their ids are appended in identifier order.
    void RemoveFile(int32_t fileIndex, dynamic_array<InstanceID>& removedIds);
    // Adds the mapped ids of the file whose objects are alive in the id map.
    template<class Set>
    void GetLoadedIdsOfFile(int32_t fileIndex, Set& ids) const
    {
        ForEachIdOfFile(fileIndex, [&](InstanceID id) {
            if (IsLiveInIdMap(id))
                ids.insert(id);
        });
    }

    InstanceID GetHighestId() const { return m_HighestId; }
    size_t GetMappedCount() const { return m_Forward.size(); }

private:
    template<class Visit>
    void ForEachIdOfFile(int32_t fileIndex, Visit&& visit) const
    {
        for (auto i = m_Forward.lower_bound(FileObjectIdentifier(fileIndex, INT64_MIN)); i != m_Forward.end() && i->first.serializedFileIndex == fileIndex; ++i)
            visit(i->second);
    }
    static bool IsLiveInIdMap(InstanceID id);
    bool IsInReservedRange(int64_t localIdentifier) const;

    typedef std::pair<const FileObjectIdentifier, InstanceID> ForwardEntry;
    typedef std::pair<const InstanceID, FileObjectIdentifier> ReverseEntry;
    std::map<FileObjectIdentifier, InstanceID, std::less<FileObjectIdentifier>, stl_allocator<ForwardEntry, kMemSerialization>> m_Forward;
    std::map<InstanceID, FileObjectIdentifier, std::less<InstanceID>, stl_allocator<ReverseEntry, kMemSerialization>> m_Reverse;
    InstanceID m_HighestId;
    InstanceID m_ReservedFirst;
    InstanceID m_ReservedLast;
    int32_t m_ReservedFileIndex;
};
