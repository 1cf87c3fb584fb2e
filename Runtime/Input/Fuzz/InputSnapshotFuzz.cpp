// libFuzzer target: any bytes read as an input-state snapshot. A refused snapshot leaves the
// manager exactly as it was; an accepted one is written back and reads again to the same bytes.
#include "Runtime/Input/InputManager.h"
#include "Runtime/Testing/Input/InputObjectModel.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"

namespace
{
InputManager& Manager()
{
    static InputManager* s_Input = nullptr;
    if (s_Input == nullptr)
    {
        inputtests::EnsureInputObjectModel();
        s_Input = NewObject<InputManager>();
    }
    return *s_Input;
}

void WriteSeeds(const char* folder)
{
    InputManager& input = Manager();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    input.WriteStateSnapshot(bytes);
    fuzzsupport::WriteSeed(folder, "default", bytes.data(), bytes.size());
    input.SetKeyState(StringToKey("space"), true);
    input.SetJoystickAxis(3, 5, 0.5f);
    input.SetMousePosition(Vector2f(10, 20));
    input.GetAxes().resize(2);
    input.GetAxes()[1].descriptiveName = "Walk";
    bytes.clear();
    input.WriteStateSnapshot(bytes);
    fuzzsupport::WriteSeed(folder, "two-axes", bytes.data(), bytes.size());
}

bool SameBytes(const dynamic_array<uint8_t>& a, const dynamic_array<uint8_t>& b)
{
    return a.size() == b.size() && (a.size() == 0 || memcmp(a.data(), b.data(), a.size()) == 0);
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InputManager& input = Manager();
    dynamic_array<uint8_t> before(kMemTempAlloc);
    input.WriteStateSnapshot(before);
    // Exactly the input's bytes: the sanitizer sees any read past them.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(size);
    if (size != 0)
        memcpy(bytes.data(), data, size);
    dynamic_array<uint8_t> after(kMemTempAlloc);
    if (input.ReadStateSnapshot(bytes.data(), bytes.size()) != kSnapshotRead)
    {
        input.WriteStateSnapshot(after);
        FUZZ_CHECK(SameBytes(before, after));
        return 0;
    }
    input.ProcessInput(0.0f);
    input.WriteStateSnapshot(after);
    FUZZ_CHECK(input.ReadStateSnapshot(after.data(), after.size()) == kSnapshotRead);
    dynamic_array<uint8_t> again(kMemTempAlloc);
    input.WriteStateSnapshot(again);
    FUZZ_CHECK(SameBytes(after, again));
    return 0;
}
