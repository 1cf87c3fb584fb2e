/*
 * Translates between pairs of file index and local identifier and 32-bit instance ids. Two ordered
 * maps mirror each other, so whatever adds or removes an entry must change both. One reserved
 * range is answered by arithmetic before the maps are searched. The highest id only grows, so ids
 * of removed entries or of a cleared range are not handed out again.
 */
#include "Runtime/Serialization/InstanceIdRemapper.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/IdMap.h"

static const int64_t kLargestInstanceId = INT32_MAX - 1; // ids are even

InstanceIdRemapper::InstanceIdRemapper()
    : m_HighestId(0), m_ReservedFirst(0), m_ReservedLast(0), m_ReservedFileIndex(-1)
{
}

// With a range of ids 10 to 20 the local identifiers 0 to 5 are accepted.
bool InstanceIdRemapper::IsInReservedRange(int64_t localIdentifier) const
{
    // Only the identifiers the range was made for; any other would compute an id that belongs to
    // something else (or leaves the 32-bit range).
    return localIdentifier >= 0 && localIdentifier <= (int64_t(m_ReservedLast) - m_ReservedFirst) / 2;
}

InstanceID InstanceIdRemapper::GetOrCreateInstanceId(const FileObjectIdentifier& identifier)
{
    if (identifier.serializedFileIndex == -1)
        return kInstanceIDNone;
    // With first = 10, local identifier 3 becomes id 16. A pair that was mapped earlier also gets
    // the computed id while the range is set.
    if (identifier.serializedFileIndex == m_ReservedFileIndex && IsInReservedRange(identifier.localIdentifierInFile))
        return InstanceID(m_ReservedFirst + 2 * identifier.localIdentifierInFile);

    auto found = m_Forward.find(identifier);
    if (found != m_Forward.end())
        return found->second;
    // Tested in 64 bits before the addition below, which could otherwise overflow the 32-bit id.
    if (int64_t(m_HighestId) + 2 > kLargestInstanceId)
    {
        ErrorString("No instance id is left for another object loaded from a file.");
        return kInstanceIDNone;
    }
    // The first id handed out is 2, since 0 stands for no object.
    m_HighestId += 2;
    m_Forward.emplace(identifier, m_HighestId);
    m_Reverse.emplace(m_HighestId, identifier);
    return m_HighestId;
}

bool InstanceIdRemapper::InstanceIdToIdentifier(InstanceID id, FileObjectIdentifier& identifier) const
{
    // The file index test matters: a cleared range is 0 to 0 and would otherwise claim id 0. An id
    // at an odd distance from the first belongs to no object.
    if (m_ReservedFileIndex != -1 && id >= m_ReservedFirst && id <= m_ReservedLast && ((id - m_ReservedFirst) & 1) == 0)
    {
        identifier = FileObjectIdentifier(m_ReservedFileIndex, (int64_t(id) - m_ReservedFirst) / 2);
        return true;
    }
    auto found = m_Reverse.find(id);
    if (found != m_Reverse.end())
    {
        identifier = found->second;
        return true;
    }
    identifier = FileObjectIdentifier();
    return false;
}

bool InstanceIdRemapper::ReserveInstanceIds(int64_t largestLocalIdentifier, int32_t fileIndex, InstanceID& first, InstanceID& last)
{
    // 64-bit arithmetic: the range first + 2 * N must stay inside the 32-bit id space.
    int64_t wantedFirst = int64_t(m_HighestId) + 2;
    // With no id used yet, wantedFirst is 2 and the largest N is 1073741822, whose id is exactly
    // 2147483646. Once the ids are used up the quotient is negative, so even N = 0 is refused.
    if (largestLocalIdentifier < 0 || largestLocalIdentifier > (kLargestInstanceId - wantedFirst) / 2)
    {
        first = last = kInstanceIDNone;
        return false;
    }
    m_ReservedFirst = InstanceID(wantedFirst);
    m_ReservedLast = InstanceID(wantedFirst + 2 * largestLocalIdentifier);
    m_ReservedFileIndex = fileIndex;
    // Ids made later start behind the range and so cannot fall inside it.
    m_HighestId = m_ReservedLast;
    first = m_ReservedFirst;
    last = m_ReservedLast;
    return true;
}

void InstanceIdRemapper::ClearReservedIds()
{
    m_ReservedFirst = 0;
    m_ReservedLast = 0;
    m_ReservedFileIndex = -1;
}

// An id of the reserved range has no map entry of its own, so removing it changes nothing.
void InstanceIdRemapper::RemoveInstanceId(InstanceID id)
{
    auto found = m_Reverse.find(id);
    if (found == m_Reverse.end())
        return;
    m_Forward.erase(found->second);
    m_Reverse.erase(found);
}

void InstanceIdRemapper::RemoveFile(int32_t fileIndex, dynamic_array<InstanceID>& removedIds)
{
    // Keys sort by file index first, so the entries of one file are neighbours and INT64_MIN finds
    // the first of them.
    auto begin = m_Forward.lower_bound(FileObjectIdentifier(fileIndex, INT64_MIN));
    auto end = begin;
    for (; end != m_Forward.end() && end->first.serializedFileIndex == fileIndex; ++end)
    {
        m_Reverse.erase(end->second);
        removedIds.push_back(end->second);
    }
    // Erased only after the loop, which still walks these entries.
    m_Forward.erase(begin, end);
}

bool InstanceIdRemapper::IsLiveInIdMap(InstanceID id)
{
    return FindObjectInIdMap(id) != nullptr;
}
