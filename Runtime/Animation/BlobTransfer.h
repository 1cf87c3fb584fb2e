#pragma once
// Transfer rules for the two constructs of animation constant data that plain serialization does
// not know: a pointer to a record (an OffsetPtr field) and a counted array (a uint32 count and an
// OffsetPtr to that many contiguous elements). A record's one Transfer function, written with
// these, serves every transfer kind:
//
//   struct ValueArrayConstant
//   {
//       uint32_t m_Count = 0;
//       OffsetPtr<ValueConstant> m_ValueArray;
//       DECLARE_SERIALIZE_NO_PPTR(ValueArrayConstant)
//   };
//   template<class T> void ValueArrayConstant::Transfer(T& transfer)
//   { TransferBlobArray(transfer, m_ValueArray, m_Count, "m_ValueArray"); }
//
// Reading and writing obtain every record and array from the AnimationAllocator that the caller
// puts in the transfer's user data (SetUserData); writing a null pointer field first points it at
// a new default record, so the stream always holds a record there.
//
// Stored counts come from outside. Before anything is allocated for a count, count x the
// element's smallest stored size (for the type-tree-driven read, the stored element's) is
// checked against the bytes left in the object (64-bit arithmetic); a count that cannot fit logs
// one error, fails the read and leaves the array empty.
//
// Include this only in the .cpp files that instantiate transfers: it pulls in every transfer kind.
#include <array>
#include <cstddef>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>
#include "Runtime/Animation/AnimationAllocator.h"
#include "Runtime/Animation/AnimationMath.h"
#include "Runtime/Animation/BlobReadWindow.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Transfer/BlobWrite.h"
#include "Runtime/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Transfer/SafeBinaryRead.h"
#include "Runtime/Transfer/StreamedBinaryRead.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"

namespace blob_detail
{
template<class T> struct IsOffsetPtr : std::false_type {};
template<class T> struct IsOffsetPtr<OffsetPtr<T>> : std::true_type { typedef T Target; };

template<class T> constexpr bool kIsVector = std::is_same_v<T, float3> || std::is_same_v<T, float4> || std::is_same_v<T, Vector2f>;

// Elements whose memory bytes are their stored bytes: a run of them moves with one copy. A
// float3 is stored in 12 bytes but takes 16 in memory, and a stored byte other than 0 or 1 must
// not become a bool, so neither is among them.
template<class T> constexpr bool kMovesAsBlock =
    (std::is_arithmetic_v<T> && sizeof(T) == 4) || std::is_same_v<T, float4> || std::is_same_v<T, Vector2f>;

// The fewest bytes one element can take in the stream.
template<class T> constexpr uint64_t MinStoredSize()
{
    if constexpr (IsOffsetPtr<T>::value)
        return MinStoredSize<typename IsOffsetPtr<T>::Target>();
    else if constexpr (std::is_same_v<T, float3>)
        return 12;
    else if constexpr (std::is_same_v<T, float4>)
        return 16;
    else if constexpr (std::is_arithmetic_v<T>)
        return sizeof(T);
    else
    {
        uint64_t size = SerializeTraits<T>::kMinStoredSize;
        return size != 0 ? size : 1;
    }
}

template<class T> constexpr TransferMetaFlags kElementFlags = kIsVector<T> ? kAnimationVectorNodeFlag : kNoTransferFlags;

void ReportMissingAllocator();
// The allocator the caller set on the transfer; logs when there is none. Inline: it runs once per
// record read.
inline AnimationAllocator* GetAllocator(const TransferBase& transfer)
{
    AnimationAllocator* allocator = static_cast<AnimationAllocator*>(transfer.GetUserData());
    if (__builtin_expect(allocator == nullptr, 0))
        ReportMissingAllocator();
    return allocator;
}
void ReportAllocationFailure(const char* name, uint64_t count, uint64_t elementSize);

// Marks a read as failed when its data cannot be kept. The caller has logged what is wrong, so
// the reader adds no message of its own: one damaged object gives one error.
template<class TransferFunction>
void FailRead(TransferFunction& transfer)
{
    transfer.GetCachedReader().MarkDamaged();
}

template<class T>
T* AllocateRecord(const TransferBase& transfer)
{
    AnimationAllocator* allocator = GetAllocator(transfer);
    return allocator != nullptr ? AnimationNew<T>(*allocator) : nullptr;
}

// `count` default elements (zero for numbers and vectors, null for references, the record default
// for records), or null.
template<class T>
T* AllocateElements(const TransferBase& transfer, uint32_t count, const char* name)
{
    AnimationAllocator* allocator = GetAllocator(transfer);
    if (allocator == nullptr)
        return nullptr;
    T* elements = AnimationNewArray<T>(*allocator, count);
    if (elements == nullptr)
        ReportAllocationFailure(name, count, sizeof(T));
    return elements;
}
}

template<class T, class TransferFunction>
void TransferBlobPointer(TransferFunction& transfer, OffsetPtr<T>& field, const char* name);

