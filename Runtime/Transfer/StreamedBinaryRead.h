#pragma once
// Reads an object's fields from one flat byte stream in visiting order: the running class's
// current layout, no names, no versions. Used only when the stored layout is known to equal the
// running one. Counts read from the data (array, string and blob sizes) are checked against the
// bytes left in the object's range before anything is allocated for them; a count that does not
// fit puts the reader out of bounds, so a damaged object reads as a failed read, never as a huge
// allocation.
#include "Runtime/Transfer/CachedReader.h"
#include "Runtime/Transfer/StreamedBinaryReadWindow.h"
#include "Runtime/Transfer/TransferDispatch.h"

class StreamedBinaryRead : public TransferDispatch<StreamedBinaryRead>
{
public:
    static constexpr bool kIsReading = true;
    static constexpr bool kIsWriting = false;

    // The byte order is fixed when the transfer is made; `label` is the label of the object read.
    explicit StreamedBinaryRead(TransferInstructionFlags flags = 0, MemLabelIdentifier label = MemLabelIdentifier(0), bool swapBytes = false)
        : TransferDispatch(flags, label), m_SwapBytes(swapBytes) {}

    CachedReader& GetCachedReader() { return m_Cache; }
    bool IsSwappingBytes() const { return m_SwapBytes; }
    // True once any read went past the object's range or the source (or a count did not fit).
    bool HasReadError() const { return m_Cache.IsOutOfBounds(); }

    // Always inlined: every count, string length and scalar field comes through here, and a call
    // per value costs more than the read itself.
    template<class T>
    __attribute__((always_inline)) void TransferBasicData(T& data)
    {
        m_Cache.Read(data);
        if (m_SwapBytes)
            serialize_detail::SwapEndianBytes(data);
    }
    // A stored byte other than 0 or 1 must not become an invalid bool.
    void TransferBasicData(bool& data)
    {
        uint8_t byte = 0;
        m_Cache.Read(byte);
        data = byte != 0;
    }

    void ReadDirect(void* data, uint64_t size)
    {
        ++m_NonBasicReads;
        m_Cache.ReadLarge(data, size);
    }
    void Align() { m_Cache.Align(); }

    // Whether `count` elements of at least `minElementSize` bytes each can still be in the range.
    // Inline: every array and string asks, and the answer is nearly always a comparison.
    [[nodiscard]] bool ValidateCount(int64_t count, uint64_t minElementSize)
    {
        // count < 2^32 and minElementSize is a small constant: the product cannot overflow.
        if (__builtin_expect(count >= 0, 1))
            return m_Cache.CheckAvailable(uint64_t(count) * (minElementSize != 0 ? minElementSize : 1));
        RefuseNegativeCount();
        return false;
    }

    // Fixed-capacity arrays stored with more elements than they hold are cut to the capacity
    // (with a warning) unless the reader of a record whose writers never store more turns this
    // on: then such an array is damage and fails the read.
    void SetRefuseOverfullFixedArrays(bool refuse) { m_RefuseOverfullFixedArrays = refuse; }
    bool RefusesOverfullFixedArrays() const { return m_RefuseOverfullFixedArrays; }

    // Strings whose characters lie inside the locked block are copied straight from it: one copy,
    // no fill with zeros first and no out-of-line read. Others take the general path.
    void TransferSTLStyleArray(core::string& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        const uint8_t* start = m_Cache.GetReadPointer();
        const uint8_t* end = m_Cache.GetBlockEnd();
        int32_t count = 0;
        if (start > end || uint64_t(end - start) < sizeof(count))
        {
            TransferCharacters(data, metaFlags);
            return;
        }
        memcpy(&count, start, sizeof(count));
        if (m_SwapBytes)
            serialize_detail::SwapEndianBytes(count);
        const uint8_t* characters = start + sizeof(count);
        if (count < 0 || uint64_t(count) > uint64_t(end - characters))
        {
            TransferCharacters(data, metaFlags);
            return;
        }
        ++m_NonBasicReads;
        m_Cache.SetReadPointer(const_cast<uint8_t*>(characters));
        // Reserving first keeps the general path's answer to a failed allocation: the text is
        // cleared and the characters stay unread.
        if (!data.reserve(size_t(count)))
        {
            ReportAllocationFailure(uint64_t(count));
            data.clear();
            return;
        }
        data.assign(reinterpret_cast<const char*>(characters), size_t(count));
        m_Cache.SetReadPointer(const_cast<uint8_t*>(characters) + count);
    }

    template<class C>
    void TransferSTLStyleArray(C& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        typedef typename C::value_type E;
        ++m_NonBasicReads;
        int32_t count = 0;
        TransferBasicData(count);
        if (!ValidateCount(count, SerializeTraits<E>::kMinStoredSize))
        {
            data.clear();
            return;
        }
        serialize_detail::ResizeForRead(data, size_t(count));
        if (data.size() != size_t(count))
        {
            ReportAllocationFailure(uint64_t(count) * sizeof(E));
            data.clear();
            return;
        }
        if constexpr (SerializeTraits<E>::kIsBlittable)
        {
            if (!m_SwapBytes || sizeof(E) == 1)
            {
                ReadDirect(serialize_detail::MutableData(data), uint64_t(count) * sizeof(E));
                if constexpr (std::is_same_v<E, bool>)
                    NormaliseStoredBools(serialize_detail::MutableData(data), count);
                return;
            }
        }
        ReadElements(serialize_detail::MutableData(data), count);
    }

