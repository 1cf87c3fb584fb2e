#pragma once
// Builds a shader's runtime form from its stored description for the running device: the default
// property sheet, the sub-shaders with their normal, grab and borrowed passes (render state and
// programs), then the fallback's sub-shaders, the dependency check and the removal of what the
// device cannot draw.
// Threads: on the thread that parses the shader, one shader at a time.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Objects/PPtr.h"

class ParsedShader;
class Shader;
class ShaderPass;
class ShaderPassState;
class SubShader;
struct SerializedPass;
struct SerializedShader;
struct SerializedShaderState;
struct SerializedSubShader;
struct UsedPropertyNames;

// The runtime form, or null when nothing usable remains (said on the console unless the stored
// shader turns that message off). Empties `dependencies` of a shader that is not baked.
ParsedShader* CreateParsedShader(SerializedShader& serialized, dynamic_array<PPtr<Shader>>& dependencies, bool isBaked, Shader* shader);
// The same without the final check for sub-shaders.
ParsedShader* BuildParsedShader(SerializedShader& serialized, dynamic_array<PPtr<Shader>>& dependencies, bool isBaked, Shader* shader);
// Null when a pass borrowed by name finds nothing: the whole sub-shader is then dropped.
SubShader* BuildSubShader(const SerializedSubShader& serialized, dynamic_array<PPtr<Shader>>& dependencies, bool isBaked, Shader* shader);
// Null when the device leaves the pass out (a deferred pass without deferred shading).
ShaderPass* BuildNormalPass(const SerializedPass& serialized, Shader* shader);
ShaderPass* BuildGrabPass(const SerializedPass& serialized);
void BuildPassState(ShaderPassState& state, const SerializedShaderState& serialized, UsedPropertyNames* nameSet);
