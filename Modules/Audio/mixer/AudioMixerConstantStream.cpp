// The constant's binary stream: the writer, and a reader for bytes from outside that checks
// every count against the bytes left before anything is allocated.
#include "Modules/Audio/mixer/AudioMixerConstant.h"

#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// Appends values to a byte array owned by the caller. Padding is measured from m_Start, the
// array's size at construction, so a constant written behind other data has the same layout as one
// at offset 0.
class Writer
{
public:
    explicit Writer(dynamic_array<uint8_t>& out) : m_Out(out), m_Start(out.size()) {}
    void U32(uint32_t value)
    {
        // The lowest byte goes first whatever the host's own order: 0x01020304 is stored as 04 03
        // 02 01.
        for (int i = 0; i < 4; ++i)
            m_Out.push_back(uint8_t(value >> (8 * i)));
    }
    void I32(int32_t value) { U32(uint32_t(value)); }
    void F32(float value)
    {
        uint32_t bits;
        // Copying the bit pattern stores the float exactly, infinities and NaNs included.
        std::memcpy(&bits, &value, 4);
        U32(bits);
    }
    void U8(uint8_t value) { m_Out.push_back(value); }
    void Bytes(const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i)
            m_Out.push_back(bytes[i]);
    }
    void Align()
    {
        // After 15 bytes one zero is added; at a multiple of 4 none is.
        while ((m_Out.size() - m_Start) % 4 != 0)
            m_Out.push_back(0);
    }
    void Guids(const GUID* guids, uint32_t count)
    {
        // The count is written again even where the caller has already stored it with the records.
        // Reader::RepeatedCount compares this second copy with the first.
        U32(count);
        for (uint32_t i = 0; i < count; ++i)
            for (uint32_t word : guids[i].data)
                U32(word);
    }
    void Words(const uint32_t* words, uint32_t count)
    {
        U32(count);
        for (uint32_t i = 0; i < count; ++i)
            U32(words[i]);
    }
    void Chars(const char* text, uint32_t size)
    {
        U32(size);
        Bytes(text, size);
        Align();
    }

private:
    dynamic_array<uint8_t>& m_Out;
    size_t m_Start;
};
}

// The order of these calls is the format: the Read functions below take the fields in the same
// sequence, so a change here needs the same change there. The constant is not validated on the way
// out. An empty one still takes 12 words, 48 bytes, for its counts and numSideChainBuffers.
void WriteAudioMixerConstant(const AudioMixerConstant& c, dynamic_array<uint8_t>& out)
{
    Writer w(out);
    w.U32(c.groupCount);
    for (uint32_t i = 0; i < c.groupCount; ++i)
    {
        const GroupConstant& g = c.groups[i];
        w.I32(g.parentConstantIndex);
        w.U32(g.volumeIndex);
        w.U32(g.pitchIndex);
        w.U8(g.mute);
        w.U8(g.solo);
        w.U8(g.bypassEffects);
        w.Align();
    }
    w.Guids(c.groupGUIDs.Get(), c.groupCount);
    w.U32(c.effectCount);
    for (uint32_t i = 0; i < c.effectCount; ++i)
    {
        const EffectConstant& e = c.effects[i];
        w.I32(e.type);
        w.U32(e.groupConstantIndex);
        w.U32(e.sendTargetEffectIndex);
        w.U32(e.wetMixLevelIndex);
        w.U32(e.prevEffectIndex);
        w.U8(e.bypass);
        w.Align();
        w.Words(e.parameterIndices.Get(), e.parameterCount);
    }
    w.Guids(c.effectGUIDs.Get(), c.effectCount);
    w.U32(c.numSideChainBuffers);
    w.U32(c.snapshotCount);
    for (uint32_t i = 0; i < c.snapshotCount; ++i)
    {
        const SnapshotConstant& s = c.snapshots[i];
        w.U32(s.nameHash);
        w.U32(s.valueCount);
        for (uint32_t v = 0; v < s.valueCount; ++v)
            w.F32(s.values[v]);
        w.Words(s.transitionTypes.Get(), s.transitionCount);
        w.Words(s.transitionIndices.Get(), s.transitionCount);
    }
    w.Guids(c.snapshotGUIDs.Get(), c.snapshotCount);
    w.Chars(c.groupNameBuffer.Get(), c.groupNameBufferSize);
    w.Chars(c.snapshotNameBuffer.Get(), c.snapshotNameBufferSize);
    w.Chars(c.pluginEffectNameBuffer.Get(), c.pluginEffectNameBufferSize);
    w.Words(c.exposedParameterNames.Get(), c.exposedParameterCount);
    w.Words(c.exposedParameterIndices.Get(), c.exposedParameterCount);
}