    template<class C>
    void TransferSTLStyleMap(C& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        typedef typename SerializeTraits<C>::Element Element;
        ++m_NonBasicReads;
        int32_t count = 0;
        TransferBasicData(count);
        data.clear();
        if (!ValidateCount(count, SerializeTraits<Element>::kMinStoredSize))
            return;
        for (int32_t i = 0; i < count; ++i)
        {
            Element element{};
            TransferContainerElement<C>(element);
            data.insert(std::move(element));
        }
    }

    // File-relative form converts ("m_FileID", "m_PathID") through the persistent manager; the
    // memory form takes "m_FileID" as the id and drops "m_PathID".
    void TransferPPtrInstanceID(InstanceID& id);
    bool AssignsReferences() const { return true; }

    // Reads the count; a count larger than the bytes left reads as 0 after the error.
    void TransferTypeless(uint32_t* byteCount, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags);
    // Count 0 reads nothing; a null buffer skips the bytes; then aligns.
    void TransferTypelessData(uint32_t byteCount, void* data, TransferMetaFlags metaFlags = kNoTransferFlags);

private:
    // The stored bytes of a bool array, copied as they lie, become 0 or 1 (any non-zero byte is
    // true), as a single stored bool reads: a bool holding another byte is undefined.
    static void NormaliseStoredBools(bool* elements, int32_t count)
    {
        uint8_t* bytes = reinterpret_cast<uint8_t*>(elements);
        for (int32_t i = 0; i < count; ++i)
            bytes[i] = bytes[i] != 0 ? 1 : 0;
    }
    void ReportAllocationFailure(uint64_t bytes);
    // A negative stored count: the reader goes out of bounds (one message).
    void RefuseNegativeCount();
    // The general path for a string (the count read through the reader).
    void TransferCharacters(core::string& data, TransferMetaFlags metaFlags) { TransferSTLStyleArray<core::string>(data, metaFlags); }

    // Elements one by one. The first goes through the reader and shows what an element is: when it
    // read only basic values (and alignment), the others are read through a window over the locked
    // block while the block still holds as many bytes as the first took, and through the reader
    // near the block's end or when the window gives up (an element that reads differently).
    template<class E>
    void ReadElements(E* elements, int32_t count)
    {
        if (count <= 0)
            return;
        uint64_t start = m_Cache.GetAbsolutePosition();
        uint32_t nonBasicReads = m_NonBasicReads;
        Transfer(elements[0], "data");
        if (m_NonBasicReads != nonBasicReads)
        {
            for (int32_t i = 1; i < count; ++i)
                Transfer(elements[i], "data");
            return;
        }
        uint64_t elementSize = m_Cache.GetAbsolutePosition() - start;
        if (m_SwapBytes)
            ReadElementsThroughWindow<true>(elements, 1, count, elementSize);
        else
            ReadElementsThroughWindow<false>(elements, 1, count, elementSize);
    }

    template<bool kSwapBytes, class E>
    void ReadElementsThroughWindow(E* elements, int32_t first, int32_t count, uint64_t elementSize)
    {
        int32_t i = first;
        while (i < count)
        {
            i = ReadElementsInBlock<kSwapBytes>(elements, i, count, elementSize);
            if (i < count)
                Transfer(elements[i++], "data");
        }
    }

    // Reads elements from `i` on while the locked block holds elementSize more bytes; answers the
    // first element it did not read. Flattened so that every element's Transfer is inlined and the
    // window's cursor stays in registers at any optimisation level: only the window's own small
    // operations are reachable from here.
    template<bool kSwapBytes, class E>
    __attribute__((flatten)) int32_t ReadElementsInBlock(E* elements, int32_t i, int32_t count, uint64_t elementSize)
    {
        StreamedBinaryReadWindow<kSwapBytes> window(*this, m_Cache.GetReadPointer(), m_Cache.GetBlockEnd(), m_Cache.GetBlockStart());
        // Batches of the elements that fit if each takes elementSize bytes, so that the loop tests
        // no room; an element that takes more is still checked value by value.
        for (;;)
        {
            uint64_t fit = elementSize != 0 ? window.Room() / elementSize : uint64_t(count - i);
            int32_t last = fit < uint64_t(count - i) ? i + int32_t(fit) : count;
            if (last == i)
                break;
            for (; i < last; ++i)
            {
                uint8_t* elementStart = window.GetReadPointer();
                window.Transfer(elements[i], "data");
                if (__builtin_expect(window.GaveUp(), 0))
                {
                    m_Cache.SetReadPointer(elementStart);
                    return i;
                }
            }
        }
        m_Cache.SetReadPointer(window.GetReadPointer());
        return i;
    }

    CachedReader m_Cache;
    bool m_SwapBytes;
    // Counts the reads of anything but basic values and alignment, to tell which elements the
    // window can read.
    uint32_t m_NonBasicReads = 0;
    bool m_RefuseOverfullFixedArrays = false;
};
