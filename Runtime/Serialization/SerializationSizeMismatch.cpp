#include "Runtime/Serialization/SerializationSizeMismatch.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/RTTI.h"

static LoadedScriptClassNameFunction s_LoadedScriptClassName = nullptr;

void SetLoadedScriptClassNameFunction(LoadedScriptClassNameFunction function)
{
    s_LoadedScriptClassName = function;
}

static bool IsScriptBehaviourType(const RTTI* type)
{
    return type != nullptr && type->isScriptClass;
}

void ReportSerializationSizeMismatch(const RTTI* type, int64_t expectedSize, int64_t readSize, Object* object)
{
    InstanceID context = object != nullptr ? object->GetInstanceID() : 0;
    long long expected = expectedSize;
    long long read = readSize;
    if (IsScriptBehaviourType(type))
    {
        core::string description("script unknown or not yet loaded", kMemTempAlloc);
        core::string className(kMemTempAlloc);
        if (object != nullptr && s_LoadedScriptClassName != nullptr && s_LoadedScriptClassName(*object, className))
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
