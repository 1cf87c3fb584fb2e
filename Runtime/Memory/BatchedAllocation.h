#pragma once
// Gathers several arrays (and arrays inside arrays) into one allocation: each request gets an
// aligned offset inside a single block, and Commit stores every array's address where it belongs.
// The whole batch is freed with one free of the first array's address under the same label.
//
//   BatchedAllocation<2> batch;
//   batch.Add(&m_Values, -1, sizeof(float), 10, alignof(float));
//   batch.Add(&m_Nodes, -1, sizeof(Node), 3, 16);
//   batch.Commit(kMemDefault);            // m_Values and m_Nodes now point into one block
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

class BatchedAllocationCore
{
public:
    struct Request
    {
        // The pointer to fill: its address without a parent, else its byte offset inside the
        // parent request's memory.
        uintptr_t target;
        int32_t parentIndex; // -1 = none
        size_t offset;       // of the request's memory inside the block
        size_t size;         // of the request's memory
        size_t copyBytes;    // from the target's old memory; 0 = none
    };

    // Appends a request and returns its index; -1 (logged) when the batch is full, the size
    // overflows or the alignment is not a power of two; the batch then refuses to commit.
    int32_t Add(void* target, int32_t parentIndex, size_t elementSize, size_t count, size_t alignment);
    // As Add without a parent, also copying elementSize x min(newCount, oldCount) bytes from the
    // memory the target points to now.
    int32_t AddWithCopy(void* target, size_t elementSize, size_t newCount, size_t oldCount, size_t alignment);
    void AlignTo64();
    // Allocates the block and fills every target. Returns the block, or null when the batch was
    // refused or the allocation failed (targets are then left as they were).
    void* Commit(MemLabelIdentifier label);

    size_t GetTotalSize() const { return m_TotalSize; }
    size_t GetLargestAlignment() const { return m_LargestAlignment; }
    size_t GetRequestCount() const { return m_RequestCount; }
    size_t GetOffset(int32_t index) const { return m_Requests[index].offset; }

protected:
    BatchedAllocationCore(Request* requests, size_t capacity) : m_Requests(requests), m_Capacity(capacity) {}
    BatchedAllocationCore(const BatchedAllocationCore&) = delete;
    BatchedAllocationCore& operator=(const BatchedAllocationCore&) = delete;

private:
    int32_t Fail(const char* reason);

    size_t m_TotalSize = 0;
    size_t m_RequestCount = 0;
    size_t m_LargestAlignment = 4;
    Request* m_Requests;
    size_t m_Capacity;
    bool m_Failed = false;
};

// The request storage lives inline; Capacity is how many requests the user declares.
template<size_t Capacity>
class BatchedAllocation : public BatchedAllocationCore
{
public:
    BatchedAllocation() : BatchedAllocationCore(m_Storage, Capacity) {}

private:
    Request m_Storage[Capacity];
};
