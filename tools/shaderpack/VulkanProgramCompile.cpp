#include "tools/shaderpack/VulkanProgramCompile.h"
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <vector>
#include <xxhash.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/vulkan/Smolv.h"
#include "Runtime/Shaders/GpuProgramBlob.h"
#include "Runtime/Shaders/TextureDimension.h"

extern char** environ;

namespace shaderpack
{
namespace
{
struct VulkanStage
{
    const char* define;
    const char* extension;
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
    int64_t offset = -1;
    int64_t binding = -1;
    int64_t size = 0;
    int64_t type = 0;
};

struct StageReflection
{
    std::map<std::string, ReflectedUniform> uniforms;
    int64_t blockSize = -1;
};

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
            const std::string fields = line.substr(colon);
            if (section == kBlocks)
            {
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

bool ReadFileBytes(const std::string& path, std::string& out)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    char buffer[65536];
    size_t n;
    out.clear();
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0)
        out.append(buffer, n);
    const bool ok = ferror(file) == 0;
    fclose(file);
    return ok;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && ok;
}

// Runs the compiler with its output into logPath; its exit status, or -1 when it could not run.
int RunCompiler(const std::vector<std::string>& arguments, const std::string& logPath)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    if (!WIFEXITED(status))
        return -1;
    // posix_spawnp reports a missing program through the child's exit status 127.
    return WEXITSTATUS(status);
}

// A temporary folder for one variant's files, removed with everything in it.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/shaderpack-vk-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) != nullptr)
            m_Path = buffer.data();
    }
    ~ScratchFolder()
    {
        for (const std::string& file : m_Files)
            unlink(file.c_str());
        if (!m_Path.empty())
            rmdir(m_Path.c_str());
    }
    bool IsValid() const { return !m_Path.empty(); }
    std::string File(const std::string& name)
    {
        m_Files.push_back(m_Path + "/" + name);
        return m_Files.back();
    }

private:
    std::string m_Path;
    std::vector<std::string> m_Files;
};

uint32_t BindingWord(uint32_t binding, uint32_t stageMask)
{
    return binding | (stageMask << kStageBitsShift);
}

void PutWord(std::string& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = char(uint8_t(value >> (8 * i)));
}

// The name a scanned parameter has in the source (matrices lose their prefix when scanned).
std::string SourceNameOf(const ProgramParameter& parameter, const std::string& source)
{
    const std::string prefixed = "hlslcc_mtx4x4" + parameter.name;
    if (parameter.isMatrix && source.find(prefixed) != std::string::npos)
        return prefixed;
    return parameter.name;
}

// A sampler name declared under several conditions (a shadow map of three kinds) is one binding.
std::vector<std::string> SamplerNames(const SourceInterface& scanned)
{
    std::vector<std::string> names;
    for (const ProgramResource& texture : scanned.textures)
        if (std::find(names.begin(), names.end(), texture.name) == names.end())
            names.push_back(texture.name);
    return names;
}

std::vector<std::string> WordsOf(const std::string& line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size())
    {
        const char c = line[i];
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
std::string CompileCacheFolder()
{
    const char* folder = getenv("TOVAN_SHADERPACK_CACHE");
    if (folder != nullptr)
        return folder;
#ifdef TOVAN_SHADERPACK_CACHE_FOLDER
    return TOVAN_SHADERPACK_CACHE_FOLDER;
#else
    return std::string();
#endif
}

// The cache key: the compiler (its path, size and time) and everything it is given.
uint64_t CompileKey(const std::vector<std::string>& arguments, const std::string& text)
{
    XXH64_state_t* state = XXH64_createState();
    XXH64_reset(state, 0);
    struct stat compiler = {};
    (void)stat(GetGlslangValidatorPath(), &compiler);
    const int64_t identity[2] = {int64_t(compiler.st_size), int64_t(compiler.st_mtime)};
    XXH64_update(state, identity, sizeof(identity));
    for (const std::string& argument : arguments)
        XXH64_update(state, argument.c_str(), argument.size() + 1);
    XXH64_update(state, text.data(), text.size());
    const uint64_t key = XXH64_digest(state);
    XXH64_freeState(state);
    return key;
}

// A cached compile: the SPIR-V's size, the SPIR-V, the compiler's report.
bool ReadCachedCompile(const std::string& path, std::string& spirv, std::string& report)
{
    std::string bytes;
    if (!ReadFileBytes(path, bytes) || bytes.size() < 4)
        return false;
    uint32_t size = 0;
    memcpy(&size, bytes.data(), 4);
    if (size < 20 || size % 4 != 0 || size > bytes.size() - 4)
        return false;
    spirv.assign(bytes, 4, size);
    report.assign(bytes, 4 + size, std::string::npos);
    return true;
}

// Written under a name of its own, then renamed: packers running at once never read half a file.
void WriteCachedCompile(const std::string& path, const std::string& spirv, const std::string& report)
{
    std::string bytes(4, '\0');
    PutWord(bytes, 0, uint32_t(spirv.size()));
    bytes += spirv;
    bytes += report;
    const std::string temporary = path + "." + std::to_string(getpid()) + ".tmp";
    if (WriteFileBytes(temporary, bytes))
        rename(temporary.c_str(), path.c_str());
    else
        unlink(temporary.c_str());
}

}

