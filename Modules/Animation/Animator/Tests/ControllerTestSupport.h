#pragma once
// What the controller tests share: the stored form composer and a recorder of the messages
// controllers send their users.
#include <string>
#include <vector>
#include "Runtime/Testing/Animation/ControllerStoredForm.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Objects/UserList.h"

namespace controllertest
{
// Records the messages its list receives, by message name.
class MessageProbe : public NamedObject
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(MessageProbe, NamedObject)
public:
    MessageProbe(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), users(*this) {}
    static void Record(Object* receiver, int32_t messageIndex, MessageData&)
    {
        static_cast<MessageProbe*>(receiver)->heard.push_back(GetMessageIdentifier(size_t(messageIndex)).messageName);
    }
    static void InitializeClass();
    size_t Count(const char* message) const
    {
        size_t n = 0;
        for (const std::string& m : heard)
            n += m == message ? 1 : 0;
        return n;
    }
    UserList users;
    std::vector<std::string> heard;
};
}
