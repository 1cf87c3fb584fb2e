#include "Runtime/Mono/ScriptingExceptionLogging.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptionText.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"

namespace
{
const int32_t kScriptingExceptionLogMode = kLogScriptingException | kLogScriptingError;

void* s_ManagedAttributeManager = nullptr;

ScriptingObjectPtr TypeObject(ScriptingClassPtr klass)
{
    return reinterpret_cast<ScriptingObjectPtr>(GetScriptingSystemType(klass));
}
}

void LogScriptingException(ScriptingExceptionPtr exception, int32_t instanceId, const char* prefix, bool notifyObservers)
{
    ScriptingExceptionText text;
    ExtractScriptingExceptionText(exception, text);
    if (prefix != nullptr)
        text.message = core::string(prefix) + text.message;
    // The record already carries the script's own traces: it goes out as it is.
    LogRecord record { text.message.c_str(), text.stackTrace.c_str(), text.rawStackTrace.c_str(), text.errorNumber, text.file.c_str(),
        text.line, kScriptingExceptionLogMode, instanceId, 0, 0, notifyObservers };
    LogRecord::Output(record);
}

void LogScriptingExceptionWithoutContext(ScriptingExceptionPtr exception)
{
    LogScriptingException(exception, 0, nullptr, true);
}

void CreateManagedAttributeManager()
{
    if (s_ManagedAttributeManager == nullptr)
        s_ManagedAttributeManager = TOVAN_MALLOC(kMemManagedAttributeManager, 1);
}

void DestroyManagedAttributeManager()
{
    if (s_ManagedAttributeManager != nullptr)
        TOVAN_FREE(kMemManagedAttributeManager, s_ManagedAttributeManager);
    s_ManagedAttributeManager = nullptr;
}

void* GetManagedAttributeManager()
{
    return s_ManagedAttributeManager;
}

ScriptingClassPtr QueryParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass)
{
    ScriptingObjectPtr type = CoreGetParentTypeDisallowingMultipleInclusion::Invoke(TypeObject(klass));
    return type != nullptr ? GetScriptingClassFromSystemType(reinterpret_cast<ScriptingSystemTypeObjectPtr>(type)) : nullptr;
}

ScriptingArrayPtr QueryRequiredComponents(ScriptingClassPtr klass)
{
    return reinterpret_cast<ScriptingArrayPtr>(CoreGetRequiredComponents::Invoke(TypeObject(klass)));
}

int32_t QueryDefaultExecutionOrder(ScriptingClassPtr klass)
{
    return CoreGetDefaultExecutionOrderFor::Invoke(TypeObject(klass));
}
