/*
 * Turns one variant of a GLSL source into a Vulkan program blob plus the tables that describe its
 * bindings. The source is first rewritten with explicit locations and bindings, then compiled once
 * per stage; each stage's SPIR-V is encoded into the blob and its printed reflection parsed into a
 * StageReflection. Only after both stages succeed are the blob and tables written to the entry,
 * which until then holds the unsupported program. The rewrite and the resource table number
 * samplers from the same SamplerNames list, so their bindings agree.
 */
#include "tools/shaderpack/VulkanProgramCompile.h"
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/vulkan/Smolv.h"
#include "Runtime/Shaders/GpuProgramBlob.h"
#include "Runtime/Shaders/TextureDimension.h"

namespace shaderpack
{
namespace
{
// What differs between the two stages. A stage's position in kVulkanStages also picks its blob
// table entry, its reflection slot and its bit in a binding word, so reordering the array changes
// all three.
struct VulkanStage
{
    // Defined as 1 ahead of the source, so one text can hold both stages under conditionals.
    const char* define;
    const char* extension;
    // Given to the compiler as the name of the default uniform block, then looked up again in the
    // reflection; both uses need the same string.
    const char* blockName;
    uint32_t blockBinding;
};
// In the program blob's stage order: vertex, then fragment.
const VulkanStage kVulkanStages[] = {
    {"VERTEX", "vert", "VertexGlobals", 0},
    {"FRAGMENT", "frag", "FragmentGlobals", 1},
};
const uint32_t kBlobHeaderBytes = 44;
// Binding words: the binding in bits 0-15, the set in bits 16-22, stage i in bit 26 + i.
const uint32_t kStageBitsShift = 26;
// A texture without a sampler of its own.
const uint32_t kNoSampler = 0xFFFFFFu;

// One line of the compiler's reflection: "name: offset N, type X, size S, index I, binding B, ...".
struct ReflectedUniform
{
    // -1 stands for "none" in offset and binding, the same value FieldOf returns for a field that
    // isn't printed.
    int64_t offset = -1;
    int64_t binding = -1;
    int64_t size = 0;
    int64_t type = 0;
};

struct StageReflection
{
    std::map<std::string, ReflectedUniform> uniforms;
    // Stays -1 when the stage's reflection lists no block of the expected name; such a stage gets
    // no constant buffer.
    int64_t blockSize = -1;
};

// Reads the number after "field ", or -1 if the field is absent. Base 0 accepts decimal, signed
// and 0x-prefixed text, and parsing stops at the comma: "size 96, index 0" gives 96 for "size".
int64_t FieldOf(const std::string& line, const char* field)
{
    const std::string key = std::string(field) + " ";
    size_t at = line.find(key);
    if (at == std::string::npos)
        return -1;
    return strtoll(line.c_str() + at + key.size(), nullptr, 0);
}

// The compiler prints GL type enums in hexadecimal without a prefix.
int64_t HexFieldOf(const std::string& line, const char* field)
{
    const std::string key = std::string(field) + " ";
    size_t at = line.find(key);
    if (at == std::string::npos)
        return -1;
    return strtoll(line.c_str() + at + key.size(), nullptr, 16);
}

// The texture dimension of a GL sampler type enum.
uint32_t SamplerDimensionOf(int64_t type)
{
    // Types not listed, including the -1 of a missing field, count as 2D.
    switch (type)
    {
        case 0x8B5F: return kTexDim3D;
        case 0x8B60: return kTexDimCUBE;
        case 0x8DC1: return kTexDim2DArray;
        default: return kTexDim2D;
    }
}

// The "Uniform reflection" and "Uniform block reflection" sections of the compiler's output.
void ParseReflection(const std::string& output, const char* blockName, StageReflection& out)
{
    // A small state machine over the lines: a heading switches the section, and other lines are
    // read by the section they fall in.
    enum Section
    {
        kOther,
        kUniforms,
        kBlocks
    } section = kOther;
    size_t start = 0;
    while (start < output.size())
    {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(start, end - start);
        start = end + 1;
        // The two known headings are tested before the general rule, since they too end in a colon
        // and would otherwise close the section.
        if (line == "Uniform reflection:")
            section = kUniforms;
        else if (line == "Uniform block reflection:")
            section = kBlocks;
        else if (line.empty() || line.back() == ':')
            section = kOther;
        else if (section != kOther)
        {
            const size_t colon = line.find(": ");
            if (colon == std::string::npos)
                continue;
            const std::string name = line.substr(0, colon);
            // The fields are searched without the name, so a uniform whose name contains a field's
            // word can't be mistaken for that field.
            const std::string fields = line.substr(colon);
            if (section == kBlocks)
            {
                // Blocks under other names are passed over; only the stage's default block gives a
                // size.
                if (name == blockName)
                    out.blockSize = FieldOf(fields, "size");
                continue;
            }
            ReflectedUniform& uniform = out.uniforms[name];
            uniform.offset = FieldOf(fields, "offset");
            uniform.binding = FieldOf(fields, "binding");
            uniform.size = FieldOf(fields, "size");
            uniform.type = HexFieldOf(fields, "type");
        }
    }
}

// The set bits stay zero, which means set 0. Binding 3 read by both stages (mask 3) gives 3 | 3 <<
// 26 = 0x0C000003.
uint32_t BindingWord(uint32_t binding, uint32_t stageMask)
{
    return binding | (stageMask << kStageBitsShift);
}

// Overwrites four bytes in little-endian order whatever the host's byte order. The string must
// already reach at + 4, as nothing is grown here.
void PutWord(std::string& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = char(uint8_t(value >> (8 * i)));
}

// The name a scanned parameter has in the source (matrices lose their prefix when scanned).
std::string SourceNameOf(const ProgramParameter& parameter, const std::string& source)
{
    // Reflection reports the names written in the source, so a matrix has to be looked up with its
    // prefix when the source uses it.
    const std::string prefixed = "hlslcc_mtx4x4" + parameter.name;
    if (parameter.isMatrix && source.find(prefixed) != std::string::npos)
        return prefixed;
    return parameter.name;
}

// A sampler name declared under several conditions (a shadow map of three kinds) is one binding.
std::vector<std::string> SamplerNames(const SourceInterface& scanned)
{
    // Keeps the order of first declaration. A sampler's index in this list decides its binding, so
    // sorting it would renumber bindings.
    std::vector<std::string> names;
    for (const ProgramResource& texture : scanned.textures)
        if (std::find(names.begin(), names.end(), texture.name) == names.end())
            names.push_back(texture.name);
    return names;
}

// Splits a line into runs of letters, digits and underscores, dropping punctuation: "uniform
// sampler2D _MainTex;" gives "uniform", "sampler2D", "_MainTex".
std::vector<std::string> WordsOf(const std::string& line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size())
    {
        const char c = line[i];
        // The cast matters for non-ASCII bytes: isalnum is undefined for negative values other
        // than EOF.
        if (isalnum(static_cast<unsigned char>(c)) || c == '_')
        {
            const size_t start = i;
            while (i < line.size() && (isalnum(static_cast<unsigned char>(line[i])) || line[i] == '_'))
                ++i;
            words.push_back(line.substr(start, i - start));
        }
        else
            ++i;
    }
    return words;
}
}

