#pragma once
// Reads one array element straight out of the cached reader's locked block with the cursor held
// in local variables. Through the reader itself every value stores the read pointer back into the
// reader and the next value loads it again, because the out-of-line block change may need it;
// here nothing leaves the element's inlined Transfer, so the pointer and the block end stay in
// registers and a value costs a comparison, a load and a store. The byte order is part of the type
// so that the native form has no per-value test of it.
//
// It serves only elements made of basic values and alignment. Anything else (a nested array, a
// string, a map, a reference, a blob), and any value that would pass the end of the window, gives
// up: the window reads nothing more and the caller reads the element again from its start with
// the full reader, which handles block changes, bounds and errors. The window ends where the locked
// block ends, and the reader clamps that to the end of the object's range, so no read passes it.
#include <cstring>
#include "Runtime/Transfer/TransferDispatch.h"

template<bool kSwapBytes>
class StreamedBinaryReadWindow : public TransferDispatch<StreamedBinaryReadWindow<kSwapBytes>>
{
public:
    static constexpr bool kIsReading = true;
    static constexpr bool kIsWriting = false;

    // [blockStart, end) is the locked block; alignment is relative to its start, as in the reader.
    StreamedBinaryReadWindow(const TransferBase& head, uint8_t* ptr, uint8_t* end, uint8_t* blockStart)
        : TransferDispatch<StreamedBinaryReadWindow<kSwapBytes>>(head), m_Ptr(ptr), m_End(end), m_BlockStart(blockStart) {}

    uint8_t* GetReadPointer() const { return m_Ptr; }
    static constexpr bool IsSwappingBytes() { return kSwapBytes; }
    // The bytes left before the end of the window.
    uint64_t Room() const { return m_Ptr < m_End ? uint64_t(m_End - m_Ptr) : 0; }
    // True once an element gave up; the caller reads that element again from its start.
    bool GaveUp() const { return m_GaveUp; }

    template<class T>
    void TransferBasicData(T& data)
    {
        if (__builtin_expect(m_Ptr + sizeof(T) <= m_End, 1))
        {
            T value;
            memcpy(&value, m_Ptr, sizeof(T));
            m_Ptr += sizeof(T);
            if constexpr (kSwapBytes)
                serialize_detail::SwapEndianBytes(value);
            data = value;
        }
        else
            GiveUp();
    }
    void TransferBasicData(bool& data)
    {
        uint8_t byte = 0;
        TransferBasicData(byte);
        data = byte != 0;
    }
    void Align()
    {
        uintptr_t offset = uintptr_t(m_Ptr - m_BlockStart);
        m_Ptr = m_BlockStart + ((offset + 3) & ~uintptr_t(3));
    }

    // The rest is the full reader's work.
    template<class C> void TransferSTLStyleArray(C&, TransferMetaFlags = kNoTransferFlags) { GiveUp(); }
    template<class C> void TransferSTLStyleMap(C&, TransferMetaFlags = kNoTransferFlags) { GiveUp(); }
    void TransferPPtrInstanceID(InstanceID&) { GiveUp(); }
    bool AssignsReferences() const { return false; }
    void TransferTypeless(uint32_t* byteCount, const char*, TransferMetaFlags = kNoTransferFlags)
    {
        *byteCount = 0;
        GiveUp();
    }
    void TransferTypelessData(uint32_t, void*, TransferMetaFlags = kNoTransferFlags) { GiveUp(); }

private:
    // Giving up closes the window: no later value of the element fits, so it reads nothing more.
    void GiveUp()
    {
        m_End = m_BlockStart;
        m_GaveUp = true;
    }

    uint8_t* m_Ptr;
    uint8_t* m_End; // the block end while the window is open, the block start once closed
    uint8_t* m_BlockStart;
    bool m_GaveUp = false;
};
