/*
 * Fills a class's message table by collecting the methods of the class and its bases, indexing the
 * instance ones by name and storing those with an acceptable signature in numbered slots. The
 * fixed slots follow a process-wide array of names and optional checks, which modules extend; it
 * has to be complete before a table is built, since finished tables are not revisited. The engine
 * messages come next, each judged by its declared parameter type. A rejected method leaves its
 * slot null, usually with a logged error. A separate pass hands the names of remote-call methods
 * to the networking module.
 */
#include "Runtime/Mono/MonoScriptCache/ScriptMessageTable.h"
#include <string_view>
#include <unordered_map>
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include "Runtime/Mono/MonoScriptCache/NetworkingInterface.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/MessageIdentifier.h"

namespace
{
// One fixed slot: the method name to look up and the function that takes over its validation.
struct FixedScriptMessage
{
    // Null marks a slot that no module has claimed; the table builder passes over it.
    const char* name;
    // Null selects the default rule in CheckFixedSlot: no parameters, and a coroutine only where
    // the slot allows one.
    ScriptMessageCheck check;
};

// The index is the slot number, so the order must match ScriptMessageSlot. The 22 rows here cover
// slots 0 to 21; slots 22 to 28 are zero-initialised and have a null name until
// RegisterScriptMessage sets one. Start and Main stand twice, at 5 and 6 and again at 11 and 12,
// so that a coroutine can be kept out of the first pair.
FixedScriptMessage s_FixedMessages[kFixedScriptMessageCount] = {
    { "Update", nullptr }, { "LateUpdate", nullptr }, { "FixedUpdate", nullptr }, { "Awake", nullptr },
    { "__internalAwake", nullptr }, { "Start", nullptr }, { "Main", nullptr }, { "OnRenderObject", nullptr },
    { "OnEnable", nullptr }, { "OnDisable", nullptr }, { "OnDisableINTERNAL", nullptr }, { "Start", nullptr },
    { "Main", nullptr }, { "OnRenderImage", CheckOnRenderImage }, { "OnDrawGizmos", nullptr }, { "OnGUI", nullptr },
    { "OnValidate", nullptr }, { "OnSerializeNetworkView", CheckOnSerializeNetworkView },
    { "OnNetworkInstantiate", CheckOnNetworkInstantiate }, { "OnDestroy", nullptr },
    { "OnAudioFilterRead", CheckOnAudioFilterRead }, { "OnDidApplyAnimationProperties", nullptr },
};


const int32_t kScriptErrorMode = kLogScriptCompileError | kLogLog;

int32_t ScriptInstanceID(MonoScript* script)
{
    return script != nullptr ? script->GetInstanceID() : 0;
}

int32_t ManagerInstanceID(MonoManager* manager)
{
    return manager != nullptr ? manager->GetInstanceID() : 0;
}

// Script and manager may each be null; the instance ID then goes out as 0. The line comes from the
// caller, so each kind of error carries its own number.
void ReportScriptError(const core::string& text, MonoScript* script, MonoManager* manager, int32_t line)
{
    LogMessage(text.c_str(), 0, "Runtime/Mono/MonoScriptCache", line, kScriptErrorMode, ScriptInstanceID(script), ManagerInstanceID(manager));
}

const char* ClassNameOrEmpty(ScriptingClassPtr klass)
{
    return klass != nullptr ? GetScriptingClassName(klass) : "";
}

// Null when the runtime gives no type for the parameter, so callers test the result before they
// rely on it.
ScriptingClassPtr ParameterClass(ScriptingMethodPtr method, int32_t index)
{
    ScriptingTypePtr type = GetScriptingMethodParamType(method, index);
    return type != nullptr ? GetScriptingClassFromType(type) : nullptr;
}

// The class and its bases, each class's methods in the runtime's order, up to and including the
// engine's managed Object.
void CollectCandidateMethods(ScriptingClassPtr klass, dynamic_array<ScriptingMethodPtr>& out)
{
    ScriptingClassPtr objectClass = GetCoreScriptingClasses().Class(kCoreObject);
    for (ScriptingClassPtr current = klass; current != nullptr; current = GetScriptingClassParent(current))
    {
        GetScriptingClassMethods(current, out);
        // Tested after collecting, so the engine Object's own methods are included but those of
        // its bases are not. A class that does not descend from it is walked up to its root.
        if (current == objectClass)
            break;
    }
}

// The keys are views of the strings GetScriptingMethodName returns, not copies, so a map must not
// outlive those strings.
typedef std::unordered_map<std::string_view, ScriptingMethodPtr> MethodsByName;

// The first instance method of each name in collection order: a class's own method wins over its
// bases', and inside one class the first listed wins.
void MapInstanceMethodsByName(const dynamic_array<ScriptingMethodPtr>& candidates, MethodsByName& map)
{
    // Runs backwards so that earlier entries overwrite later ones. With Derived.Update, Base.Start
    // and Base.Update collected in that order, Base.Update is stored first and Derived.Update
    // replaces it at the end. Decrementing inside the test lets the unsigned index reach 0 and
    // ends the loop at once for an empty list.
    for (size_t i = candidates.size(); i-- > 0;)
    {
        ScriptingMethodPtr method = candidates[i];
        // Static methods are left out here, so a static Update neither fills a slot nor hides an
        // inherited instance method.
        if (IsScriptingMethodInstance(method))
            map[std::string_view(GetScriptingMethodName(method))] = method;
    }
}

ScriptingMethodPtr FindMapped(const MethodsByName& map, const char* name)
{
    auto found = map.find(std::string_view(name));
    return found != map.end() ? found->second : nullptr;
}

// Decides what a fixed slot stores. A slot's own check has the full say, even over which method is
// kept; without one, the default rule applies.
ScriptingMethodPtr CheckFixedSlot(int32_t slot, ScriptingMethodPtr method, ScriptingClassPtr klass, MonoScript* script)
{
    const FixedScriptMessage& message = s_FixedMessages[slot];
    if (message.check != nullptr)
        return message.check(method, klass, script);
    MonoManager* manager = GetMonoManagerPtr();
    if (GetScriptingMethodParamCount(method) != 0)
    {
        ReportScriptError(FormatString("Script error (%s): %s() can not take parameters.", GetScriptingClassName(klass), message.name), script,
            manager, 467);
        return nullptr;
    }
    // Recognising a coroutine takes the manager's common classes, so without a manager a
    // parameterless method is accepted as it is. An ordinary Start leaves here for slot 5 and for
    // slot 11 alike.
    if (manager == nullptr || !IsCoroutine(method, manager->GetCommonScriptingClasses()))
        return method;
    // Start and Main may be coroutines, but only through the slots that start them as such.
    if (slot == kScriptSlotStartPlain || slot == kScriptSlotMainPlain)
        return nullptr;
    // A Start that returns an enumerator is therefore null in slot 5, without a report, and stored
    // in slot 11. Comparing the two slots tells which kind the class has.
    if (slot == kScriptSlotStart || slot == kScriptSlotMain)
        return method;
    ReportScriptError(FormatString("Script error (%s): %s() can not be a coroutine.", GetScriptingClassName(klass), message.name), script,
        manager, 477);
    return nullptr;
}
}

