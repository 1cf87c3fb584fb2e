#pragma once
// Reads an object's fields from one flat byte stream in visiting order: the running class's
// current layout, no names, no versions. Used only when the stored layout is known to equal the
// running one. Counts read from the data (array, string and blob sizes) are checked against the
// bytes left in the object's range before anything is allocated for them; a count that does not
// fit puts the reader out of bounds, so a damaged object reads as a failed read, never as a huge
// allocation.
#include "Runtime/Serialization/CachedReader.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferBase.h"

class StreamedBinaryRead : public TransferBase
{
public:
    static constexpr bool kIsReading = true;
    static constexpr bool kIsWriting = false;

    // The byte order is fixed when the transfer is made; `label` is the label of the object read.
    explicit StreamedBinaryRead(TransferInstructionFlags flags = 0, MemLabelIdentifier label = MemLabelIdentifier(0), bool swapBytes = false)
        : TransferBase(flags, label), m_SwapBytes(swapBytes) {}

    CachedReader& GetCachedReader() { return m_Cache; }
    bool IsSwappingBytes() const { return m_SwapBytes; }
    // True once any read went past the object's range or the source (or a count did not fit).
    bool HasReadError() const { return m_Cache.IsOutOfBounds(); }

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        SerializeTraits<T>::Transfer(data, *this);
        if (metaFlags & kAlignBytesFlag)
            Align();
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        Transfer(data, name, metaFlags);
    }

    template<class T>
    void TransferBasicData(T& data)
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

    void ReadDirect(void* data, uint64_t size) { m_Cache.ReadLarge(data, size); }
    void Align() { m_Cache.Align(); }

    // Whether `count` elements of at least `minElementSize` bytes each can still be in the range.
    bool ValidateCount(int64_t count, uint64_t minElementSize);

    template<class C>
    void TransferSTLStyleArray(C& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        typedef typename C::value_type E;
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
                return;
            }
        }
        auto* elements = serialize_detail::MutableData(data);
        for (int32_t i = 0; i < count; ++i)
            Transfer(elements[i], "data");
    }

    template<class C>
    void TransferSTLStyleMap(C& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        typedef typename SerializeTraits<C>::Element Element;
        int32_t count = 0;
        TransferBasicData(count);
        data.clear();
        if (!ValidateCount(count, SerializeTraits<Element>::kMinStoredSize))
            return;
        for (int32_t i = 0; i < count; ++i)
        {
            Element element{};
            if constexpr (serialize_detail::MapLike<C>)
            {
                Transfer(element.first, "first");
                Transfer(element.second, "second");
            }
            else
                Transfer(element, "data");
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
    void ReportAllocationFailure(uint64_t bytes);

    CachedReader m_Cache;
    bool m_SwapBytes;
};
