// What other code asks MonoManager about the loaded assemblies.
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Files/PathFunctions.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingRuntimeSetup.h"

namespace
{
// State handed through the void pointer of mono_assembly_foreach. The length is kept apart from
// the name because the name may run on past it, into the version part of a display name; the text
// is borrowed and must outlive the walk.
struct LoadedAssemblySearch
{
    const char* name;
    size_t length;
    ScriptingImagePtr image;
};

// An assembly's name is its image's name; a display name's version and key parts are ignored.
void MatchLoadedAssemblyName(void* assembly, void* userData)
{
    LoadedAssemblySearch& search = *static_cast<LoadedAssemblySearch*>(userData);
    // The walk goes on after a match, so later calls return here and the first match stands.
    if (search.image != nullptr)
        return;
    ScriptingImagePtr image = g_ScriptingRuntime.mono_assembly_get_image(static_cast<MonoAssembly*>(assembly));
    const char* name = image != nullptr ? g_ScriptingRuntime.mono_image_get_name(image) : nullptr;
    // Both length and characters must agree: with the name "Game, Version=1.0" and length 4, an
    // image called "Game" matches, while "GameTools" fails on its length of 9.
    if (name != nullptr && strlen(name) == search.length && strncmp(name, search.name, search.length) == 0)
        search.image = image;
}

core::string WithForwardSlashes(core::string path)
{
    for (size_t i = 0; i < path.size(); ++i)
        if (path[i] == '\\')
            path[i] = '/';
    return path;
}
}

// Null stands both for an index out of range and for a slot whose assembly is not loaded, so
// callers need a single check.
ScriptingImagePtr MonoManager::GetLoadedImage(int32_t index) const
{
    return index >= 0 && size_t(index) < m_AssemblyImages.size() ? m_AssemblyImages[index] : nullptr;
}

// Finds the image in one of three ways (the class library, the manager's own table, or any
// assembly the runtime has loaded) and then looks the class up in it. Null means that the runtime,
// the image or the class was not found.
ScriptingClassPtr MonoManager::GetScriptingClassByAssembly(const core::string& className, const core::string& nameSpace,
    const core::string& assemblyName)
{
    if (!IsScriptingRuntimeInitialized())
        return nullptr;
    ScriptingImagePtr image = nullptr;
    int32_t index = -1;
    // The index stays -1 on this path, which also keeps the module search at the end from running
    // for the class library.
    if (assemblyName == "mscorlib.dll")
        image = GetScriptingCorlib();
    else if ((index = GetAssemblyIndexFromName(assemblyName)) >= 0)
    {
        // An assembly can be named by the build and have no image slot. The answer is then null;
        // the runtime's other assemblies are not tried.
        if (size_t(index) >= m_AssemblyImages.size())
            return nullptr;
        image = m_AssemblyImages[index];
    }
    else
    {
        size_t dot = assemblyName.rfind('.');
        core::string bare = dot != core::string::npos && assemblyName.substr(dot + 1) == "dll" ? assemblyName.substr(0, dot) : assemblyName;
        size_t comma = bare.find(',');
        // The search points into bare, which therefore has to stay alive and unchanged until the
        // walk is done.
        LoadedAssemblySearch search { bare.c_str(), comma == core::string::npos ? bare.size() : comma, nullptr };
        g_ScriptingRuntime.mono_assembly_foreach(MatchLoadedAssemblyName, &search);
        image = search.image;
    }
    if (image == nullptr)
        return nullptr;
    ScriptingClassPtr klass = FindScriptingClassInImage(image, nameSpace.c_str(), className.c_str());
    // Only a miss in assembly 0 goes on to the modules; a miss in any other assembly is final.
    if (klass != nullptr || index != 0)
        return klass;
    // Classes of the engine's core assembly may live in its modules.
    for (int32_t i = 1; i <= kLastEngineModuleAssemblyIndex; ++i)
        if (ScriptingImagePtr module = GetLoadedImage(i))
            if ((klass = FindScriptingClassInImage(module, nameSpace.c_str(), className.c_str())) != nullptr)
                return klass;
    return nullptr;
}

// A null image matches the first empty slot instead of giving -1, so an index from here does not
// by itself prove that an assembly is loaded.
int32_t MonoManager::GetAssemblyIndexFromImage(ScriptingImagePtr image) const
{
    for (size_t i = 0; i < m_AssemblyImages.size(); ++i)
        if (m_AssemblyImages[i] == image)
            return int32_t(i);
    return -1;
}

