/*
 * Sends remote procedure calls to the scripts of a game object and runs the ones that arrive. The
 * sending side looks the method up by name on the object's scripts, checks the arguments against
 * each declaration and writes them once. The receiving side looks the method up the same way,
 * reads the arguments by its declared parameter types and invokes it. No parameter types are
 * written here, so WriteRPCParameters and InvokeRPC must treat each kind in the same order and
 * form. FindRPCMethod serves both sides, and its result decides whether the walk over the
 * components goes on.
 */
#include "Modules/Networking/RemoteProcedureCalls.h"
#include <cstring>
#include "Modules/Networking/NetworkManager.h"
#include "Modules/Networking/RakLite/BitStream.h"
#include "Modules/Networking/RakLite/RakPeer.h"
#include "Modules/Networking/RakLite/StringCompressor.h"
#include "Modules/Networking/StatePacker.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingExceptionLogging.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectLayout.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
// The runtime's type codes of the parameter kinds a call may carry.
constexpr int32_t kTypeBoolean = 2;
constexpr int32_t kTypeByte = 5;
constexpr int32_t kTypeInt = 8;
constexpr int32_t kTypeFloat = 12;
constexpr int32_t kTypeString = kScriptingTypeString;
constexpr int32_t kTypeValueType = 17;
constexpr int32_t kTypeArray = 29;
// Sizes the scratch storage in InvokeRPC, which refuses a method with more parameters before it
// touches a slot.
constexpr int32_t kMaxRPCParameters = ScriptingArguments::kMaxArguments;

// InvokeRPC fills this in and hands it to the script method as a struct argument, so the order and
// size of the fields must match the script type: 8 bytes of time, 4 of sender and 12 of view ID
// make 24, with no padding.
struct ScriptMessageInfo
{
    double timestamp;
    int32_t sender;
    NetworkViewID view;
};
static_assert(sizeof(ScriptMessageInfo) == 24, "the script NetworkMessageInfo's layout");

int32_t ContextOf(Object* view)
{
    return view != nullptr ? view->GetInstanceID() : 0;
}

ScriptingClassPtr Core(CoreScriptingClassIndex index)
{
    return GetCoreScriptingClasses().Class(index);
}

int32_t KindOfClass(ScriptingClassPtr klass)
{
    // A null class gives -1, which equals none of the type codes above, so it ends up refused as
    // unsupported or mismatched rather than needing a check of its own.
    return klass != nullptr ? GetScriptingTypeKind(GetScriptingClassType(klass)) : -1;
}

const char* ClassName(ScriptingClassPtr klass)
{
    return klass != nullptr ? GetScriptingClassName(klass) : "null";
}

// The value types a call carries, with their wire form; others are refused.
enum ValueKind { kNotSupported, kPlayer, kViewID, kVector3, kQuaternion };
// Classes are compared by identity, so a script's own struct is refused even if its fields are
// laid out like a Vector3.
ValueKind KindOfValueType(ScriptingClassPtr klass)
{
    if (klass == Core(kCoreNetworkPlayer))
        return kPlayer;
    if (klass == Core(kCoreNetworkViewID))
        return kViewID;
    if (klass == Core(kCoreVector3))
        return kVector3;
    if (klass == Core(kCoreQuaternion))
        return kQuaternion;
    // NetworkMessageInfo ends here too: it has no wire form, so both sides must deal with it
    // before they ask for a kind. Supplying one as an ordinary argument makes the send fail.
    return kNotSupported;
}

// Text travels element by element nowhere: an array of strings holds references, never the text.
bool IsSupportedRPCArrayElement(ScriptingClassPtr element)
{
    const int32_t kind = KindOfClass(element);
    if (kind == kTypeBoolean || kind == kTypeByte || kind == kTypeInt || kind == kTypeFloat)
        return true;
    // Array elements are copied as one block of raw bytes, so only kinds whose whole value lies
    // inside the element qualify. Sender and receiver both ask this function, which keeps their
    // answers alike.
    return kind == kTypeValueType && KindOfValueType(element) != kNotSupported;
}

// The search starts at the script's own class and climbs to its parents, so a method declared in
// the nearest class hides one of the same name further up.
ScriptingMethodPtr FindMethodInHierarchy(ScriptingClassPtr klass, const char* name)
{
    for (; klass != nullptr; klass = GetScriptingClassParent(klass))
        if (ScriptingMethodPtr method = FindScriptingMethodByName(klass, name, -1))
            return method;
    return nullptr;
}

