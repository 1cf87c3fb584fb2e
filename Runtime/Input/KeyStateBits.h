#pragma once
// One bit per key code. The manager's three sets (held, pressed this frame, released this frame)
// always have exactly 570 bits in 18 words: the snapshot reader refuses any other size rather
// than resizing, so no writer can ever reach past the words.
#include <cstdint>
#include <cstring>
#include "Runtime/Input/KeyCodes.h"

class KeyStateBits
{
public:
    static const int32_t kBitCount = kKeyCodeCount;
    static const int32_t kWordCount = (kBitCount + 31) / 32;
    static const int32_t kByteCount = kWordCount * 4;

    KeyStateBits() { Clear(); }

    // Codes outside 0..569 read as clear, so a query with an unchecked code cannot read past the
    // words. Set and Reset take codes the caller checked.
    bool Test(int32_t code) const { return uint32_t(code) < uint32_t(kBitCount) && ((m_Words[code >> 5] >> (code & 31)) & 1u); }
    void Set(int32_t code) { m_Words[code >> 5] |= 1u << (code & 31); }
    void Reset(int32_t code) { m_Words[code >> 5] &= ~(1u << (code & 31)); }
    void Clear() { memset(m_Words, 0, sizeof(m_Words)); }
    bool Any() const
    {
        for (uint32_t word : m_Words)
            if (word != 0)
                return true;
        return false;
    }
    const uint32_t* Words() const { return m_Words; }
    // Takes the words as stored. Bits above 569 in the last word are dropped, and so is code 0,
    // which no key state may set.
    void AssignWords(const uint32_t* words)
    {
        memcpy(m_Words, words, sizeof(m_Words));
        m_Words[kWordCount - 1] &= (1u << (kBitCount & 31)) - 1u;
        m_Words[0] &= ~1u;
    }

private:
    uint32_t m_Words[kWordCount];
};
