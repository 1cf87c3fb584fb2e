#pragma once
// What the animation assets that keep a constant block and a name table (avatars, controllers)
// share in their transfers: which transfer kinds read bytes, how many bytes of the object are left
// ahead of the reader, and the name table read that refuses a damaged count with one error.
#include <map>
#include <type_traits>
#include "Runtime/Animation/BlobTransfer.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Transfer/Transfer.h"

// Name hash (CRC-32) to name; of two stored entries with one key the first stays.
typedef std::map<uint32_t, core::string> NameHashTable;

namespace assetblob
{
template<class TransferFunction>
constexpr bool kReadsBinary = std::is_same_v<TransferFunction, StreamedBinaryRead> || std::is_same_v<TransferFunction, SafeBinaryRead>;

// Both stored strings and keys take at least 4 bytes, so an entry takes at least 8.
constexpr uint64_t kMinStoredNameEntry = 8;

// Bytes of the object still ahead of the reader (the whole object for the type-tree-driven read,
// whose position the stored tree decides).
template<class TransferFunction>
uint64_t RemainingObjectBytes(TransferFunction& transfer)
{
    CachedReader& reader = transfer.GetCachedReader();
    uint64_t from = reader.GetRangeStart();
    if constexpr (std::is_same_v<TransferFunction, StreamedBinaryRead>)
        from = reader.GetAbsolutePosition();
    return reader.GetRangeEnd() > from ? reader.GetRangeEnd() - from : 0;
}

// The table under `name`. The binary reader checks the stored count against the object's bytes
// first, so that a damaged table gives one error naming the owner and no allocation.
template<class TransferFunction>
void TransferNameTable(TransferFunction& transfer, NameHashTable& table, const char* name, const NamedObject& owner, const char* kind)
{
    if constexpr (std::is_same_v<TransferFunction, StreamedBinaryRead>)
    {
        if (transfer.HasReadError())
            return;
        int32_t count = 0;
        transfer.TransferBasicData(count);
        const uint64_t left = RemainingObjectBytes(transfer);
        table.clear();
        if (count < 0 || uint64_t(count) > left / kMinStoredNameEntry)
        {
            ErrorStringObjectFormat(owner.GetInstanceID(), "%s '%s' is damaged: its name table claims %d entries in the %llu bytes left in its data.",
                kind, owner.GetName(), count, (unsigned long long)left);
            blob_detail::FailRead(transfer);
            return;
        }
        for (int32_t i = 0; i < count && !transfer.HasReadError(); ++i)
        {
            std::pair<uint32_t, core::string> entry;
            transfer.Transfer(entry, "data");
            table.insert(std::move(entry));
        }
    }
    else
        transfer.Transfer(table, name);
}
}