void BuildScriptMessageTable(MonoScriptCache& cache, ScriptingClassPtr klass, MonoScript* script)
{
    size_t messageCount = GetMessageIdentifierCount();
    cache.methods.clear();
    // Each slot starts as null, so absent, skipped and rejected methods look the same to a reader.
    // Engine message k has the fixed position 29 + k: message 3 is at 32 whether or not messages 0
    // to 2 found a method.
    cache.methods.resize_initialized(kFixedScriptMessageCount + messageCount, nullptr);

    dynamic_array<ScriptingMethodPtr> candidates(kMemTempAlloc);
    CollectCandidateMethods(klass, candidates);
    MethodsByName map;
    MapInstanceMethodsByName(candidates, map);

    for (int32_t slot = 0; slot < kFixedScriptMessageCount; ++slot)
    {
        const char* name = s_FixedMessages[slot].name;
        if (name == nullptr)
            continue;
        // One method per name is tried: if it is rejected, no overload or base method of that name
        // is looked for.
        if (ScriptingMethodPtr method = FindMapped(map, name))
            cache.methods[slot] = CheckFixedSlot(slot, method, klass, script);
    }

    MonoManager* manager = GetMonoManagerPtr();
    for (size_t k = 0; k < messageCount; ++k)
    {
        const MessageIdentifier& message = GetMessageIdentifier(k);
        // The slot stays as a null gap, since closing it would shift the positions of the messages
        // after it.
        if (!message.HasOption(MessageOptionSendToScripts))
            continue;
        ScriptingMethodPtr method = FindMapped(map, message.messageName);
        if (method == nullptr)
            continue;
        // Comes before the signature check, so a method about to be rejected still gets the
        // deprecation warning.
        WarnDeprecatedScriptMessage(message.messageName, klass, script);
        if (CheckMessageSignature(method, message, script, manager))
            cache.methods[kFixedScriptMessageCount + k] = method;
    }
}

