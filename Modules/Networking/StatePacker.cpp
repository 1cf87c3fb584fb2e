/*
 * Implements the two-way packing: each Serialize overload for a value picks plain or delta by
 * whether a new-state buffer exists, then reads or writes by the packer's fixed direction. In
 * delta mode it looks up the old record, exchanges bits, and appends the new record. Records carry
 * no tags, only positions, so both peers must make the same calls in the same order with the same
 * types. A failed read does not stop the sequence; except for texts it clears the ok flag, which
 * the caller checks at the end.
 */
#include "Modules/Networking/StatePacker.h"
#include <cmath>
#include <cstring>
#include "Modules/Networking/NetworkViewID.h"
#include "Modules/Networking/RakLite/BitStream.h"
#include "Modules/Networking/RakLite/StringCompressor.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"

namespace
{
// The overloads let SerializeNumber choose the width from T. The unsigned casts keep the bit
// pattern: an int16_t of -2 travels as 0xFFFE, and the reader's cast turns it back into -2.
void WritePlain(raklite::BitStream& stream, char value) { stream.WriteU8(uint8_t(value)); }
void WritePlain(raklite::BitStream& stream, int16_t value) { stream.WriteU16(uint16_t(value)); }
void WritePlain(raklite::BitStream& stream, int32_t value) { stream.WriteU32(uint32_t(value)); }
void WritePlain(raklite::BitStream& stream, float value) { stream.WriteFloat(value); }

// Reads into a local first, so a failed read leaves the caller's value as it was; the two integer
// overloads below do the same.
bool ReadPlain(raklite::BitStream& stream, char& value)
{
    uint8_t byte;
    if (!stream.ReadU8(byte))
        return false;
    value = char(byte);
    return true;
}
bool ReadPlain(raklite::BitStream& stream, int16_t& value)
{
    uint16_t bits;
    if (!stream.ReadU16(bits))
        return false;
    value = int16_t(bits);
    return true;
}
bool ReadPlain(raklite::BitStream& stream, int32_t& value)
{
    uint32_t bits;
    if (!stream.ReadU32(bits))
        return false;
    value = int32_t(bits);
    return true;
}
bool ReadPlain(raklite::BitStream& stream, float& value) { return stream.ReadFloat(value); }
} // namespace

// A null or non-positive previous state counts as empty. previousState must not point into
// newState's storage, which can move as records are appended.
StatePacker::StatePacker(raklite::BitStream& stream, dynamic_array<uint8_t>* newState, const uint8_t* previousState,
                         int32_t previousSize, bool reading)
    : m_Stream(stream), m_PreviousState(previousState),
      m_PreviousSize(previousState != nullptr && previousSize > 0 ? size_t(previousSize) : 0), m_NewState(newState),
      m_Reading(reading)
{
}

StatePacker::StatePacker(raklite::BitStream& stream, bool reading) : m_Stream(stream), m_Reading(reading)
{
}

// A record that is absent or cut short reads as zero. On a first exchange an int32_t of 0
// therefore costs one 0 bit, and a reader with no record either arrives at 0 too. The position
// advances even then, in step with the calls.
template<class T>
T StatePacker::LookupPrevious()
{
    T previous{};
    if (m_PreviousState != nullptr && m_PreviousReadPosition + sizeof(T) <= m_PreviousSize)
        memcpy(&previous, m_PreviousState + m_PreviousReadPosition, sizeof(T));
    m_PreviousReadPosition += sizeof(T);
    return previous;
}

void StatePacker::AppendBytes(const void* bytes, size_t size)
{
    if (m_NewState == nullptr)
        return;
    if (m_NewState->size() < m_NewWritePosition + size)
        m_NewState->resize_initialized(m_NewWritePosition + size, 0);
    // Size 0 comes from an empty text; memcpy requires valid pointers even when it copies nothing.
    if (size != 0)
        memcpy(m_NewState->data() + m_NewWritePosition, bytes, size);
    m_NewWritePosition += size;
}