VulkanCompileResult CompileGlslStage(const std::string& text, const char* extension, const char* stageName, const std::vector<std::string>& options,
    const std::string& sourceName, const std::string& defines, std::string& spirv, std::string& report)
{
    const std::string cacheFolder = CompileCacheFolder();
    std::string cachePath;
    if (!cacheFolder.empty())
    {
        char name[32];
        snprintf(name, sizeof(name), "%016llx.%s", static_cast<unsigned long long>(CompileKey(options, text)), extension);
        cachePath = cacheFolder + "/" + name;
        if (ReadCachedCompile(cachePath, spirv, report))
            return kVulkanCompiled;
    }
    ScratchFolder scratch;
    if (!scratch.IsValid())
    {
        ErrorString("shaderpack: no temporary folder for the Vulkan compiles");
        return kVulkanToolFailed;
    }
    const std::string input = scratch.File(std::string("shader.") + extension);
    const std::string output = scratch.File(std::string("shader.") + extension + ".spv");
    const std::string log = scratch.File(std::string("shader.") + extension + ".log");
    if (!WriteFileBytes(input, text))
    {
        ErrorStringFormat("shaderpack: the Vulkan compile of '%s' cannot write its input", sourceName.c_str());
        return kVulkanToolFailed;
    }
    std::vector<std::string> arguments = {GetGlslangValidatorPath()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {"-o", output, input});
    const int status = RunCompiler(arguments, log);
    (void)ReadFileBytes(log, report);
    if (status < 0 || status == 127)
    {
        ErrorStringFormat("shaderpack: the SPIR-V compiler '%s' cannot be run (install glslang-tools)", GetGlslangValidatorPath());
        return kVulkanToolFailed;
    }
    if (status != 0 || !ReadFileBytes(output, spirv) || spirv.size() < 20 || spirv.size() % 4 != 0)
    {
        // As a GL source that does not compile is only found out by the device, the shader is
        // still packed: its Vulkan programs are then unsupported and the error shader stands in.
        WarningStringFormat("shaderpack: '%s' does not compile for Vulkan (%s stage, defines:\n%s):\n%s", sourceName.c_str(), stageName,
            defines.c_str(), report.c_str());
        return kVulkanSourceRejected;
    }
    if (!cachePath.empty())
    {
        (void)mkdir(cacheFolder.c_str(), 0755);
        WriteCachedCompile(cachePath, spirv, report);
    }
    return kVulkanCompiled;
}

namespace
{
VulkanCompileResult CompileStage(const std::string& text, const VulkanStage& stage, const std::string& sourceName, const std::string& defines,
    std::string& spirv, std::string& report)
{
    const std::vector<std::string> options = {"-V", "-R", "--aml", "--amb", "--sdub", stage.blockName, "0", std::to_string(stage.blockBinding), "-q"};
    return CompileGlslStage(text, stage.extension, stage.define, options, sourceName, defines, spirv, report);
}
}

std::string UnsupportedVulkanProgramBlob()
{
    // The vertex stream's table entry reaches past the blob: the device makes an unsupported program.
    std::string blob(kBlobHeaderBytes, '\0');
    PutWord(blob, 4, kBlobHeaderBytes);
    PutWord(blob, 8, 4);
    return blob;
}

const char* GetGlslangValidatorPath()
{
#ifdef TOVAN_GLSLANG_VALIDATOR
    return TOVAN_GLSLANG_VALIDATOR;
#else
    return "glslangValidator";
#endif
}

std::string RewriteSourceForVulkan(const std::string& source, const SourceInterface& scanned)
{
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
        const std::string text = std::string("#version 450\n#define ") + stage.define + " 1\n" + defines + rewritten;
        std::string spirv, report;
        const VulkanCompileResult compiled = CompileStage(text, stage, sourceName, defines, spirv, report);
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
            if (found == reflection.uniforms.end() || found->second.offset < 0 || found->second.binding >= 0)
                continue;
            ProgramParameter placed = parameter;
            placed.index = uint32_t(found->second.offset);
            buffer.parameters.push_back(placed);
        }
        if (buffer.parameters.empty())
            continue;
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
        const uint32_t word = BindingWord(kVulkanFirstSamplerBinding + uint32_t(i), stages);
        entry.resources.push_back(ProgramResource{samplers[i], kGpuProgramBlobTexture, word, (kNoSampler << 8) | SamplerDimensionOf(type)});
    }
    return kVulkanCompiled;
}
}
