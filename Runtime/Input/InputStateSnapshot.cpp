// The input-state snapshot: one machine's complete input state (axes configuration, joystick
// table, key sets, mouse) copied to another machine every frame. The bytes come from a network
// peer, so the reader parses into temporaries, checks every count against the bytes left and
// against the manager's fixed sizes, and commits only a whole valid snapshot.
#include "Runtime/Input/InputManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/BoundedByteReader.h"

namespace
{
// Appends raw values behind whatever the caller's array already holds. Strings, joystick rows and
// key sets are each followed by Align, so the next four-byte field starts where the array's size
// is a multiple of four.
class SnapshotWriter
{
public:
    explicit SnapshotWriter(dynamic_array<uint8_t>& out) : m_Out(out) {}

    template<class T>
    void Write(T value)
    {
        WriteBytes(&value, sizeof(T));
    }
    void WriteBytes(const void* data, size_t size)
    {
        // Extend runs even for zero bytes; the copy is skipped then, as for the empty name of an
        // unset button, and also when growth was refused.
        if (uint8_t* target = Extend(size); target != nullptr && size != 0)
            memcpy(target, data, size);
    }
    void WriteString(const core::string& text)
    {
        // Length, text without a terminator, then padding: "Fire1" takes 4 + 5 + 3 = 12 bytes,
        // "Jump" 4 + 4 = 8 with none. ReadString undoes exactly these steps.
        Write(int32_t(text.size()));
        WriteBytes(text.data(), text.size());
        Align();
    }
    void Align()
    {
        while (m_Out.size() % 4 != 0)
            Write(uint8_t(0));
    }

private:
    // Grows geometrically: the array itself would grow to the exact size at every write. Null
    // when the memory manager refused.
    uint8_t* Extend(size_t size)
    {
        size_t at = m_Out.size();
        // Reserves the larger of the needed size and twice the capacity. At capacity 64 and size
        // 62, a write of 4 bytes reserves 128, while one of 100 reserves 162.
        if (at + size > m_Out.capacity())
            (void)m_Out.reserve(at + size > 2 * m_Out.capacity() ? at + size : 2 * m_Out.capacity());
        m_Out.resize_uninitialized(at + size);
        return m_Out.size() == at + size ? m_Out.data() + at : nullptr;
    }

    dynamic_array<uint8_t>& m_Out;
};

// The axis record, as the binary transfer writes it: buttons as key names, negative first.
void WriteAxis(SnapshotWriter& writer, const InputAxis& axis)
{
    // The order of the writes is the format: ParseAxis must read the same fields in the same
    // order, so change both together, along with kMinAxisRecordSize.
    writer.WriteString(axis.GetName());
    writer.WriteString(axis.descriptiveName);
    writer.WriteString(axis.descriptiveNegativeName);
    for (int32_t code : {axis.negativeButton, axis.positiveButton, axis.altNegativeButton, axis.altPositiveButton})
        writer.WriteString(KeyToString(code));
    writer.Write(axis.gravity);
    writer.Write(axis.dead);
    writer.Write(axis.sensitivity);
    writer.Write(uint8_t(axis.snap));
    writer.Write(uint8_t(axis.invert));
    writer.Align();
    writer.Write(axis.type);
    writer.Write(axis.axis);
    writer.Write(axis.joyNum);
}

// The smallest axis record: seven empty strings and the fixed fields.
const uint64_t kMinAxisRecordSize = 7 * 4 + 3 * 4 + 4 + 3 * 4;
}

// Sections follow each other without tags: axes, joystick table, three key sets, mouse, reserved
// words. Parse relies on this order, and the counts written with the table and the key sets let it
// refuse a sender whose fixed sizes differ.
void InputManager::WriteStateSnapshot(dynamic_array<uint8_t>& out) const
{
    SnapshotWriter writer(out);
    writer.Write(int32_t(m_Axes.size()));
    for (const InputAxis& axis : m_Axes)
        WriteAxis(writer, axis);
    writer.Align();
    writer.Write(int32_t(kJoystickRowCount));
    for (const float* row : m_JoystickAxes)
    {
        writer.Write(int32_t(kJoystickAxisCount));
        writer.WriteBytes(row, sizeof(m_JoystickAxes[0]));
        writer.Align();
    }
    writer.Align();
    // Held, pressed, released: Commit assigns m_KeyWords[0], [1] and [2] by this order.
    for (const KeyStateBits* set : {&m_KeyState, &m_KeyDownThisFrame, &m_KeyUpThisFrame})
    {
        writer.Write(int32_t(KeyStateBits::kBitCount));
        writer.Write(int32_t(KeyStateBits::kByteCount));
        writer.WriteBytes(set->Words(), KeyStateBits::kByteCount);
        writer.Align();
    }
    // These land in m_Mouse as delta at 0 and 1, scroll delta at 2 and 3, position at 4 and 5.
    for (const Vector2f* v : {&m_MouseDelta, &m_MouseScrollDelta, &m_MousePosition})
    {
        writer.Write(v->x);
        writer.Write(v->y);
    }
    writer.Write(m_Reserved[0]);
    writer.Write(m_Reserved[1]);
}

