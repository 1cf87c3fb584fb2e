// Calling the script method an animation event names on the behaviours of the animated GameObject,
// with the one argument its parameter asks for. Main thread: every step calls into the scripting
// runtime.
//
// The event's name comes from clip data, which may come from bundles: constructors are never
// called, and generic methods are never found (the method lookup passes them over). The event is
// copied first, so a handler that replaces or removes the clip's events cannot pull the record
// from under the call.
#include "Modules/Animation/Animator/AnimationEventDispatch.h"
#include <cstring>
#include "Modules/Animation/Animator/Internal/AnimationCallbackGuard.h"
#include "Modules/Animation/Scripting/AnimationScriptingClasses.h"
#include "Runtime/Animation/AnimationEventFiring.h"
#include "Runtime/Animation/AnimatorClipInfo.h"
#include "Runtime/Animation/AnimatorStateInfo.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
bool IsConstructorName(const core::string& name)
{
    return name == ".ctor" || name == ".cctor";
}

// Writes one field of a managed event record by name. For a plain value, `value` points to the
// data; for a reference it is the object itself. A missing class or field skips the write without
// an error.
void SetField(ScriptingObjectPtr record, const char* name, void* value)
{
    ScriptingClassPtr klass = GetAnimationScriptingClasses().animationEvent;
    if (ScriptingFieldPtr field = klass != nullptr ? FindScriptingField(klass, name) : nullptr)
        SetScriptingFieldValue(record, field, value);
}

void SetReferenceField(ScriptingObjectPtr record, const char* name, ScriptingObjectPtr value)
{
    // The runtime's field setter stores references through its write barrier.
    SetField(record, name, value);
}

// A field of the managed record read in place (the runtime's offsets count from the object's start).
template<class T>
T GetField(ScriptingObjectPtr record, const char* name)
{
    // Starts zeroed, so a missing class or field reads as 0 or null. The copy takes sizeof(T)
    // bytes, so T must match the managed field's type, and the record must not be null.
    T value{};
    ScriptingClassPtr klass = GetAnimationScriptingClasses().animationEvent;
    if (ScriptingFieldPtr field = klass != nullptr ? FindScriptingField(klass, name) : nullptr)
        std::memcpy(&value, reinterpret_cast<const uint8_t*>(record) + GetScriptingFieldOffset(field), sizeof(T));
    return value;
}

core::string StringField(ScriptingObjectPtr record, const char* name)
{
    ScriptingStringPtr text = GetField<ScriptingStringPtr>(record, name);
    return text != nullptr ? ScriptingStringToUtf8(text) : core::string();
}

// The managed class the object's wrapper has: the script class of a behaviour, else the class
// registered for its engine type.
ScriptingClassPtr ManagedClassOf(Object& object)
{
    // Script behaviours share one engine type, so a lookup by type could not tell one script class
    // from another.
    if (object.Is<MonoBehaviour>())
        return static_cast<MonoBehaviour&>(object).GetClass();
    return GetScriptingClassForTypeOrBase(object.GetType());
}

// Tells InvokeAnimationEvent whether the call can go ahead; kUnsupported makes it log an error
// instead of calling the method.
enum class ArgumentResult
{
    kPassed,
    kUnsupported,
};

