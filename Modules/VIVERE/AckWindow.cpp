/*
 * Stores, shifts and converts acknowledgement windows whose words stay in host byte order while in
 * use. CreateAckWindow allocates its words, whereas WrapAckWindow works directly over packet
 * bytes. Both return the same class, and an ownership flag tells the destructor whether to free
 * the words. WouldDropUnacked has to be asked before Advance, because Advance discards the top
 * bits without looking at them. Serialize swaps each word back to big-endian as it copies it out.
 */
#include "Modules/VIVERE/AckWindow.h"
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/ByteSwap.h"
#include "Runtime/Memory/MemoryMacros.h"

MultiWordAckWindow::MultiWordAckWindow(uint8_t* words, uint8_t wordCount, bool ownsWords)
    : m_OwnsWords(ownsWords ? 1 : 0)
    , m_WordCount(wordCount)
    , m_Words(words)
{
}

MultiWordAckWindow::~MultiWordAckWindow()
{
    if (m_OwnsWords)
        TOVAN_FREE(kMemVivere, m_Words);
}

bool MultiWordAckWindow::WouldDropUnacked(uint32_t shift) const
{
    // The shift most significant bits are the top `shift` bits of the number, word 0 first.
    for (uint32_t word = 0; shift != 0; ++word)
    {
        const uint32_t bits = shift < 32 ? shift : 32;
        // A shift of 40 checks all of word 0, then the top 8 bits of word 1 with mask 0xFF000000.
        const uint32_t mask = bits == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> bits);
        if ((Word(word) & mask) != mask)
            return true;
        shift -= bits;
    }
    return false;
}

void MultiWordAckWindow::Advance(uint32_t shift)
{
    const uint32_t whole = shift / 32;
    const uint32_t rest = shift % 32;
    const uint32_t count = m_WordCount;
    // Walking upward reads only words not yet overwritten, so no temporary copy is needed.
    for (uint32_t i = 0; i + whole + 1 <= count - 1; ++i)
    {
        uint32_t value = Word(i + whole) << rest;
        // With rest 0 the shift below would be by 32, which is undefined for a 32-bit value.
        if (rest != 0)
            value |= Word(i + whole + 1) >> (32 - rest);
        SetWord(i, value);
    }
    if (whole < count)
        SetWord(count - 1 - whole, Word(count - 1) << rest);
    for (uint32_t i = whole < count ? count - whole : 0; i < count; ++i)
        SetWord(i, 0);
    Set(0);
}

void MultiWordAckWindow::Serialize(uint8_t* out) const
{
    for (uint32_t i = 0; i < m_WordCount; ++i)
    {
        const uint32_t word = ByteSwap32(Word(i));
        memcpy(out + 4 * i, &word, 4);
    }
}

void MultiWordAckWindow::Fill()
{
    for (uint32_t i = 0; i < m_WordCount; ++i)
        SetWord(i, 0xFFFFFFFFu);
}

void MultiWordAckWindow::Print() const
{
    uint32_t shown[4] = {};
    for (uint32_t i = 0; i < m_WordCount; ++i)
        shown[i] = Word(m_WordCount - 1 - i);
    PrintConsole("acks: {%x} {%x} {%x} {%x}\n", shown[0], shown[1], shown[2], shown[3]);
}

AckWindow* CreateAckWindow(uint32_t acksType)
{
    if (acksType < 1 || acksType > 4)
        return nullptr;
    uint8_t* words = static_cast<uint8_t*>(TOVAN_MALLOC(kMemVivere, acksType * sizeof(uint32_t)));
    MultiWordAckWindow* window = TOVAN_NEW(MultiWordAckWindow, kMemVivere)(words, uint8_t(acksType), true);
    window->Fill();
    return window;
}

AckWindow* WrapAckWindow(uint32_t acksType, uint8_t* bytes)
{
    if (acksType < 1 || acksType > 4)
        return nullptr;
    // The swap changes the caller's bytes, so wrapping the same bytes twice would undo it.
    for (uint32_t i = 0; i < acksType; ++i)
    {
        uint32_t word;
        memcpy(&word, bytes + 4 * i, 4);
        word = ByteSwap32(word);
        memcpy(bytes + 4 * i, &word, 4);
    }
    return TOVAN_NEW(MultiWordAckWindow, kMemVivere)(bytes, uint8_t(acksType), false);
}

void DestroyAckWindow(AckWindow* window)
{
    TOVAN_DELETE(window, kMemVivere);
}
