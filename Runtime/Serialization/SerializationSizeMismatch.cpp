/*
 * Logs an error when reading an object consumed a different number of bytes than expected, worded
 * by what is known of its type. Script classes are tested first, then a null type, then types with
 * a factory; the rest are named by their numeric id. For scripts an installable hook may supply
 * the class name, and the report still works without one.
 */
#include "Runtime/Serialization/SerializationSizeMismatch.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/RTTI.h"

struct SerializationSizeMismatchHooks
{
    LoadedScriptClassNameFunction loadedScriptClassName;
};
// Starts zeroed, so the hook is null until one is installed; the report tests for that before
// calling it.
static SerializationSizeMismatchHooks s_SerializationSizeMismatchHooks = {};
static const HookSlotName kSerializationSizeMismatchHooksSlots[] = {
    HOOK_SLOT(SerializationSizeMismatchHooks, loadedScriptClassName)
};
static RegisterHookTable s_SerializationSizeMismatchHooksRegistration("SerializationSizeMismatchHooks", s_SerializationSizeMismatchHooks, kSerializationSizeMismatchHooksSlots);

void SetLoadedScriptClassNameFunction(LoadedScriptClassNameFunction function)
{
    InstallOrClearHook(s_SerializationSizeMismatchHooks.loadedScriptClassName, function);
}

static bool IsScriptBehaviourType(const RTTI* type)
{
    // A null type counts as no script, which leaves it to the report's unknown-class branch.
    return type != nullptr && type->isScriptClass;
}

void ReportSerializationSizeMismatch(const RTTI* type, int64_t expectedSize, int64_t readSize, Object* object)
{
    InstanceID context = object != nullptr ? object->GetInstanceID() : 0;
    // The %lld format needs long long, while int64_t is plain long on some platforms.
    long long expected = expectedSize;
    long long read = readSize;
    if (IsScriptBehaviourType(type))
    {
        // This text stays in the message when there is no object, no hook, or the hook returns
        // false.
        core::string description("script unknown or not yet loaded", kMemTempAlloc);
        core::string className(kMemTempAlloc);
        if (object != nullptr && s_SerializationSizeMismatchHooks.loadedScriptClassName != nullptr && s_SerializationSizeMismatchHooks.loadedScriptClassName(*object, className))
        {
            description = "probably ";
            description += className;
            description += "?";
        }
        ErrorStringObjectFormat(context,
            "A script behaviour (%s) has a different serialization layout when loading. (Read %lld bytes but expected %lld bytes)\n"
            "Did you #ifdef TOVAN_EDITOR a section of your serialized properties in any of your scripts?",
            description.c_str(), read, expected);
    }
    else if (type == nullptr)
        ErrorStringObjectFormat(context, "Mismatched serialization in an unknown class. (Read %lld bytes but expected %lld bytes)", read, expected);
    else if (type->factory != nullptr)
        ErrorStringObjectFormat(context, "Mismatched serialization in the builtin class '%s'. (Read %lld bytes but expected %lld bytes)", type->className, read, expected);
    else
        ErrorStringObjectFormat(context, "Mismatched serialization in the unknown class with type id '%d'. (Read %lld bytes but expected %lld bytes)",
            int(type->persistentTypeID), read, expected);
}