bool IsScriptBehaviour(Object& component)
{
    return component.Is<MonoBehaviour>();
}
} // namespace

// Returns 1 with the method set, 0 when this script has no such method, and -1 after logging an
// error. Callers go on to the next script on 0 but give up the whole call on -1, so a new failure
// case must choose between the two with that in mind.
int32_t FindRPCMethod(Object& component, const char* name, ScriptingMethodPtr& method, Object* view)
{
    method = nullptr;
    if (!IsScriptBehaviour(component))
    {
        ErrorStringObject("RPC call failed because the observed object is not a script.", ContextOf(view));
        return -1;
    }
    MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
    // An overlong name counts as not found, without an error here; the caller logs one if none of
    // the scripts has the method.
    if (name == nullptr || strlen(name) > raklite::RakPeer::kMaxRPCNameLength)
        return 0;
    ScriptingObjectPtr instance = behaviour.GetInstance();
    ScriptingClassPtr klass = behaviour.GetClass();
    if (instance == nullptr || klass == nullptr)
    {
        ErrorStringObjectFormat(ContextOf(view), "RPC call failed because the script couldn't be loaded. The function was '%s'.", name);
        return -1;
    }
    ScriptingMethodPtr found = FindMethodInHierarchy(klass, name);
    if (found == nullptr)
        return 0;
    ScriptingClassPtr rpc = Core(kCoreRPC);
    // If the attribute class itself is not available, no method can be shown to carry it, so the
    // call is refused instead of let through.
    if (rpc == nullptr || !ScriptingMethodHasAttribute(found, rpc))
    {
        ErrorStringObjectFormat(ContextOf(view),
                                "RPC call failed because the function '%s' in '%s' does not have the RPC attribute. You need to add the RPC attribute in front of the function declaration",
                                name, GetScriptingClassName(klass));
        return -1;
    }
    // Set only once every check has passed; until then the caller sees the null stored at the top.
    method = found;
    return 1;
}

void WriteRPCString(raklite::BitStream& stream, ScriptingStringPtr text)
{
    const core::string utf8 = ScriptingStringToUtf8(text);
    // The limit counts UTF-8 bytes, so a letter that takes two bytes counts twice. A longer text
    // is reported but still sent, cut by EncodeString to the limit less one.
    if (utf8.size() > StatePacker::kStringCharacterLimit - 1)
        ErrorString("Strings sent via RPC calls may not be larger than 4096 UTF8 characters");
    raklite::EncodeString(utf8.c_str(), uint32_t(utf8.size()), StatePacker::kStringCharacterLimit, stream);
}

// On failure the text is null and the read position has not moved, as DecodeString only advances
// the stream after a complete read.
bool ReadRPCString(raklite::BitStream& stream, ScriptingStringPtr& text)
{
    core::string utf8(kMemNetwork);
    if (!raklite::DecodeString(stream, StatePacker::kStringCharacterLimit, utf8))
    {
        text = nullptr;
        return false;
    }
    text = CreateScriptingStringFromEngineString(utf8);
    return true;
}

