#pragma once
// The abstract asset of everything an animator state or an animation playable can play. It keeps
// the list of objects that use it, tells them "OnDidModifyMotion" when it changes and
// "OnDidDeleteMotion" before it goes away, and declares the queries that describe the motion as
// a whole. It stores nothing beyond its name.
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/UserList.h"

class Motion : public NamedObject
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(Motion, NamedObject)
public:
    Motion(MemLabelIdentifier label, ObjectCreationMode mode);

    void MainThreadCleanup() override;

    virtual float GetAverageDuration() = 0;
    virtual float GetAverageAngularSpeed() = 0;
    virtual Vector3f GetAverageSpeed() = 0;
    virtual float GetApparentSpeed() = 0;
    virtual bool IsHumanMotion() = 0;
    virtual bool IsLooping() = 0;
    virtual bool IsLegacy() = 0;

    // Links the user's list and this motion's both ways (the user's list first).
    void AddObjectUser(UserList& user) { user.AddUser(m_UserList); }
    // Every linked object receives the message, the most recently linked first.
    void NotifyUsers(const MessageIdentifier& message) { m_UserList.SendMessage(message); }
    UserList& GetUserList() { return m_UserList; }

private:
    UserList m_UserList;
};