// Replaces both the name and the check of the slot; a slot outside 0 to 28 is ignored without a
// report. Only the name's pointer is kept, so the text must stay valid for later table builds.
void RegisterScriptMessage(int32_t slot, ScriptMessageCheck check, const char* name)
{
    if (slot < 0 || slot >= kFixedScriptMessageCount)
        return;
    s_FixedMessages[slot].name = name;
    s_FixedMessages[slot].check = check;
}

// Null stands both for a slot outside the range and for one that has no name yet.
const char* GetScriptMessageName(int32_t slot)
{
    return slot >= 0 && slot < kFixedScriptMessageCount ? s_FixedMessages[slot].name : nullptr;
}

// Compares the declared return type itself, so a method returning a class that implements the
// enumerator interface does not count. If the interface's class is not resolved, nothing counts as
// a coroutine.
bool IsCoroutine(ScriptingMethodPtr method, const CommonScriptingClasses& common)
{
    ScriptingTypePtr returnType = GetScriptingMethodReturnType(method);
    if (returnType == nullptr)
        return false;
    ScriptingClassPtr enumerator = common.Class(kCommonIEnumerator);
    return enumerator != nullptr && GetScriptingClassFromType(returnType) == enumerator;
}

// The accepting rules run in turn and one match is enough; a mismatch is logged only after all
// have failed. A null manager switches off the rules that look classes up through it.
bool CheckMessageSignature(ScriptingMethodPtr method, const MessageIdentifier& message, MonoScript* script, MonoManager* manager)
{
    const char* name = message.messageName;
    int32_t count = GetScriptingMethodParamCount(method);
    // A method without parameters fits any message, even one that sends a value.
    if (count == 0)
        return true;
    if (count >= 2)
    {
        ReportScriptError(FormatString("Script error: %s\nThe message must have 0 or 1 parameters.\nThe message will be ignored.", name), script,
            manager, 179);
        return false;
    }
    const RTTI* type = message.parameterType;
    if (type == nullptr)
    {
        ReportScriptError(FormatString("Script error: %s\nThe message may not have any parameters.\nThe message will be ignored.", name), script,
            manager, 192);
        return false;
    }
    ScriptingClassPtr parameter = ParameterClass(method, 0);
    if (manager != nullptr)
    {
        CommonScriptingClasses& common = manager->GetCommonScriptingClasses();
        // The type name declared by the message asks for an exact class match. A missing or
        // unresolved name is no error; the later rules still decide.
        if (message.scriptParameterTypeName != nullptr && common.Image() != nullptr)
        {
            ScriptingClassPtr named = FindScriptingClassInImage(common.Image(), "TovanEngine", message.scriptParameterTypeName);
            if (named != nullptr && named == parameter)
                return true;
        }
        if (parameter != nullptr && parameter == common.Class(kCommonSystemObject))
            return true;
    }
    bool isEngineObjectType = !type->isNonObjectType && type->size > 0;
    if (isEngineObjectType)
    {
        const RTTI* engineType = parameter != nullptr ? GetEngineTypeForScriptingClass(parameter) : nullptr;
        // The message's type is the one tested for descent, so a handler may declare a base of
        // what is sent but not something narrower. Non-object types have no such leeway and must
        // map to the same type.
        if (engineType != nullptr && type->IsDerivedFrom(engineType))
            return true;
    }
    else if (manager != nullptr && parameter != nullptr && manager->GetTypeForScriptingClass(parameter) == type)
        return true;
    // A message declared with this type accepts whatever class the single parameter has, even
    // after the rules above failed.
    if (type == GetMonoObjectMessageParameterType())
        return true;
    ReportScriptError(FormatString("Script error: %s\nThis message parameter has to be of type: %s\nThe message will be ignored.", name,
                          type->className),
        script, manager, 248);
    return false;
}

