/*
 * Looks inputs up by name and moves values in and out of them. A setter passes the
 * loading-behaviour guard, finds its input, stops if the material is broken, and ends in
 * SetProceduralInputValue, where StoreSubstanceInputValue fits the value to the input and reports
 * whether it changed; the altered and out-of-date flags follow from that answer. Getters read the
 * stored components directly. Nothing here requests a rebuild, so that is left to the caller.
 */
#include "Modules/Substance/Scripting/ProceduralPropertyAccess.h"
#include <cstring>
#include "Modules/Substance/Assets/ProceduralMaterial.h"
#include "Modules/Substance/Assets/SubstanceArchive.h"
#include "Modules/Substance/Scripting/SubstanceNumbers.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
bool IsIntegerKind(int32_t internalType) { return internalType == 4 || internalType == 8 || internalType == 9 || internalType == 10; }

// The sum is made in double because a float cannot hold 8388609.5 and would round it up to
// 8388610. 2.5 gives 3, while -2.5 gives -2.
float RoundedInteger(float v) { return float(SaturatingFloatToInt32(double(v) + 0.5)); }

// Integer kinds are rounded even when unclamped, and their bounds are cut to integers with
// saturation: with bounds 0 and 10, 12.3 rounds to 12 and comes out as 10. For a clamped float,
// NaN fails both comparisons and comes out as the maximum.
float ClampedComponent(const SubstanceInput& input, float v)
{
    const bool clamps = (input.flags & kInputClamped) != 0;
    if (IsIntegerKind(input.internalType))
    {
        const float r = RoundedInteger(v);
        if (!clamps)
            return r;
        const float low = float(SaturatingFloatToInt32(input.minimum));
        const float high = float(SaturatingFloatToInt32(input.maximum));
        return low > r ? low : (r < high ? r : high);
    }
    if (!clamps)
        return v;
    return input.minimum > v ? input.minimum : (v < input.maximum ? v : input.maximum);
}

// True means the component is settled and needs no clamping; false sends the caller on to
// ClampedComponent. A value no item has becomes the first item's: with items 1, 2 and 4, a 3 turns
// into 1.
bool SnapEnum(const SubstanceInput& input, float& component)
{
    if (input.type != kProceduralInputEnum || input.enumValues.empty())
        return false;
    const int32_t wanted = SaturatingFloatToInt32(component);
    for (const SubstanceEnumItem& item : input.enumValues)
        if (item.value == wanted)
            return true;
    component = float(input.enumValues[0].value);
    return true;
}
} // namespace

const SubstanceInput* FindSubstanceInput(const dynamic_array<SubstanceInput>& inputs, const char* name)
{
    for (const SubstanceInput& input : inputs)
        if (strcmp(input.name.c_str(), name) == 0)
            return &input;
    for (const SubstanceInput& input : inputs)
        if (strcmp(input.label.c_str(), name) == 0)
            return &input;
    return nullptr;
}

SubstanceInput* FindSubstanceInput(dynamic_array<SubstanceInput>& inputs, const char* name)
{
    return const_cast<SubstanceInput*>(FindSubstanceInput(const_cast<const dynamic_array<SubstanceInput>&>(inputs), name));
}

bool StoreSubstanceInputValue(SubstanceInput& input, const ProceduralValue& value)
{
    float components[4] = {value.components[0], value.components[1], value.components[2], value.components[3]};
    const int32_t count = SubstanceInput::ComponentCount(input.internalType);
    if (!SnapEnum(input, components[0]))
        for (int32_t i = 0; i < count; ++i)
            components[i] = ClampedComponent(input, components[i]);
    // A texture counts as changed even when the same id is set again, unlike text and numbers,
    // which are compared first.
    if (input.type == kProceduralInputTexture)
    {
        input.value.texture.SetInstanceID(value.textureId);
        return true;
    }
    if (input.type == kProceduralInputString)
    {
        if (input.value.stringvalue == value.text)
            return false;
        input.value.stringvalue = value.text;
        return true;
    }
    // Compared after clamping, so setting 12 on an input already at its maximum of 10 is no
    // change. The test is on bits: 0.0 over -0.0 counts as a change.
    if (count <= 0 || memcmp(input.value.scalar, components, sizeof(float) * size_t(count)) == 0)
        return false;
    memcpy(input.value.scalar, components, sizeof(float) * size_t(count));
    return true;
}

