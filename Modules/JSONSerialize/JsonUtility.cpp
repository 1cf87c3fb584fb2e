#include "Modules/JSONSerialize/JsonUtility.h"
#include <cstring>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Modules/EngineModules.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Serialization/ScriptTransferTables.h"
#include "Runtime/Mono/Serialization/TransferCommandCache.h"
#include "Runtime/Mono/Serialization/TransferScriptInstance.h"
#include "Runtime/Transfer/JSONRead.h"
#include "Runtime/Transfer/JSONWrite.h"

namespace
{
// Script JSON never carries links into the object hierarchy.
const uint32_t kScriptJSONTransferFlags = 0x4000;

bool IsEngineObjectClass(ScriptingClassPtr klass)
{
    return IsScriptingSubclassOf(klass, GetCoreScriptingClasses().Class(kCoreObject));
}

// Script behaviours and scriptable objects map to MonoBehaviour; built-in engine classes do not.
bool IsBuiltInEngineClass(ScriptingClassPtr klass)
{
    return IsEngineObjectClass(klass) && GetEngineTypeForScriptingClass(klass) != MonoBehaviour::GetTypeStatic();
}

bool IsNullOrEmpty(ScriptingStringPtr text)
{
    return text == nullptr || GetScriptingStringLength(text) == 0;
}

// A managed exception unwinds without running destructors: the reading happens in a scope of its
// own, and only the message (copied to the stack) outlives it.
ScriptingObjectPtr FromJsonInternal(ScriptingStringPtr json, ScriptingObjectPtr object, ScriptingClassPtr klass)
{
    char message[1024];
    message[0] = '\0';
    ScriptingObjectPtr result = object;
    {
        core::string text(kMemTempAlloc);
        text = ScriptingStringToUtf8(json);
        core::string error(kMemTempAlloc);
        if (object != nullptr)
            (void)DeserializeJSONOverwrite(text, object, error, 0);
        else
            result = DeserializeJSONNew(text, klass, error, 0);
        if (!error.empty())
        {
            size_t length = error.size() < sizeof(message) - 1 ? error.size() : sizeof(message) - 1;
            memcpy(message, error.c_str(), length);
            message[length] = '\0';
        }
    }
    if (message[0] != '\0')
        RaiseArgumentException("%s", message);
    return result;
}

ScriptingStringPtr JsonUtility_ToJson(ScriptingObjectPtr object, bool prettyPrint)
{
    if (object == nullptr)
        return CreateScriptingString("");
    if (IsBuiltInEngineClass(GetScriptingObjectClass(object)))
        RaiseArgumentException("JsonUtility.ToJson does not support engine types.");
    ScriptingStringPtr result;
    {
        core::string text(kMemTempAlloc);
        SerializeToJSON(object, text, prettyPrint, 0);
        result = CreateScriptingStringWithLength(text.c_str(), int32_t(text.size()));
    }
    return result;
}

ScriptingObjectPtr JsonUtility_FromJson(ScriptingStringPtr json, ScriptingSystemTypeObjectPtr type)
{
    if (IsNullOrEmpty(json))
        return nullptr;
    if (type == nullptr)
        RaiseArgumentNullException("type");
    ScriptingClassPtr klass = GetScriptingClassFromSystemType(type);
    if (klass == nullptr || IsScriptingClassAbstract(klass) || IsEngineObjectClass(klass))
        RaiseArgumentException("Cannot deserialize JSON to new instances of type '%s.'", klass != nullptr ? GetScriptingClassName(klass) : "");
    return FromJsonInternal(json, nullptr, klass);
}

void JsonUtility_FromJsonOverwrite(ScriptingStringPtr json, ScriptingObjectPtr objectToOverwrite)
{
    if (IsNullOrEmpty(json))
        return;
    if (objectToOverwrite == nullptr)
        RaiseArgumentNullException("objectToOverwrite");
    ScriptingClassPtr klass = GetScriptingObjectClass(objectToOverwrite);
    if (IsBuiltInEngineClass(klass))
        RaiseArgumentException("Engine types cannot be overwritten from JSON outside of the Editor.");
    FromJsonInternal(json, objectToOverwrite, klass);
}

const InternalCallEntry kJsonUtilityCalls[] = {
    { "TovanEngine.JsonUtility::ToJson", reinterpret_cast<const void*>(JsonUtility_ToJson) },
    { "TovanEngine.JsonUtility::FromJson", reinterpret_cast<const void*>(JsonUtility_FromJson) },
    { "TovanEngine.JsonUtility::FromJsonOverwrite", reinterpret_cast<const void*>(JsonUtility_FromJsonOverwrite) },
    { nullptr, nullptr },
};

void MakeJSONTransferTable(TransferKindKey key, const ScriptTransferKindFunctions& functions)
{
    ScriptTransferTable* table = TOVAN_NEW(ScriptTransferTable, kMemSerialization)();
    FillScriptTransferTable(*table, functions);
    RegisterScriptTransferTable(key, table);
}

// Every class whose command cache is made gets its JSON lists too: read, then write.
void BuildJSONTransferCommands(ScriptingClassPtr klass, TransferCommandCache& cache, bool& depthReported)
{
    BuildTransferCommandsForKind(kJSONReadKindKey, klass, cache, depthReported);
    BuildTransferCommandsForKind(kJSONWriteKindKey, klass, cache, depthReported);
}
}