// Checks the arguments against the method's declaration and, when write is set, puts them on the
// stream in declaration order. With write off the same checks run and nothing is written. A
// failure may come after earlier arguments are already on the stream; SendRPCParameters removes
// them.
bool WriteRPCParameters(MonoBehaviour& behaviour, ScriptingMethodPtr method, raklite::BitStream& stream, ScriptingArrayPtr arguments,
                        Object* view, bool write)
{
    (void)behaviour;
    const char* name = GetScriptingMethodName(method);
    const int32_t declared = GetScriptingMethodParamCount(method);
    const int32_t supplied = arguments != nullptr ? GetScriptingArrayLength(arguments) : 0;
    const int32_t context = ContextOf(view);
    // One missing argument is let through for now, because a method may end with a
    // NetworkMessageInfo that the receiver supplies. With 3 declared and 2 supplied the loop
    // decides at index 2; with 1 supplied the call fails here.
    if (supplied != declared && declared != supplied + 1)
    {
        ErrorStringObjectFormat(context,
                                "Sending RPC '%s' failed because the number of supplied parameters doesn't match the rpc declaration. Expected %d but got %zd parameters.",
                                name, declared, size_t(supplied));
        return false;
    }
    StatePacker packer(stream, false);
    for (int32_t i = 0; i < declared; ++i)
    {
        ScriptingTypePtr type = GetScriptingMethodParamType(method, i);
        ScriptingClassPtr declaredClass = GetScriptingClassFromType(type);
        const int32_t declaredKind = GetScriptingTypeKind(type);
        // Reached only when one argument is missing, and then always at the last parameter. It
        // must be the message info, for which nothing is written; this test also keeps the array
        // access below within its bounds.
        if (i == supplied)
        {
            if (declaredClass == Core(kCoreNetworkMessageInfo))
                return true;
            ErrorStringObjectFormat(context,
                                    "Sending RPC '%s' failed because the number of supplied parameters doesn't match the RPC declaration. Expected %d but got %zd parameters.",
                                    name, declared, size_t(supplied));
            return false;
        }
        ScriptingObjectPtr argument = GetScriptingArrayObjectElement(arguments, i);
        if (argument == nullptr)
        {
            ErrorStringObjectFormat(context, "Sending RPC failed because '%s' parameter %d was null", name, i);
            return false;
        }
        ScriptingClassPtr argumentClass = GetScriptingObjectClass(argument);
        const int32_t argumentKind = KindOfClass(argumentClass);
        // Kinds alone would not tell a Vector3 from a Quaternion, as both are value types, so for
        // those the classes must be the same as well.
        if (argumentKind != declaredKind || (declaredKind == kTypeValueType && argumentClass != declaredClass))
        {
            ErrorStringObjectFormat(context, "Sending RPC failed because '%s' parameter %d didn't match the RPC declaration. Expected '%s' but got '%s'",
                                    name, i, ClassName(declaredClass), ClassName(argumentClass));
            return false;
        }
        bool supported = true;
        switch (declaredKind)
        {
            case kTypeBoolean:
            {
                bool value = UnboxScriptingBoolean(argument);
                if (write)
                    packer.Serialize(value);
                break;
            }
            case kTypeInt:
            {
                int32_t value = UnboxScriptingInt(argument);
                if (write)
                    packer.Serialize(value);
                break;
            }
            case kTypeFloat:
            {
                float value = *static_cast<float*>(UnboxScriptingObject(argument));
                if (write)
                    packer.Serialize(value, 0.0f);
                break;
            }
            case kTypeString:
                if (write)
                    WriteRPCString(stream, reinterpret_cast<ScriptingStringPtr>(argument));
                break;
            case kTypeValueType:
            {
                // The class check above makes the fixed copy lengths below valid: the object is
                // known to be of the declared type, so it holds at least that many bytes.
                void* data = UnboxScriptingObject(argument);
                switch (KindOfValueType(declaredClass))
                {
                    case kPlayer: { int32_t v; memcpy(&v, data, 4); if (write) packer.Serialize(v); break; }
                    case kViewID: { NetworkViewID v; memcpy(&v, data, 12); if (write) packer.Serialize(v); break; }
                    case kVector3: { Vector3f v; memcpy(&v, data, 12); if (write) packer.Serialize(v, 0.0f); break; }
                    case kQuaternion: { Quaternionf v; memcpy(&v, data, 16); if (write) packer.Serialize(v, 0.0f); break; }
                    default: supported = false; break;
                }
                break;
            }
            case kTypeArray:
            {
                ScriptingClassPtr element = GetScriptingArrayClassElementClass(argumentClass);
                if (!IsSupportedRPCArrayElement(element))
                {
                    // Leaves the switch with the flag cleared, so that all unsupported kinds share
                    // the one error message below.
                    supported = false;
                    break;
                }
                if (write)
                {
                    ScriptingArrayPtr array = reinterpret_cast<ScriptingArrayPtr>(argument);
                    int32_t count = GetScriptingArrayLength(array);
                    const int32_t size = GetScriptingArrayElementSize(element);
                    // The count goes first because the receiver needs it to create the array.
                    // Three ints are sent as the count 3 and then 12 bytes; an empty array is sent
                    // as its count alone, and no pointer to a first element is asked for.
                    packer.Serialize(count);
                    if (count > 0)
                        packer.Serialize(static_cast<uint8_t*>(GetScriptingArrayElementPtr(array, 0, size)), uint32_t(count) * uint32_t(size));
                }
                break;
            }
            default:
                supported = false;
                break;
        }
        // Tested even when nothing is being written, so a later script with an unsupported
        // parameter still stops the call.
        if (!supported)
        {
            ErrorStringObjectFormat(context, "Sending RPC failed because '%s' parameter %d (%s) is not supported.", name, i, ClassName(declaredClass));
            return false;
        }
        if (write && !packer.IsOk())
            return false;
    }
    return true;
}

