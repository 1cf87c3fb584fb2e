#pragma once
// The project's shader packer: turns a shader description (JSON) and the GLSL sources it names
// into the stored form of one Shader: its description records, and per platform (OpenGL Core 15,
// OpenGL ES 3 9, Vulkan 18) an LZ4 slice holding one program entry per pass and keyword variant.
//
// Description: "name", "properties" (type color, vector, float, range or texture), "fallback",
// "dependencies" ([{"name", "shader"}]), "subShaders" ([{"tags", "lod", "passes"}]); a pass has
// "name", "tags", "state" (numbers or property names), "program" (a GLSL file of the source
// folder), "variants" (keyword lists; [[]] when absent) and "defines" (names defined in every
// variant of the pass, so that passes sharing a source differ).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderPlatformBlob.h"

class Shader;

namespace shaderpack
{
struct ProgramParameter
{
    std::string name;
    uint32_t type = 0;
    uint32_t rows = 1;
    uint32_t columns = 4;
    bool isMatrix = false;
    uint32_t arraySize = 0;
    uint32_t index = 0;
};

struct ProgramResource
{
    std::string name;
    uint32_t kind = 0;
    uint32_t first = 0;
    uint32_t second = 0;
};

// A constant buffer of a program entry: its members' indices are byte offsets.
struct ProgramConstantBuffer
{
    std::string name;
    uint32_t size = 0;
    std::vector<ProgramParameter> parameters;
};

// One program entry of a platform slice.
struct ProgramEntry
{
    uint32_t programType = 0;
    std::vector<std::string> keywords;
    std::string code;
    uint32_t sourceMask = 0;
    std::vector<std::pair<uint32_t, uint32_t>> bindings;  // source channel, target input
    std::vector<ProgramParameter> parameters;           // the loose group
    std::vector<ProgramConstantBuffer> constantBuffers; // the groups after it
    std::vector<ProgramResource> resources;
};

void AppendProgramEntry(const ProgramEntry& entry, std::vector<uint8_t>& out);
// The decompressed slice: the count, the (offset, length) table, the entries.
std::vector<uint8_t> BuildPlatformTable(const std::vector<std::vector<uint8_t>>& entries);

// The program type of a platform's entries: 6 for OpenGL Core, 4 for OpenGL ES 3, 25 for Vulkan.
uint32_t GetProgramTypeOfPlatform(uint32_t platform);

// What the scan of a GLSL source finds: vertex inputs in order and uniforms.
struct SourceInterface
{
    std::vector<std::pair<std::string, int32_t>> vertexInputs;  // in_* name, channel
    std::vector<ProgramParameter> parameters;
    std::vector<ProgramResource> textures;
};
// False (with an error) when a vertex input is not one of the in_* names.
[[nodiscard]] bool ScanSource(const std::string& source, const std::string& sourceName, SourceInterface& out);

struct PackedShader
{
    SerializedShader serialized;
    ShaderStoredPrograms programs = ShaderStoredPrograms(kMemShader);
};

// False (with an error logged) for a malformed description or a missing source.
[[nodiscard]] bool PackShaderDescription(const std::string& descriptionJson, const std::string& sourceFolder, PackedShader& out);
[[nodiscard]] bool PackShaderFile(const std::string& descriptionPath, const std::string& sourceFolder, PackedShader& out);

// Gives the shader the packed description and programs; `packed` must outlive its writing.
void FillShaderObject(Shader& shader, PackedShader& packed);
// One Shader at local identifier 1, through the engine's writer. The object model must be set up.
[[nodiscard]] bool WritePackedShaderFile(PackedShader& packed, const std::string& outputPath);

// The project's shader source folder (where the descriptions live too).
const char* GetShaderSourceFolder();
}
