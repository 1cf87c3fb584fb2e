#pragma once
// Which class handles which engine message. Classes register native handlers (script classes one
// general handler); at start-up every class inherits its bases' handlers and one bit per
// (message, class) pair is set, so a sender tests a receiver with a single bit lookup.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageIdentifier.h"

class Object;
class TypeManager;
struct RTTI;

// Called as (receiver, message index, data).
typedef void (*MessageCallback)(Object* receiver, int32_t messageIndex, MessageData& data);
// Asked whether a general handler will really handle a message for this receiver; the data is zeroed.
typedef bool (*CanHandleMessageCallback)(Object* receiver, int32_t messageIndex, MessageData& data);

// The handlers of one class, indexed by message index.
class MessageForwarder
{
public:
    MessageForwarder();

    void RegisterMessageCallback(int32_t messageIndex, MessageCallback callback, const RTTI* parameterType);
    void SetGeneralMessage(MessageCallback general, CanHandleMessageCallback canHandle);
    // Takes every handler this class lacks from the base, and the base's general handler when this
    // class has none.
    void AddBaseMessages(const MessageForwarder& base);

    MessageCallback GetCallback(int32_t messageIndex) const;
    const RTTI* GetParameterType(int32_t messageIndex) const;
    bool HasMessageCallback(const MessageIdentifier& message) const;
    bool HasGeneralMessage() const { return m_GeneralMessage != nullptr; }
    size_t GetCallbackCount() const { return m_Callbacks.size(); }

    void HandleMessage(Object* receiver, int32_t messageIndex, MessageData& data) const;
    bool WillHandleMessage(Object* receiver, const MessageIdentifier& message) const;

private:
    dynamic_array<MessageCallback> m_Callbacks;
    dynamic_array<const RTTI*> m_ParameterTypes;
    MessageCallback m_GeneralMessage;
    CanHandleMessageCallback m_CanHandleGeneralMessage;
};

class MessageHandler
{
public:
    MessageHandler();

    // Numbers the messages. Run after every class (and parameter type) is registered and indexed.
    void Initialize(TypeManager* typeManager, const RTTI* baseType);
    // Class initialisation callbacks register here; takes effect at the next ResolveCallbacks.
    void RegisterMessageCallback(const RTTI* classType, const MessageIdentifier& message, MessageCallback callback, const RTTI* parameterType);
    void RegisterAllMessagesCallback(const RTTI* classType, MessageCallback general, CanHandleMessageCallback canHandle);
    // Inheritance and the bit table; sending works from here on.
    void ResolveCallbacks();
    void Cleanup();

    bool HasMessageCallback(uint32_t classIndex, const MessageIdentifier& message) const
    {
        // An unnumbered message or a class beyond the table handles nothing.
        if (classIndex >= uint32_t(m_ClassCount) || uint32_t(message.messageIndex) >= uint32_t(m_MessageCount))
            return false;
        uint32_t bit = classIndex + uint32_t(message.messageIndex) * uint32_t(m_ClassCount);
        return (m_Bits[bit >> 5] & (1u << (bit & 31))) != 0;
    }
    // Callers test HasMessageCallback first.
    void HandleMessage(Object* receiver, uint32_t classIndex, const MessageIdentifier& message, MessageData& data) const
    {
        m_Forwarders[classIndex].HandleMessage(receiver, message.messageIndex, data);
    }
    bool WillHandleMessage(Object* receiver, uint32_t classIndex, const MessageIdentifier& message) const;

    int32_t GetClassCount() const { return m_ClassCount; }
    int32_t GetMessageCount() const { return m_MessageCount; }
    const MessageForwarder* GetForwarder(uint32_t classIndex) const { return classIndex < m_Forwarders.size() ? &m_Forwarders[classIndex] : nullptr; }

private:
    MessageForwarder* ForwarderFor(const RTTI* classType);

    TypeManager* m_TypeManager;
    const RTTI* m_BaseType;
    dynamic_array<uint32_t> m_Bits;
    int32_t m_BitCount;
    int64_t m_WordCount;
    dynamic_array<MessageForwarder> m_Forwarders;
    int32_t m_ClassCount;
    int32_t m_MessageCount;
};

MessageHandler& GetMessageHandler();

// Sends a message to one object of any class when its class handles it.
void SendMessageDirect(Object& receiver, const MessageIdentifier& message, MessageData& data);
