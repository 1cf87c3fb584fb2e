/*
 * Turns batch numbers into ranges of ids and hands the ids out one at a time, from the batch that
 * was fed first. Feeding appends a range, AllocateViewID takes from the front one, and FindOwner
 * divides an id by the batch size to get back to its batch. Ranges and owners only mean something
 * for the batch size they were made with, so Clear changes the size and empties the lists
 * together.
 */
#include "Modules/Networking/ViewIDBatchAllocator.h"

ViewIDBatchAllocator::ViewIDBatchAllocator()
    : m_BatchOwners(kMemNetwork), m_ReceivedBatches(kMemNetwork), m_AvailableBatches(kMemNetwork)
{
}

void ViewIDBatchAllocator::Clear(int32_t batchSize, int32_t minimumAvailable, int32_t hostPlayer, int32_t ownPlayer)
{
    m_BatchSize = batchSize;
    m_MinimumAvailable = minimumAvailable;
    m_HostPlayer = hostPlayer;
    m_OwnPlayer = ownPlayer;
    m_RequestedBatches = 0;
    m_BatchOwners.clear();
    m_ReceivedBatches.clear();
    m_AvailableBatches.clear();
}

int32_t ViewIDBatchAllocator::AddBatchOwner(int32_t player)
{
    m_BatchOwners.push_back(player);
    return int32_t(m_BatchOwners.size() - 1);
}

void ViewIDBatchAllocator::FeedBatchOnServer(uint32_t batchIndex)
{
    // A batch with no ids (a batch size of 1 makes batch 0 empty) is never listed.
    if (m_BatchSize <= 0 || (batchIndex == 0 && m_BatchSize == 1))
        return;
    if (batchIndex == 0)
        m_AvailableBatches.push_back({1u, uint32_t(m_BatchSize - 1)});
    else
        m_AvailableBatches.push_back({batchIndex * uint32_t(m_BatchSize), uint32_t(m_BatchSize)});
}

void ViewIDBatchAllocator::FeedBatchOnClient(uint32_t batchIndex)
{
    m_ReceivedBatches.push_back(batchIndex);
    if (m_BatchSize <= 0)
        return;
    m_AvailableBatches.push_back({batchIndex * uint32_t(m_BatchSize), uint32_t(m_BatchSize)});
}

uint64_t ViewIDBatchAllocator::AvailableCount() const
{
    uint64_t sum = 0;
    for (const AvailableBatch& batch : m_AvailableBatches)
        sum += batch.count;
    return sum;
}

int32_t ViewIDBatchAllocator::BatchesToRequest() const
{
    if (m_BatchSize <= 0)
        return 0;
    // Batches already requested count as if they had arrived, so asking again before the grant
    // does not request them twice.
    const int64_t sum = int64_t(AvailableCount()) + int64_t(m_BatchSize) * m_RequestedBatches;
    if (sum >= m_MinimumAvailable)
        return 0;
    // Rounds up to whole batches: with a size of 50, a minimum of 100 and 30 ids on hand, (100 -
    // 30 - 1) / 50 + 1 gives 2.
    return int32_t((m_MinimumAvailable - sum - 1) / m_BatchSize + 1);
}

NetworkViewID ViewIDBatchAllocator::AllocateViewID()
{
    if (m_AvailableBatches.size() == 0)
        return NetworkViewID();
    // This refers into the list, so it must not be used after the erase below; the id is copied
    // out first.
    AvailableBatch& batch = m_AvailableBatches[0];
    const uint32_t id = batch.first;
    ++batch.first;
    --batch.count;
    if (batch.count == 0)
        m_AvailableBatches.erase(m_AvailableBatches.begin());
    return NetworkViewID::MakeAllocatedViewID(id);
}

int32_t ViewIDBatchAllocator::FindOwner(const NetworkViewID& id) const
{
    if (id.m_Type == 1)
        return m_HostPlayer;
    if (m_BatchSize <= 0)
        return -1;
    const uint32_t batchIndex = id.m_ID / uint32_t(m_BatchSize);
    // Without received batches the owner table decides. A peer that has received some knows only
    // its own, and takes the host as owner of the rest.
    if (m_ReceivedBatches.size() == 0)
        return batchIndex < m_BatchOwners.size() ? m_BatchOwners[batchIndex] : -1;
    for (uint32_t received : m_ReceivedBatches)
        if (received == batchIndex)
            return m_OwnPlayer;
    return m_HostPlayer;
}