// The match is exact, including case and the file ending. The index is a position in the build's
// list and says nothing about whether the assembly loaded.
int32_t MonoManager::GetAssemblyIndexFromName(const core::string& name) const
{
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
        if (m_AssemblyNames[i] == name)
            return int32_t(i);
    return -1;
}

core::string MonoManager::GetAssemblyNameFromImage(ScriptingImagePtr image) const
{
    return GetAssemblyName(GetAssemblyIndexFromImage(image));
}

// Answers only for a loaded assembly, and gives an empty string otherwise. This also covers the -1
// or empty slot that GetAssemblyIndexFromImage may return for GetAssemblyNameFromImage.
core::string MonoManager::GetAssemblyName(int32_t index) const
{
    if (GetLoadedImage(index) == nullptr || size_t(index) >= m_AssemblyNames.size())
        return core::string();
    return m_AssemblyNames[index];
}

// Unlike GetAssemblyName, this needs no loaded image, so the path of an assembly that did not load
// can still be asked for.
core::string MonoManager::GetAssemblyPath(int32_t index) const
{
    if (index < 0 || size_t(index) >= m_AssemblyNames.size())
        return core::string();
    return JoinPath(core::string("Managed"), m_AssemblyNames[index]);
}

MonoAssembly* MonoManager::GetAssembly(int32_t index) const
{
    ScriptingImagePtr image = GetLoadedImage(index);
    return image != nullptr ? g_ScriptingRuntime.mono_image_get_assembly(image) : nullptr;
}

// An index without a stored type, negative ones included, reads as 2.
int32_t MonoManager::GetAssemblyType(int32_t index) const
{
    return index >= 0 && size_t(index) < m_AssemblyTypes.size() ? m_AssemblyTypes[index] : 2;
}

bool MonoManager::IsAssemblyLoaded(const char* name) const
{
    // The names and images may differ in length, so the walk ends with the shorter. The name has
    // to be given as the build writes it, with its ".dll".
    for (size_t i = 0; i < m_AssemblyNames.size() && i < m_AssemblyImages.size(); ++i)
        if (m_AssemblyImages[i] && m_AssemblyNames[i] == name)
            return true;
    return false;
}

bool MonoManager::IsUserAssemblyPath(const core::string& path) const
{
    // Both sides are put through ToAbsolutePath so that they are compared in the same form.
    // Backslashes are turned first, as the comparison is plain text.
    core::string wanted = ToAbsolutePath(WithForwardSlashes(path));
    // Starting at 45 leaves the engine's assemblies out: their paths answer false.
    for (size_t i = kFirstUserAssemblyIndex; i < m_AssemblyNames.size(); ++i)
        if (ToAbsolutePath(GetAssemblyPath(int32_t(i))) == wanted)
            return true;
    return false;
}

// The class library is searched first and then the images in index order, so when two assemblies
// hold the same full class name, the engine's comes before the game's.
ScriptingClassPtr MonoManager::FindClassInLoadedImages(const char* className, const char* nameSpace) const
{
    if (ScriptingClassPtr klass = FindScriptingClassInImage(GetScriptingCorlib(), nameSpace, className))
        return klass;
    for (ScriptingImagePtr image : m_AssemblyImages)
        if (image != nullptr)
            if (ScriptingClassPtr klass = FindScriptingClassInImage(image, nameSpace, className))
                return klass;
    return nullptr;
}

ScriptingMethodPtr MonoManager::FindMethodInAssemblies(const char* nameSpace, const char* className, const char* methodName) const
{
    ScriptingClassPtr klass = FindClassInLoadedImages(className, nameSpace);
    return klass != nullptr ? FindScriptingMethodByName(klass, methodName, -1) : nullptr;
}

// The namespaces are tried in turn until one has the class. A class found without the method ends
// the search with null; the later namespaces are not tried for it.
ScriptingMethodPtr MonoManager::FindEngineMethod(const char* className, const char* methodName) const
{
    ScriptingClassPtr klass = FindClassInLoadedImages(className, "TovanEngine");
    if (klass == nullptr)
        klass = FindClassInLoadedImages(className, "TovanEditor");
    if (klass == nullptr)
        klass = FindClassInLoadedImages(className, "TovanEditorInternal");
    return klass != nullptr ? FindScriptingMethodByName(klass, methodName, -1) : nullptr;
}

ScriptingClassPtr MonoManager::FindEngineClass(const char* className, bool quiet) const
{
    return FindEngineClass("TovanEngine", className, quiet);
}

