#pragma once
// Hands out allocated network view identifiers from batches. The server owns the table of which
// player holds which batch; every peer keeps the identifiers it may still hand out. Batch b holds
// the ids b * batchSize up to b * batchSize + batchSize - 1, except that batch 0 starts at 1:
// id 0 is never handed out.
#include <cstdint>
#include "Modules/Networking/NetworkViewID.h"
#include "Runtime/Core/Containers/DynamicArray.h"

class ViewIDBatchAllocator
{
public:
    struct AvailableBatch
    {
        uint32_t first;
        uint32_t count;
    };

    ViewIDBatchAllocator();

    // Sets the four values, forgets every batch and every request.
    void Clear(int32_t batchSize, int32_t minimumAvailable, int32_t hostPlayer, int32_t ownPlayer);
    // Server: records the owner of a new batch and answers its index.
    int32_t AddBatchOwner(int32_t player);
    // Server: makes the batch's ids available here.
    void FeedBatchOnServer(uint32_t batchIndex);
    // Client: records a batch the server granted and makes its ids available.
    void FeedBatchOnClient(uint32_t batchIndex);
    // Whole batches to ask for so that the ids available and requested reach the minimum.
    int32_t BatchesToRequest() const;
    // The next id, or the unassigned identifier when none is left.
    NetworkViewID AllocateViewID();
    // The player that owns the identifier, -1 when the server knows no owner.
    int32_t FindOwner(const NetworkViewID& id) const;

    void AddRequestedBatches(int32_t count) { m_RequestedBatches += count; }
    void SetRequestedBatches(int32_t count) { m_RequestedBatches = count; }
    int32_t RequestedBatches() const { return m_RequestedBatches; }
    int32_t BatchSize() const { return m_BatchSize; }
    int32_t MinimumAvailable() const { return m_MinimumAvailable; }
    int32_t OwnPlayer() const { return m_OwnPlayer; }
    int32_t HostPlayer() const { return m_HostPlayer; }
    uint32_t BatchOwnerCount() const { return uint32_t(m_BatchOwners.size()); }
    int32_t BatchOwner(uint32_t batchIndex) const { return batchIndex < m_BatchOwners.size() ? m_BatchOwners[batchIndex] : -1; }
    uint32_t ReceivedBatchCount() const { return uint32_t(m_ReceivedBatches.size()); }
    // Ids still available here.
    uint64_t AvailableCount() const;

private:
    dynamic_array<int32_t> m_BatchOwners;
    dynamic_array<uint32_t> m_ReceivedBatches;
    dynamic_array<AvailableBatch> m_AvailableBatches;
    int32_t m_BatchSize = 50;
    int32_t m_MinimumAvailable = 100;
    int32_t m_RequestedBatches = 0;
    int32_t m_OwnPlayer = -1;
    int32_t m_HostPlayer = 0;
};
