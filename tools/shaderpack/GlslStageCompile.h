#pragma once
// One GLSL stage compiled to SPIR-V by glslangValidator, started with an argument list (no shell),
// its output kept in a cache folder keyed by the compiler and everything it is given. The packer
// and the Vulkan device's tests compile through it alike.
#include <string>
#include <vector>

namespace shaderpack
{
enum VulkanCompileResult
{
    kVulkanCompiled,
    // The source does not compile for Vulkan (a warning names it and the stage): the entry holds
    // the unsupported program, so the device falls back as for a GL source that does not compile.
    kVulkanSourceRejected,
    // The compiler could not be run or its output not stored (an error says why).
    kVulkanToolFailed,
};

// One stage's text ("vert", "frag", "comp" the stage's file extension, stageName for messages)
// compiled by glslangValidator with the options (the input and output are added) into SPIR-V and
// the compiler's report. Compiles are kept in the cache folder (TOVAN_SHADERPACK_CACHE, else the
// build's own) by content, so sources compiled again do not run the compiler again.
[[nodiscard]] VulkanCompileResult CompileGlslStage(const std::string& text, const char* extension, const char* stageName,
    const std::vector<std::string>& options, const std::string& sourceName, const std::string& defines, std::string& spirv, std::string& report);

// Where the compiler is looked for ("glslangValidator" on the search path unless the build named one).
const char* GetGlslangValidatorPath();
}