// Picks the argument from the method's single parameter type: float, int, string, the event
// record, an engine object, then an enum. The first match wins, and the event's other parameters
// are ignored. A method without parameters is called with no argument.
ArgumentResult AddArgument(ScriptingInvocation& call, ScriptingMethodPtr method, const AnimationEvent& event, const void* sendingState,
    const AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo)
{
    const int32_t count = GetScriptingMethodParamCount(method);
    if (count == 0)
        return ArgumentResult::kPassed;
    if (count != 1)
        return ArgumentResult::kUnsupported;
    const ScriptingClassPtr parameter = GetScriptingClassFromType(GetScriptingMethodParamType(method, 0));
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    if (parameter == nullptr)
        return ArgumentResult::kUnsupported;
    if (parameter == common.Class(kCommonSingle))
    {
        call.Arguments().AddFloat(event.floatParameter);
        return ArgumentResult::kPassed;
    }
    if (parameter == common.Class(kCommonInt32))
    {
        call.Arguments().AddInt(event.intParameter);
        return ArgumentResult::kPassed;
    }
    if (parameter == common.Class(kCommonString))
    {
        call.Arguments().AddString(event.data);
        return ArgumentResult::kPassed;
    }
    if (parameter == GetAnimationScriptingClasses().animationEvent)
    {
        call.Arguments().AddObject(AnimationEventToScripting(event, sendingState, stateInfo, clipInfo));
        return ArgumentResult::kPassed;
    }
    ScriptingClassPtr engineObject = GetCoreScriptingClasses().Class(kCoreObject);
    // Covers parameters of a class derived from the engine's object class. The reference in the
    // event may be of another class, so it is checked before it is passed.
    if (engineObject != nullptr && IsScriptingSubclassOf(parameter, engineObject))
    {
        Object* referenced = event.objectReferenceParameter.IsNull() ? nullptr : event.objectReferenceParameter.Get();
        // An unset reference and one whose object no longer exists both reach the handler as null;
        // the call still takes place.
        if (referenced == nullptr)
        {
            call.Arguments().AddNullObject();
            return ArgumentResult::kPassed;
        }
        ScriptingClassPtr referencedClass = ManagedClassOf(*referenced);
        // A live object of the wrong class is not passed. If the parameter asks for a texture and
        // the event holds a material, control falls through to kUnsupported at the end.
        if (referencedClass != nullptr && IsScriptingSubclassOf(referencedClass, parameter))
        {
            call.Arguments().AddObject(GetScriptingWrapper(referenced));
            return ArgumentResult::kPassed;
        }
    }
    // An enum takes the event's int, so an intParameter of 2 arrives as the enum value 2.
    if (IsScriptingClassEnum(parameter))
    {
        call.Arguments().AddEnum(event.intParameter);
        return ArgumentResult::kPassed;
    }
    return ArgumentResult::kUnsupported;
}
}

// Builds the managed record handed to handlers that take the whole event. Returns null when the
// class is not available or the object cannot be created. sendingState is not stored; it only
// affects m_Source.
ScriptingObjectPtr AnimationEventToScripting(const AnimationEvent& event, const void* sendingState, const AnimatorStateInfo* stateInfo,
    const AnimatorClipInfo* clipInfo)
{
    ScriptingClassPtr klass = GetAnimationScriptingClasses().animationEvent;
    if (klass == nullptr)
        return nullptr;
    // A plain record: filled field by field, no constructor runs.
    ScriptingObjectPtr record = CreateScriptingObject(klass);
    if (record == nullptr)
        return nullptr;
    // Copied to a local because SetField takes a non-const pointer and the event is const; the
    // float, int and options below are copied for the same reason.
    float time = event.time;
    SetField(record, "m_Time", &time);
    SetReferenceField(record, "m_FunctionName", reinterpret_cast<ScriptingObjectPtr>(CreateScriptingStringFromEngineString(event.functionName)));
    SetReferenceField(record, "m_StringParameter", reinterpret_cast<ScriptingObjectPtr>(CreateScriptingStringFromEngineString(event.data)));
    Object* referenced = event.objectReferenceParameter.IsNull() ? nullptr : event.objectReferenceParameter.Get();
    SetReferenceField(record, "m_ObjectReferenceParameter", referenced != nullptr ? GetScriptingWrapper(referenced) : nullptr);
    float floatParameter = event.floatParameter;
    int32_t intParameter = event.intParameter;
    int32_t messageOptions = event.messageOptions;
    SetField(record, "m_FloatParameter", &floatParameter);
    SetField(record, "m_IntParameter", &intParameter);
    SetField(record, "m_MessageOptions", &messageOptions);
    // The sending state takes precedence: 1 when it is given, even along with clip info, 2 with
    // clip info alone, and 0 with neither.
    int32_t source = sendingState != nullptr ? 1 : (clipInfo != nullptr ? 2 : 0);
    SetField(record, "m_Source", &source);
    if (stateInfo != nullptr)
    {
        AnimatorStateInfo copy = *stateInfo;
        SetField(record, "m_AnimatorStateInfo", &copy);
    }
    if (clipInfo != nullptr)
    {
        // The id is cleared in this copy, so the caller's clip info stays unchanged.
        AnimatorClipInfo copy = *clipInfo;
        // A clip that is gone answers no id.
        if (copy.clipInstanceID != kInstanceIDNone && PPtr<Object>::FromInstanceID(copy.clipInstanceID).Get() == nullptr)
            copy.clipInstanceID = kInstanceIDNone;
        SetField(record, "m_AnimatorClipInfo", &copy);
    }
    return record;
}

