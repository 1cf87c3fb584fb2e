/*
 * Turns GLSL into the SPIR-V and program blobs that tests feed to the device code. Both public
 * compile functions go through one helper, but they treat failure differently: a single source
 * that fails to compile fails the test, while a project shader stage that fails is passed over.
 * The blob builder encodes each stage's words and records where they landed in a table at the
 * front, which another function can overwrite word by word.
 */
#include "Runtime/GfxDevice/vulkan/Tests/VulkanProgramBlobs.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include "Runtime/GfxDevice/vulkan/Smolv.h"
#include "tools/shaderpack/GlslStageCompile.h"

namespace
{
// Vulkan rules, default uniforms allowed, bindings and locations mapped automatically.
const std::vector<std::string> kStageOptions = {"-V", "-R", "--aml", "--amb"};

// True only when the compiler succeeded and gave at least one word; on failure the words are empty
// and the report is for the caller to show.
bool CompileStage(const std::string& stage, const std::string& source, const std::string& sourceName, std::vector<uint32_t>& words, std::string& report)
{
    std::string spirv;
    words.clear();
    if (shaderpack::CompileGlslStage(source, stage.c_str(), stage.c_str(), kStageOptions, sourceName, std::string(), spirv, report) != shaderpack::kVulkanCompiled)
        return false;
    // SPIR-V is a stream of 32-bit words, so 20 bytes become 5 words.
    words.resize(spirv.size() / 4);
    memcpy(words.data(), spirv.data(), words.size() * 4);
    return !words.empty();
}

// Names without their suffix, "Clear.glsl" giving "Clear"; a missing folder gives an empty list.
std::vector<std::string> ProjectShaderSources()
{
    std::vector<std::string> names;
    DIR* folder = opendir(TOVAN_PROJECT_SHADER_SOURCES);
    if (folder == nullptr)
        return names;
    while (const dirent* entry = readdir(folder))
    {
        const std::string name = entry->d_name;
        // A file called just ".glsl" has no name left and is skipped.
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".glsl") == 0)
            names.push_back(name.substr(0, name.size() - 5));
    }
    closedir(folder);
    // readdir promises no order; sorting lets a limit pick the same shaders on every run.
    std::sort(names.begin(), names.end());
    return names;
}
}

std::vector<uint32_t> CompileGlslToSpirv(const std::string& stage, const std::string& source)
{
    std::vector<uint32_t> words;
    std::string report;
    if (!CompileStage(stage, source, "test source", words, report))
        ADD_FAILURE() << "glslangValidator failed on\n" << source << "\n" << report;
    return words;
}

// The limit counts stages, not sources: a limit of 3 can end after the vertex stage of the second
// source. Fewer come back when not enough compile.
std::vector<ProjectShaderStage> CompileProjectShaders(size_t limit)
{
    struct Stage
    {
        const char* define;
        const char* extension;
    };
    // Each source holds both stages; the define put in front of its text selects one.
    const Stage kStages[] = {{"VERTEX", "vert"}, {"FRAGMENT", "frag"}};
    std::vector<ProjectShaderStage> made;
    for (const std::string& name : ProjectShaderSources())
    {
        std::ifstream file(std::string(TOVAN_PROJECT_SHADER_SOURCES) + "/" + name + ".glsl");
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        for (const Stage& stage : kStages)
        {
            ProjectShaderStage compiled;
            compiled.name = name + "." + stage.extension;
            std::string report;
            // A source written for one stage only is left out, as the packer leaves it out.
            if (!CompileStage(stage.extension, "#version 450\n#define " + std::string(stage.define) + " 1\n" + text, compiled.name, compiled.spirv, report))
                continue;
            made.push_back(std::move(compiled));
            if (made.size() >= limit)
                return made;
        }
    }
    return made;
}

// The header is 44 bytes: 4 for the flags and 8 for each of five stages, an offset and a size.
// Offsets count from the start of the blob, so a first stream of 100 encoded bytes gets offset 44
// and size 100, and the next starts at 144.
std::vector<uint8_t> MakeProgramBlob(uint32_t flags, const std::vector<std::vector<uint32_t>>& stages)
{
    std::vector<uint8_t> blob(44, 0);
    memcpy(blob.data(), &flags, 4);
    for (size_t i = 0; i < stages.size() && i < 5; ++i)
    {
        // The table entry keeps its zeros, which marks the stage as absent.
        if (stages[i].empty())
            continue;
        dynamic_array<uint8_t> encoded(kMemTempAlloc);
        EXPECT_TRUE(SmolvEncode(stages[i].data(), stages[i].size() * 4, encoded));
        // Taken before the stream is appended, while the blob's size is still the stream's start.
        const uint32_t offset = uint32_t(blob.size());
        const uint32_t size = uint32_t(encoded.size());
        memcpy(blob.data() + 4 + 8 * i, &offset, 4);
        memcpy(blob.data() + 8 + 8 * i, &size, 4);
        blob.insert(blob.end(), encoded.begin(), encoded.end());
    }
    return blob;
}

// The size word of stage 2 is at byte 4 + 16 + 4 = 24. The stage must be 0 to 4, and the value
// goes in unchecked, so a table can be made to disagree with its streams.
void SetStageTableWord(std::vector<uint8_t>& blob, int stage, bool sizeWord, uint32_t value)
{
    memcpy(blob.data() + 4 + 8 * stage + (sizeWord ? 4 : 0), &value, 4);
}

std::string EscapedBase64(const std::string& text)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string plain;
    for (size_t i = 0; i < text.size(); i += 3)
    {
        // Going through uint8_t keeps bytes of 0x80 and above from being sign-extended over the
        // rest of the group.
        uint32_t group = uint32_t(uint8_t(text[i])) << 16;
        if (i + 1 < text.size())
            group |= uint32_t(uint8_t(text[i + 1])) << 8;
        if (i + 2 < text.size())
            group |= uint32_t(uint8_t(text[i + 2]));
        plain += kAlphabet[(group >> 18) & 63];
        plain += kAlphabet[(group >> 12) & 63];
        // Missing input bytes become padding: "M" encodes as "TQ==", which leaves here as
        // "TQXCXC".
        plain += i + 1 < text.size() ? kAlphabet[(group >> 6) & 63] : '=';
        plain += i + 2 < text.size() ? kAlphabet[group & 63] : '=';
    }
    std::string escaped;
    for (char c : plain)
    {
        // X introduces the escapes, so a plain X must be doubled to stay readable.
        if (c == '+')
            escaped += "XA";
        else if (c == '/')
            escaped += "XB";
        else if (c == '=')
            escaped += "XC";
        else if (c == 'X')
            escaped += "XX";
        else
            escaped += c;
    }
    return escaped;
}

const char kScaledColorVertexSource[] =
    "#version 450\n"
    "layout(location = 0) in vec3 position;\n"
    "layout(location = 1) in vec4 color;\n"
    "layout(location = 0) out vec4 vertexColor;\n"
    "void main() { vertexColor = color; gl_Position = vec4(position, 1.0); }\n";
const char kScaledColorFragmentSource[] =
    "#version 450\n"
    "layout(location = 0) in vec4 vertexColor;\n"
    "layout(location = 0) out vec4 target;\n"
    "void main() { target = vertexColor * vec4(0.5, 1.0, 0.25, 1.0); }\n";
