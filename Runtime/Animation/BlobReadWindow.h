#pragma once
// Reads animation records in this build's own layout straight out of the plain reader's locked
// block, with the cursor in local variables. Through the reader every value stores the read
// pointer back and the next value loads it again, because an out-of-line block change may need
// it; a controller of a thousand states reads some seventy values and two dozen records a state,
// and that traffic was most of its read.
//
// The window never reports anything. A value that would pass the end of the block, a count that
// cannot fit in it, a failed allocation or any construct it does not know closes the window (it
// "gives up"); the array element being read is then read again from its start by the full
// reader, which changes blocks, checks bounds and logs what is wrong. Records of the given-up
// element are given back to the allocator, which therefore must free only as a whole.
#include <cstring>
#include <new>
#include <type_traits>
#include "Runtime/Animation/AnimationAllocator.h"
#include "Runtime/Transfer/StreamedBinaryRead.h"
#include "Runtime/Transfer/TransferDispatch.h"

class BlobReadWindow : public TransferDispatch<BlobReadWindow>
{
public:
    static constexpr bool kIsReading = true;
    static constexpr bool kIsWriting = false;

    BlobReadWindow(StreamedBinaryRead& full, AnimationAllocator& allocator)
        : TransferDispatch<BlobReadWindow>(full), m_Full(full), m_Allocator(allocator)
    {
        Open();
    }

    StreamedBinaryRead& Full() { return m_Full; }
    AnimationAllocator& Allocator() { return m_Allocator; }

    // The allocator's open window is bumped here, in local variables like the read cursor; the
    // allocator has it back (SyncAllocator) before anything else allocates from it.
    // Sizes here are bounded by the bytes of a block (a count is reserved in the stream before its
    // elements are allocated), so the sum with an address cannot wrap.
    void* Allocate(size_t size, size_t alignment)
    {
        void* block = TryBump(size, alignment);
        return __builtin_expect(block != nullptr, 1) ? block : AllocateOutside(size, alignment);
    }
    template<class T>
    T* New()
    {
        // The record is constructed on the bump path without testing the address once more.
        if (void* memory = TryBump(sizeof(T), alignof(T)); __builtin_expect(memory != nullptr, 1))
            return MakeDefault<T>(memory);
        void* memory = AllocateOutside(sizeof(T), alignof(T));
        return memory != nullptr ? MakeDefault<T>(memory) : nullptr;
    }
    // A default record with its padding zeroed (the blob writer copies records with their
    // padding, so no byte may come from what the memory held before). Value-initialisation does
    // not promise that padding: GCC zeroes only the fields of a small record. It clears a record
    // of up to 80 bytes with vector stores, and a larger one with `rep stos`, whose start-up costs
    // more than the rest of a small record's read: a larger record is default-initialised instead
    // (every field of a record read here has a default) and only its padding cleared.
    template<class T>
    __attribute__((always_inline)) static T* MakeDefault(void* memory)
    {
#if defined(__has_builtin) && __has_builtin(__builtin_clear_padding)
        T* record;
        if constexpr (sizeof(T) <= 80)
            record = new (memory) T();
        else
            record = new (memory) T;
        __builtin_clear_padding(record);
        return record;
#else
        memset(memory, 0, sizeof(T));
        return new (memory) T();
#endif
    }
    void* AllocateOutside(size_t size, size_t alignment)
    {
        const OutsideBlock outside = AllocateFromAllocator(m_Allocator, m_AllocCursor, size, alignment);
        SetAllocatorWindow(outside.window);
        return outside.block;
    }
    void SyncAllocator() { m_Allocator.SetWindowCursor(m_AllocCursor); }
    AnimationAllocator::WindowMark MarkAllocator() const { return AnimationAllocator::WindowMark{m_AllocCursor, m_AllocEnd}; }

    // Takes the full reader's cursor (after the full reader has read something itself).
    void Open()
    {
        CachedReader& reader = m_Full.GetCachedReader();
        m_Ptr = reader.GetReadPointer();
        m_End = reader.GetBlockEnd();
        uint8_t* const blockStart = reader.GetBlockStart();
        m_PositionBase = reader.GetAbsolutePosition() - reinterpret_cast<uintptr_t>(m_Ptr);
        // The stream aligns to 4 from the block's start. A block that starts at an address of
        // another alignment is left to the full reader, so that Align here needs no block start.
        if (__builtin_expect((reinterpret_cast<uintptr_t>(blockStart) & 3) != 0, 0))
            GiveUp();
        TakeAllocatorWindow();
    }
    // Hands the cursor back to the full reader. After a failure the full reader stands where its
    // own failed read left it.
    void Close()
    {
        SyncAllocator();
        if (!m_Failed)
            m_Full.GetCachedReader().SetReadPointer(m_Ptr);
    }

