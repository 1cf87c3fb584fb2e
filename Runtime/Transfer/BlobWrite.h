#pragma once
// Writes a tree of plain structures into one contiguous, position-independent block: every
// OffsetPtr becomes the distance from its field to its target, so the finished block can be
// copied anywhere. Used to clone constant data (animation constants, for instance): write the
// root with a BlobWrite, allocate a block of the resulting size, copy the bytes.
//
// A blob structure describes itself with the usual Transfer member; basic fields are aligned to
// their own size; arrays behind an offset pointer are visited with TransferOffsetPtrArray:
//
//   struct Curve { uint32_t m_Count; OffsetPtr<float> m_Keys; DECLARE_SERIALIZE(Curve) };
//   template<class T> void Curve::Transfer(T& transfer)
//   { TRANSFER(m_Count); transfer.TransferOffsetPtrArray(m_Keys, m_Count, "m_Keys"); }
//
// Structures are laid out as the running player lays them out (their sizeof and alignof): every
// user writes for the running player (build target -2).
#include <type_traits>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Transfer/OffsetPtr.h"
#include "Runtime/Transfer/SerializeMacros.h"
#include "Runtime/Transfer/SerializeTraits.h"

class BlobWrite
{
public:
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = true;
    static const uint64_t kNullRecord = 0xFFFFF;
    static const int32_t kRunningPlayer = -2;

    // Filled by WriteOffsetPtr for ReduceCopy.
    struct ReduceRecord
    {
        uint64_t fieldPosition;
        uint64_t targetPosition;
        uint64_t sizeBefore;
    };

    BlobWrite(dynamic_array<uint8_t>& output, TransferInstructionFlags flags = 0, int32_t buildTarget = kRunningPlayer);

    // When set, an offset-pointer target equal to bytes already in the blob is not stored twice.
    void SetReduceCopies(bool reduce) { m_ReduceCopies = reduce; }
    bool HasWideOffsets() const { return m_WideOffsets; }
    TransferInstructionFlags GetFlags() const { return m_Flags; }

    // Starts a new member at the end of the blob (alignment is a power of two).
    void Push(uint64_t size, const void* source, uint64_t alignment);
    void Pop() { m_Contexts.pop_back(); }
    // alignMask = alignment - 1.
    void Align(uint64_t alignMask);
    void WriteOffsetPtr(bool nonNull, ReduceRecord* record, uint64_t targetAlignment);
    void ReduceCopy(const ReduceRecord& record, uint64_t alignment);
    void WritePtrValue(uint64_t position, int64_t value);
    void ValidateFieldLayout(const char*, const void*) {}

    template<class T>
    void TransferBasicData(T& data)
    {
        Align(sizeof(T) - 1);
        T value = data;
        if (m_SwapBytes)
            serialize_detail::SwapEndianBytes(value);
        WriteBytes(&value, sizeof(T));
    }

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags = kNoTransferFlags)
    {
        bool member = m_PushNext;
        if (member)
            Push(sizeof(T), &data, alignof(T));
        if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
            SerializeTraits<T>::Transfer(data, *this);
        else
        {
            // Inline structures start at their alignment and take their full size.
            Align(alignof(T) - 1);
            uint64_t start = m_Contexts.back().offset;
            data.Transfer(*this);
            m_Contexts.back().offset = start + sizeof(T);
        }
        if (member)
            Pop();
    }
    template<class T>
    void Transfer(OffsetPtr<T>& data, const char* name, TransferMetaFlags = kNoTransferFlags)
    {
        Align(m_WideOffsets ? 7 : 3);
        ReduceRecord record;
        WriteOffsetPtr(!data.IsNull(), &record, alignof(T));
        if (!data.IsNull())
        {
            Transfer(*data.Get(), name);
            ReduceCopy(record, alignof(T));
        }
    }
    // An offset pointer to `count` elements stored one after the other.
    template<class T>
    void TransferOffsetPtrArray(OffsetPtr<T>& data, uint32_t count, const char* name)
    {
        Align(m_WideOffsets ? 7 : 3);
        ReduceRecord record;
        bool nonNull = !data.IsNull() && count != 0;
        WriteOffsetPtr(nonNull, &record, alignof(T));
        if (!nonNull)
        {
            m_PushNext = false;
            return;
        }
        Push(uint64_t(count) * sizeof(T), data.Get(), alignof(T));
        for (uint32_t i = 0; i < count; ++i)
        {
            m_Contexts.back().offset = uint64_t(i) * sizeof(T);
            Transfer(data.Get()[i], "data");
        }
        Pop();
        ReduceCopy(record, alignof(T));
    }

private:
    struct Context
    {
        uint64_t base;
        uint64_t offset;
        const void* source;
        uint64_t size;
    };
    void WriteBytes(const void* data, uint64_t size);

    TransferInstructionFlags m_Flags;
    dynamic_array<uint8_t>* m_Output;
    [[maybe_unused]] int32_t m_BuildTarget;
    bool m_PushNext = true;
    bool m_ReduceCopies = false;
    bool m_WideOffsets;
    bool m_SwapBytes;
    dynamic_array<Context> m_Contexts;
};
