/*
 * Turns contact reports into messages. The trigger flag and state of a report choose the message,
 * then up to four receivers are tried in a fixed order: side 0 before side 1, and on each side the
 * collider's object before the body's. Callbacks run between the sends and may destroy or disable
 * things, so reports hold ids and pointers are fetched anew for each receiver.
 */
#include "Modules/Physics2D/ContactDelivery2D.h"

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/DestroyGuardScope2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/MessageData.h"

namespace
{
// An id of 0, an object that is gone and one of another type all give null, so callers need a
// single test.
template<class T>
T* Resolve(InstanceID id)
{
    Object* o = id != 0 ? FindObjectInIdMap(id) : nullptr;
    return o && o->Is<T>() ? static_cast<T*>(o) : nullptr;
}

bool IsLive(const Component* component, bool needsEnabled)
{
    GameObject* go = component ? component->GetGameObjectPtr() : nullptr;
    return go && go->IsActive() && (!needsEnabled || component->GetEnabled());
}

// Whether a callback has taken away, disabled or deactivated one of the report's objects.
bool ReportChanged(const ContactReport2D& report)
{
    for (int side = 0; side < 2; ++side)
    {
        if (!IsLive(Resolve<Collider2D>(report.colliders[side]), true))
            return true;
        // A body id of 0 means that side never had a rigid body, which is no change. A collider,
        // in contrast, has to resolve on both sides.
        if (report.rigidbodies[side] != 0 && !IsLive(Resolve<Rigidbody2D>(report.rigidbodies[side]), false))
            return true;
    }
    return false;
}

// States other than entered and exited fall through to the stay message. A touch that began and
// ended between two processings arrives as two reports, already split by ContactTable2D::Process.
const MessageIdentifier& MessageOf(const ContactReport2D& report)
{
    if (report.trigger)
        return report.state == kContactEntered ? kOnTriggerEnter2D : (report.state == kContactExited ? kOnTriggerExit2D : kOnTriggerStay2D);
    return report.state == kContactEntered ? kOnCollisionEnter2D : (report.state == kContactExited ? kOnCollisionExit2D : kOnCollisionStay2D);
}

// One receiver of a report: the collider's own game object, or its rigid body's when that is
// another one.
struct Delivery
{
    int side;
    bool toBody;
};
const Delivery kDeliveryOrder[4] = {{0, false}, {0, true}, {1, false}, {1, true}};

GameObject* TargetOf(const ContactReport2D& report, const Delivery& d)
{
    Collider2D* collider = Resolve<Collider2D>(report.colliders[d.side]);
    if (!d.toBody)
        return collider ? collider->GetGameObjectPtr() : nullptr;
    Rigidbody2D* body = Resolve<Rigidbody2D>(report.rigidbodies[d.side]);
    GameObject* bodyObject = body ? body->GetGameObjectPtr() : nullptr;
    // A body on the collider's own game object has heard it already.
    if (!bodyObject || !collider || bodyObject == collider->GetGameObjectPtr())
        return nullptr;
    return bodyObject;
}

void Deliver(ContactReport2D& report, bool changeStops)
{
    const MessageIdentifier& message = MessageOf(report);
    for (const Delivery& d : kDeliveryOrder)
    {
        // Asked again before each receiver, so what the first callback does can silence the
        // remaining three. Only this report is cut short; the next one starts afresh.
        if (changeStops && ReportChanged(report))
            return;
        GameObject* target = TargetOf(report, d);
        if (!target)
            continue;
        if (report.trigger)
        {
            // A trigger message carries the collider of the opposite side: a receiver on side 0
            // gets colliders[1].
            Collider2D* other = Resolve<Collider2D>(report.colliders[1 - d.side]);
            if (!other)
                continue;
            MessageData data(Collider2D::GetTypeStatic(), other);
            target->SendMessageAny(message, data);
        }
        else
        {
            // The message data points at the report itself, so the receiving side must be
            // rewritten before each send; FillCollision2D reads it to tell own from other.
            report.receivingCollider = report.colliders[d.side];
            MessageData data(GetCollision2DMessageParameterType(), &report);
            target->SendMessageAny(message, data);
        }
    }
}
} // namespace

void SendContactMessages(dynamic_array<ContactReport2D>& reports)
{
    if (reports.empty())
        return;
    const Physics2DSettings* settings = GetPhysics2DSettings();
    // Read once before the loop, so a callback that changes the setting affects the next call, not
    // this one.
    const bool changeStops = settings && settings->GetChangeStopsCallbacks();
    DestroyGuardScope2D guard;
    for (ContactReport2D& report : reports)
        if (report.state != kContactNone)
            Deliver(report, changeStops);
}