// Stops at the first parameter that does not fit, so a method yields at most one error. The
// expected array must hold at least count entries; a null entry leaves System.Object as the only
// fitting parameter.
bool CheckFunctionSignature(ScriptingMethodPtr method, ScriptingClassPtr klass, const ScriptingClassPtr* expected, int32_t count,
    MonoScript* script, MonoManager* manager)
{
    const char* className = GetScriptingClassName(klass);
    const char* methodName = GetScriptingMethodName(method);
    if (GetScriptingMethodParamCount(method) != count)
    {
        core::string head = FormatString("Script error (%s): %s.\n", className, methodName);
        ReportScriptError(FormatString("%sThe function must have exactly %i parameters.\n%s", head.c_str(), count, "The function will be ignored."),
            script, manager, 91);
        return false;
    }
    ScriptingClassPtr systemObject = manager != nullptr ? manager->GetCommonScriptingClasses().Class(kCommonSystemObject) : nullptr;
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptingClassPtr parameter = ParameterClass(method, i);
        // Descent is tested from the expected class to the declared one: where a RenderTexture is
        // expected, a parameter of one of its base classes fits, while a subclass of RenderTexture
        // does not.
        bool fits = parameter != nullptr
            && ((systemObject != nullptr && parameter == systemObject) || (expected[i] != nullptr && IsScriptingSubclassOf(expected[i], parameter)));
        if (fits)
            continue;
        core::string text = FormatString("Script error(%s): %s.\n", className, methodName);
        text += "The function parameters have to be of type: ";
        // Lists all expected types, not just the failing one: two of them read "A and B." and an
        // unresolved class adds an empty name.
        for (int32_t j = 0; j < count; ++j)
        {
            text += ClassNameOrEmpty(expected[j]);
            text += j + 1 < count ? " and " : ".";
        }
        text += "\nThe function will be ignored.";
        ReportScriptError(text, script, manager, 120);
        return false;
    }
    return true;
}

bool CheckFunctionSignature1(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a, MonoScript* script, MonoManager* manager)
{
    ScriptingClassPtr expected[] = { a };
    return CheckFunctionSignature(method, klass, expected, 1, script, manager);
}

bool CheckFunctionSignature2(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a, ScriptingClassPtr b, MonoScript* script,
    MonoManager* manager)
{
    ScriptingClassPtr expected[] = { a, b };
    return CheckFunctionSignature(method, klass, expected, 2, script, manager);
}

bool CheckFunctionSignature3(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a, ScriptingClassPtr b, ScriptingClassPtr c,
    MonoScript* script, MonoManager* manager)
{
    ScriptingClassPtr expected[] = { a, b, c };
    return CheckFunctionSignature(method, klass, expected, 3, script, manager);
}