// Reads a whole snapshot into its own fields; the manager is touched only by Commit.
class InputStateSnapshotReader
{
public:
    // Works on the caller's bytes in place, so they must outlive the reader. The axes use the
    // temporary allocator, as they are needed only until Commit has taken their configuration.
    InputStateSnapshotReader(const uint8_t* data, size_t size) : m_Reader(data, data + size), m_Axes(kMemTempAlloc) {}

    // Stops at the first section that fails. Counts are tested at once, because they steer loops
    // and sizes; plain values are read without a test, and Failed() answers for the whole run of
    // them afterwards.
    SnapshotReadResult Parse()
    {
        if (SnapshotReadResult result = ParseAxes(); result != kSnapshotRead)
            return result;
        if (SnapshotReadResult result = ParseJoystickTable(); result != kSnapshotRead)
            return result;
        for (int i = 0; i < 3; ++i)
            if (SnapshotReadResult result = ParseKeySet(m_KeyWords[i]); result != kSnapshotRead)
                return result;
        for (float& value : m_Mouse)
            m_Reader.Read(value);
        for (uint32_t& word : m_Reserved)
            m_Reader.Read(word);
        return m_Reader.Failed() ? kSnapshotTruncated : kSnapshotRead;
    }

    size_t BytesRead(const uint8_t* data) const { return size_t(m_Reader.Position() - data); }

    // Valid only after Parse has returned kSnapshotRead: after any other result these fields are
    // partly filled or still zero.
    void Commit(InputManager& input)
    {
        // Values and raw values of the axes that stay are kept, as a resize would keep them.
        input.m_Axes.resize(m_Axes.size());
        for (size_t i = 0; i < m_Axes.size(); ++i)
            input.m_Axes[i].AssignConfiguration(m_Axes[i]);
        memcpy(input.m_JoystickAxes, m_Joystick, sizeof(m_Joystick));
        // AssignWords masks what the peer sent: bit 0 is dropped, and the last word keeps its low
        // 26 bits, codes 544 to 569.
        input.m_KeyState.AssignWords(m_KeyWords[0]);
        input.m_KeyDownThisFrame.AssignWords(m_KeyWords[1]);
        input.m_KeyUpThisFrame.AssignWords(m_KeyWords[2]);
        input.m_MouseDelta = Vector2f(m_Mouse[0], m_Mouse[1]);
        input.m_MouseScrollDelta = Vector2f(m_Mouse[2], m_Mouse[3]);
        input.m_MousePosition = Vector2f(m_Mouse[4], m_Mouse[5]);
        input.m_Reserved[0] = m_Reserved[0];
        input.m_Reserved[1] = m_Reserved[1];
    }

private:
    uint64_t Left() const { return m_Reader.Left(); }
    void Align() { m_Reader.Align(4); }

    bool ReadString(core::string& text)
    {
        int32_t length = 0;
        // The length is tested against the bytes left before any text is copied, so a huge claimed
        // length costs no allocation: with 10 bytes left, 11 is refused.
        if (!m_Reader.Read(length) || length < 0 || uint64_t(length) > Left())
            return false;
        text.assign(reinterpret_cast<const char*>(m_Reader.Position()), size_t(length));
        m_Reader.Skip(uint64_t(length));
        Align();
        return !m_Reader.Failed();
    }

