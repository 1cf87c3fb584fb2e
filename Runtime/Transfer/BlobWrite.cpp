/*
 * Builds a binary blob in the output array, with pointers stored as distances from their own
 * field. WriteOffsetPtr writes the field for a target that will start at the aligned end of the
 * blob, and Push then opens a context at that same place, so nothing may grow the output between
 * the two and both need the same alignment. Once the target is written, ReduceCopy can drop it in
 * favour of identical earlier bytes.
 */
#include "Runtime/Transfer/BlobWrite.h"
#include <cstring>

static uint64_t RoundUp(uint64_t value, uint64_t alignment)
{
    // Works only for powers of two: 20 with alignment 8 gives 27 & ~7 = 24.
    return (value + alignment - 1) & ~(alignment - 1);
}

BlobWrite::BlobWrite(dynamic_array<uint8_t>& output, TransferInstructionFlags flags, int32_t buildTarget)
    : m_Flags(flags), m_Output(&output), m_BuildTarget(buildTarget),
      m_WideOffsets(buildTarget == 19 || buildTarget == 24 || buildTarget == 25 || buildTarget == kRunningPlayer),
      m_SwapBytes((flags & kSwapEndianess) != 0), m_Contexts(kMemTempAlloc)
{
}

void BlobWrite::Push(uint64_t size, const void* source, uint64_t alignment)
{
    uint64_t base = RoundUp(m_Output->size(), alignment);
    m_Contexts.push_back(Context{base, 0, source, size});
    m_Output->resize_initialized(size_t(base + size), 0);
    m_PushNext = false;
}

void BlobWrite::Align(uint64_t alignMask)
{
    Context& context = m_Contexts.back();
    // Aligns the position in the blob, not the offset in the context: base 20, offset 1 and mask 7
    // give 24, so the offset becomes 4.
    context.offset = RoundUp(context.base + context.offset, alignMask + 1) - context.base;
}

void BlobWrite::WriteBytes(const void* data, uint64_t size)
{
    Context& context = m_Contexts.back();
    uint64_t position = context.base + context.offset;
    // A structure that writes past its measured size grows the blob rather than the heap.
    if (position + size > m_Output->size())
        m_Output->resize_initialized(size_t(position + size), 0);
    memcpy(m_Output->data() + position, data, size_t(size));
    context.offset += size;
}

// Takes an explicit position and leaves the context's offset alone, so that ReduceCopy can patch a
// field written earlier.
void BlobWrite::WritePtrValue(uint64_t position, int64_t value)
{
    uint64_t width = m_WideOffsets ? 8 : 4;
    if (position + width > m_Output->size())
        m_Output->resize_initialized(size_t(position + width), 0);
    if (m_WideOffsets)
    {
        if (m_SwapBytes)
            serialize_detail::SwapEndianBytes(value);
        memcpy(m_Output->data() + position, &value, 8);
    }
    else
    {
        int32_t narrow = int32_t(value);
        if (m_SwapBytes)
            serialize_detail::SwapEndianBytes(narrow);
        memcpy(m_Output->data() + position, &narrow, 4);
    }
}

void BlobWrite::WriteOffsetPtr(bool nonNull, ReduceRecord* record, uint64_t targetAlignment)
{
    m_PushNext = nonNull;
    Context& context = m_Contexts.back();
    uint64_t fieldPosition = context.base + context.offset;
    uint64_t targetPosition = RoundUp(m_Output->size(), targetAlignment);
    // The size before padding is kept apart from the target position, so that a later cut also
    // removes the alignment gap.
    if (record != nullptr)
        *record = nonNull ? ReduceRecord{fieldPosition, targetPosition, m_Output->size()} : ReduceRecord{kNullRecord, kNullRecord, kNullRecord};
    // Null is stored as 0. A field at 8 with its target at 24 stores 16.
    WritePtrValue(fieldPosition, nonNull ? int64_t(targetPosition) - int64_t(fieldPosition) : 0);
    m_Contexts.back().offset += m_WideOffsets ? 8 : 4;
}

void BlobWrite::ReduceCopy(const ReduceRecord& record, uint64_t alignment)
{
    if (!m_ReduceCopies || record.targetPosition == kNullRecord || record.targetPosition == 0)
        return;
    uint64_t target = record.targetPosition;
    // The target is taken to run to the end of the blob, so this must be called before anything
    // else is appended.
    uint64_t n = m_Output->size() - target;
    const uint8_t* data = m_Output->data();
    // Only a candidate lying wholly in the bytes that stay may be shared: the blob shrinks back
    // to its size before the target, and a copy overlapping that cut would point past the end.
    for (uint64_t candidate = 0; candidate < target; candidate += alignment)
    {
        if (candidate + n <= record.sizeBefore && memcmp(data + candidate, data + target, size_t(n)) == 0)
        {
            // With the field at 8, size 20 before the target at 24, and 4 equal bytes at 16, the
            // field becomes 8 and the blob shrinks to 20.
            WritePtrValue(record.fieldPosition, int64_t(candidate) - int64_t(record.fieldPosition));
            m_Output->resize_uninitialized(size_t(record.sizeBefore));
            return;
        }
    }
}
