#pragma once
// Program blobs for tests: GLSL compiled to SPIR-V by glslangValidator (Vulkan rules, bindings
// and locations mapped automatically) through the packer's cached stage compile, encoded stage by
// stage into the stored blob layout.
#include <cstdint>
#include <string>
#include <vector>

// The SPIR-V of one stage ("vert", "frag", ...); empty (with a test failure) when it did not compile.
std::vector<uint32_t> CompileGlslToSpirv(const std::string& stage, const std::string& source);
struct ProjectShaderStage
{
    std::string name;   // the source's name and the stage's extension, "Clear.frag"
    std::vector<uint32_t> spirv;
};
// The project's shader sources compiled for Vulkan, both stages of each: the first `limit` that compile.
std::vector<ProjectShaderStage> CompileProjectShaders(size_t limit);

// Flags word, then the five stage streams (empty: absent); streams are encoded here.
std::vector<uint8_t> MakeProgramBlob(uint32_t flags, const std::vector<std::vector<uint32_t>>& stages);
// Rewrites the offset (or size) word of a stage's table entry.
void SetStageTableWord(std::vector<uint8_t>& blob, int stage, bool sizeWord, uint32_t value);

// Text as program creation reads specialization expressions: Base64 with "+", "/", "=" and "X"
// written as "XA", "XB", "XC" and "XX".
std::string EscapedBase64(const std::string& text);

// Reads the position (location 0) and the colour (location 1); the colour is scaled so the
// default white shows as (0.5, 1, 0.25, 1).
extern const char kScaledColorVertexSource[];
extern const char kScaledColorFragmentSource[];
