#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/RTTI.h"
#include "Runtime/Objects/TypeManager.h"
#include <algorithm>
#include <cstring>

namespace
{
MessageIdentifierList* s_Identifiers = nullptr;
int32_t s_SupportedMaskMessageCount = 0;

void RegisterIdentifier(MessageIdentifier* identifier)
{
    if (s_Identifiers == nullptr)
        s_Identifiers = TOVAN_NEW(MessageIdentifierList, kMemPermanent)(kMemDynamicArray);
    s_Identifiers->push_back(identifier);
}

void FreeIdentifierList(void*)
{
    TOVAN_DELETE(s_Identifiers, kMemPermanent);
    s_Identifiers = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_IdentifierListCleanup(nullptr, FreeIdentifierList, 0);

bool SameText(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return strcmp(a, b) == 0;
}

void LogConflict(const char* prefix, const char* name, const char* suffix)
{
    core::string message(prefix);
    message += name;
    message += suffix;
    ErrorString(message.c_str());
}

void ReportConflicts(const MessageIdentifier& first, const MessageIdentifier& other)
{
    static const char* const kDefinitions = "There are conflicting definitions of the message: ";
    static const char* const kSameParameter = ". The parameter of one message has to be the same across all definitions of that message.";
    if (first.parameterType != other.parameterType)
        LogConflict(kDefinitions, first.messageName, kSameParameter);
    if (!SameText(first.scriptParameterTypeName, other.scriptParameterTypeName))
        LogConflict(kDefinitions, first.messageName, kSameParameter);
    if (first.options != other.options)
        LogConflict("There are conflicting options of the message: ", first.messageName, "");
}

// Messages in the supported mask first (their index is their mask bit), then by name bytes.
bool MessageOrder(const MessageIdentifier* a, const MessageIdentifier* b)
{
    bool aMask = a->HasOption(MessageOptionInSupportedMask);
    bool bMask = b->HasOption(MessageOptionInSupportedMask);
    if (aMask != bMask)
        return aMask;
    return strcmp(a->messageName, b->messageName) < 0;
}
}

MessageIdentifier::MessageIdentifier(const char* name, int32_t inOptions, const RTTI* inParameterType, const char* scriptParameterName)
    : messageName(name)
    , scriptParameterTypeName(scriptParameterName)
    , messageIndex(-1)
    , parameterType(inParameterType)
    , options(inOptions)
    , parameterClassName(nullptr)
{
    RegisterIdentifier(this);
}

MessageIdentifier::MessageIdentifier(const char* name, int32_t inOptions, const char* inParameterClassName)
    : messageName(name)
    , scriptParameterTypeName(nullptr)
    , messageIndex(-1)
    , parameterType(nullptr)
    , options(inOptions)
    , parameterClassName(inParameterClassName)
{
    RegisterIdentifier(this);
}

MessageIdentifierList* GetMessageIdentifiers()
{
    return s_Identifiers;
}

size_t GetMessageIdentifierCount()
{
    return s_Identifiers != nullptr ? s_Identifiers->size() : 0;
}

MessageIdentifier& GetMessageIdentifier(size_t index)
{
    return *(*s_Identifiers)[index];
}

int32_t GetSupportedMaskMessageCount()
{
    return s_SupportedMaskMessageCount;
}

void InitializeMessageIdentifiers()
{
    s_SupportedMaskMessageCount = 0;
    if (s_Identifiers == nullptr)
        return;
    MessageIdentifierList& list = *s_Identifiers;

    TypeManager* types = TypeManager::Get();
    for (MessageIdentifier* m : list)
        if (m->parameterClassName != nullptr)
            m->parameterType = types != nullptr ? types->FindTypeByName(m->parameterClassName, false) : nullptr;

    // The first definition of each name, sorted by name, to compare later definitions with.
    dynamic_array<MessageIdentifier*> firstByName(kMemTempAlloc);
    firstByName.reserve(list.size());
    auto byName = [](const MessageIdentifier* a, const char* name) { return strcmp(a->messageName, name) < 0; };
    for (MessageIdentifier* m : list)
    {
        MessageIdentifier** at = std::lower_bound(firstByName.begin(), firstByName.end(), m->messageName, byName);
        if (at != firstByName.end() && strcmp((*at)->messageName, m->messageName) == 0)
            ReportConflicts(**at, *m);
        else
            firstByName.insert(at, m);
    }

    std::sort(list.begin(), list.end(), MessageOrder);
    for (size_t i = 0; i < list.size(); ++i)
    {
        list[i]->messageIndex = int32_t(i);
        if (list[i]->HasOption(MessageOptionInSupportedMask))
            ++s_SupportedMaskMessageCount;
    }
}

// ---- Parameter types ---------------------------------------------------------------------------

namespace
{
struct ParameterType
{
    RTTI record;
    const char* name;
    int32_t persistentTypeID;
};

#define TOVAN_PARAMETER_TYPE(Name, Id) \
    {RTTI{}, Name, Id}

// In registration order.
ParameterType s_ParameterTypes[] = {
    TOVAN_PARAMETER_TYPE("int", 100000),
    TOVAN_PARAMETER_TYPE("bool", 100001),
    TOVAN_PARAMETER_TYPE("float", 100002),
    TOVAN_PARAMETER_TYPE("void", 100011),
    TOVAN_PARAMETER_TYPE("Polygon2D", 100010),
    TOVAN_PARAMETER_TYPE("Vector3f", 100005),
    TOVAN_PARAMETER_TYPE("AudioMixerLiveUpdateBool", 100009),
    TOVAN_PARAMETER_TYPE("AudioMixerLiveUpdateFloat", 100008),
    TOVAN_PARAMETER_TYPE("Collision", 100004),
    TOVAN_PARAMETER_TYPE("Collision2D", 100007),
    TOVAN_PARAMETER_TYPE("MonoObject", 100003),
    TOVAN_PARAMETER_TYPE("RootMotionData", 100006),
};
#undef TOVAN_PARAMETER_TYPE
}

void RegisterMessageParameterTypes()
{
    for (ParameterType& t : s_ParameterTypes)
        TypeManager::Get()->RegisterPseudoType(t.persistentTypeID, &t.record, t.name, "");
}

const RTTI* GetIntMessageParameterType() { return &s_ParameterTypes[0].record; }
const RTTI* GetBoolMessageParameterType() { return &s_ParameterTypes[1].record; }
const RTTI* GetFloatMessageParameterType() { return &s_ParameterTypes[2].record; }
const RTTI* GetVoidMessageParameterType() { return &s_ParameterTypes[3].record; }
const RTTI* GetPolygon2DMessageParameterType() { return &s_ParameterTypes[4].record; }
const RTTI* GetVector3fMessageParameterType() { return &s_ParameterTypes[5].record; }
const RTTI* GetAudioMixerLiveUpdateBoolMessageParameterType() { return &s_ParameterTypes[6].record; }
const RTTI* GetAudioMixerLiveUpdateFloatMessageParameterType() { return &s_ParameterTypes[7].record; }
const RTTI* GetCollisionMessageParameterType() { return &s_ParameterTypes[8].record; }
const RTTI* GetCollision2DMessageParameterType() { return &s_ParameterTypes[9].record; }
const RTTI* GetMonoObjectMessageParameterType() { return &s_ParameterTypes[10].record; }
const RTTI* GetRootMotionDataMessageParameterType() { return &s_ParameterTypes[11].record; }