namespace
{
VulkanCompileResult CompileStage(const std::string& text, const VulkanStage& stage, const std::string& sourceName, const std::string& defines,
    std::string& spirv, std::string& report)
{
    // --sdub takes a block name, a set and a binding, which puts the loose uniforms of each stage
    // in its own block. --aml and --amb let the compiler number what the rewrite left without a
    // layout, and -q prints the reflection that ParseReflection reads.
    const std::vector<std::string> options = {"-V", "-R", "--aml", "--amb", "--sdub", stage.blockName, "0", std::to_string(stage.blockBinding), "-q"};
    return CompileGlslStage(text, stage.extension, stage.define, options, sourceName, defines, spirv, report);
}
}

std::string UnsupportedVulkanProgramBlob()
{
    // The vertex stream's table entry reaches past the blob: the device makes an unsupported program.
    std::string blob(kBlobHeaderBytes, '\0');
    // The entry claims 4 bytes from offset 44, ending at 48 in a blob of 44 bytes.
    PutWord(blob, 4, kBlobHeaderBytes);
    PutWord(blob, 8, 4);
    return blob;
}

std::string RewriteSourceForVulkan(const std::string& source, const SourceInterface& scanned)
{
    // CompileVulkanVariant builds this list from the same scan, so index i means the same sampler
    // in both places.
    const std::vector<std::string> samplers = SamplerNames(scanned);
    std::string out;
    out.reserve(source.size() + 256);
    size_t start = 0;
    while (start < source.size())
    {
        size_t end = source.find('\n', start);
        if (end == std::string::npos)
            end = source.size();
        const std::string line = source.substr(start, end - start);
        start = end + 1;
        const std::vector<std::string> words = WordsOf(line);
        std::string layout;
        // The input's name has to be the third word, and its index in the scan becomes its
        // location. Inputs the scan doesn't list, such as the fragment stage's varyings, pass
        // through unchanged.
        if (words.size() >= 3 && words[0] == "in")
            for (size_t i = 0; i < scanned.vertexInputs.size(); ++i)
                if (words[2] == scanned.vertexInputs[i].first)
                    layout = "layout(location = " + std::to_string(i) + ") ";
        if (words.size() >= 3 && words[0] == "uniform")
            for (size_t i = 0; i < samplers.size(); ++i)
                if (words[2] == samplers[i])
                    layout = "layout(set = 0, binding = " + std::to_string(kVulkanFirstSamplerBinding + i) + ") ";
        const size_t indent = line.find_first_not_of(" \t");
        if (!layout.empty() && indent != std::string::npos)
            out += line.substr(0, indent) + layout + line.substr(indent);
        else
            out += line;
        // Every line ends in a newline here, even a last one that had none; lines are never added
        // or removed, so their numbering holds.
        out += '\n';
    }
    return out;
}

