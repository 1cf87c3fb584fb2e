#pragma once
// The packer's compute shaders: a description (JSON) and the GLSL 430 kernel sources it names
// become one ComputeShader.
//
// Description: "name", "kernels" ([{"name", "program", "defines"}], "program" a GLSL file of the
// source folder, the optional "defines" written as #define lines after its version line, so that
// kernels may share one source) and "variants" ([{"renderer", "level"}]; by default one for OpenGL Core, renderer 17, at
// level 12). Every variant holds every kernel. The OpenGL device finds a kernel's constant
// buffers, uniforms and bindings in its linked program, so the stored lists stay empty and are
// marked unresolved.
//
// Each shader also gets a variant for the Vulkan renderer (21), whether or not "variants" lists
// it: each kernel's source compiled by glslangValidator to SPIR-V (its loose uniforms gathered
// into the constant buffer "ComputeGlobals" in set 1), stored as the kernel's code, with its
// constant buffers, textures, storage buffers and images named from the module and marked
// resolved. A kernel that does not compile for Vulkan is stored without code (with a warning);
// a compiler that cannot be run fails the pack.
#include <string>

class ComputeShader;

namespace shaderpack
{
// Whether a description is a compute shader's (it lists "kernels").
bool IsComputeShaderDescription(const std::string& descriptionJson);
// False (with an error logged) for a malformed description or a missing source.
[[nodiscard]] bool PackComputeShaderDescription(const std::string& descriptionJson, const std::string& sourceFolder, ComputeShader& out);
// The same for a description file; false also when the file cannot be read.
[[nodiscard]] bool PackComputeShaderDescriptionFile(const std::string& descriptionPath, const std::string& sourceFolder, ComputeShader& out);
// Packs the description file and writes one ComputeShader at local identifier 1 through the
// engine's writer. The object model and the persistent manager must be set up.
[[nodiscard]] bool PackComputeShaderFile(const std::string& descriptionPath, const std::string& sourceFolder, const std::string& outputPath);
}
