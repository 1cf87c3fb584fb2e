#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/RTTI.h"

// ---- MessageForwarder ------------------------------------------------------------------------

MessageForwarder::MessageForwarder()
    : m_Callbacks(kMemPermanent)
    , m_ParameterTypes(kMemPermanent)
    , m_GeneralMessage(nullptr)
    , m_CanHandleGeneralMessage(nullptr)
{
}

void MessageForwarder::RegisterMessageCallback(int32_t messageIndex, MessageCallback callback, const RTTI* parameterType)
{
    size_t index = size_t(messageIndex);
    if (m_Callbacks.size() <= index)
    {
        m_Callbacks.resize_initialized(index + 1, nullptr);
        m_ParameterTypes.resize_initialized(index + 1, nullptr);
    }
    m_Callbacks[index] = callback;
    m_ParameterTypes[index] = parameterType;
}

void MessageForwarder::SetGeneralMessage(MessageCallback general, CanHandleMessageCallback canHandle)
{
    m_GeneralMessage = general;
    m_CanHandleGeneralMessage = canHandle;
}

void MessageForwarder::AddBaseMessages(const MessageForwarder& base)
{
    size_t count = base.m_Callbacks.size();
    if (m_Callbacks.size() < count)
    {
        m_Callbacks.resize_initialized(count, nullptr);
        m_ParameterTypes.resize_initialized(count, nullptr);
    }
    for (size_t i = 0; i < count; ++i)
    {
        if (m_Callbacks[i] == nullptr)
        {
            m_Callbacks[i] = base.m_Callbacks[i];
            m_ParameterTypes[i] = base.m_ParameterTypes[i];
        }
    }
    if (m_GeneralMessage == nullptr)
    {
        m_GeneralMessage = base.m_GeneralMessage;
        m_CanHandleGeneralMessage = base.m_CanHandleGeneralMessage;
    }
}

MessageCallback MessageForwarder::GetCallback(int32_t messageIndex) const
{
    return size_t(messageIndex) < m_Callbacks.size() ? m_Callbacks[size_t(messageIndex)] : nullptr;
}

const RTTI* MessageForwarder::GetParameterType(int32_t messageIndex) const
{
    return size_t(messageIndex) < m_ParameterTypes.size() ? m_ParameterTypes[size_t(messageIndex)] : nullptr;
}

bool MessageForwarder::HasMessageCallback(const MessageIdentifier& message) const
{
    if (GetCallback(message.messageIndex) != nullptr)
        return true;
    return m_GeneralMessage != nullptr && message.HasOption(MessageOptionSendToScripts);
}

void MessageForwarder::HandleMessage(Object* receiver, int32_t messageIndex, MessageData& data) const
{
    MessageCallback callback = GetCallback(messageIndex);
    if (callback == nullptr)
        callback = m_GeneralMessage;
    if (callback != nullptr)
        callback(receiver, messageIndex, data);
}

bool MessageForwarder::WillHandleMessage(Object* receiver, const MessageIdentifier& message) const
{
    if (GetCallback(message.messageIndex) != nullptr)
        return true;
    if (m_GeneralMessage == nullptr || !message.HasOption(MessageOptionSendToScripts) || m_CanHandleGeneralMessage == nullptr)
        return false;
    MessageData zeroed;
    return m_CanHandleGeneralMessage(receiver, message.messageIndex, zeroed);
}

// ---- MessageHandler --------------------------------------------------------------------------

MessageHandler::MessageHandler()
    : m_TypeManager(nullptr)
    , m_BaseType(nullptr)
    , m_Bits(kMemPermanent)
    , m_BitCount(0)
    , m_WordCount(0)
    , m_Forwarders(kMemPermanent)
    , m_ClassCount(0)
    , m_MessageCount(0)
{
}

void MessageHandler::Initialize(TypeManager* typeManager, const RTTI* baseType)
{
    m_TypeManager = typeManager;
    m_BaseType = baseType;
    InitializeMessageIdentifiers();
}