namespace blob_detail
{
template<class TransferFunction, class T>
void TransferElement(TransferFunction& transfer, T& element)
{
    if constexpr (IsOffsetPtr<T>::value)
        TransferBlobPointer(transfer, element, "data");
    else
        transfer.Transfer(element, "data", kElementFlags<T>);
}

// The type tree: (name, "vector") holding ("Array", "Array") with "size" and one element.
template<class T>
void DescribeArray(GenerateTypeTreeTransfer& transfer, OffsetPtr<T>& data, const char* name)
{
    transfer.BeginTransfer(name, "vector", &data, kNoTransferFlags);
    int32_t count = 0;
    transfer.BeginArrayTransfer("Array", "Array", count, kNoTransferFlags);
    T element{};
    TransferElement(transfer, element);
    transfer.EndArrayTransfer();
    transfer.EndTransfer();
}

// The record an array element holds: the element itself, or the target of a reference.
template<class T> struct ElementRecord { typedef T Type; };
template<class T> struct ElementRecord<OffsetPtr<T>> { typedef T Type; };
template<class T> constexpr bool kStreamsStoredRecords =
    IsOffsetPtr<T>::value || (std::is_class_v<T> && !kIsVector<T>);

// Records that say so (a constant kReadsThroughBlobWindow) are read through a BlobReadWindow when
// they are array elements; so is everything inside them, which must therefore be records and
// arrays of this file, basic values and alignment.
template<class R> constexpr bool kReadsThroughBlobWindow = requires { requires R::kReadsThroughBlobWindow; };

// A record whose most common stored form has a fixed size may read that form whole, with one
// bounds check, and make the record and what it references with one bump. A specialisation
// declares kBlockSize (the bytes of the records it makes, laid out from an address aligned for
// R), Fits (whether the next stored bytes are that form; nothing is read) and Make (makes the
// records in a block of kBlockSize bytes and moves past their stored bytes). Declared before the
// record's Transfer, in the one file that defines it (and is therefore the only one that reads
// the record through a window).
template<class R> struct WindowStoredForm
{
    static constexpr bool kDefined = false;
};

// A block at kAlignment for the record's common stored form with kBefore bytes ahead of it (for
// the reference to it), or null, with nothing read or made, when the stored form is another or
// the block does not fit in the allocator's window.
template<class R, size_t kBefore, size_t kAlignment>
__attribute__((always_inline)) inline uint8_t* AllocateForStoredForm(BlobReadWindow& window)
{
    static_assert(kAlignment >= alignof(R) && kBefore % alignof(R) == 0, "the record follows the bytes ahead of it unpadded");
    if (!WindowStoredForm<R>::Fits(window))
        return nullptr;
    return static_cast<uint8_t*>(window.AllocateInWindow(kBefore + WindowStoredForm<R>::kBlockSize, kAlignment));
}

template<class T>
void ReadWindowElements(BlobReadWindow& window, T* elements, uint32_t count);
template<class T>
void ReadNestedWindowElements(BlobReadWindow& window, T* elements, uint32_t count);

// Records that say so (a constant kWindowRetriesEachElement) are read again one by one by the
// full reader when the window gives up inside one of them. Inside any other record the window
// only stops; the enclosing element that retries is then read again whole. Small records thus
// spend nothing on keeping their start, and the few that retry bound what is read twice.
template<class R> constexpr bool kWindowRetriesEachElement = requires { requires R::kWindowRetriesEachElement; };

template<class T>
void WindowReadArray(BlobReadWindow& window, OffsetPtr<T>& data, uint32_t& count)
{
    uint32_t stored = 0;
    window.TransferBasicData(stored);
    // Every record the window reads into is a fresh default one (made by New, or an element
    // reset before it is read): its count is 0 and its array null until they are known. What a
    // window that gave up leaves is dropped and read again whole.
    if (stored == 0)
        return;
    if constexpr (IsOffsetPtr<T>::value && !kWindowRetriesEachElement<typename ElementRecord<T>::Type>)
    {
        typedef typename ElementRecord<T>::Type R;
        if (stored == 1)
        {
            // The one reference and its record, which two bumps lay back to back, come from one.
            // One record's size is bounded, so the count needs no check against the bytes left:
            // a record that does not fit makes its own reads give up.
            static_assert(alignof(R) <= alignof(T) && sizeof(T) % alignof(R) == 0, "the record follows its reference unpadded");
            if constexpr (WindowStoredForm<R>::kDefined)
            {
                if (uint8_t* const block = AllocateForStoredForm<R, sizeof(T), alignof(T)>(window); __builtin_expect(block != nullptr, 1))
                {
                    T* const element = new (block) T();
                    element->Set(WindowStoredForm<R>::Make(window, block + sizeof(T)));
                    count = 1;
                    data.Set(element);
                    return;
                }
            }
            uint8_t* const block = static_cast<uint8_t*>(window.Allocate(sizeof(T) + sizeof(R), alignof(T)));
            if (block == nullptr)
            {
                window.GiveUp();
                return;
            }
            T* const element = new (block) T();
            R* const record = BlobReadWindow::MakeDefault<R>(block + sizeof(T));
            element->Set(record);
            count = 1;
            data.Set(element);
            window.Transfer(*record, "data", kElementFlags<R>);
            return;
        }
    }
    if (!window.Reserve(uint64_t(stored) * MinStoredSize<T>()))
        return;
    // Nothing is constructed here: a block of numbers is overwritten by the copy, and records are
    // made default one by one as they are read (a zeroing loop becomes a call to memset, whose wide
    // masked stores the element's first load cannot take its value from).
    T* elements = static_cast<T*>(window.Allocate(uint64_t(stored) * sizeof(T), alignof(T)));
    if (elements == nullptr)
    {
        window.GiveUp();
        return;
    }
    // The array is set before its elements are read, while the field's address is at hand (after
    // the elements' reads it had been kept on the stack). A window that gives up on an element
    // drops the record that holds the array with it.
    count = stored;
    data.Set(elements);
    if constexpr (kMovesAsBlock<T> && std::is_trivially_copyable_v<T>)
        window.template ReadElementBytes<sizeof(T)>(elements, stored);
    else if constexpr (kWindowRetriesEachElement<typename ElementRecord<T>::Type>)
        ReadWindowElements(window, elements, stored);
    else
        ReadNestedWindowElements(window, elements, stored);
}

// A default element (a null reference, a default record) in place of whatever the bytes hold.
template<class T>
void ResetElement(T& element)
{
    static_assert(std::is_trivially_destructible_v<T>, "animation records are plain");
    new (&element) T();
}

// The element the window gave up on, read again from its start by the full reader; the records
// the window made for it are given back first. Takes no window, so that the window's cursor can
// stay in registers. False when the full reader failed.
template<class T>
__attribute__((noinline)) bool ReadElementAgain(StreamedBinaryRead& full, AnimationAllocator& allocator, T& element, uint64_t start,
    AnimationAllocator::WindowMark mark)
{
    allocator.RewindWindow(mark);
    ResetElement(element);
    full.GetCachedReader().SetAbsolutePosition(start);
    TransferElement(full, element);
    return !full.HasReadError();
}

// Elements already made default (or not made at all) are each made default before they are read,
// and the rest after a failure, so that the array always holds `count` sound elements.
template<class T>
void ReadWindowElements(BlobReadWindow& window, T* elements, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        ResetElement(elements[i]);
        if (__builtin_expect(window.Failed(), 0))
            continue;
        const uint64_t start = window.GetPosition();
        const AnimationAllocator::WindowMark mark = window.MarkAllocator();
        TransferElement(window, elements[i]);
        if (__builtin_expect(window.GaveUp(), 0) && !window.Failed())
        {
            window.SyncAllocator();
            const bool read = ReadElementAgain(window.Full(), window.Allocator(), elements[i], start, mark);
            // The full reader allocated too (maybe from a new chunk): the window takes the
            // allocator's cursor back even when the read failed, before anything syncs it.
            window.Open();
            if (!read)
                window.Fail();
        }
    }
}

