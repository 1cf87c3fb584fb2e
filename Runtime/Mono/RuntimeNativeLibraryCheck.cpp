#include "Runtime/Mono/RuntimeNativeLibraryCheck.h"
#include <sys/stat.h>
#include <cstdio>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Paths/PathText.h"

namespace
{
// The configuration is a few kilobytes; a larger file is not one.
const size_t kMaxConfigBytes = 1 << 20;
const char kLibraryFolderVariable[] = "$mono_libdir";

core::string AttributeOf(const core::string& tag, const char* name)
{
    core::string key = core::string(" ") + name + "=\"";
    size_t at = tag.find(key);
    if (at == core::string::npos)
        return core::string();
    size_t start = at + key.size();
    size_t end = tag.find('"', start);
    return end == core::string::npos ? core::string() : tag.substr(start, end - start);
}

// A mapping for another system ("osx", "windows") is not this one's; "!windows" and the like are.
bool AppliesHere(const core::string& os)
{
    return os.empty() || os[0] == '!' || os.find("linux") != core::string::npos;
}

bool ReadConfig(const core::string& path, core::string& text)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    char buffer[4096];
    size_t read;
    while ((read = fread(buffer, 1, sizeof(buffer), file)) > 0 && text.size() < kMaxConfigBytes)
        text.append(buffer, read);
    fclose(file);
    return true;
}
}

core::string FindRuntimeLibraryMapping(const core::string& configText, const char* dll, const core::string& libraryFolder)
{
    for (size_t start = configText.find("<dllmap"); start != core::string::npos; start = configText.find("<dllmap", start + 1))
    {
        size_t end = configText.find('>', start);
        if (end == core::string::npos)
            break;
        // A leading space lets the attribute search match the first attribute too.
        core::string tag = core::string(" ") + configText.substr(start + 7, end - start - 7);
        if (AttributeOf(tag, "dll") != dll || !AppliesHere(AttributeOf(tag, "os")))
            continue;
        core::string target = AttributeOf(tag, "target");
        size_t variable = target.find(kLibraryFolderVariable);
        if (variable != core::string::npos)
            target.replace(variable, sizeof(kLibraryFolderVariable) - 1, libraryFolder.c_str(), libraryFolder.size());
        return target;
    }
    return core::string();
}

namespace
{
// The class library's own native libraries (Debian's mono-runtime-common ships them), each with
// what a script loses without it.
struct ClassLibraryNativeLibrary
{
    const char* dll;
    const char* serves;
};
const ClassLibraryNativeLibrary kClassLibraryNativeLibraries[] = {
    {"System.Native", "number formatting, files and sockets"},
    {"MonoPosixHelper", "compression streams"},
    {"System.Net.Security.Native", "network authentication"},
    {"libmono-btls-shared", "TLS connections"},
};
}

void CheckRuntimeNativeLibraries(const core::string& configDirectory, const core::string& assemblyDirectory)
{
    core::string text;
    if (!ReadConfig(JoinPath(JoinPath(configDirectory, core::string("mono")), core::string("config")), text))
        return;
    // The runtime looks for its own libraries in "lib" beside the assembly folder.
    core::string libraryFolder = JoinPath(assemblyDirectory, core::string("../lib"));
    for (const ClassLibraryNativeLibrary& library : kClassLibraryNativeLibraries)
    {
        core::string target = FindRuntimeLibraryMapping(text, library.dll, libraryFolder);
        struct stat info;
        if (target.empty() || stat(target.c_str(), &info) == 0)
            continue;
        core::string message = core::string("The scripting runtime's native library ") + target + " is missing: " + library.serves +
            " will fail in scripts (install mono-runtime-common)";
        ErrorString(message.c_str());
    }
}
