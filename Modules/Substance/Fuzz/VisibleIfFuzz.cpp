// libFuzzer target: a visibility condition from arbitrary bytes (up to the first NUL), scanned
// and evaluated against inputs of every value kind. Whatever the text, the scan stays inside it,
// every message fits its buffer and the answer is a plain bool.
#include <string>
#include "Modules/Substance/Scripting/VisibleIf.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"

namespace
{
const dynamic_array<SubstanceInput>& Inputs()
{
    static dynamic_array<SubstanceInput>* s_Inputs = nullptr;
    if (s_Inputs == nullptr)
    {
        s_Inputs = new dynamic_array<SubstanceInput>(kMemSubstance);
        const char* names[] = {"f1", "f2", "f3", "f4", "i1", "image", "text", "choice", "i2", "i3", "i4", "odd"};
        const int32_t types[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 42};
        for (int i = 0; i < 12; ++i)
        {
            SubstanceInput input;
            input.name = names[i];
            input.label = std::string("label_").append(names[i]).c_str();
            input.internalType = types[i];
            input.type = i % 10;
            input.value.scalar[0] = float(i) - 3.0f;
            input.value.scalar[3] = 0.5f;
            s_Inputs->push_back(input);
        }
    }
    return *s_Inputs;
}

void WriteSeeds(const char* folder)
{
    const char* seeds[] = {
        "input.f1 > 512 && input.f1 <= 2048", "!input[\"i1\"]", "input.f3.z >= 0.5", "input.f2.w", "-1 < input.f1",
        "(input.f4) - 1 == 1", "1 + 2 * 3 == 7", "8 / 2 / 2 == 2", "input.f1 > 1)", "(input.f1 > 1", "input.f1 > 1 ;",
        "1 2", "true || 1/0", "2 == [2]", "input[\"f1\"", "input.label_f2.y != false", "nan == nan",
    };
    int n = 0;
    for (const char* seed : seeds)
        fuzzsupport::WriteSeed(folder, "seed" + std::to_string(n++), std::string(seed));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool visible = EvaluateVisibleIf(text.c_str(), Inputs());
    FUZZ_CHECK(visible == true || visible == false);
    return 0;
}