void SetProceduralInputValue(ProceduralMaterial& material, SubstanceInput& input, const ProceduralValue& value)
{
    ProceduralMaterialData& data = material.GetDataForWriting();
    if (StoreSubstanceInputValue(input, value))
    {
        input.flags |= kInputAltered;
        // Under these two behaviours a cached result no longer fits the new value, so the cache is
        // marked stale and all inputs are marked dirty, not just this one.
        if (data.m_LoadingBehavior == kLoadingGenerateCached || data.m_LoadingBehavior == kLoadingNothingCached)
        {
            data.m_Flags |= kMaterialCacheOutOfDate;
            data.SetAllInputsDirty(true);
        }
    }
    const bool sizeOrSeed = input.name == "$outputsize" || input.name == "$randomseed";
    // Runs even when the stored value stayed the same. Clearing the flag keeps later size or seed
    // changes from releasing the handle and taking the package data again.
    if ((data.m_Flags & kMaterialFixedSizeAndSeed) && sizeOrSeed)
    {
        data.m_Flags &= ~kMaterialFixedSizeAndSeed;
        material.ReleaseEngineHandle();
        material.RetakePackageData();
    }
}

bool WarnBakeAndDiscard(const ProceduralMaterial& material)
{
    if (material.GetData().m_LoadingBehavior != kLoadingBakeAndDiscard)
        return true;
    LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, material.GetInstanceID(),
                 "ProceduralMaterial %s is in 'BakeAndDiscard' mode and its inputs cannot be set.", material.GetName());
    return false;
}

void SetProceduralInput(ProceduralMaterial& material, const char* name, const ProceduralValue& value)
{
    if (!WarnBakeAndDiscard(material))
        return;
    SubstanceInput* input = FindSubstanceInput(material.GetDataForWriting().m_Inputs, name);
    if (input != nullptr && !material.IsBroken())
        SetProceduralInputValue(material, *input, value);
}

// slot counts the texture inputs passed so far, because textureInputs is indexed by place among
// them: with a float, a texture and another texture, the last one uses slot 1.
void SetProceduralTextureInput(ProceduralMaterial& material, const char* name, int32_t textureId)
{
    if (!WarnBakeAndDiscard(material))
        return;
    ProceduralMaterialData& data = material.GetDataForWriting();
    size_t slot = 0;
    for (SubstanceInput& input : data.m_Inputs)
    {
        if (strcmp(input.name.c_str(), name) == 0)
        {
            if (input.type != kProceduralInputTexture || data.textureInputs.size() < slot + 1)
                return;
            data.textureInputs[slot].textureId = textureId;
            ProceduralValue value;
            value.textureId = textureId;
            if (!material.IsBroken())
                SetProceduralInputValue(material, input, value);
            return;
        }
        if (input.type == kProceduralInputTexture)
            ++slot;
    }
}

float GetProceduralFloat(const ProceduralMaterial& material, const char* name)
{
    const SubstanceInput* input = FindSubstanceInput(material.GetData().m_Inputs, name);
    return input != nullptr ? input->value.scalar[0] : 0.0f;
}

bool GetProceduralBoolean(const ProceduralMaterial& material, const char* name)
{
    const SubstanceInput* input = FindSubstanceInput(material.GetData().m_Inputs, name);
    return input != nullptr && input->value.scalar[0] > 0.5f;
}

void GetProceduralVector(const ProceduralMaterial& material, const char* name, float out[4])
{
    const SubstanceInput* input = FindSubstanceInput(material.GetData().m_Inputs, name);
    for (int i = 0; i < 4; ++i)
        out[i] = input != nullptr ? input->value.scalar[i] : 0.0f;
}

// Answers with the item's position, not its value: for items valued 10, 20 and 30, a stored 20
// gives 1.
int32_t GetProceduralEnum(const ProceduralMaterial& material, const char* name)
{
    const SubstanceInput* input = FindSubstanceInput(material.GetData().m_Inputs, name);
    if (input == nullptr)
        return -1;
    const int32_t wanted = SaturatingFloatToInt32(input->value.scalar[0]);
    for (size_t i = 0; i < input->enumValues.size(); ++i)
        if (input->enumValues[i].value == wanted)
            return int32_t(i);
    return -1;
}

// True speaks for the index only; SetProceduralInput may still drop the value, for a
// 'BakeAndDiscard' or broken material.
bool SetProceduralEnum(ProceduralMaterial& material, const char* name, int32_t index)
{
    const SubstanceInput* input = FindSubstanceInput(material.GetData().m_Inputs, name);
    if (input == nullptr || index < 0 || size_t(index) >= input->enumValues.size())
        return false;
    ProceduralValue value;
    value.components[0] = float(input->enumValues[size_t(index)].value);
    SetProceduralInput(material, name, value);
    return true;
}