// Reads back the fields that AnimationEventToScripting writes from the event itself, so the names
// must match in both. The source, state info and clip info belong to one firing and are not read.
// A null record leaves the event as it was.
void AnimationEventFromScripting(ScriptingObjectPtr record, AnimationEvent& event)
{
    if (record == nullptr)
        return;
    event.time = GetField<float>(record, "m_Time");
    event.functionName = StringField(record, "m_FunctionName");
    event.data = StringField(record, "m_StringParameter");
    ScriptingObjectPtr referenced = GetField<ScriptingObjectPtr>(record, "m_ObjectReferenceParameter");
    // The managed reference is turned into an instance id, so the engine event holds no pointer to
    // a managed object.
    event.objectReferenceParameter = PPtr<Object>::FromInstanceID(referenced != nullptr ? GetInstanceIDFromScriptingObject(referenced) : kInstanceIDNone);
    event.floatParameter = GetField<float>(record, "m_FloatParameter");
    event.intParameter = GetField<int32_t>(record, "m_IntParameter");
    event.messageOptions = GetField<int32_t>(record, "m_MessageOptions");
}

// Calls one method on one behaviour. False means there was no managed instance or no method; an
// unsupported parameter is logged and still answers true.
bool InvokeAnimationEvent(MonoBehaviour& behaviour, const AnimationEvent& event, const void* sendingState, const AnimatorStateInfo* stateInfo,
    const AnimatorClipInfo* clipInfo, ScriptingMethodPtr method)
{
    ScriptingObjectPtr instance = behaviour.GetInstance();
    if (instance == nullptr || method == nullptr)
        return false;
    ScriptingInvocation call(method);
    call.target = instance;
    call.logObject = behaviour.GetInstanceID();
    call.logExceptions = true;
    // The argument is settled before the call, so a method with an unsupported signature is
    // reported and does not run.
    if (AddArgument(call, method, event, sendingState, stateInfo, clipInfo) == ArgumentResult::kUnsupported)
    {
        ErrorStringObjectFormat(behaviour.GetInstanceID(),
            "Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 parameters and the parameter can only be: "
            "string, float, int, enum, Object and AnimationEvent.",
            GetScriptingMethodName(method), behaviour.GetScriptClassName().c_str());
        return true;
    }
    // Declared outside the block so that the result outlives the guard, which covers the call
    // alone and not the coroutine start below.
    ScriptingObjectPtr returned = nullptr;
    {
        // Handlers may not destroy objects immediately; the other guard bits stay as they were.
        AnimationCallbackGuard guard;
        returned = call.Invoke();
    }
    ScriptingClassPtr enumerator = GetCommonScriptingClasses().Class(kCommonIEnumerator);
    ScriptingTypePtr returnType = GetScriptingMethodReturnType(method);
    // The declared return type decides: a method declared to return IEnumerator has its result
    // started as a coroutine, while one declared to return object does not, even if it hands back
    // an enumerator.
    if (returned != nullptr && enumerator != nullptr && returnType != nullptr && GetScriptingClassFromType(returnType) == enumerator)
        (void)behaviour.TryStartCoroutine(method, returned);
    return true;
}

// Offers the event to the scripts on the component's GameObject. False means there is no
// GameObject or it is inactive; true does not mean that a handler was found or ran.
bool FireAnimationEvent(const AnimationEvent& clipEvent, Component& component, const void* sendingState, const AnimatorStateInfo* stateInfo,
    const AnimatorClipInfo* clipInfo)
{
    GameObject* go = component.GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return false;
    const AnimationEvent event = clipEvent;
    // An event without a usable name counts as handled, so this answers true without looking at
    // the components.
    if (event.functionName.empty() || IsConstructorName(event.functionName))
        return true;
    // Receivers may add components: the count is read again at every step.
    for (size_t i = 0; i < go->GetComponentCount(); ++i)
    {
        Component& receiver = go->GetComponentAtIndex(i);
        // Components of other engine types are passed over, which also makes the cast below valid.
        if (receiver.GetType() != MonoBehaviour::GetTypeStatic())
            continue;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(receiver);
        // The search does not stop at the first match: with two scripts that both have the method,
        // both are called. The result is dropped, so a failed call on one does not keep the event
        // from the next.
        if (ScriptingMethodPtr method = FindScriptMethodCached(behaviour.GetClass(), event.functionName.c_str()))
            (void)InvokeAnimationEvent(behaviour, event, sendingState, stateInfo, clipInfo, method);
    }
    return true;
}

void DispatchAnimationEvent(const AnimationEvent& event, Component* target, const void* sendingState, const AnimatorStateInfo* stateInfo,
    const AnimatorClipInfo* clipInfo)
{
    // A null target drops the event, and the answer of FireAnimationEvent is not passed on to the
    // caller.
    if (target != nullptr)
        (void)FireAnimationEvent(event, *target, sendingState, stateInfo, clipInfo);
}