// An element of a new array read by the window: a reference is made null only when its record
// cannot be made (the element's bytes are not yet a reference, and are set once here).
template<class T>
__attribute__((always_inline)) inline void ReadNewWindowElement(BlobReadWindow& window, T& element)
{
    if constexpr (IsOffsetPtr<T>::value)
    {
        typedef typename IsOffsetPtr<T>::Target R;
        if constexpr (WindowStoredForm<R>::kDefined)
        {
            if (uint8_t* const block = AllocateForStoredForm<R, 0, alignof(R)>(window); __builtin_expect(block != nullptr, 1))
            {
                new (&element) T();
                element.Set(WindowStoredForm<R>::Make(window, block));
                return;
            }
        }
        R* const record = window.template New<R>();
        new (&element) T();
        if (__builtin_expect(record == nullptr, 0))
        {
            window.GiveUp();
            return;
        }
        element.Set(record);
        window.Transfer(*record, "data", kElementFlags<R>);
    }
    else
    {
        ResetElement(element);
        TransferElement(window, element);
    }
}

// Elements of an array inside a record being read: once the window gives up, the rest are left
// default and the enclosing element that retries reads everything again.
template<class T>
void ReadNestedWindowElements(BlobReadWindow& window, T* elements, uint32_t count)
{
    // The window is open on entry (the array's count was just read); the test follows each
    // element, and the rest is reset only on the way out after giving up.
    if (count == 1)
    {
        ReadNewWindowElement(window, elements[0]);
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        ReadNewWindowElement(window, elements[i]);
        if (__builtin_expect(window.GaveUp(), 0))
        {
            for (++i; i < count; ++i)
                ResetElement(elements[i]);
            return;
        }
    }
}

// Flattened so that every record's Transfer is inlined and the window's cursor stays in
// registers: only the window's own small operations, the allocator's slow path and the full
// reader's retry are calls.
template<class T>
__attribute__((flatten)) void ReadElementsInWindow(StreamedBinaryRead& transfer, AnimationAllocator& allocator, T* elements, uint32_t count)
{
    BlobReadWindow window(transfer, allocator);
    ReadWindowElements(window, elements, count);
    window.Close();
}

// Elements of an array the plain reader reads, through a window where the records allow it.
template<class T>
void ReadStreamedElements(StreamedBinaryRead& transfer, T* elements, uint32_t count)
{
    if constexpr (kStreamsStoredRecords<T> && kReadsThroughBlobWindow<typename ElementRecord<T>::Type>)
    {
        AnimationAllocator* allocator = static_cast<AnimationAllocator*>(transfer.GetUserData());
        if (!transfer.IsSwappingBytes() && allocator != nullptr && allocator->FreesOnlyAsAWhole())
        {
            ReadElementsInWindow(transfer, *allocator, elements, count);
            return;
        }
    }
    for (uint32_t i = 0; i < count && !transfer.HasReadError(); ++i)
        TransferElement(transfer, elements[i]);
}