MessageForwarder* MessageHandler::ForwarderFor(const RTTI* classType)
{
    if (classType == nullptr || classType->runtimeTypeIndex == kRuntimeTypeIndexUnassigned || m_BaseType == nullptr)
    {
        ErrorString("A message handler was registered for a class that has no type index yet.");
        return nullptr;
    }
    size_t needed = classType->runtimeTypeIndex;
    size_t baseEnd = size_t(m_BaseType->runtimeTypeIndex) + m_BaseType->descendantCount;
    if (baseEnd > 0 && baseEnd - 1 > needed)
        needed = baseEnd - 1;
    needed += 1;
    if (m_Forwarders.size() < needed)
        m_Forwarders.resize_initialized(needed);
    return &m_Forwarders[classType->runtimeTypeIndex];
}

void MessageHandler::RegisterMessageCallback(const RTTI* classType, const MessageIdentifier& message, MessageCallback callback, const RTTI* parameterType)
{
    // Before numbering the index is -1 and would address no slot.
    if (message.messageIndex < 0)
    {
        ErrorStringFormat("A handler was registered before the messages were numbered: %s", message.messageName);
        return;
    }
    if (MessageForwarder* forwarder = ForwarderFor(classType))
        forwarder->RegisterMessageCallback(message.messageIndex, callback, parameterType);
}

void MessageHandler::RegisterAllMessagesCallback(const RTTI* classType, MessageCallback general, CanHandleMessageCallback canHandle)
{
    if (MessageForwarder* forwarder = ForwarderFor(classType))
        forwarder->SetGeneralMessage(general, canHandle);
}

void MessageHandler::ResolveCallbacks()
{
    const RuntimeTypeArray& types = GetRuntimeTypeArray();
    for (size_t c = 0; c < m_Forwarders.size(); ++c)
    {
        const RTTI* type = c < size_t(types.count) ? types.types[c] : nullptr;
        if (type == nullptr)
            continue;
        for (const RTTI* base = type->base; base != nullptr; base = base->base)
            if (base->runtimeTypeIndex < m_Forwarders.size())
                m_Forwarders[c].AddBaseMessages(m_Forwarders[base->runtimeTypeIndex]);
    }

    m_ClassCount = int32_t(m_Forwarders.size());
    m_MessageCount = int32_t(GetMessageIdentifierCount());
    m_BitCount = m_MessageCount * m_ClassCount;
    m_WordCount = (int64_t(m_BitCount) + 31) / 32;
    m_Bits.clear();
    m_Bits.resize_initialized(size_t(m_WordCount), 0u);

    for (int32_t c = 0; c < m_ClassCount; ++c)
    {
        const MessageForwarder& forwarder = m_Forwarders[size_t(c)];
        for (int32_t m = 0; m < m_MessageCount; ++m)
        {
            const MessageIdentifier& message = GetMessageIdentifier(size_t(m));
            if (!forwarder.HasMessageCallback(message))
                continue;
            const RTTI* declared = forwarder.GetParameterType(m);
            if (declared != nullptr && declared != message.parameterType)
            {
                ErrorStringFormat("The message: %s in the class with type index: %d uses a parameter type that is different from the message's parameter type: %s != %s.",
                    message.messageName, c, declared->className, message.parameterType != nullptr ? message.parameterType->className : "null");
                continue;
            }
            uint32_t bit = uint32_t(c) + uint32_t(m) * uint32_t(m_ClassCount);
            m_Bits[bit >> 5] |= 1u << (bit & 31);
        }
    }
}

bool MessageHandler::WillHandleMessage(Object* receiver, uint32_t classIndex, const MessageIdentifier& message) const
{
    if (classIndex >= m_Forwarders.size())
        return false;
    return m_Forwarders[classIndex].WillHandleMessage(receiver, message);
}

void MessageHandler::Cleanup()
{
    m_TypeManager = nullptr;
    m_BaseType = nullptr;
    m_Bits.clear_dealloc();
    m_Forwarders.clear_dealloc();
    m_BitCount = 0;
    m_WordCount = 0;
    m_ClassCount = 0;
    m_MessageCount = 0;
}

MessageHandler& GetMessageHandler()
{
    static MessageHandler s_MessageHandler;
    return s_MessageHandler;
}

void SendMessageDirect(Object& receiver, const MessageIdentifier& message, MessageData& data)
{
    MessageHandler& handler = GetMessageHandler();
    uint32_t classIndex = receiver.GetCachedTypeIndex();
    if (handler.HasMessageCallback(classIndex, message))
        handler.HandleMessage(&receiver, classIndex, message, data);
}
