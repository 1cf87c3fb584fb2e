#include "Runtime/Mono/ScriptImportLibraryCheck.h"
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/LibraryFileCheck.h"
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Core/Strings/StringCompare.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"

namespace
{
// The metadata table of the module references: one row per native library the assembly's
// methods import, its only column the library's name.
const int kModuleReferenceTable = 26;
const unsigned kModuleReferenceNameColumn = 0;
// The name the runtime gives the process's own symbols: nothing is opened for it.
const char kProcessItself[] = "__Internal";

void AddFileForms(const core::string& folder, const core::string& name, dynamic_array<core::string>& out)
{
    out.push_back(JoinPath(folder, name));
    out.push_back(JoinPath(folder, name + ".so"));
    if (!StartsWith(name.c_str(), "lib"))
    {
        out.push_back(JoinPath(folder, core::string("lib") + name + ".so"));
        out.push_back(JoinPath(folder, core::string("lib") + name));
    }
}

// Opens the file the runtime would find first for an import: -1 when no candidate opens.
int OpenFirstCandidate(const dynamic_array<core::string>& candidates, const core::string*& opened)
{
    for (const core::string& candidate : candidates)
    {
        // Non-blocking, so that a named pipe in place of a library cannot stop the player here.
        const int fd = open(candidate.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
        {
            opened = &candidate;
            return fd;
        }
    }
    return -1;
}

void OnAssemblyLoaded(MonoAssembly* assembly, void*)
{
    CheckScriptImportLibraries(g_ScriptingRuntime.mono_assembly_get_image(assembly));
}
}

void ListScriptImportCandidates(const core::string& importName, const core::string& assemblyFolder, dynamic_array<core::string>& out)
{
    out.clear();
    if (importName.empty())
        return;
    const size_t slash = importName.rfind('/');
    const bool absolute = importName[0] == '/';
    const core::string folder = absolute ? importName.substr(0, slash) : assemblyFolder;
    const core::string name = absolute ? importName.substr(slash + 1) : importName;
    AddFileForms(folder, name, out);
    if (EndsWith(name.c_str(), name.size(), ".dll", 4))
        AddFileForms(folder, name.substr(0, name.size() - 4), out);
}

void CheckScriptImportLibraries(MonoImage* image)
{
    ScriptingRuntimeFunctions& mono = g_ScriptingRuntime;
    if (image == nullptr)
        return;
    const MonoTableInfo* references = mono.mono_image_get_table_info(image, kModuleReferenceTable);
    const int rows = references != nullptr ? mono.mono_table_info_get_rows(references) : 0;
    if (rows <= 0)
        return;
    const char* assemblyPath = mono.mono_image_get_filename(image);
    const core::string assemblyFolder = assemblyPath != nullptr ? GetParentPath(core::string(assemblyPath)) : core::string();
    dynamic_array<core::string> candidates(kMemTempAlloc);
    for (int row = 0; row < rows; ++row)
    {
        const char* importName = mono.mono_metadata_string_heap(image, mono.mono_metadata_decode_row_col(references, row, kModuleReferenceNameColumn));
        if (importName == nullptr || strcmp(importName, kProcessItself) == 0)
            continue;
        ListScriptImportCandidates(core::string(importName), assemblyFolder, candidates);
        const core::string* candidate = nullptr;
        const int fd = OpenFirstCandidate(candidates, candidate);
        if (fd < 0)
            continue;  // nothing beside the assembly: the runtime's own search finds the library
        if (const char* defect = FindLibraryDescriptorDefect(fd))
        {
            close(fd);
            ErrorStringFormat("The native library '%s' that '%s' imports as '%s' is not loaded: %s. Calls into it fail with DllNotFoundException.",
                candidate->c_str(), assemblyPath != nullptr ? assemblyPath : "", importName, defect);
            // A target that names the refused file but can never be opened: the runtime then
            // looks no further for this import of this assembly.
            const core::string refused = *candidate + ":refused";
            mono.mono_dllmap_insert(image, importName, nullptr, refused.c_str(), nullptr);
            continue;
        }
        // The runtime opens the import later, by name: the path could name another file by then.
        // It is sent to the checked file itself, through the descriptor kept open for the
        // process's life (one per import of a loaded assembly).
        char checked[32];
        snprintf(checked, sizeof(checked), "/proc/self/fd/%d", fd);
        if (access(checked, F_OK) != 0)
        {
            close(fd);  // no process file system: the runtime opens the path itself
            continue;
        }
        mono.mono_dllmap_insert(image, importName, nullptr, checked, nullptr);
    }
}

void InstallScriptImportLibraryCheck()
{
    g_ScriptingRuntime.mono_install_assembly_load_hook(OnAssemblyLoaded, nullptr);
}