// Looks in the core assembly's image alone, so a class that lives in a module is not found here,
// unlike with FindClassInLoadedImages. The quiet flag only holds back the message; the result is
// null either way.
ScriptingClassPtr MonoManager::FindEngineClass(const char* nameSpace, const char* className, bool quiet) const
{
    ScriptingImagePtr image = GetLoadedImage(kEngineAssemblyIndex);
    ScriptingClassPtr klass = image != nullptr ? FindScriptingClassInImage(image, nameSpace, className) : nullptr;
    if (klass == nullptr && !quiet)
        ErrorStringFormat("Mono Class %s couldn't be found! This might lead to random crashes later on!", className);
    return klass;
}

// The ".dll" stays: "Game.dll" gives "Game.dll.mdb", where the pdb form gives "Game.pdb".
core::string GetDebugSymbolPathMdb(const core::string& path)
{
    return path + ".mdb";
}

core::string GetDebugSymbolPathPdb(const core::string& path)
{
    // Only the last component's ".dll" is cut: a folder may have a dot in its name.
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    // For "a.dll/Game" the last dot (1) lies before the slash (5), so nothing is cut and the
    // result is "a.dll/Game.pdb".
    bool hasDll = dot != core::string::npos && (slash == core::string::npos || dot > slash) && path.substr(dot) == ".dll";
    return (hasDll ? path.substr(0, dot) : path) + ".pdb";
}

namespace
{
// The simple names ("TovanEngine.AnimationModule") of the assemblies an assembly refers to, from
// its metadata through the class library's reflection; empty when the runtime cannot answer.
void ReferencedAssemblyNames(MonoAssembly* assembly, dynamic_array<core::string>& names)
{
    ScriptingRuntimeFunctions& mono = g_ScriptingRuntime;
    // Each step passes a null on to the next, so a failure anywhere in the chain ends at the one
    // check before the loop.
    MonoObject* reflected = mono.mono_assembly_get_object(GetRootScriptingDomain(), assembly);
    MonoClass* klass = reflected != nullptr ? mono.mono_object_get_class(reflected) : nullptr;
    MonoMethod* references = klass != nullptr ? mono.mono_class_get_method_from_name(klass, "GetReferencedAssemblies", 0) : nullptr;
    MonoObject* exception = nullptr;
    MonoObject* array = references != nullptr ? mono.mono_runtime_invoke(references, reflected, nullptr, &exception) : nullptr;
    if (array == nullptr || exception != nullptr)
        return;
    const int32_t count = GetScriptingArrayLength(reinterpret_cast<ScriptingArrayPtr>(array));
    for (int32_t i = 0; i < count; ++i)
    {
        MonoObject* name = *reinterpret_cast<MonoObject**>(
            mono.mono_array_addr_with_size(reinterpret_cast<MonoArray*>(array), int(sizeof(MonoObject*)), uintptr_t(i)));
        MonoProperty* property = name != nullptr ? mono.mono_class_get_property_from_name(mono.mono_object_get_class(name), "Name") : nullptr;
        MonoMethod* getter = property != nullptr ? mono.mono_property_get_get_method(property) : nullptr;
        MonoObject* text = getter != nullptr ? mono.mono_runtime_invoke(getter, name, nullptr, &exception) : nullptr;
        // A reference whose name cannot be read is left out, and the others are still collected.
        if (text != nullptr && exception == nullptr)
            names.push_back(ScriptingStringToUtf8(reinterpret_cast<ScriptingStringPtr>(text)));
    }
}
}

// Gathers the references of all loaded game assemblies first, then checks each engine module
// against them. The result is in module order and is appended to what the caller's array already
// holds.
void MonoManager::CollectMissingModuleReferences(dynamic_array<core::string>& names) const
{
    dynamic_array<core::string> referenced(kMemTempAlloc);
    for (uint32_t i = kFirstUserAssemblyIndex; i < m_AssemblyImages.size(); ++i)
        if (m_AssemblyImages[i] != nullptr)
            ReferencedAssemblyNames(g_ScriptingRuntime.mono_image_get_assembly(m_AssemblyImages[i]), referenced);
    for (int32_t module = 1; module <= kLastEngineModuleAssemblyIndex && module < int32_t(m_AssemblyNames.size()); ++module)
    {
        // A module index beyond the image table counts as not loaded, just like an empty slot.
        if (module < int32_t(m_AssemblyImages.size()) && m_AssemblyImages[module] != nullptr)
            continue;
        const core::string& file = m_AssemblyNames[module];
        // References are simple names while the build's list has file names, hence the added
        // ".dll". Several game assemblies may refer to one module; stopping at the first match
        // reports it once.
        for (const core::string& reference : referenced)
            if (reference + ".dll" == file)
            {
                names.push_back(file);
                break;
            }
    }
}