    uint64_t GetPosition() const { return m_PositionBase + reinterpret_cast<uintptr_t>(m_Ptr); }
    bool GaveUp() const { return m_End == nullptr; }
    // The full reader failed on data the window gave up on: nothing more is read.
    bool Failed() const { return m_Failed; }
    void Fail()
    {
        m_Failed = true;
        GiveUp();
    }

    // Whether `size` more bytes are in the block; gives up when not.
    bool Reserve(uint64_t size)
    {
        if (__builtin_expect(m_Ptr <= m_End && size <= uint64_t(m_End - m_Ptr), 1))
            return true;
        GiveUp();
        return false;
    }

    // `count` stored elements of kSize bytes each, as they are. A single element (the arrays of
    // one entry per motion set) is copied inline: a call to memcpy costs more than the copy, and
    // makes the window's cursors live through it.
    template<size_t kSize>
    void ReadElementBytes(void* destination, uint32_t count)
    {
        const uint64_t size = uint64_t(count) * kSize;
        if (!Reserve(size))
            return;
        if (count == 1)
            memcpy(destination, m_Ptr, kSize);
        else
            memcpy(destination, m_Ptr, size);
        m_Ptr += size;
    }

    // kWordBytes stored bytes as they are, then kBools stored bools (any byte other than 0 is
    // true), with one bounds check.
    template<size_t kWordBytes, size_t kBools>
    void ReadWordsAndBools(void* destination)
    {
        if (__builtin_expect(m_Ptr + kWordBytes + kBools <= m_End, 1))
        {
            if constexpr (kWordBytes != 0)
                memcpy(destination, m_Ptr, kWordBytes);
            if constexpr (kBools != 0)
                CopyBools<kBools>(static_cast<uint8_t*>(destination) + kWordBytes, m_Ptr + kWordBytes);
            m_Ptr += kWordBytes + kBools;
        }
        else
            GiveUp();
    }

    // Takes kWords stored 4-byte words when every one is 0, with one bounds check; otherwise
    // reads nothing (the caller reads them one by one, which gives up where they do not fit).
    template<size_t kWords>
    bool TakeZeroWords()
    {
        if (__builtin_expect(m_Ptr + 4 * kWords <= m_End, 1))
        {
            // Eight bytes a load, straight into registers: copied into an array first, the words
            // went through the stack as one wide store read back in pieces, which the store
            // cannot forward.
            uint64_t any = 0;
            size_t at = 0;
#pragma GCC unroll 8
            for (; at + 8 <= 4 * kWords; at += 8)
            {
                uint64_t pair;
                memcpy(&pair, m_Ptr + at, 8);
                any |= pair;
            }
            if constexpr (kWords % 2 != 0)
            {
                uint32_t last;
                memcpy(&last, m_Ptr + at, 4);
                any |= last;
            }
            if (__builtin_expect(any == 0, 1))
            {
                m_Ptr += 4 * kWords;
                return true;
            }
        }
        return false;
    }

    // As TakeZeroWords, for stored data that ends with bools and an alignment: taken only from a
    // multiple of 4, where the alignment pads exactly to the end of the words.
    template<size_t kWords>
    bool TakeZeroWordsFromAlignedStart()
    {
        return (reinterpret_cast<uintptr_t>(m_Ptr) & 3) == 0 && TakeZeroWords<kWords>();
    }

    // Whether the next kSize stored bytes are all in the block and start at a multiple of 4; they
    // are then at Cursor(). Nothing is read and the window stays open either way.
    template<size_t kSize>
    bool HasAligned() const
    {
        return __builtin_expect((reinterpret_cast<uintptr_t>(m_Ptr) & 3) == 0 && m_Ptr + kSize <= m_End, 1);
    }
    const uint8_t* Cursor() const { return m_Ptr; }
    // Moves past bytes that HasAligned vouched for.
    void Skip(size_t size) { m_Ptr += size; }
    // A block from the allocator's open window, or null when it does not fit there; the window
    // stays open either way and the allocator is not asked.
    void* AllocateInWindow(size_t size, size_t alignment) { return TryBump(size, alignment); }