void SerializeToJSON(ScriptingObjectPtr object, core::string& text, bool pretty, uint32_t transferFlags)
{
    if (object == nullptr)
        return;
    JSONWrite writer(transferFlags | kScriptJSONTransferFlags);
    TransferScriptObject(kJSONWriteKindKey, &writer, object, GetScriptingObjectClass(object), nullptr);
    writer.OutputToString(text, pretty);
}

ScriptingObjectPtr DeserializeJSONNew(core::string& text, ScriptingClassPtr klass, core::string& error, uint32_t transferFlags)
{
    JSONRead* reader = ParseJSONText(text.begin(), error, transferFlags);
    if (reader == nullptr)
        return nullptr;
    ScriptingObjectPtr object = CreateAndConstructScriptingObjectLogged(klass);
    if (object != nullptr)
        TransferScriptObject(kJSONReadKindKey, reader, object, klass, nullptr);
    DestroyJSONRead(reader);
    return object;
}

bool DeserializeJSONOverwrite(core::string& text, ScriptingObjectPtr object, core::string& error, uint32_t transferFlags)
{
    ScriptingClassPtr klass = GetScriptingObjectClass(object);
    JSONRead* reader = ParseJSONText(text.begin(), error, transferFlags);
    if (reader == nullptr)
        return false;
    TransferScriptObject(kJSONReadKindKey, reader, object, klass, nullptr);
    DestroyJSONRead(reader);
    return true;
}

void CreateJSONTransferTables()
{
    MakeJSONTransferTable(kJSONReadKindKey, GetJSONReadFunctions());
    MakeJSONTransferTable(kJSONWriteKindKey, GetJSONWriteFunctions());
}

void RegisterJsonUtilityBindings()
{
    RegisterInternalCallBlock(kJsonUtilityCalls);
}

void StartJSONSerializeModule()
{
    GetGlobalCallbacks().didSetUpScriptDomain.Register(CreateJSONTransferTables);
    RegisterTransferCommandBuilder(BuildJSONTransferCommands);
    // A domain that is already up got its other tables without this module.
    if (GetCoreScriptingClassesIfBuilt() != nullptr && GetScriptTransferTable(kJSONReadKindKey) == nullptr)
        CreateJSONTransferTables();
}

void ShutdownJSONSerializeModule()
{
    GetGlobalCallbacks().didSetUpScriptDomain.Unregister(CreateJSONTransferTables);
    UnregisterTransferCommandBuilder(BuildJSONTransferCommands);
}

DEFINE_ENGINE_MODULE(JSONSerialize, RegisterJsonUtilityBindings, StartJSONSerializeModule, ShutdownJSONSerializeModule)
