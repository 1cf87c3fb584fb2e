#pragma once
// Which methods of a script class answer the engine's messages: 29 fixed slots for the messages
// behaviours call directly, then one slot per registered engine message. Signatures are checked
// once, when a class's cache is built; a rejected method is reported then and never called.
#include <cstdint>
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

class MessageIdentifier;
class MonoManager;
class MonoScript;
struct CommonScriptingClasses;
struct MonoScriptCache;

enum ScriptMessageSlot : int32_t
{
    kScriptSlotUpdate = 0,
    kScriptSlotLateUpdate = 1,
    kScriptSlotFixedUpdate = 2,
    kScriptSlotAwake = 3,
    kScriptSlotInternalAwake = 4,
    kScriptSlotStartPlain = 5,
    kScriptSlotMainPlain = 6,
    kScriptSlotOnRenderObject = 7,
    kScriptSlotOnEnable = 8,
    kScriptSlotOnDisable = 9,
    kScriptSlotOnDisableInternal = 10,
    kScriptSlotStart = 11,
    kScriptSlotMain = 12,
    kScriptSlotOnRenderImage = 13,
    kScriptSlotOnDrawGizmos = 14,
    kScriptSlotOnGUI = 15,
    kScriptSlotOnValidate = 16,
    kScriptSlotOnSerializeNetworkView = 17,
    kScriptSlotOnNetworkInstantiate = 18,
    kScriptSlotOnDestroy = 19,
    kScriptSlotOnAudioFilterRead = 20,
    kScriptSlotOnDidApplyAnimationProperties = 21,
    kFirstModuleScriptSlot = 22,
    kFixedScriptMessageCount = 29,
};

// Answers the method to store for a slot (possibly another one), or null; reports on its own.
typedef ScriptingMethodPtr (*ScriptMessageCheck)(ScriptingMethodPtr method, ScriptingClassPtr klass, MonoScript* script);

void BuildScriptMessageTable(MonoScriptCache& cache, ScriptingClassPtr klass, MonoScript* script);
// Slots 22 to 28, filled by modules at start-up before any cache is built.
void RegisterScriptMessage(int32_t slot, ScriptMessageCheck check, const char* name);
const char* GetScriptMessageName(int32_t slot);

bool CheckMessageSignature(ScriptingMethodPtr method, const MessageIdentifier& message, MonoScript* script, MonoManager* manager);
bool CheckFunctionSignature(ScriptingMethodPtr method, ScriptingClassPtr klass, const ScriptingClassPtr* expected, int32_t count,
    MonoScript* script, MonoManager* manager);
bool CheckFunctionSignature1(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a, MonoScript* script, MonoManager* manager);
bool CheckFunctionSignature2(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a, ScriptingClassPtr b, MonoScript* script,
    MonoManager* manager);
bool CheckFunctionSignature3(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a, ScriptingClassPtr b, ScriptingClassPtr c,
    MonoScript* script, MonoManager* manager);
bool CheckFunctionSignature4(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a, ScriptingClassPtr b, ScriptingClassPtr c,
    ScriptingClassPtr d, MonoScript* script, MonoManager* manager);

ScriptingMethodPtr CheckOnRenderImage(ScriptingMethodPtr method, ScriptingClassPtr klass, MonoScript* script);
ScriptingMethodPtr CheckOnSerializeNetworkView(ScriptingMethodPtr method, ScriptingClassPtr klass, MonoScript* script);
ScriptingMethodPtr CheckOnNetworkInstantiate(ScriptingMethodPtr method, ScriptingClassPtr klass, MonoScript* script);
ScriptingMethodPtr CheckOnAudioFilterRead(ScriptingMethodPtr method, ScriptingClassPtr klass, MonoScript* script);

bool IsCoroutine(ScriptingMethodPtr method, const CommonScriptingClasses& common);
void WarnDeprecatedScriptMessage(const char* name, ScriptingClassPtr klass, MonoScript* script);
void RegisterRPCMethods(MonoScriptCache& cache);
