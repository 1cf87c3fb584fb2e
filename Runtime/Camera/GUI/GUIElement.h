#pragma once
// Screen-space elements placed by their game object's transform (position in viewport units,
// scale as size), drawn by a camera after its scene when the camera's game object has an enabled
// GUILayer. Every active and enabled element is in one registry; joining and leaving are queued
// and take effect at the next layer rendering, so behaviour updates never touch the set.
// Main thread only.
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Objects/Behaviour.h"

struct ShaderPassContext;

class GUIElement : public Behaviour
{
    DECLARE_OBJECT_CLASS(GUIElement, Behaviour)
public:
    GUIElement(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

    // Draws the element into the camera's pixel rect (relative to its lower-left corner, y up).
    virtual void RenderGUIElement(const Rectf& cameraRect, ShaderPassContext& context) = 0;
    virtual Rectf GetScreenRect(const Rectf& cameraRect) = 0;
    // Whether the point (camera pixels) lies in the screen rect: the lower edges in, the upper out.
    bool HitTest(const Vector2f& point, const Rectf& cameraRect);

protected:
    void AddToManager() override;
    void RemoveFromManager() override;
};
