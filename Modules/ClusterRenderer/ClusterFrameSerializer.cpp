/*
 * Packs the state that decides a frame into one byte array and loads it back. Writing and reading
 * go through the same sections in the same order: random words, input snapshot, clock state, then
 * the cluster input values. No table of offsets is stored, so a change to one method needs the
 * same change in the other.
 */
#include "Modules/ClusterRenderer/ClusterFrameSerializer.h"
#include "Modules/ClusterInput/ClusterInputManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/CachedReader.h"
#include "Runtime/Transfer/CachedWriter.h"

namespace
{
const size_t kRandomStateSize = 4 * sizeof(uint32_t);

// Copies through a local array because the bytes come from a message and need not be aligned for
// uint32_t.
void ReadRandomWords(const uint8_t* data, RandomState& state)
{
    uint32_t words[4];
    memcpy(words, data, sizeof(words));
    state = RandomState{words[0], words[1], words[2], words[3]};
}
}

void ClusterFrameSerializer::WriteFrameState(dynamic_array<uint8_t>& bytes) const
{
    bytes.resize_uninitialized(0);
    ByteArrayCacheWriter target(bytes);
    CachedWriter writer;
    writer.InitWrite(target);
    const RandomState& random = GetScriptingRandom();
    const uint32_t words[4] = {random.x, random.y, random.z, random.w};
    writer.Write(words, sizeof(words));
    if (const InputManager* input = GetInputManager())
    {
        dynamic_array<uint8_t> snapshot(kMemTempAlloc);
        input->WriteStateSnapshot(snapshot);
        writer.WriteLarge(snapshot.data(), snapshot.size());
    }
    if (const TimeManager* time = GetTimeManagerPtr())
        time->WriteFrameState(writer);
    if (const ClusterInputManager* inputs = GetClusterInputManagerPtr())
        inputs->WriteInputValues(writer);
    (void)writer.CompleteWriting();
}

FrameStateReadResult ClusterFrameSerializer::ReadFrameState(const uint8_t* data, size_t size) const
{
    InputManager* input = GetInputManager();
    TimeManager* time = GetTimeManagerPtr();
    // Tested before anything is loaded, so this result leaves all state untouched.
    if (input == nullptr || time == nullptr)
        return FrameStateReadResult::kNoManagers;
    // The size test also keeps the subtraction below from wrapping round to a huge unsigned value.
    if (data == nullptr || size < kRandomStateSize)
    {
        ErrorString("The received frame state is too short for its random state; the frame state is left as it was");
        return FrameStateReadResult::kTruncated;
    }
    size_t inputSize = 0;
    // Also reports through inputSize how many bytes the snapshot took, the only way to find where
    // the clock section begins.
    if (input->ReadStateSnapshot(data + kRandomStateSize, size - kRandomStateSize, &inputSize) != kSnapshotRead)
        return FrameStateReadResult::kBadInput;
    ReadRandomWords(data, GetScriptingRandom());

    // A snapshot of 100 bytes, for example, puts the clock state at offset 116.
    const uint64_t timeStart = kRandomStateSize + inputSize;
    ByteArrayCacheReader source(data, size);
    CachedReader reader;
    reader.InitRead(source, timeStart, size - timeStart);
    FrameStateResult timeResult = time->ReadFrameState(reader);
    if (ClusterInputManager* inputs = GetClusterInputManagerPtr())
        inputs->ReadInputValues(reader);
    reader.End();
    return timeResult == FrameStateResult::kApplied ? FrameStateReadResult::kApplied : FrameStateReadResult::kBadTime;
}
