#pragma once
// The acknowledgement window of a legacy-protocol connection: a bit field over the 16-bit ids of
// the reliable messages received, relative to the newest one. Bit 0 stands for the newest id, bit
// i for the id i below it; a set bit means received.
//
// Widths of 32, 64, 96 or 128 bits (acks types 1 to 4) in 32-bit words. Word 0 is the most
// significant: read as one number with word 0 first, the window's bit b is that number's bit b.
#include <cstdint>

class AckWindow
{
public:
    virtual ~AckWindow() = default;
    virtual uint32_t BitCount() const = 0;
    // bit must be below BitCount() (callers check first).
    virtual bool Test(uint32_t bit) const = 0;
    virtual void Set(uint32_t bit) = 0;
    // Whether moving forward by shift (1 to BitCount()) would push out a clear bit.
    virtual bool WouldDropUnacked(uint32_t shift) const = 0;
    // Moves forward by shift (1 to BitCount()) and sets bit 0.
    virtual void Advance(uint32_t shift) = 0;
    // 4 × word count bytes: the window as one big-endian number.
    virtual void Serialize(uint8_t* out) const = 0;
    virtual void Fill() = 0;
    // "acks: {%x} {%x} {%x} {%x}\n" to the console, least significant word first.
    virtual void Print() const = 0;
};

class MultiWordAckWindow final : public AckWindow
{
public:
    // Owns words (allocated and freed by the window) or views someone else's.
    MultiWordAckWindow(uint8_t* words, uint8_t wordCount, bool ownsWords);
    ~MultiWordAckWindow() override;

    uint32_t BitCount() const override { return uint32_t(m_WordCount) * 32; }
    bool Test(uint32_t bit) const override { return (Word(m_WordCount - 1 - bit / 32) >> (bit % 32)) & 1u; }
    void Set(uint32_t bit) override { SetWord(m_WordCount - 1 - bit / 32, Word(m_WordCount - 1 - bit / 32) | 1u << (bit % 32)); }
    bool WouldDropUnacked(uint32_t shift) const override;
    void Advance(uint32_t shift) override;
    void Serialize(uint8_t* out) const override;
    void Fill() override;
    void Print() const override;

private:
    // Words viewed inside a received packet need not be 4-byte aligned: every access copies.
    uint32_t Word(uint32_t i) const { uint32_t w; __builtin_memcpy(&w, m_Words + 4 * i, 4); return w; }
    void SetWord(uint32_t i, uint32_t w) { __builtin_memcpy(m_Words + 4 * i, &w, 4); }

    uint8_t m_OwnsWords;
    uint8_t m_WordCount;
    uint8_t* m_Words;
};

// A window of acks type 1 to 4 with every bit set (every earlier id counts as received, so the
// first forward move is never refused); null for any other acks type.
AckWindow* CreateAckWindow(uint32_t acksType);
// A window over 4 × acks type bytes of a received packet, whose words it converts in place from
// big-endian to host order; null for an acks type outside 1 to 4.
AckWindow* WrapAckWindow(uint32_t acksType, uint8_t* bytes);
// Frees a window from either call (null is ignored).
void DestroyAckWindow(AckWindow* window);
