// libFuzzer target: any bytes read as a frame state from the master. Whatever the reader
// refuses, the managers it did not accept a section for keep their state, and nothing reads
// past the bytes given.
#include "Modules/ClusterRenderer/ClusterFrameSerializer.h"
#include "Modules/ClusterRenderer/Tests/FrameStateManagers.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"

namespace
{
void EnsureManagers()
{
    static bool done = false;
    if (!done)
        (void)clustertests::CreateFrameStateManagers();
    done = true;
}

void WriteSeeds(const char* folder)
{
    EnsureManagers();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ClusterFrameSerializer().WriteFrameState(bytes);
    fuzzsupport::WriteSeed(folder, "fresh", bytes.data(), bytes.size());
    GetInputManager()->SetKeyState(StringToKey("space"), true);
    GetInputManager()->GetAxes().resize(2);
    GetTimeManagerPtr()->Update();
    ClusterFrameSerializer().WriteFrameState(bytes);
    fuzzsupport::WriteSeed(folder, "two-axes-frame-1", bytes.data(), bytes.size());
}

bool SameRandom(const RandomState& a, const RandomState& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EnsureManagers();
    const RandomState before = GetScriptingRandom();
    // Exactly the input's bytes: the sanitizer sees any read past them.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(size);
    if (size != 0)
        memcpy(bytes.data(), data, size);
    const FrameStateReadResult result = ClusterFrameSerializer().ReadFrameState(bytes);
    if (result == FrameStateReadResult::kTruncated || result == FrameStateReadResult::kBadInput)
        FUZZ_CHECK(SameRandom(before, GetScriptingRandom()));
    // What was accepted writes out again and reads back whole.
    dynamic_array<uint8_t> again(kMemTempAlloc);
    ClusterFrameSerializer().WriteFrameState(again);
    FUZZ_CHECK(ClusterFrameSerializer().ReadFrameState(again) == FrameStateReadResult::kApplied);
    return 0;
}
