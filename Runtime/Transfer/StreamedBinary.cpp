/*
 * Holds the out-of-line parts of the flat binary reader and writer: object references, untyped
 * blobs and bad counts. A reference is two values in both its forms, and the reader must consume
 * them in the order written. Reading a reference or blob also raises m_NonBasicReads, which makes
 * ReadElements keep such elements away from the window.
 */
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Transfer/PersistentManagerHooks.h"
#include "Runtime/Transfer/StreamedBinaryRead.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"

void StreamedBinaryWrite::TransferPPtrInstanceID(InstanceID& id)
{
    if (NeedsInstanceIDRemapping())
    {
        LocalSerializedObjectIdentifier reference;
        InstanceIDToFileIDAndPathID(id, reference);
        TransferBasicData(reference.fileID);
        TransferBasicData(reference.pathID);
    }
    else
    {
        TransferBasicData(id);
        // The reader takes two values in either form; without this one the next field would be
        // read from the wrong place.
        TransferBasicData(int64_t(0));
    }
}

void StreamedBinaryRead::TransferPPtrInstanceID(InstanceID& id)
{
    ++m_NonBasicReads;
    LocalSerializedObjectIdentifier reference;
    TransferBasicData(reference.fileID);
    TransferBasicData(reference.pathID);
    if (NeedsInstanceIDRemapping())
        FileIDAndPathIDToInstanceID(reference, id);
    else
        id = reference.fileID;
}

void StreamedBinaryRead::RefuseNegativeCount()
{
    if (!m_Cache.IsOutOfBounds())
        m_Cache.CheckOutOfBounds(m_Cache.GetAbsolutePosition(), ~uint64_t(0) >> 1);
}

void StreamedBinaryRead::ReportAllocationFailure(uint64_t bytes)
{
    ErrorStringFormat("Could not allocate %llu bytes while reading serialized data.", (unsigned long long)bytes);
}

void StreamedBinaryRead::TransferTypeless(uint32_t* byteCount, const char* name, TransferMetaFlags metaFlags)
{
    ++m_NonBasicReads;
    TransferBasicData(*byteCount);
    if (!ValidateCount(*byteCount, 1))
        *byteCount = 0;
}

void StreamedBinaryRead::TransferTypelessData(uint32_t byteCount, void* data, TransferMetaFlags metaFlags)
{
    ++m_NonBasicReads;
    if (byteCount == 0)
        return;
    if (data == nullptr)
        m_Cache.Skip(byteCount);
    else
        ReadDirect(data, byteCount);
    // Five bytes from an aligned position are followed by three of padding, passed over here.
    Align();
}