template<class T>
void ReadArray(StreamedBinaryRead& transfer, OffsetPtr<T>& data, uint32_t& count, const char* name)
{
    uint32_t stored = 0;
    transfer.TransferBasicData(stored);
    count = 0;
    data.Set(nullptr);
    if (stored == 0 || !transfer.ValidateCount(int64_t(stored), MinStoredSize<T>()))
        return;
    T* elements = AllocateElements<T>(transfer, stored, name);
    if (elements == nullptr)
    {
        // The elements cannot be kept; the read cannot go on past them either.
        CachedReader& reader = transfer.GetCachedReader();
        if (!reader.IsOutOfBounds())
            reader.CheckOutOfBounds(reader.GetAbsolutePosition(), ~uint64_t(0) >> 1);
        return;
    }
    count = stored;
    data.Set(elements);
    if constexpr (kMovesAsBlock<T>)
    {
        if (!transfer.IsSwappingBytes())
        {
            transfer.ReadDirect(elements, uint64_t(stored) * sizeof(T));
            return;
        }
    }
    ReadStreamedElements(transfer, elements, stored);
}

template<class T>
void WriteArray(StreamedBinaryWrite& transfer, OffsetPtr<T>& data, uint32_t& count)
{
    // A count without elements would leave a stream no reader can follow.
    uint32_t written = data.IsNull() ? 0 : count;
    transfer.TransferBasicData(written);
    if (written == 0)
        return;
    T* elements = data.Get();
    if constexpr (kMovesAsBlock<T>)
    {
        if (!transfer.IsSwappingBytes())
        {
            transfer.WriteDirect(elements, uint64_t(written) * sizeof(T));
            return;
        }
    }
    for (uint32_t i = 0; i < written; ++i)
        TransferElement(transfer, elements[i]);
}

// The layout this build writes for a record, for StoredNodeHasLayout.
template<class R>
void DescribeRecord(TypeTree& tree)
{
    R record{};
    GenerateTypeTreeTransfer generate(tree, 0, &record, int32_t(sizeof(R)));
    generate.Transfer(record, "Base");
}

// Elements stored in this build's own layout are read by the streamed reader, handed this
// transfer's cursor: one pass over their bytes, where the field-by-field read would look every
// field up by name and skip every element once more to find the next. The open array's "Array" is
// the current entry. False when the stored elements have another layout.
template<class T>
bool StreamStoredElements(SafeBinaryRead& transfer, T* elements, uint32_t count)
{
    typedef typename ElementRecord<T>::Type R;
    TypeTreeIterator size = transfer.GetCurrentStoredNode().Children();
    TypeTreeIterator element = size ? size.Next() : TypeTreeIterator();
    if (!element || (element.GetNode().m_MetaFlag & kAlignBytesFlag) != 0)
        return false;
    TypeTreeIterator record = element;
    if constexpr (IsOffsetPtr<T>::value)
    {
        // A reference has no bytes of its own: its record follows the previous one.
        if (strcmp(element.GetType(), "OffsetPtr") != 0 || element.ChildCount() != 1)
            return false;
        record = element.Children();
    }
    CachedReader& cursor = transfer.GetCachedReader();
    if (cursor.GetSource() == nullptr || !transfer.StoredNodeHasLayout(record, &DescribeRecord<R>))
        return false;
    StreamedBinaryRead streamed(transfer.GetFlags() & ~kSwapEndianess, transfer.GetMemoryLabel(), transfer.HasFlag(kSwapEndianess));
    streamed.SetUserData(transfer.GetUserData());
    CachedReader& reader = streamed.GetCachedReader();
    // The cursor (with the block it holds) moves to the streamed reader and back: one cursor at a
    // time holds blocks of the source.
    reader = cursor;
    reader.SetAbsolutePosition(transfer.GetCurrentPosition() + 4);
    ReadStreamedElements(streamed, elements, count);
    const bool failed = streamed.HasReadError();
    const uint64_t end = reader.GetAbsolutePosition();
    cursor = reader;
    // A failed read leaves the cursor out of bounds: the whole read fails, with the one message
    // the streamed reader gave.
    if (!failed)
        transfer.SetOpenArrayEnd(end);
    return true;
}