namespace
{
// Stored sizes of one element, the least a count must be backed by.
constexpr uint64_t kGroupStoredSize = 16;
constexpr uint64_t kGuidStoredSize = 16;
// Five words (20), the bypass flag padded to 4 and the parameter count (4) make 28 for an effect
// without parameters.
constexpr uint64_t kEffectMinStoredSize = 28;
// The name hash and the counts of values, transition types and transition indices make 4 words for
// a snapshot whose lists are empty.
constexpr uint64_t kSnapshotMinStoredSize = 16;

// The first failure sticks: once m_Reason is set, reads return 0 or false, Elements hands out null
// and Block copies nothing. Callers can read on without testing each step and need Failed only to
// leave their loops early. m_Position never passes m_Size, so subtracting one from the other
// cannot wrap.
class Reader
{
public:
    Reader(const uint8_t* data, size_t size, MemoryLabelAllocator& allocator) : m_Data(data), m_Size(size), m_Allocator(allocator) {}

    bool Failed() const { return m_Reason != nullptr; }
    const char* Reason() const { return m_Reason; }
    size_t Position() const { return m_Position; }
    void Fail(const char* reason)
    {
        if (!m_Reason)
            m_Reason = reason;
    }

    uint32_t U32()
    {
        if (Failed() || m_Size - m_Position < 4)
        {
            Fail("the data ends early");
            return 0;
        }
        const uint8_t* p = m_Data + m_Position;
        m_Position += 4;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    bool Bool()
    {
        if (Failed() || m_Position >= m_Size)
        {
            Fail("the data ends early");
            return false;
        }
        // Any non-zero byte counts as true.
        return m_Data[m_Position++] != 0;
    }
    void Align()
    {
        // Rounds up to a multiple of 4 counted from the start of the data: 13, 14 and 15 give 16,
        // and 16 stays. The padding must be present, but its content is not looked at.
        const size_t aligned = (m_Position + 3) & ~size_t(3);
        if (aligned > m_Size)
            Fail("the data ends early");
        else
            m_Position = aligned;
    }
    // A count, checked against the bytes left for its elements (64-bit arithmetic).
    uint32_t Count(uint64_t minElementSize)
    {
        const uint32_t count = U32();
        // In 32 bits a count of 0x40000000 times 16 would wrap to 0 and pass; in 64 bits the
        // product stays far above the bytes left. A failed U32 has already given 0, so a failing
        // count is 0 on either path and no loop runs over it.
        if (!Failed() && uint64_t(count) * minElementSize > uint64_t(m_Size - m_Position))
        {
            Fail("an array count exceeds the data left");
            return 0;
        }
        return count;
    }
    // A count that repeats one read before: the writer always stores the same value twice.
    void RepeatedCount(uint32_t expected)
    {
        // After an earlier failure U32 gives 0 and may well differ from expected, but Fail keeps
        // the reason that came first.
        if (U32() != expected)
            Fail("the two copies of an array count differ");
    }
    template<class T> T* Elements(uint32_t count, size_t alignment = alignof(T))
    {
        return Failed() ? nullptr : m_Allocator.NewArray<T>(count, alignment);
    }
    // `count` words or raw bytes copied as one block; the count is already checked.
    void Block(void* target, uint64_t bytes)
    {
        // This comes before the copy because target is null when Elements was called after a
        // failure.
        if (Failed() || bytes > m_Size - m_Position)
        {
            Fail("the data ends early");
            return;
        }
        // memcpy must not be given a null pointer even for 0 bytes, and an empty source or target
        // may have one.
        if (bytes)
            std::memcpy(target, m_Data + m_Position, size_t(bytes));
        m_Position += size_t(bytes);
    }
    // Unlike Writer::Words, this does not handle the count: the caller must have read it with
    // Count or RepeatedCount just before. The bytes are copied as they lie, which agrees with U32
    // on a little-endian host.
    void Words(OffsetPtr<uint32_t>& array, uint32_t count)
    {
        uint32_t* words = Elements<uint32_t>(count);
        array.Set(words);
        Block(words, uint64_t(count) * 4);
    }
    void Guids(OffsetPtr<GUID>& array, uint32_t count)
    {
        RepeatedCount(count);
        GUID* guids = Elements<GUID>(count, 4);
        array.Set(guids);
        Block(guids, uint64_t(count) * kGuidStoredSize);
    }
    void Chars(OffsetPtr<char>& array, uint32_t& size)
    {
        // One byte per character is the only demand made here; whether the names are terminated
        // and complete is left to HoldsNames during validation.
        size = Count(1);
        char* chars = Elements<char>(size, 1);
        array.Set(chars);
        Block(chars, size);
        Align();
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
    MemoryLabelAllocator& m_Allocator;
    const char* m_Reason = nullptr;
};

void ReadGroups(Reader& r, AudioMixerConstant& c)
{
    c.groupCount = r.Count(kGroupStoredSize);
    GroupConstant* groups = r.Elements<GroupConstant>(c.groupCount, 4);
    c.groups.Set(groups);
    for (uint32_t i = 0; i < c.groupCount && !r.Failed(); ++i)
    {
        groups[i].parentConstantIndex = int32_t(r.U32());
        groups[i].volumeIndex = r.U32();
        groups[i].pitchIndex = r.U32();
        groups[i].mute = r.Bool();
        groups[i].solo = r.Bool();
        groups[i].bypassEffects = r.Bool();
        r.Align();
    }
    r.Guids(c.groupGUIDs, c.groupCount);
}

void ReadEffects(Reader& r, AudioMixerConstant& c)
{
    c.effectCount = r.Count(kEffectMinStoredSize);
    EffectConstant* effects = r.Elements<EffectConstant>(c.effectCount, 8);
    c.effects.Set(effects);
    for (uint32_t i = 0; i < c.effectCount && !r.Failed(); ++i)
    {
        EffectConstant& e = effects[i];
        e.type = int32_t(r.U32());
        e.groupConstantIndex = r.U32();
        e.sendTargetEffectIndex = r.U32();
        e.wetMixLevelIndex = r.U32();
        e.prevEffectIndex = r.U32();
        e.bypass = r.Bool();
        r.Align();
        // A nested count needs a check of its own, since kEffectMinStoredSize allowed only for an
        // effect without parameters.
        e.parameterCount = r.Count(4);
        r.Words(e.parameterIndices, e.parameterCount);
    }
    r.Guids(c.effectGUIDs, c.effectCount);
}

void ReadSnapshots(Reader& r, AudioMixerConstant& c)
{
    c.snapshotCount = r.Count(kSnapshotMinStoredSize);
    SnapshotConstant* snapshots = r.Elements<SnapshotConstant>(c.snapshotCount, 8);
    c.snapshots.Set(snapshots);
    for (uint32_t i = 0; i < c.snapshotCount && !r.Failed(); ++i)
    {
        SnapshotConstant& s = snapshots[i];
        s.nameHash = r.U32();
        s.valueCount = r.Count(4);
        float* values = r.Elements<float>(s.valueCount);
        s.values.Set(values);
        r.Block(values, uint64_t(s.valueCount) * 4);
        s.transitionCount = r.Count(4);
        r.Words(s.transitionTypes, s.transitionCount);
        // Types and indices are parallel lists of one length, each stored behind its own copy of
        // the count.
        r.RepeatedCount(s.transitionCount);
        r.Words(s.transitionIndices, s.transitionCount);
    }
    r.Guids(c.snapshotGUIDs, c.snapshotCount);
}
}

// Leaves c either filled and validated, or cleared with one error logged. Bytes behind the
// constant are not an error; consumed tells where reading stopped, after a failure too.
bool ReadAudioMixerConstant(AudioMixerConstant& c, const uint8_t* data, size_t size, MemoryLabelAllocator& allocator, const char* mixerName,
    size_t* consumed)
{
    ClearAudioMixerConstant(c, allocator);
    Reader r(data, size, allocator);
    ReadGroups(r, c);
    ReadEffects(r, c);
    c.numSideChainBuffers = r.U32();
    ReadSnapshots(r, c);
    r.Chars(c.groupNameBuffer, c.groupNameBufferSize);
    r.Chars(c.snapshotNameBuffer, c.snapshotNameBufferSize);
    r.Chars(c.pluginEffectNameBuffer, c.pluginEffectNameBufferSize);
    // Each parameter needs 8 bytes: a word in the name list and a word in the index list that
    // follows.
    c.exposedParameterCount = r.Count(8);
    r.Words(c.exposedParameterNames, c.exposedParameterCount);
    r.RepeatedCount(c.exposedParameterCount);
    r.Words(c.exposedParameterIndices, c.exposedParameterCount);
    if (consumed)
        *consumed = r.Position();

    const char* reason = r.Reason();
    // Validation begins by setting the reason to null, so running it after a failed read would
    // lose what the reader reported.
    if (!reason)
        ValidateAudioMixerConstant(c, &reason);
    if (!reason)
        return true;
    // Counts of arrays never allocated must not reach the release walk.
    if (c.effects.IsNull())
        c.effectCount = 0;
    if (c.snapshots.IsNull())
        c.snapshotCount = 0;
    ClearAudioMixerConstant(c, allocator);
    ErrorStringFormat("AudioMixer %s has damaged mixer data (%s); it will not play.", mixerName ? mixerName : "", reason);
    return false;
}
