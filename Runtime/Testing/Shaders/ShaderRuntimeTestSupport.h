#pragma once
// Shaders for the runtime tests: a small builder of runtime forms (tags, LOD and passes copied,
// fallbacks taken as cloned sub-shaders), stored descriptions built in code, and a capture of
// console text.
#include <string>
#include <utility>
#include <vector>
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"

namespace shaderruntimetests
{
// Object model, shader registries and manager slot types; the test builder installed.
void EnsureShaderObjectModel();

// The builder answers null for shaders of this name.
extern const char kUnsupportedShaderName[];

struct PassDesc
{
    std::vector<std::pair<std::string, std::string>> tags;
    std::string name;
};
struct SubShaderDesc
{
    SubShaderDesc(std::vector<PassDesc> passList = {}, std::vector<std::pair<std::string, std::string>> tagList = {}, int32_t level = 0)
        : passes(std::move(passList)), tags(std::move(tagList)), lod(level) {}
    std::vector<PassDesc> passes;
    std::vector<std::pair<std::string, std::string>> tags;
    int32_t lod = 0;
};

void FillSerializedShader(SerializedShader& serialized, const std::string& name, const std::vector<SubShaderDesc>& subShaders, const std::string& fallback = "");

// A shader as a load leaves it: described, read, awoken once the read is done, then awoken.
Shader* MakeLoadedShader(const std::string& name, const std::vector<SubShaderDesc>& subShaders, const std::string& fallback = "");
// Only described and read: awaking is left to the test.
Shader* MakeReadShader(const std::string& name, const std::vector<SubShaderDesc>& subShaders, const std::string& fallback = "");
// The error shader from a shader object, as LoadErrorShader would take it.
Shader* InstallErrorShader();
void UninstallErrorShader();

// Console text written while alive.
class ConsoleCapture
{
public:
    ConsoleCapture();
    ~ConsoleCapture();
    const std::string& Text() const;
};

// Renames every occurrence of `from` in the bytes to `to` (of the same length): a name written by
// the engine's writer, which registers it, becomes one the registries have never seen.
void RenameInBytes(dynamic_array<uint8_t>& bytes, const char* from, const char* to);

// Counts builder runs per shader name.
int BuilderRuns(const std::string& name);
}