template<class T>
void SafeReadArray(SafeBinaryRead& transfer, OffsetPtr<T>& data, uint32_t& count, const char* name)
{
    if (transfer.BeginTransfer(name, "vector", nullptr, true) == SafeBinaryRead::kFieldNotStored)
        return;
    // -1 stays when the stored array has no "size": the field keeps what it had.
    int32_t stored = -1;
    if (!transfer.BeginArrayTransfer("Array", "Array", stored))
    {
        transfer.EndTransfer();
        return;
    }
    if (stored >= 0)
    {
        // The array lookup checked the stored count against the bytes left at the stored
        // element's smallest size (an older element layout may be smaller than ours) and made
        // it 0, failing the read, when it cannot fit.
        count = 0;
        data.Set(nullptr);
        T* elements = stored > 0 ? AllocateElements<T>(transfer, uint32_t(stored), name) : nullptr;
        if (elements != nullptr)
        {
            count = uint32_t(stored);
            data.Set(elements);
            if constexpr (kStreamsStoredRecords<T>)
            {
                if (StreamStoredElements(transfer, elements, uint32_t(stored)))
                {
                    transfer.EndArrayTransfer();
                    transfer.EndTransfer();
                    return;
                }
            }
            int32_t first = 0;
            if constexpr (kMovesAsBlock<T> && std::is_arithmetic_v<T>)
            {
                // Stored back to back as this very type: one positioned read for all.
                const char* typeName = SerializeTraits<T>::GetTypeString(elements);
                ConversionFunction conversion = nullptr;
                int32_t result = transfer.BeginTransfer("data", typeName, &conversion, false);
                if (result == SafeBinaryRead::kFieldFixedSize && transfer.GetCurrentStoredNode().GetNode().m_ByteSize == int32_t(sizeof(T)))
                {
                    transfer.ReadElementsAtCurrent(elements, uint64_t(stored), sizeof(T));
                    first = stored;
                }
                else if (result == SafeBinaryRead::kFieldFixedSize || result == SafeBinaryRead::kFieldVariable)
                    SerializeTraits<T>::Transfer(elements[0], transfer);
                else if (result == SafeBinaryRead::kFieldOtherType && conversion != nullptr && GetStoredValueWidth(typeName) == sizeof(T))
                    conversion(&elements[0], transfer);
                if (result != SafeBinaryRead::kFieldNotStored)
                    transfer.EndTransfer();
                if (first == 0)
                    first = 1;
            }
            for (int32_t i = first; i < stored; ++i)
                TransferElement(transfer, elements[i]);
        }
    }
    transfer.EndArrayTransfer();
    transfer.EndTransfer();
}
}

namespace blob_detail
{
// Where each of the records R... lies from the first when the window's bumps make them one after
// another (each bump aligns for its own record only).
template<class... R>
constexpr std::array<size_t, sizeof...(R) + 1> BumpOffsets()
{
    constexpr size_t kSizes[] = {sizeof(R)...};
    constexpr size_t kAlignments[] = {alignof(R)...};
    std::array<size_t, sizeof...(R) + 1> offsets{};
    for (size_t i = 0; i < sizeof...(R); ++i)
    {
        const size_t at = i == 0 ? 0 : (offsets[i] + kAlignments[i] - 1) & ~(kAlignments[i] - 1);
        offsets[i] = at;
        offsets[i + 1] = at + kSizes[i];
    }
    return offsets;
}

// Pointer fields, read one after another by the window, whose records are stored as kWords zero
// words (with bools and an alignment at the end) when every one is empty: then one test takes
// them all, and one bump makes the default records laid out as their own bumps lay them. The
// records' stored form must be all zero exactly when the record is its default. False (and
// nothing read or made) otherwise.
template<size_t kWords, class First, class... Rest>
bool TakeEmptyRecords(BlobReadWindow& window, OffsetPtr<First>& first, OffsetPtr<Rest>&... rest)
{
    static_assert(((alignof(Rest) <= alignof(First)) && ...), "the first record's alignment places the others");
    constexpr std::array<size_t, sizeof...(Rest) + 2> kOffsets = BumpOffsets<First, Rest...>();
    if (!window.template TakeZeroWordsFromAlignedStart<kWords>())
        return false;
    uint8_t* const block = static_cast<uint8_t*>(window.Allocate(kOffsets.back(), alignof(First)));
    if (__builtin_expect(block == nullptr, 0))
    {
        window.GiveUp();
        return true;
    }
    first.Set(BlobReadWindow::MakeDefault<First>(block));
    size_t i = 1;
    (rest.Set(BlobReadWindow::MakeDefault<Rest>(block + kOffsets[i++])), ...);
    return true;
}
}

// An OffsetPtr field naming one record of type T.
template<class T, class TransferFunction>
void TransferBlobPointer(TransferFunction& transfer, OffsetPtr<T>& field, const char* name)
{
    if constexpr (std::is_same_v<TransferFunction, GenerateTypeTreeTransfer>)
    {
        // Describes a default record of its own: the field's target need not exist.
        transfer.BeginTransfer(name, "OffsetPtr", &field, kNoTransferFlags);
        T record{};
        transfer.Transfer(record, "data", blob_detail::kElementFlags<T>);
        transfer.EndTransfer();
    }
    else if constexpr (std::is_same_v<TransferFunction, BlobWrite>)
        transfer.Transfer(field, name);
    else if constexpr (std::is_same_v<TransferFunction, BlobReadWindow>)
    {
        // The record in a local: the field is set only from an address known not to be null.
        T* record = field.Get();
        if (record == nullptr)
        {
            record = transfer.template New<T>();
            if (__builtin_expect(record == nullptr, 0))
            {
                transfer.GiveUp();
                return;
            }
            field.Set(record);
        }
        transfer.Transfer(*record, "data", blob_detail::kElementFlags<T>);
    }
    else if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        if (transfer.BeginTransfer(name, "OffsetPtr", nullptr, true) == SafeBinaryRead::kFieldNotStored)
            return;
        if (field.IsNull())
            field.Set(blob_detail::AllocateRecord<T>(transfer));
        if (!field.IsNull())
            transfer.Transfer(*field, "data", blob_detail::kElementFlags<T>);
        transfer.EndTransfer();
    }
    else
    {
        // Streamed read and write: a null field first receives a default record.
        if (field.IsNull())
            field.Set(blob_detail::AllocateRecord<T>(transfer));
        if (!field.IsNull())
            transfer.Transfer(*field, "data", blob_detail::kElementFlags<T>);
        else if constexpr (TransferFunction::kIsReading)
        {
            CachedReader& reader = transfer.GetCachedReader();
            if (!reader.IsOutOfBounds())
                reader.CheckOutOfBounds(reader.GetAbsolutePosition(), ~uint64_t(0) >> 1);
        }
    }
}

