#pragma once
// Named engine messages. Each message is one static MessageIdentifier that appends itself to the
// registration list during static initialisation; at start-up the list is checked, sorted and
// numbered, and the number is what senders and receivers use afterwards.
#include <cstddef>
#include <cstdint>

struct RTTI;
template<class T, size_t Align> class dynamic_array;

enum MessageOptions : int32_t
{
    MessageOptionNone = 0,
    // Also reaches a class's general (script) handler when it has no native handler.
    MessageOptionSendToScripts = 1,
    // The script side does not deliver it to a disabled behaviour.
    MessageOptionSkipDisabledScripts = 4,
    // Takes part in the components' 32-bit supported-messages masks: these messages get the lowest
    // indices, so the index is the mask bit.
    MessageOptionInSupportedMask = 8,
};

class MessageIdentifier
{
public:
    // parameterType: the type of the value sent with the message, null for none.
    // scriptParameterTypeName: the script-side type of the parameter where it differs, else null.
    MessageIdentifier(const char* name, int32_t options, const RTTI* parameterType = nullptr, const char* scriptParameterTypeName = nullptr);
    // For messages whose parameter is a class of a module above the object model: the record is
    // looked up by class name when the messages are numbered (null while that class is absent).
    MessageIdentifier(const char* name, int32_t options, const char* parameterClassName);

    MessageIdentifier(const MessageIdentifier&) = delete;
    MessageIdentifier& operator=(const MessageIdentifier&) = delete;

    const char* messageName;
    const char* scriptParameterTypeName;
    // -1 until the messages are numbered, then the position in the sorted list.
    int32_t messageIndex;
    const RTTI* parameterType;
    int32_t options;
    const char* parameterClassName;

    bool HasOption(int32_t option) const { return (options & option) != 0; }
};

typedef dynamic_array<MessageIdentifier*, 16> MessageIdentifierList;

// The registration list (created on the first registration); null before any message exists.
MessageIdentifierList* GetMessageIdentifiers();
size_t GetMessageIdentifierCount();
// After numbering, the position equals the message index.
MessageIdentifier& GetMessageIdentifier(size_t index);
int32_t GetSupportedMaskMessageCount();

// Checks that definitions of one name agree, resolves by-name parameter types, sorts the list
// and numbers the messages.
void InitializeMessageIdentifiers();

// The parameter types that are not engine classes. They are registered as pseudo types before any
// class, so that they take part in name lookup and get run-time indices.
void RegisterMessageParameterTypes();
const RTTI* GetIntMessageParameterType();
const RTTI* GetBoolMessageParameterType();
const RTTI* GetFloatMessageParameterType();
const RTTI* GetVoidMessageParameterType();
const RTTI* GetPolygon2DMessageParameterType();
const RTTI* GetVector3fMessageParameterType();
const RTTI* GetAudioMixerLiveUpdateBoolMessageParameterType();
const RTTI* GetAudioMixerLiveUpdateFloatMessageParameterType();
const RTTI* GetCollisionMessageParameterType();
const RTTI* GetCollision2DMessageParameterType();
const RTTI* GetMonoObjectMessageParameterType();
const RTTI* GetRootMotionDataMessageParameterType();
