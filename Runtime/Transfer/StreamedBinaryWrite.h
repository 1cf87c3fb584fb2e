#pragma once
// Writes an object's fields as one flat byte stream in visiting order: no names, no layout
// information, little-endian unless made as the byte-swapping form.
#include "Runtime/Transfer/CachedWriter.h"
#include "Runtime/Transfer/TransferDispatch.h"

class StreamedBinaryWrite : public TransferDispatch<StreamedBinaryWrite>
{
public:
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = true;

    // The byte order is fixed when the transfer is made.
    explicit StreamedBinaryWrite(TransferInstructionFlags flags = 0, bool swapBytes = false)
        : TransferDispatch(flags), m_SwapBytes(swapBytes) {}

    CachedWriter& GetCachedWriter() { return m_Cache; }
    bool IsSwappingBytes() const { return m_SwapBytes; }

    template<class T>
    void TransferBasicData(const T& data)
    {
        if (m_SwapBytes && sizeof(T) > 1)
        {
            T swapped = data;
            serialize_detail::SwapEndianBytes(swapped);
            m_Cache.Write(swapped);
        }
        else
            m_Cache.Write(data);
    }

    void WriteDirect(const void* data, uint64_t size) { m_Cache.WriteLarge(data, size); }
    void Align() { m_Cache.Align(); }

    template<class C>
    void TransferSTLStyleArray(C& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        typedef typename C::value_type E;
        int32_t count = int32_t(data.size());
        TransferBasicData(count);
        if constexpr (SerializeTraits<E>::kIsBlittable)
        {
            if (!m_SwapBytes || sizeof(E) == 1)
            {
                WriteDirect(data.data(), uint64_t(count) * sizeof(E));
                return;
            }
        }
        for (int32_t i = 0; i < count; ++i)
            Transfer(serialize_detail::MutableData(data)[i], "data");
    }

    template<class C>
    void TransferSTLStyleMap(C& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        int32_t count = int32_t(data.size());
        TransferBasicData(count);
        TransferContainerElements(data);
    }

    // File-relative form: ("m_FileID", "m_PathID") from the persistent manager; memory form: the
    // instance id, then a zero path id.
    void TransferPPtrInstanceID(InstanceID& id);
    bool AssignsReferences() const { return false; }

    void TransferTypeless(uint32_t* byteCount, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags) { TransferBasicData(*byteCount); }
    void TransferTypelessData(uint32_t byteCount, const void* data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        WriteDirect(data, byteCount);
        Align();
    }

private:
    CachedWriter m_Cache;
    bool m_SwapBytes;
};