bool CheckFunctionSignature4(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a, ScriptingClassPtr b, ScriptingClassPtr c,
    ScriptingClassPtr d, MonoScript* script, MonoManager* manager)
{
    ScriptingClassPtr expected[] = { a, b, c, d };
    return CheckFunctionSignature(method, klass, expected, 4, script, manager);
}

ScriptingMethodPtr CheckOnRenderImage(ScriptingMethodPtr method, ScriptingClassPtr klass, MonoScript* script)
{
    ScriptingClassPtr renderTexture = GetCoreScriptingClasses().Class(kCoreRenderTexture);
    return CheckFunctionSignature2(method, klass, renderTexture, renderTexture, script, GetMonoManagerPtr()) ? method : nullptr;
}

// One parameter selects the short form with the stream alone. Any other count, 0 and 3 included,
// goes to the two-parameter check, whose error then asks for exactly 2.
ScriptingMethodPtr CheckOnSerializeNetworkView(ScriptingMethodPtr method, ScriptingClassPtr klass, MonoScript* script)
{
    CoreScriptingClasses& core = GetCoreScriptingClasses();
    bool fits = GetScriptingMethodParamCount(method) == 1
        ? CheckFunctionSignature1(method, klass, core.Class(kCoreBitStream), script, GetMonoManagerPtr())
        : CheckFunctionSignature2(method, klass, core.Class(kCoreBitStream), core.Class(kCoreNetworkMessageInfo), script, GetMonoManagerPtr());
    return fits ? method : nullptr;
}

ScriptingMethodPtr CheckOnNetworkInstantiate(ScriptingMethodPtr method, ScriptingClassPtr klass, MonoScript* script)
{
    ScriptingClassPtr info = GetCoreScriptingClasses().Class(kCoreNetworkMessageInfo);
    return CheckFunctionSignature1(method, klass, info, script, GetMonoManagerPtr()) ? method : nullptr;
}

ScriptingMethodPtr CheckOnAudioFilterRead(ScriptingMethodPtr method, ScriptingClassPtr klass, MonoScript* script)
{
    // The array and integer classes come from the manager, so without one the method is dropped
    // without a report.
    MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr)
        return nullptr;
    CommonScriptingClasses& common = manager->GetCommonScriptingClasses();
    return CheckFunctionSignature2(method, klass, common.Class(kCommonFloatArray), common.Class(kCommonInt32), script, manager) ? method : nullptr;
}

void WarnDeprecatedScriptMessage(const char* name, ScriptingClassPtr klass, MonoScript* script)
{
    if (std::string_view(name) != "OnLevelWasLoaded")
        return;
    core::string text = FormatString("%s was found on %s\n%s", name, GetScriptingClassName(klass),
        "This message has been deprecated and will be removed in a later version of Tovan.\n"
        "Add a delegate to SceneManager.sceneLoaded instead to get notifications after scene loading has completed");
    LogMessage(text.c_str(), 0, "", 380, kLogScriptingWarning, ScriptInstanceID(script), 0);
}

// Walks the collected list instead of the name map, so inherited methods, overloads and overrides
// are each considered and the same name can be passed on more than once.
void RegisterRPCMethods(MonoScriptCache& cache)
{
    // Without the networking module (tests of the bridge alone) nothing takes the names.
    NetworkingInterface* networking = GetNetworkingInterface();
    if (networking == nullptr)
        return;
    ScriptingClassPtr rpc = GetCoreScriptingClasses().Class(kCoreRPC);
    if (rpc == nullptr || cache.klass == nullptr)
        return;
    dynamic_array<ScriptingMethodPtr> candidates(kMemTempAlloc);
    CollectCandidateMethods(cache.klass, candidates);
    for (ScriptingMethodPtr method : candidates)
        if (IsScriptingMethodInstance(method) && ScriptingMethodHasAttribute(method, rpc))
            networking->RegisterRPCName(GetScriptingMethodName(method));
}
