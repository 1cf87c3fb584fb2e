/*
 * Turns joining and leaving into queued registry changes keyed by instance id, and tests points
 * against the screen rect that the derived class computes.
 */
#include "Runtime/Camera/GUI/GUIElement.h"
#include "Runtime/Camera/GUI/GUILayer.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(GUIElement, {.persistentTypeID = 133, .isAbstract = true})

template<class TransferFunction>
void GUIElement::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
IMPLEMENT_TRANSFERS(GUIElement)

void GUIElement::AddToManager()
{
    QueueGUIElementChange(true, GetInstanceID());
}

void GUIElement::RemoveFromManager()
{
    QueueGUIElementChange(false, GetInstanceID());
}

bool GUIElement::HitTest(const Vector2f& point, const Rectf& cameraRect)
{
    const Rectf r = GetScreenRect(cameraRect);
    // With x 10 and width 20, 10 hits and 30 misses; a rect of zero width or height is never hit.
    return r.x <= point.x && point.x < r.x + r.width && r.y <= point.y && point.y < r.y + r.height;
}
