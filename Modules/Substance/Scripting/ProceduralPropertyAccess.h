#pragma once
// Reading and setting the inputs of a procedural material by name: lookup (names before labels),
// the value a setter hands over, how it is snapped, clamped and rounded into an input, and the
// guard of materials whose inputs are fixed ('BakeAndDiscard').
//
// Threads: main thread.
#include <cstdint>
#include "Modules/Substance/Assets/SubstanceInput.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

class ProceduralMaterial;

// Kinds of SubstanceInput::type that the setters treat apart.
enum : int32_t
{
    kProceduralInputBoolean = 0,
    kProceduralInputEnum = 7,
    kProceduralInputTexture = 8,
    kProceduralInputString = 9,
};

// What a setter hands to SetProceduralInputValue: the components it owns, the rest zero.
struct ProceduralValue
{
    float components[4] = {0, 0, 0, 0};
    int32_t textureId = 0;
    core::string text;
};

// The first input whose name equals `name`; failing that the first whose label does; else null.
const SubstanceInput* FindSubstanceInput(const dynamic_array<SubstanceInput>& inputs, const char* name);
SubstanceInput* FindSubstanceInput(dynamic_array<SubstanceInput>& inputs, const char* name);

// Snaps, clamps or rounds the value into the input and stores it; true when the input changed.
// Integer kinds round as v + 0.5 toward zero, saturated to the 32-bit range.
bool StoreSubstanceInputValue(SubstanceInput& input, const ProceduralValue& value);

// StoreSubstanceInputValue, then what a change means for the material: the altered bit, the
// out-of-date cache of cached loading behaviours, and a new link when the size or seed was fixed.
void SetProceduralInputValue(ProceduralMaterial& material, SubstanceInput& input, const ProceduralValue& value);

// Logs the warning and answers false when the material's inputs cannot be set.
bool WarnBakeAndDiscard(const ProceduralMaterial& material);

// A setter past its frozen guard: the 'BakeAndDiscard' guard, the lookup, then the value applied
// at once unless the material is broken. An unknown name changes nothing, silently.
void SetProceduralInput(ProceduralMaterial& material, const char* name, const ProceduralValue& value);
// SetProceduralTexture past its frozen guard: by name only, into the texture input slot that
// the input's place among the texture inputs gives.
void SetProceduralTextureInput(ProceduralMaterial& material, const char* name, int32_t textureId);

// Getters: the empty value when no input has the name.
float GetProceduralFloat(const ProceduralMaterial& material, const char* name);
bool GetProceduralBoolean(const ProceduralMaterial& material, const char* name);
void GetProceduralVector(const ProceduralMaterial& material, const char* name, float out[4]);
int32_t GetProceduralEnum(const ProceduralMaterial& material, const char* name);
// True when the index names an item and the value was handed over.
bool SetProceduralEnum(ProceduralMaterial& material, const char* name, int32_t index);