// Each script that has the method gets its declaration checked, but only the first one writes the
// arguments. One set is enough, because ReceiveRPC rewinds to the same arguments for each script
// it tries.
bool SendRPCParameters(GameObject& go, const char* name, raklite::BitStream& stream, ScriptingArrayPtr arguments, Object* view)
{
    // Also tells whether the arguments are on the stream already: it turns true after the first
    // script passes, which switches later scripts to checking only.
    bool declared = false;
    for (size_t i = 0; i < go.GetComponentCount(); ++i)
    {
        Component& component = go.GetComponentAtIndex(i);
        if (!IsScriptBehaviour(component))
            continue;
        ScriptingMethodPtr method = nullptr;
        const int32_t found = FindRPCMethod(component, name, method, view);
        if (found == 0)
            continue;
        if (found < 0)
            return false;
        // A failed check may have written part of the arguments: the stream goes back with it.
        const uint32_t start = stream.BitsUsed();
        if (!WriteRPCParameters(static_cast<MonoBehaviour&>(component), method, stream, arguments, view, !declared))
        {
            // Drops whatever this script's call wrote before it failed, so no partial argument
            // list is left behind.
            stream.Truncate(start);
            return false;
        }
        declared = true;
    }
    if (!declared)
        ErrorStringObjectFormat(ContextOf(view), "RPC call failed because the function '%s' does not exist in the any script attached to'%s'", name,
                                go.GetName());
    return declared;
}