    template<class T>
    void TransferBasicData(T& data)
    {
        if (__builtin_expect(m_Ptr + sizeof(T) <= m_End, 1))
        {
            T value;
            memcpy(&value, m_Ptr, sizeof(T));
            m_Ptr += sizeof(T);
            data = value;
        }
        else
            GiveUp();
    }
    // A stored byte other than 0 or 1 must not become an invalid bool.
    void TransferBasicData(bool& data)
    {
        uint8_t byte = 0;
        TransferBasicData(byte);
        data = byte != 0;
    }
    void Align()
    {
        // The block starts at a multiple of 4 (Open): the address aligns as the offset does.
        m_Ptr = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(m_Ptr) + 3) & ~uintptr_t(3));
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

    // Closes the window: no later value fits, so it reads nothing more.
    void GiveUp()
    {
        m_End = nullptr;
    }

private:
    template<size_t kCount>
    __attribute__((always_inline)) static void CopyBools(uint8_t* destination, const uint8_t* stored)
    {
        if constexpr (kCount == 2 || kCount == 4)
        {
            // Every byte at once. Stored bools are 0 or 1 and are copied as they are; any other
            // byte is made 1: the low seven bits carried into the top one, or'ed with the byte's
            // own top bit, say whether the byte is other than 0.
            typedef std::conditional_t<kCount == 2, uint16_t, uint32_t> Word;
            constexpr Word kLow = Word(0x7F7F7F7Fu), kTop = Word(0x80808080u), kOnes = Word(0x01010101u);
            Word bytes;
            memcpy(&bytes, stored, kCount);
            if (__builtin_expect((bytes & Word(~kOnes)) != 0, 0))
                bytes = Word((Word((bytes & kLow) + kLow) | bytes) & kTop) >> 7;
            memcpy(destination, &bytes, kCount);
        }
        else
        {
            for (size_t i = 0; i < kCount; ++i)
                destination[i] = stored[i] != 0 ? 1 : 0;
        }
    }

    // A block from the allocator's open window, or null when it does not fit there. Without an
    // open window both ends are null and no size above 0 fits.
    __attribute__((always_inline)) void* TryBump(size_t size, size_t alignment)
    {
        const uintptr_t aligned = (reinterpret_cast<uintptr_t>(m_AllocCursor) + alignment - 1) & ~uintptr_t(alignment - 1);
        if (__builtin_expect(aligned + size > reinterpret_cast<uintptr_t>(m_AllocEnd) || size == 0, 0))
            return nullptr;
        // A block that fits is not null: a null cursor rounds to 0, and then the end is null too
        // (SetAllocatorWindow), so nothing fits. Said here so that callers test for null only on
        // the slow path, and offset pointers set from the block skip their own null test.
        if (aligned == 0)
            __builtin_unreachable();
        m_AllocCursor = reinterpret_cast<uint8_t*>(aligned + size);
        return reinterpret_cast<void*>(aligned);
    }
    // Out of line and without the window: a call that took the window's address would keep its
    // cursors in memory for the whole read instead of in registers.
    struct OutsideBlock
    {
        void* block;
        AnimationAllocator::WindowMark window;
    };
    __attribute__((noinline)) static OutsideBlock AllocateFromAllocator(AnimationAllocator& allocator, uint8_t* cursor, size_t size, size_t alignment)
    {
        allocator.SetWindowCursor(cursor);
        void* block = allocator.Allocate(size, alignment);
        return OutsideBlock{block, allocator.MarkWindow()};
    }
    void TakeAllocatorWindow() { SetAllocatorWindow(m_Allocator.MarkWindow()); }
    // Both ends, or none: TryBump relies on a null cursor never coming with an end.
    void SetAllocatorWindow(AnimationAllocator::WindowMark window)
    {
        m_AllocCursor = window.cursor;
        m_AllocEnd = window.cursor != nullptr ? window.end : nullptr;
    }

    StreamedBinaryRead& m_Full;
    AnimationAllocator& m_Allocator;
    uint8_t* m_Ptr = nullptr;
    // The block end while the window is open; null once it gave up, so that no later value fits
    // and no flag of its own takes a register in the readers' loops.
    uint8_t* m_End = nullptr;
    // The stream position of the address 0 in the block: a position is this plus the cursor.
    uint64_t m_PositionBase = 0;
    uint8_t* m_AllocCursor = nullptr;
    uint8_t* m_AllocEnd = nullptr;
    bool m_Failed = false;
};