namespace blob_detail
{
template<class T> constexpr bool kIsWordNumber = std::is_arithmetic_v<T> && !std::is_same_v<T, bool> && sizeof(T) == 4;

// Fields transferred one after another under their own names. Read out of a block in this
// build's own layout, 4-byte numbers that lie back to back in memory, as they do in the stream,
// move with one copy, and so do bools (each stored byte other than 0 made 1).
// Whether the fields lie back to back, kSize bytes apart, from their offsets in the record.
// Decided when compiling: the compiler did not fold the same test made on the fields' addresses,
// and left a compare and a branch before every run of fields.
// Whether fields given by their offsets in the record lie back to back as they are stored:
// kWords 4-byte numbers, then 1-byte bools. Decided when compiling: the compiler did not fold the
// same test made on the fields' addresses, and left a compare and a branch before every run.
template<size_t kWords, size_t... kOffsets>
constexpr bool OffsetsAdjacent()
{
    constexpr size_t kOffsetList[] = {kOffsets...};
    for (size_t i = 0; i < sizeof...(kOffsets); ++i)
        if (kOffsetList[i] != kOffsetList[0] + (i < kWords ? 4 * i : 4 * kWords + (i - kWords)))
            return false;
    return true;
}

// How many of the fields, from the first, are 4-byte numbers.
template<class... Fields>
constexpr size_t LeadingWordCount()
{
    constexpr bool kIsWord[] = {kIsWordNumber<Fields>...};
    size_t count = 0;
    while (count < sizeof...(Fields) && kIsWord[count])
        ++count;
    return count;
}

// kOffsets: the fields' offsets in the record that holds them, in the order given.
template<size_t... kOffsets, class TransferFunction, size_t N, class... Fields>
void TransferFields(TransferFunction& transfer, const char* const (&names)[N], Fields&... fields)
{
    static_assert(N == sizeof...(Fields) && N == sizeof...(kOffsets), "one name and one offset per field");
    if constexpr (std::is_same_v<TransferFunction, BlobReadWindow>)
    {
        // A run of numbers then bools that lies in memory as it is stored moves with one bounds
        // check: the numbers copied, each bool byte other than 0 made 1.
        constexpr size_t kWords = LeadingWordCount<Fields...>();
        constexpr size_t kBoolsFrom = sizeof...(Fields) - ((std::is_same_v<Fields, bool> ? 1 : 0) + ...);
        if constexpr (kBoolsFrom == kWords && OffsetsAdjacent<kWords, kOffsets...>())
        {
            void* first = &std::get<0>(std::forward_as_tuple(fields...));
            transfer.template ReadWordsAndBools<4 * kWords, N - kWords>(first);
            return;
        }
    }
    size_t i = 0;
    (transfer.Transfer(fields, names[i++]), ...);
}
}