// Reads the arguments from the current read position by the method's declared types, then invokes
// it. Returns false when they do not fit the declaration or when the method throws; ReceiveRPC
// then tries the next script. The read position is left wherever reading stopped, so the caller
// has to reset it.
bool InvokeRPC(MonoBehaviour& behaviour, ScriptingMethodPtr method, raklite::BitStream& stream, const raklite::SystemAddress& sender,
               const NetworkViewID& viewID, uint64_t timestampMilliseconds, Object* view)
{
    StatePacker packer(stream, true);
    bool match = true;
    const int32_t declared = GetScriptingMethodParamCount(method);
    if (declared > kMaxRPCParameters)
        match = false;
    // One slot of scratch storage per parameter, large enough for any carried value.
    alignas(8) uint8_t scratch[kMaxRPCParameters][24];
    ScriptMessageInfo info;
    // Milliseconds become seconds as a double, which keeps the fraction: 2500 gives 2.5.
    info.timestamp = double(timestampMilliseconds) / 1000.0;
    NetworkManager* manager = GetNetworkManagerPtr();
    // Without a network manager the sender is given as -1.
    info.sender = manager != nullptr ? manager->GetIndexFromSystemAddress(sender) : -1;
    info.view = viewID;
    ScriptingInvocation invocation(method);
    invocation.target = behaviour.GetInstance();
    invocation.logObject = behaviour.GetInstanceID();
    for (int32_t i = 0; match && i < declared; ++i)
    {
        ScriptingTypePtr type = GetScriptingMethodParamType(method, i);
        ScriptingClassPtr klass = GetScriptingClassFromType(type);
        // The values read below are locals of their case and are gone before Invoke runs, so each
        // is copied to a slot that outlives the loop. The largest, a Quaternion, takes 16 of the
        // slot's 24 bytes.
        void* slot = scratch[i];
        switch (GetScriptingTypeKind(type))
        {
            case kTypeBoolean: { bool v = false; packer.Serialize(v); invocation.Arguments().AddBoolean(v); break; }
            case kTypeInt: { int32_t v = 0; packer.Serialize(v); invocation.Arguments().AddInt(v); break; }
            case kTypeFloat: { float v = 0; packer.Serialize(v, 0.0f); invocation.Arguments().AddFloat(v); break; }
            case kTypeString:
            {
                ScriptingStringPtr text = nullptr;
                (void)ReadRPCString(stream, text);
                if (text != nullptr)
                    invocation.Arguments().AddString(text);
                else
                    invocation.Arguments().AddNullObject();
                break;
            }
            case kTypeValueType:
            {
                // Nothing is read for this parameter, matching the sender, which writes nothing
                // for it; the values come from the arguments of this function.
                if (klass == Core(kCoreNetworkMessageInfo))
                {
                    invocation.Arguments().AddStruct(&info);
                    break;
                }
                switch (KindOfValueType(klass))
                {
                    case kPlayer: { int32_t v = 0; packer.Serialize(v); memcpy(slot, &v, 4); break; }
                    case kViewID: { NetworkViewID v; packer.Serialize(v); memcpy(slot, &v, 12); break; }
                    case kVector3: { Vector3f v = {}; packer.Serialize(v, 0.0f); memcpy(slot, &v, 12); break; }
                    case kQuaternion: { Quaternionf v = {}; packer.Serialize(v, 0.0f); memcpy(slot, &v, 16); break; }
                    default: match = false; break;
                }
                if (match)
                    invocation.Arguments().AddStruct(slot);
                break;
            }
            case kTypeArray:
            {
                ScriptingClassPtr element = GetScriptingTypeClass(type);
                // Starts out negative so that a count left unread cannot pass for a valid length.
                int32_t count = -1;
                packer.Serialize(count);
                // A null element class gives size 0, which the test below refuses before an array
                // is created.
                const int32_t size = element != nullptr ? GetScriptingArrayElementSize(element) : 0;
                // The count comes from the peer: it must fit the bytes that follow.
                if (!packer.IsOk() || !IsSupportedRPCArrayElement(element) || count < 0 || size <= 0 ||
                    uint64_t(count) * uint64_t(size) > stream.UnreadBits() / 8u)
                {
                    match = false;
                    break;
                }
                // The count is now bounded by the data at hand. Five ints need 20 unread bytes,
                // and the 64-bit product above keeps a count of 1073741824 ints from wrapping to 0
                // and passing. This also means the 32-bit product below cannot overflow.
                ScriptingArrayPtr array = CreateScriptingArray(element, size, count);
                if (count > 0)
                    packer.Serialize(static_cast<uint8_t*>(GetScriptingArrayElementPtr(array, 0, size)), uint32_t(count) * uint32_t(size));
                invocation.Arguments().AddArray(array);
                break;
            }
            default:
                match = false;
                break;
        }
    }
    // Read errors are gathered in the packer and tested once here, before the method runs, so a
    // script is not called with arguments the packer failed to read.
    if (!packer.IsOk() || !match)
    {
        ErrorStringObjectFormat(ContextOf(view), "Failed to invoke arriving RPC method because the parameters didn't match the function declaration. '%s' of '%s'.",
                                GetScriptingMethodName(method), ClassName(behaviour.GetClass()));
        return false;
    }
    ScriptingExceptionPtr exception = nullptr;
    invocation.logExceptions = true;
    ScriptingObjectPtr result = invocation.Invoke(&exception);
    // Counts as a failed call, although the method has already run up to the exception.
    if (exception != nullptr)
        return false;
    // An object returned by the method is offered to the behaviour as a coroutine; the call counts
    // as done whether or not one starts.
    if (result != nullptr)
        (void)behaviour.TryStartCoroutine(method, result);
    return true;
}

// Tries the object's scripts in component order until one call succeeds, so at most one script
// completes it. A script without the method is skipped, while an error from FindRPCMethod ends the
// search at once.
void ReceiveRPC(GameObject& go, const char* name, raklite::BitStream& stream, const raklite::SystemAddress& sender,
                const NetworkViewID& viewID, uint64_t timestampMilliseconds, Object* view)
{
    const uint32_t start = stream.ReadOffset();
    bool declared = false;
    for (size_t i = 0; i < go.GetComponentCount(); ++i)
    {
        Component& component = go.GetComponentAtIndex(i);
        if (!IsScriptBehaviour(component))
            continue;
        ScriptingMethodPtr method = nullptr;
        const int32_t found = FindRPCMethod(component, name, method, view);
        if (found == 0)
            continue;
        if (found < 0)
            return;
        declared = true;
        // An earlier attempt may have consumed some or all of the arguments, so each script starts
        // reading from the same place.
        stream.SetReadOffset(start);
        if (InvokeRPC(static_cast<MonoBehaviour&>(component), method, stream, sender, viewID, timestampMilliseconds, view))
            return;
    }
    // Only for a name found on none of the scripts; when a method was found but its call failed,
    // InvokeRPC has dealt with the failure.
    if (!declared)
        ErrorStringObjectFormat(ContextOf(view), "RPC call failed because the function '%s' does not exist in any script attached to'%s'", name,
                                go.GetName());
}
