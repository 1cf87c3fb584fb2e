#pragma once
// Presets: every input value of a procedural material as one small XML-like text, written and
// read with plain string operations (only the forms written here are understood), and the
// lookup of a generated texture by name.
//
// Threads: main thread.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

class ProceduralMaterial;
class ProceduralTexture;

core::string GetProceduralPreset(const ProceduralMaterial& material);
// Applies every recognised input line, then requests a rebuild; false, with nothing changed,
// when the first line does not carry the format version. Unrecognised lines are skipped.
bool SetProceduralPreset(ProceduralMaterial& material, const core::string& preset);
// The items of the key's quoted value, split at commas; the number of items.
int32_t ReadPresetAttributeValues(const char* key, const core::string& line, dynamic_array<core::string>& items);
// The first generated texture whose name equals `name` exactly; null when none does.
ProceduralTexture* GetGeneratedTexture(const ProceduralMaterial& material, const char* name);