#define TOVAN_BLOB_NAME_1(a) #a
#define TOVAN_BLOB_NAME_2(a, ...) #a, TOVAN_BLOB_NAME_1(__VA_ARGS__)
#define TOVAN_BLOB_NAME_3(a, ...) #a, TOVAN_BLOB_NAME_2(__VA_ARGS__)
#define TOVAN_BLOB_NAME_4(a, ...) #a, TOVAN_BLOB_NAME_3(__VA_ARGS__)
#define TOVAN_BLOB_NAME_5(a, ...) #a, TOVAN_BLOB_NAME_4(__VA_ARGS__)
#define TOVAN_BLOB_NAME_6(a, ...) #a, TOVAN_BLOB_NAME_5(__VA_ARGS__)
#define TOVAN_BLOB_NAME_7(a, ...) #a, TOVAN_BLOB_NAME_6(__VA_ARGS__)
#define TOVAN_BLOB_NAME_8(a, ...) #a, TOVAN_BLOB_NAME_7(__VA_ARGS__)
#define TOVAN_BLOB_NAME_9(a, ...) #a, TOVAN_BLOB_NAME_8(__VA_ARGS__)
#define TOVAN_BLOB_NAME_10(a, ...) #a, TOVAN_BLOB_NAME_9(__VA_ARGS__)
#define TOVAN_BLOB_NAME_11(a, ...) #a, TOVAN_BLOB_NAME_10(__VA_ARGS__)
#define TOVAN_BLOB_NAME_12(a, ...) #a, TOVAN_BLOB_NAME_11(__VA_ARGS__)
#define TOVAN_BLOB_NAME_13(a, ...) #a, TOVAN_BLOB_NAME_12(__VA_ARGS__)
#define TOVAN_BLOB_NAME_14(a, ...) #a, TOVAN_BLOB_NAME_13(__VA_ARGS__)
#define TOVAN_BLOB_OFFSET(a) offsetof(std::remove_reference_t<decltype(*this)>, a)
#define TOVAN_BLOB_OFFSET_1(a) TOVAN_BLOB_OFFSET(a)
#define TOVAN_BLOB_OFFSET_2(a, ...) TOVAN_BLOB_OFFSET(a), TOVAN_BLOB_OFFSET_1(__VA_ARGS__)
#define TOVAN_BLOB_OFFSET_3(a, ...) TOVAN_BLOB_OFFSET(a), TOVAN_BLOB_OFFSET_2(__VA_ARGS__)
#define TOVAN_BLOB_OFFSET_4(a, ...) TOVAN_BLOB_OFFSET(a), TOVAN_BLOB_OFFSET_3(__VA_ARGS__)
#define TOVAN_BLOB_OFFSET_5(a, ...) TOVAN_BLOB_OFFSET(a), TOVAN_BLOB_OFFSET_4(__VA_ARGS__)
#define TOVAN_BLOB_OFFSET_6(a, ...) TOVAN_BLOB_OFFSET(a), TOVAN_BLOB_OFFSET_5(__VA_ARGS__)
#define TOVAN_BLOB_OFFSET_7(a, ...) TOVAN_BLOB_OFFSET(a), TOVAN_BLOB_OFFSET_6(__VA_ARGS__)
#define TOVAN_BLOB_OFFSET_8(a, ...) TOVAN_BLOB_OFFSET(a), TOVAN_BLOB_OFFSET_7(__VA_ARGS__)
#define TOVAN_BLOB_OFFSET_9(a, ...) TOVAN_BLOB_OFFSET(a), TOVAN_BLOB_OFFSET_8(__VA_ARGS__)
#define TOVAN_BLOB_OFFSET_10(a, ...) TOVAN_BLOB_OFFSET(a), TOVAN_BLOB_OFFSET_9(__VA_ARGS__)
#define TOVAN_BLOB_OFFSET_11(a, ...) TOVAN_BLOB_OFFSET(a), TOVAN_BLOB_OFFSET_10(__VA_ARGS__)
#define TOVAN_BLOB_OFFSET_12(a, ...) TOVAN_BLOB_OFFSET(a), TOVAN_BLOB_OFFSET_11(__VA_ARGS__)
#define TOVAN_BLOB_OFFSET_13(a, ...) TOVAN_BLOB_OFFSET(a), TOVAN_BLOB_OFFSET_12(__VA_ARGS__)
#define TOVAN_BLOB_OFFSET_14(a, ...) TOVAN_BLOB_OFFSET(a), TOVAN_BLOB_OFFSET_13(__VA_ARGS__)
#define TOVAN_BLOB_COUNT(...) TOVAN_BLOB_COUNT_(__VA_ARGS__, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
#define TOVAN_BLOB_COUNT_(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, n, ...) n
#define TOVAN_BLOB_JOIN(a, b) TOVAN_BLOB_JOIN_(a, b)
#define TOVAN_BLOB_JOIN_(a, b) a##b
// TRANSFER for a run of up to fourteen fields of the record whose Transfer this is:
// TRANSFER_BLOB_FIELDS(m_A, m_B, m_C).
#define TRANSFER_BLOB_FIELDS(...)                                                                      \
    blob_detail::TransferFields<TOVAN_BLOB_JOIN(TOVAN_BLOB_OFFSET_, TOVAN_BLOB_COUNT(__VA_ARGS__))(__VA_ARGS__)>( \
        transfer, {TOVAN_BLOB_JOIN(TOVAN_BLOB_NAME_, TOVAN_BLOB_COUNT(__VA_ARGS__))(__VA_ARGS__)}, __VA_ARGS__)

// Moves the stream to the next multiple of 4 (writing zeros); the blob form lays fields out by
// their own alignment and has nothing to do.
template<class TransferFunction>
void AlignBlobStream(TransferFunction& transfer)
{
    if constexpr (!std::is_same_v<TransferFunction, BlobWrite>)
        transfer.Align();
}

// A counted array: `count` elements behind `data`.
template<class T, class TransferFunction>
void TransferBlobArray(TransferFunction& transfer, OffsetPtr<T>& data, uint32_t& count, const char* name)
{
    if constexpr (std::is_same_v<TransferFunction, GenerateTypeTreeTransfer>)
        blob_detail::DescribeArray(transfer, data, name);
    else if constexpr (std::is_same_v<TransferFunction, StreamedBinaryRead>)
        blob_detail::ReadArray(transfer, data, count, name);
    else if constexpr (std::is_same_v<TransferFunction, StreamedBinaryWrite>)
        blob_detail::WriteArray(transfer, data, count);
    else if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        blob_detail::SafeReadArray(transfer, data, count, name);
    else if constexpr (std::is_same_v<TransferFunction, BlobReadWindow>)
        blob_detail::WindowReadArray(transfer, data, count);
    else if constexpr (std::is_same_v<TransferFunction, BlobWrite>)
    {
        // The blob copies the record as it lies: the count, then the pointer to the elements.
        transfer.Transfer(count, "size");
        transfer.TransferOffsetPtrArray(data, count, name);
    }
    else
        static_assert(std::is_same_v<TransferFunction, void>, "counted arrays are not transferred by this kind");
}