    bool ParseAxis(InputAxis& axis)
    {
        core::string name(kMemTempAlloc);
        core::string keyName(kMemTempAlloc);
        if (!ReadString(name) || !ReadString(axis.descriptiveName) || !ReadString(axis.descriptiveNegativeName))
            return false;
        axis.SetName(name);
        // A key name missing from the map is no failure: StringToKey answers 0 and the button ends
        // up unset. The map must already be built, or every button would end up so.
        for (int32_t* code : {&axis.negativeButton, &axis.positiveButton, &axis.altNegativeButton, &axis.altPositiveButton})
        {
            if (!ReadString(keyName))
                return false;
            *code = StringToKey(keyName);
        }
        uint8_t snap = 0, invert = 0;
        m_Reader.Read(axis.gravity);
        m_Reader.Read(axis.dead);
        m_Reader.Read(axis.sensitivity);
        m_Reader.Read(snap);
        m_Reader.Read(invert);
        Align();
        // Any non-zero byte counts as true, so the sender's byte is never stored as a bool
        // directly.
        axis.snap = snap != 0;
        axis.invert = invert != 0;
        m_Reader.Read(axis.type);
        m_Reader.Read(axis.axis);
        m_Reader.Read(axis.joyNum);
        return !m_Reader.Failed();
    }

    SnapshotReadResult ParseAxes()
    {
        int32_t count = 0;
        if (!m_Reader.Read(count))
            return kSnapshotTruncated;
        // Checked before the resize, so the peer cannot pick the size of the allocation.
        if (count < 0 || count > InputManager::kMaxSnapshotAxes)
            return kSnapshotBadAxisCount;
        // A record takes at least 56 bytes, so a count of 10 with fewer than 560 bytes left is
        // refused before the axes are allocated. The 64-bit product cannot overflow.
        if (uint64_t(count) * kMinAxisRecordSize > Left())
            return kSnapshotTruncated;
        m_Axes.resize(size_t(count));
        for (InputAxis& axis : m_Axes)
            if (!ParseAxis(axis))
                return kSnapshotTruncated;
        Align();
        return kSnapshotRead;
    }

    // Every machine's manager has the same table, so any other shape is refused.
    SnapshotReadResult ParseJoystickTable()
    {
        int32_t rows = 0;
        if (!m_Reader.Read(rows))
            return kSnapshotTruncated;
        if (rows != InputManager::kJoystickRowCount)
            return kSnapshotBadJoystickTable;
        for (float* row : m_Joystick)
        {
            int32_t count = 0;
            if (!m_Reader.Read(count))
                return kSnapshotTruncated;
            // Tested for every row before the loop, because count is also the bound for indexing
            // row.
            if (count != InputManager::kJoystickAxisCount)
                return kSnapshotBadJoystickTable;
            for (int32_t i = 0; i < count; ++i)
                m_Reader.Read(row[i]);
            Align();
        }
        Align();
        return m_Reader.Failed() ? kSnapshotTruncated : kSnapshotRead;
    }

    SnapshotReadResult ParseKeySet(uint32_t* words)
    {
        int32_t bitCount = 0;
        int32_t byteCount = 0;
        if (!m_Reader.Read(bitCount) || !m_Reader.Read(byteCount))
            return kSnapshotTruncated;
        // With both numbers matched, the loop below reads exactly the 72 bytes announced, 18 words
        // of 4.
        if (bitCount != KeyStateBits::kBitCount || byteCount != KeyStateBits::kByteCount)
            return kSnapshotBadKeySet;
        for (int32_t i = 0; i < KeyStateBits::kWordCount; ++i)
            m_Reader.Read(words[i]);
        Align();
        return m_Reader.Failed() ? kSnapshotTruncated : kSnapshotRead;
    }

    BoundedByteReader<false> m_Reader;
    dynamic_array<InputAxis> m_Axes;
    float m_Joystick[InputManager::kJoystickRowCount][InputManager::kJoystickAxisCount] = {};
    uint32_t m_KeyWords[3][KeyStateBits::kWordCount] = {};
    float m_Mouse[6] = {};
    uint32_t m_Reserved[2] = {};
};

SnapshotReadResult InputManager::ReadStateSnapshot(const uint8_t* data, size_t size, size_t* bytesRead)
{
    InputStateSnapshotReader reader(data, size);
    SnapshotReadResult result = reader.Parse();
    switch (result)
    {
        case kSnapshotRead:
            reader.Commit(*this);
            // Written only on success; a failed read leaves the caller's variable alone. The
            // pointer may be null.
            if (bytesRead != nullptr)
                *bytesRead = reader.BytesRead(data);
            break;
        case kSnapshotTruncated:
            ErrorString("Input state snapshot is truncated; input state left unchanged");
            break;
        case kSnapshotBadAxisCount:
            ErrorString("Input state snapshot has an invalid axis count; input state left unchanged");
            break;
        case kSnapshotBadJoystickTable:
            ErrorString("Input state snapshot has an invalid joystick table; input state left unchanged");
            break;
        case kSnapshotBadKeySet:
            ErrorString("Input state snapshot has an invalid key set size; input state left unchanged");
            break;
    }
    return result;
}
