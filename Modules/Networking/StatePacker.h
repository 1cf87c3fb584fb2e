#pragma once
// Packs values into or out of a bit stream, one routine for both directions: every call takes the
// value by reference and writes it when the packer writes, or overwrites it when the packer reads.
//
// Plain mode writes every value in full. Delta mode (a new-state buffer is given) compares each
// value with its record in the previous state: an unchanged value costs one 0 bit, a changed one
// a 1 bit and the value; bools always cost their one bit. Both peers keep the records of the last
// exchange (host byte order, concatenated in call order) so that they compare against the same
// values; the packer reads the previous records and appends this exchange's.
//
// A read that finds too few bits clears ok for the rest of the packer's life. A write that cannot
// be represented (a view identifier outside the wire form's ranges) clears ok as well: the caller
// must then send nothing.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

namespace raklite { class BitStream; }
struct NetworkViewID;
struct Vector3f;
struct Quaternionf;

class StatePacker
{
public:
    // Texts are sent with this character limit: at most kStringCharacterLimit - 1 bytes travel.
    static constexpr uint32_t kStringCharacterLimit = 4096;

    StatePacker(raklite::BitStream& stream, dynamic_array<uint8_t>* newState, const uint8_t* previousState,
                int32_t previousSize, bool reading);
    StatePacker(raklite::BitStream& stream, bool reading);

    void Serialize(bool& value);
    void Serialize(char& value);
    void Serialize(int16_t& value);
    void Serialize(int32_t& value);
    void Serialize(float& value, float tolerance);
    void Serialize(Vector3f& value, float tolerance);
    void Serialize(Quaternionf& value, float tolerance);
    void Serialize(NetworkViewID& value);
    void Serialize(core::string& value);
    // A block of bytes, always in plain form (no flag bit, no record).
    void Serialize(uint8_t* bytes, uint32_t length);

    bool IsReading() const { return m_Reading; }
    bool IsWriting() const { return !m_Reading; }
    bool HasChanged() const { return m_Changed; }
    bool IsOk() const { return m_Ok; }
    bool IsDelta() const { return m_NewState != nullptr; }
    raklite::BitStream& Stream() { return m_Stream; }

private:
    template<class T> void SerializeNumber(T& value);
    template<class T> T LookupPrevious();
    template<class T> void Append(const T& value);
    void AppendBytes(const void* bytes, size_t size);
    void LookupPreviousString(core::string& previous);
    void AppendString(const core::string& text);
    bool WriteViewID(const NetworkViewID& value);

    raklite::BitStream& m_Stream;
    size_t m_PreviousReadPosition = 0;
    const uint8_t* m_PreviousState = nullptr;
    size_t m_PreviousSize = 0;
    dynamic_array<uint8_t>* m_NewState = nullptr;
    size_t m_NewWritePosition = 0;
    bool m_Changed = false;
    bool m_Reading = false;
    bool m_Ok = true;
};
