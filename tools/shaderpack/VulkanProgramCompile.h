#pragma once
// The packer's Vulkan programs: one variant of a project GLSL source compiled per stage by
// glslangValidator (Vulkan rules with default uniforms allowed) to SPIR-V, its reflection read for
// the parameter tables, and both stages stored SMOL-V encoded in the Vulkan program blob.
//
// Bindings, all in set 0: the vertex stage's loose uniforms form the constant buffer
// "VertexGlobals" at binding 0, the fragment stage's "FragmentGlobals" at binding 1 (each stage
// lays its own block out), and the n-th sampler the source declares sits at binding 2 + n. Vertex
// input n takes location n, so the channel bindings of the GL entries hold unchanged.
#include <string>
#include <vector>
#include "tools/shaderpack/GlslStageCompile.h"
#include "tools/shaderpack/ShaderPack.h"

namespace shaderpack
{
// The first binding of the samplers, and how many a source may declare.
const uint32_t kVulkanFirstSamplerBinding = 2;
const uint32_t kVulkanMaxSamplers = 14;

// The source as compiled for Vulkan: explicit locations on the vertex inputs and explicit
// bindings on the samplers, every other line unchanged.
std::string RewriteSourceForVulkan(const std::string& source, const SourceInterface& scanned);

// Fills entry's code (the program blob), its constant buffers and resources. `defines` are the
// variant's #define lines.
[[nodiscard]] VulkanCompileResult CompileVulkanVariant(const std::string& source, const std::string& defines, const SourceInterface& scanned,
    const std::string& sourceName, ProgramEntry& entry);

// A program blob the Vulkan device answers with an unsupported program.
std::string UnsupportedVulkanProgramBlob();
}
