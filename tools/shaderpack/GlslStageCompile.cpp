/*
 * Compiles one stage of GLSL to SPIR-V with an external compiler, behind a disk cache keyed by
 * content. A call hashes its options and text and returns a well-formed stored result if there is
 * one. Otherwise it writes the text into a scratch folder, spawns the compiler there and reads
 * back the module and the log. Only accepted modules are stored, so a rejected source is compiled
 * again on the next call.
 */
#include "tools/shaderpack/GlslStageCompile.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <xxhash.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "Runtime/Core/Logging/LogAssert.h"

extern char** environ;

namespace shaderpack
{
namespace
{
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
    // fclose writes out what is still buffered, so its result counts as much as that of fwrite. It
    // stands first in the expression so that the file is closed even after a short write.
    return fclose(file) == 0 && ok;
}

// Runs the compiler with its output into logPath; its exit status, or -1 when it could not run.
int RunCompiler(const std::vector<std::string>& arguments, const std::string& logPath)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output is opened onto the log first and standard error is then duplicated from it.
    // In that order both share one file position, and their lines do not overwrite each other.
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    // The array borrows the strings' own storage, so arguments must outlive the spawn. The null
    // pointer pushed afterwards ends the list.
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    // A signal can interrupt the wait while the child is still running, so EINTR means waiting
    // again.
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    // A compiler ended by a signal has no exit status and counts as one that could not run.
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
        // mkdtemp replaces the six X characters in place, so it needs a writable, terminated
        // buffer. When it fails, m_Path stays empty, which is what IsValid reports.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) != nullptr)
            m_Path = buffer.data();
    }
    ~ScratchFolder()
    {
        // The files go first, because rmdir removes only an empty folder. Names whose file was
        // never created just make unlink fail, which is ignored.
        for (const std::string& file : m_Files)
            unlink(file.c_str());
        if (!m_Path.empty())
            rmdir(m_Path.c_str());
    }
    bool IsValid() const { return !m_Path.empty(); }
    // Registers a name for removal without creating the file. Whatever is written into the folder
    // has to be named through here, or the folder would outlive the object.
    std::string File(const std::string& name)
    {
        m_Files.push_back(m_Path + "/" + name);
        return m_Files.back();
    }

private:
    std::string m_Path;
    std::vector<std::string> m_Files;
};
}

namespace
{
std::string CompileCacheFolder()
{
    // A variable that is set wins over the build's folder even when it is empty, and an empty
    // folder name switches the cache off.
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
    // The terminator is hashed along with each argument, so that {"ab", "c"} and {"a", "bc"} give
    // different keys.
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
    // 20 bytes is the five-word header that a SPIR-V module starts with. The last test catches a
    // file shorter than it claims: one of 24 bytes can hold a module of 20 at most. The
    // subtraction cannot wrap, as at least 4 bytes were read.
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
    const uint32_t size = uint32_t(spirv.size());
    memcpy(&bytes[0], &size, 4);
    bytes += spirv;
    bytes += report;
    // The temporary file sits beside its target, so the rename stays within one file system and
    // replaces the target in one step.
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
        // The key does not cover the stage, so the extension tells apart two stages compiled from
        // the same text and options.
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
    // The scratch paths differ from run to run. They are added here, outside the options that were
    // hashed, so the key stays the same.
    arguments.insert(arguments.end(), {"-o", output, input});
    const int status = RunCompiler(arguments, log);
    (void)ReadFileBytes(log, report);
    if (status < 0 || status == 127)
    {
        ErrorStringFormat("shaderpack: the SPIR-V compiler '%s' cannot be run (install glslang-tools)", GetGlslangValidatorPath());
        return kVulkanToolFailed;
    }
    // The output is checked even after a clean exit, so callers can rely on whole words and a
    // complete header.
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
        // Storing is optional: when the folder or file cannot be written the compile still
        // succeeds, and the next call merely runs the compiler again.
        WriteCachedCompile(cachePath, spirv, report);
    }
    return kVulkanCompiled;
}

const char* GetGlslangValidatorPath()
{
#ifdef TOVAN_GLSLANG_VALIDATOR
    return TOVAN_GLSLANG_VALIDATOR;
#else
    return "glslangValidator";
#endif
}
}