namespace blob_detail
{
// Stored elements past the capacity are read into a scratch element and dropped, so that the
// stream stays in step.
template<class T, class TransferFunction>
void SkipElements(TransferFunction& transfer, uint32_t count)
{
    for (uint32_t i = 0; i < count && !transfer.HasReadError(); ++i)
    {
        T scratch{};
        TransferElement(transfer, scratch);
    }
}
}

// A fixed-capacity array ("staticvector"): written at full capacity, read up to it. Entries
// beyond a smaller stored count keep their values. A stored count above the capacity fills the
// capacity and the rest is skipped (the plain reader warns), unless the plain reader refuses
// overfull arrays (StreamedBinaryRead::SetRefuseOverfullFixedArrays): then it is one error and a
// failed read. Reading answers the stored count,
// -1 when the field is not stored; other kinds answer the capacity.
template<class T, uint32_t kCapacity, class TransferFunction>
int32_t TransferStaticVector(TransferFunction& transfer, T (&elements)[kCapacity], const char* name)
{
    if constexpr (std::is_same_v<TransferFunction, GenerateTypeTreeTransfer>)
    {
        transfer.BeginTransfer(name, "staticvector", elements, kNoTransferFlags);
        int32_t count = int32_t(kCapacity);
        transfer.BeginArrayTransfer("Array", "Array", count, kNoTransferFlags);
        blob_detail::TransferElement(transfer, elements[0]);
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
        return int32_t(kCapacity);
    }
    else if constexpr (std::is_same_v<TransferFunction, StreamedBinaryWrite>)
    {
        int32_t count = int32_t(kCapacity);
        transfer.TransferBasicData(count);
        for (uint32_t i = 0; i < kCapacity; ++i)
            blob_detail::TransferElement(transfer, elements[i]);
        return int32_t(kCapacity);
    }
    else if constexpr (std::is_same_v<TransferFunction, StreamedBinaryRead>)
    {
        int32_t stored = 0;
        transfer.TransferBasicData(stored);
        if (transfer.HasReadError())
            return 0;
        if (stored > 0 && uint32_t(stored) > kCapacity && transfer.RefusesOverfullFixedArrays())
        {
            ErrorStringFormat("'%s' stores %d elements but holds at most %u; the data is damaged.", name, stored, kCapacity);
            blob_detail::FailRead(transfer);
            return 0;
        }
        if (stored <= 0 || !transfer.ValidateCount(stored, blob_detail::MinStoredSize<T>()))
            return stored < 0 ? 0 : stored;
        uint32_t read = uint32_t(stored) < kCapacity ? uint32_t(stored) : kCapacity;
        for (uint32_t i = 0; i < read; ++i)
            blob_detail::TransferElement(transfer, elements[i]);
        if (uint32_t(stored) > read)
        {
            WarningStringFormat("'%s' stores %d elements but holds at most %u; the rest was skipped.", name, stored, kCapacity);
            blob_detail::SkipElements<T>(transfer, uint32_t(stored) - read);
        }
        return stored;
    }
    else if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        if (transfer.BeginTransfer(name, "staticvector", nullptr, true) == SafeBinaryRead::kFieldNotStored)
            return -1;
        int32_t stored = 0;
        if (transfer.BeginArrayTransfer("Array", "Array", stored))
        {
            uint32_t read = stored <= 0 ? 0 : uint32_t(stored) < kCapacity ? uint32_t(stored) : kCapacity;
            for (uint32_t i = 0; i < read; ++i)
                blob_detail::TransferElement(transfer, elements[i]);
            transfer.EndArrayTransfer();
        }
        transfer.EndTransfer();
        return stored;
    }
    else if constexpr (std::is_same_v<TransferFunction, BlobReadWindow>)
    {
        // The full reader warns about and refuses overfull arrays.
        transfer.GiveUp();
        return 0;
    }
    else if constexpr (std::is_same_v<TransferFunction, BlobWrite>)
    {
        // Laid out as it lies in memory: the elements one after another.
        for (uint32_t i = 0; i < kCapacity; ++i)
            transfer.Transfer(elements[i], "data");
        return int32_t(kCapacity);
    }
    else
        static_assert(std::is_same_v<TransferFunction, void>, "fixed arrays are not transferred by this kind");
}

// Instantiates a record's Transfer for every kind that animation data goes through; in the .cpp
// that defines it.
#define INSTANTIATE_BLOB_TRANSFERS(Record)                                          \
    template void Record::Transfer(GenerateTypeTreeTransfer&);                      \
    template void Record::Transfer(StreamedBinaryRead&);                            \
    template void Record::Transfer(StreamedBinaryWrite&);                           \
    template void Record::Transfer(SafeBinaryRead&);                                \
    template void Record::Transfer(BlobWrite&);
