#include "Runtime/GfxDevice/vulkan/Tests/VulkanProgramBlobs.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include "Runtime/GfxDevice/vulkan/Smolv.h"

namespace
{
std::string TemporaryFolder()
{
    char pattern[] = "/tmp/vkprogramXXXXXX";
    const char* made = mkdtemp(pattern);
    return made != nullptr ? made : "/tmp";
}
}

std::vector<uint32_t> ReadSpirvFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<uint32_t> words(bytes.size() / 4);
    if (!words.empty())
        memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

std::vector<uint32_t> CompileGlslToSpirv(const std::string& stage, const std::string& source)
{
    const std::string folder = TemporaryFolder();
    const std::string input = folder + "/shader." + stage;
    const std::string output = folder + "/shader.spv";
    std::ofstream(input) << source;
    const std::string command = "glslangValidator -V -R --aml --amb -o " + output + " " + input + " > " + folder + "/log.txt 2>&1";
    const int status = std::system(command.c_str());
    std::vector<uint32_t> words = status == 0 ? ReadSpirvFile(output) : std::vector<uint32_t>();
    if (words.empty())
    {
        std::ifstream log(folder + "/log.txt");
        ADD_FAILURE() << "glslangValidator failed on\n" << source << "\n" << std::string((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    }
    std::system(("rm -rf " + folder).c_str());
    return words;
}

std::vector<std::string> CompileProjectShaders(const std::string& folder, size_t limit)
{
    const std::string command = std::string("bash ") + TOVAN_VULKAN_SPIRV_SOURCES + "/compile-project-shaders.sh " + TOVAN_PROJECT_SHADER_SOURCES + " " + folder +
                                " " + std::to_string(limit);
    std::vector<std::string> paths;
    FILE* list = popen(command.c_str(), "r");
    if (list == nullptr)
        return paths;
    char line[4096];
    while (fgets(line, sizeof(line), list) != nullptr)
    {
        std::string path(line);
        while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
            path.pop_back();
        if (!path.empty())
            paths.push_back(path);
    }
    pclose(list);
    return paths;
}

std::vector<uint8_t> MakeProgramBlob(uint32_t flags, const std::vector<std::vector<uint32_t>>& stages)
{
    std::vector<uint8_t> blob(44, 0);
    memcpy(blob.data(), &flags, 4);
    for (size_t i = 0; i < stages.size() && i < 5; ++i)
    {
        if (stages[i].empty())
            continue;
        dynamic_array<uint8_t> encoded(kMemTempAlloc);
        EXPECT_TRUE(SmolvEncode(stages[i].data(), stages[i].size() * 4, encoded));
        const uint32_t offset = uint32_t(blob.size());
        const uint32_t size = uint32_t(encoded.size());
        memcpy(blob.data() + 4 + 8 * i, &offset, 4);
        memcpy(blob.data() + 8 + 8 * i, &size, 4);
        blob.insert(blob.end(), encoded.begin(), encoded.end());
    }
    return blob;
}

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
        uint32_t group = uint32_t(uint8_t(text[i])) << 16;
        if (i + 1 < text.size())
            group |= uint32_t(uint8_t(text[i + 1])) << 8;
        if (i + 2 < text.size())
            group |= uint32_t(uint8_t(text[i + 2]));
        plain += kAlphabet[(group >> 18) & 63];
        plain += kAlphabet[(group >> 12) & 63];
        plain += i + 1 < text.size() ? kAlphabet[(group >> 6) & 63] : '=';
        plain += i + 2 < text.size() ? kAlphabet[group & 63] : '=';
    }
    std::string escaped;
    for (char c : plain)
    {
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