template<class T>
void StatePacker::Append(const T& value)
{
    // A copy of known size, inline: every value of a delta state is recorded.
    if (m_NewState == nullptr)
        return;
    const size_t end = m_NewWritePosition + sizeof(T);
    if (m_NewState->size() < end)
    {
        // Grows to at least double, so a long run of small records reallocates rarely: with
        // capacity 16 an end of 20 reserves 32, with capacity 4 it reserves exactly 20.
        if (end > m_NewState->capacity())
            (void)m_NewState->reserve(end > 2 * m_NewState->capacity() ? end : 2 * m_NewState->capacity());
        m_NewState->resize_uninitialized(end);
        // If the buffer did not grow, the copy below would write past its end.
        if (m_NewState->size() < end)
            return;
    }
    memcpy(m_NewState->data() + m_NewWritePosition, &value, sizeof(T));
    m_NewWritePosition = end;
}

// In delta mode an int32_t costs 1 bit unchanged and 33 bits changed. Floats come here only in
// plain mode or when reading, since a delta write needs the tolerance, so the byte comparison
// below sees integers only.
template<class T>
void StatePacker::SerializeNumber(T& value)
{
    if (m_NewState == nullptr)
    {
        if (m_Reading)
        {
            if (!ReadPlain(m_Stream, value))
                m_Ok = false;
        }
        else
        {
            WritePlain(m_Stream, value);
            m_Changed = true;
        }
        return;
    }
    const T previous = LookupPrevious<T>();
    if (m_Reading)
    {
        bool flag = false;
        if (!m_Stream.ReadBit(flag))
        {
            // Without a flag bit the previous value is the fallback. A record is still appended
            // below, so later records keep their offsets.
            m_Ok = false;
            value = previous;
        }
        else if (flag)
        {
            if (!ReadPlain(m_Stream, value))
                m_Ok = false;
        }
        else
            value = previous;
        Append(value);
        return;
    }
    if (memcmp(&value, &previous, sizeof(T)) == 0)
    {
        m_Stream.Write0();
        Append(previous);
        return;
    }
    m_Stream.Write1();
    WritePlain(m_Stream, value);
    Append(value);
    m_Changed = true;
}

void StatePacker::Serialize(bool& value)
{
    if (m_NewState == nullptr)
    {
        if (m_Reading)
        {
            if (!m_Stream.ReadBit(value))
                m_Ok = false;
        }
        else
        {
            m_Stream.WriteBit(value);
            m_Changed = true;
        }
        return;
    }
    // Looked up when reading as well, for its side effect: the read position must pass this
    // one-byte record, or the next value would be compared with the wrong bytes. No flag bit is
    // used, because the value itself is no larger than a flag.
    const uint8_t previous = LookupPrevious<uint8_t>();
    if (m_Reading)
    {
        if (!m_Stream.ReadBit(value))
            m_Ok = false;
    }
    else
    {
        m_Stream.WriteBit(value);
        if (uint8_t(value ? 1 : 0) != previous)
            m_Changed = true;
    }
    Append(uint8_t(value ? 1 : 0));
}

void StatePacker::Serialize(char& value) { SerializeNumber(value); }
void StatePacker::Serialize(int16_t& value) { SerializeNumber(value); }
void StatePacker::Serialize(int32_t& value) { SerializeNumber(value); }

void StatePacker::Serialize(float& value, float tolerance)
{
    if (m_NewState == nullptr || m_Reading)
    {
        SerializeNumber(value);
        return;
    }
    const float previous = LookupPrevious<float>();
    // Within the tolerance the previous value stays the record on both sides, so small drifts
    // keep being measured against the value the receiver holds.
    if (tolerance >= std::fabs(value - previous))
    {
        m_Stream.Write0();
        Append(previous);
        return;
    }
    m_Stream.Write1();
    m_Stream.WriteFloat(value);
    Append(value);
    m_Changed = true;
}

// Each axis has its own flag in delta mode: a still vector costs 3 bits, one that moved along x
// alone 3 + 32 = 35.
void StatePacker::Serialize(Vector3f& value, float tolerance)
{
    Serialize(value.x, tolerance);
    Serialize(value.y, tolerance);
    Serialize(value.z, tolerance);
}

void StatePacker::Serialize(Quaternionf& value, float tolerance)
{
    Serialize(value.x, tolerance);
    Serialize(value.y, tolerance);
    Serialize(value.z, tolerance);
    Serialize(value.w, tolerance);
}