VulkanCompileResult CompileVulkanVariant(const std::string& source, const std::string& defines, const SourceInterface& scanned,
    const std::string& sourceName, ProgramEntry& entry)
{
    // Until a variant compiles, its entry is the unsupported program.
    entry.code = UnsupportedVulkanProgramBlob();
    entry.parameters.clear();
    entry.constantBuffers.clear();
    entry.resources.clear();
    const std::vector<std::string> samplers = SamplerNames(scanned);
    // Fourteen samplers starting at binding 2 fill bindings 2 to 15; one more would go beyond that
    // range.
    if (samplers.size() > kVulkanMaxSamplers)
    {
        WarningStringFormat("shaderpack: '%s' declares %u samplers; a Vulkan program holds at most %u", sourceName.c_str(), unsigned(samplers.size()),
            unsigned(kVulkanMaxSamplers));
        return kVulkanSourceRejected;
    }
    const std::string rewritten = RewriteSourceForVulkan(source, scanned);
    std::string blob(kBlobHeaderBytes, '\0');
    StageReflection reflections[2];
    for (size_t s = 0; s < 2; ++s)
    {
        const VulkanStage& stage = kVulkanStages[s];
        // GLSL requires #version before anything but comments and white space, and the stage and
        // variant defines must precede the source that tests them.
        const std::string text = std::string("#version 450\n#define ") + stage.define + " 1\n" + defines + rewritten;
        std::string spirv, report;
        const VulkanCompileResult compiled = CompileStage(text, stage, sourceName, defines, spirv, report);
        // An early return here leaves the entry with the unsupported blob and empty tables, even
        // if the vertex stage had already compiled.
        if (compiled != kVulkanCompiled)
            return compiled;
        ParseReflection(report, stage.blockName, reflections[s]);
        std::vector<uint32_t> words(spirv.size() / 4);
        memcpy(words.data(), spirv.data(), spirv.size());
        dynamic_array<uint8_t> encoded(kMemTempAlloc);
        if (!SmolvEncode(words.data(), spirv.size(), encoded))
        {
            ErrorStringFormat("shaderpack: the SPIR-V of '%s' (%s stage) cannot be encoded", sourceName.c_str(), stage.define);
            return kVulkanToolFailed;
        }
        // The offset is the blob's size before this stage is appended. With 1000 encoded vertex
        // bytes, the vertex entry (bytes 4 and 8) holds 44 and 1000, and the fragment entry (bytes
        // 12 and 16) starts at 1044.
        PutWord(blob, 4 + 8 * s, uint32_t(blob.size()));
        PutWord(blob, 8 + 8 * s, uint32_t(encoded.size()));
        blob.append(reinterpret_cast<const char*>(encoded.data()), encoded.size());
    }
    entry.code = blob;

    // Each stage's block holds what that stage reads, at the offsets its own layout gave.
    entry.parameters.clear();
    entry.constantBuffers.clear();
    entry.resources.clear();
    for (size_t s = 0; s < 2; ++s)
    {
        const StageReflection& reflection = reflections[s];
        if (reflection.blockSize <= 0)
            continue;
        ProgramConstantBuffer buffer;
        buffer.name = kVulkanStages[s].blockName;
        buffer.size = uint32_t(reflection.blockSize);
        for (const ProgramParameter& parameter : scanned.parameters)
        {
            auto found = reflection.uniforms.find(SourceNameOf(parameter, source));
            // A uniform belongs to the block only if it has an offset and no binding of its own;
            // one this stage doesn't report is skipped, so a parameter may appear in one buffer,
            // both or neither.
            if (found == reflection.uniforms.end() || found->second.offset < 0 || found->second.binding >= 0)
                continue;
            // A copy, because the same parameter can sit at a different offset in the other
            // stage's block.
            ProgramParameter placed = parameter;
            placed.index = uint32_t(found->second.offset);
            buffer.parameters.push_back(placed);
        }
        if (buffer.parameters.empty())
            continue;
        // The fragment buffer, binding 1 with mask 2, gets the word 0x08000001.
        entry.resources.push_back(ProgramResource{buffer.name, kGpuProgramBlobConstantBufferBinding, BindingWord(kVulkanStages[s].blockBinding, 1u << s), 0});
        entry.constantBuffers.push_back(buffer);
    }
    for (size_t i = 0; i < samplers.size(); ++i)
    {
        uint32_t stages = 0;
        int64_t type = 0;
        for (size_t s = 0; s < 2; ++s)
        {
            auto found = reflections[s].uniforms.find(samplers[i]);
            if (found != reflections[s].uniforms.end() && found->second.binding >= 0)
            {
                stages |= 1u << s;
                type = found->second.type;
            }
        }
        // A sampler no stage reads has no binding in the modules: the layout leaves it out.
        if (stages == 0)
            continue;
        // The index i counts skipped samplers too, matching the numbers written into the source.
        // The third sampler, read by the fragment stage alone, gets 4 | 2 << 26 = 0x08000004.
        const uint32_t word = BindingWord(kVulkanFirstSamplerBinding + uint32_t(i), stages);
        // The last field keeps the texture dimension in its low 8 bits and the sampler number,
        // here kNoSampler, in the 24 above.
        entry.resources.push_back(ProgramResource{samplers[i], kGpuProgramBlobTexture, word, (kNoSampler << 8) | SamplerDimensionOf(type)});
    }
    return kVulkanCompiled;
}
}
