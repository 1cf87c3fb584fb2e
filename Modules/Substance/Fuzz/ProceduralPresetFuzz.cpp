// libFuzzer target: a preset text from arbitrary bytes applied to a material with one input of
// every value kind. Whatever the text, reading stays inside it, integer inputs hold integers in
// the 32-bit range (NaN and huge numbers saturate), and the result writes a preset again.
#include <cmath>
#include <string>
#include "Modules/Substance/Assets/ProceduralMaterial.h"
#include "Modules/Substance/Scripting/ProceduralPresets.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

namespace
{
// One material serves all runs of the process. The environment and object model must exist before
// NewObject, and because the material outlives a run, callers reset its inputs before using it.
ProceduralMaterial& FuzzMaterial()
{
    static ProceduralMaterial* s_Material = nullptr;
    if (s_Material == nullptr)
    {
        rendertest::EnsureRendererEnvironment();
        testclasses::EnsureObjectModel();
        s_Material = NewObject<ProceduralMaterial>();
        s_Material->SetName("Fuzz");
    }
    return *s_Material;
}

// Rebuilds the list from fresh inputs, so values set by one text cannot leak into the next run.
// The two tables are parallel and the loop bound must match their length.
void ResetInputs(ProceduralMaterial& material)
{
    dynamic_array<SubstanceInput>& inputs = material.GetDataForWriting().m_Inputs;
    inputs.clear();
    const char* names[] = {"f1", "f2", "f3", "f4", "i1", "image", "text", "$randomseed", "i2", "i3", "i4", "$outputsize"};
    const int32_t types[] = {0, 1, 2, 3, 4, 5, 6, 4, 8, 9, 10, 8};
    for (int i = 0; i < 12; ++i)
    {
        SubstanceInput input;
        input.name = names[i];
        input.internalType = types[i];
        // Even entries are clamped, so types 4 and 8 occur both ways: i1 clamped and $randomseed
        // not, i2 clamped and $outputsize not.
        input.flags = i % 2 == 0 ? kInputClamped : 0;
        inputs.push_back(input);
    }
}

void WriteSeeds(const char* folder)
{
    ProceduralMaterial& material = FuzzMaterial();
    ResetInputs(material);
    fuzzsupport::WriteSeed(folder, "written", std::string(GetProceduralPreset(material).c_str()));
    fuzzsupport::WriteSeed(folder, "values",
                           "<sbspresets formatversion=\"1.0\" count=\"1\">\n"
                           " <presetinput identifier=\"f3\" type=\"2\" value=\"0.1,nan,1e39\"/>\n"
                           " <presetinput identifier=\"i4\" type=\"10\" value=\"1e39,-1e39,nan,7.5\"/>\n"
                           " <presetinput identifier=\"$randomseed\" type=\"4\" value=\"-2.7\"/>\n"
                           " </sbspreset>\n");
}

bool IsIntegerKind(int32_t type) { return type == 4 || type >= 8; }
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ProceduralMaterial& material = FuzzMaterial();
    ResetInputs(material);
    // The copy adds the terminator the raw bytes lack; c_str() then ends the preset at the first
    // NUL.
    const std::string text(reinterpret_cast<const char*>(data), size);
    SetProceduralPreset(material, core::string(text.c_str()));
    // All components are checked, not just those the type uses. NaN fails the comparison with its
    // own trunc. The upper bound is inclusive because 2147483647 has no float form and rounds to
    // 2147483648.
    for (const SubstanceInput& input : material.GetData().m_Inputs)
        if (IsIntegerKind(input.internalType))
            for (float v : input.value.scalar)
                FUZZ_CHECK(v == std::trunc(v) && v >= -2147483648.0f && v <= 2147483648.0f);
    const core::string written = GetProceduralPreset(material);
    FUZZ_CHECK(written.size() > 43);
    return 0;
}