bool StatePacker::WriteViewID(const NetworkViewID& value)
{
    if (value.Write(m_Stream))
        return true;
    // Logged only while ok still holds, so a message with several bad identifiers gives one error.
    if (m_Ok)
        ErrorStringFormat("Network view identifier (%s) is outside the range the network can carry; the message is not sent.",
                          value.ToString().c_str());
    m_Ok = false;
    return false;
}

void StatePacker::Serialize(NetworkViewID& value)
{
    if (m_NewState == nullptr)
    {
        if (m_Reading)
        {
            if (!value.Read(m_Stream))
                m_Ok = false;
        }
        else
        {
            (void)WriteViewID(value);
            // Set even if the identifier could not be written, so the changed flag alone does not
            // mean the message may be sent.
            m_Changed = true;
        }
        return;
    }
    // Records are copied as raw bytes in both directions, so NetworkViewID must stay trivially
    // copyable.
    const NetworkViewID previous = LookupPrevious<NetworkViewID>();
    if (m_Reading)
    {
        bool flag = false;
        if (!m_Stream.ReadBit(flag))
        {
            m_Ok = false;
            value = previous;
        }
        else if (flag)
        {
            if (!value.Read(m_Stream))
                m_Ok = false;
        }
        else
            value = previous;
        Append(value);
        return;
    }
    if (value == previous)
        m_Stream.Write0();
    else
    {
        m_Stream.Write1();
        (void)WriteViewID(value);
        m_Changed = true;
    }
    Append(value);
}

// Reads a record of a 4-byte length followed by the text. A missing length, or one reaching past
// the stored state, gives an empty text.
void StatePacker::LookupPreviousString(core::string& previous)
{
    previous.clear();
    if (m_PreviousState == nullptr || m_PreviousReadPosition + 4 > m_PreviousSize)
        return;
    uint32_t length = 0;
    memcpy(&length, m_PreviousState + m_PreviousReadPosition, 4);
    const size_t start = m_PreviousReadPosition + 4;
    m_PreviousReadPosition = start + length;
    // The check above guarantees start is within the state, so this subtraction cannot wrap.
    if (length <= m_PreviousSize - start)
        previous.assign(reinterpret_cast<const char*>(m_PreviousState + start), length);
}

// "abc" takes 7 bytes: the length 3 in four bytes, then the three characters without a terminator.
void StatePacker::AppendString(const core::string& text)
{
    const uint32_t length = uint32_t(text.size());
    AppendBytes(&length, 4);
    AppendBytes(text.data(), text.size());
}

void StatePacker::Serialize(core::string& value)
{
    if (m_NewState == nullptr)
    {
        if (m_Reading)
        {
            // Plain mode has no earlier text to fall back on, so a failed read yields an empty
            // one.
            if (!raklite::DecodeString(m_Stream, kStringCharacterLimit, value))
                value.clear();
        }
        else
        {
            raklite::EncodeString(value.c_str(), uint32_t(value.size()), kStringCharacterLimit, m_Stream);
            m_Changed = true;
        }
        return;
    }
    core::string previous(kMemNetwork);
    LookupPreviousString(previous);
    if (m_Reading)
    {
        bool flag = false;
        // Text packing never clears ok: a text that cannot be read keeps the previous one.
        if (!m_Stream.ReadBit(flag) || !flag || !raklite::DecodeString(m_Stream, kStringCharacterLimit, value))
            value = previous;
        AppendString(value);
        return;
    }
    // The sizes are compared first, so memcmp stays within both texts.
    if (value.size() == previous.size() && memcmp(value.data(), previous.data(), value.size()) == 0)
        m_Stream.Write0();
    else
    {
        m_Stream.Write1();
        raklite::EncodeString(value.c_str(), uint32_t(value.size()), kStringCharacterLimit, m_Stream);
        m_Changed = true;
    }
    AppendString(value);
}

// The length does not travel, so the reader must already know it. With no record to compare
// against, every write counts as a change, even of identical bytes.
void StatePacker::Serialize(uint8_t* bytes, uint32_t length)
{
    if (m_Reading)
    {
        if (!m_Stream.ReadBytes(bytes, length))
            m_Ok = false;
        return;
    }
    m_Stream.WriteBytes(bytes, length);
    m_Changed = true;
}
