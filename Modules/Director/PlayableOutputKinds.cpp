/*
 * Translates between output kinds and managed output structs through one small table. From type to
 * kind it compares names only; from kind to type it looks the class up on each call, so no class
 * pointer is stored here that a domain reload could leave stale.
 */
#include "Modules/Director/PlayableOutputKinds.h"
#include <cstring>
#include "Runtime/Director/Playable.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"

namespace
{
struct OutputKindClass
{
    int32_t kind;
    const char* nameSpace;
    const char* name;
};

// Both directions take the first matching row, so a kind or a name repeated further down would not
// be reached.
const OutputKindClass kOutputKindClasses[] = {
    {kDirectorAnimationOutputKind, "TovanEngine.Animations", "AnimationPlayableOutput"},
    {kDirectorAudioOutputKind, "TovanEngine.Audio", "AudioPlayableOutput"},
    {kPlayableOutputKindAny, "TovanEngine.Playables", "ScriptPlayableOutput"},
};

ScriptingClassPtr FindKindClass(const OutputKindClass& entry)
{
    ScriptingClassPtr klass = FindScriptingClassInAssembly("TovanEngine.CoreModule.dll", entry.nameSpace, entry.name);
    // The second search covers structs that live in an engine module other than the core one.
    return klass != nullptr ? klass : FindScriptingClassInEngineModules(entry.nameSpace, entry.name);
}
}

int32_t PlayableOutputKindOfType(ScriptingSystemTypeObjectPtr type)
{
    ScriptingClassPtr klass = type != nullptr ? GetScriptingClassFromSystemType(type) : nullptr;
    if (klass == nullptr)
        return kUnknownPlayableOutputKind;
    const char* nameSpace = GetScriptingClassNamespace(klass);
    const char* name = GetScriptingClassName(klass);
    for (const OutputKindClass& entry : kOutputKindClasses)
    {
        // Both parts must match: a struct named AudioPlayableOutput in another namespace stays
        // unknown.
        if (std::strcmp(entry.nameSpace, nameSpace) == 0 && std::strcmp(entry.name, name) == 0)
            return entry.kind;
    }
    return kUnknownPlayableOutputKind;
}

ScriptingSystemTypeObjectPtr PlayableOutputTypeOfKind(int32_t kind)
{
    for (const OutputKindClass& entry : kOutputKindClasses)
    {
        if (entry.kind != kind)
            continue;
        ScriptingClassPtr klass = FindKindClass(entry);
        return klass != nullptr ? GetScriptingSystemType(klass) : nullptr;
    }
    return nullptr;
}
