#pragma once
// The component that makes its camera draw the GUI elements, and the registry of elements: a
// sorted set of instance ids with the queued joins and leaves of this frame.
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Transfer/InstanceID.h"

class Camera;
class GUIElement;
struct Rectf;
struct ShaderPassContext;

class GUILayer : public Behaviour
{
    DECLARE_OBJECT_CLASS(GUILayer, Behaviour)
public:
    GUILayer(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

    // Applies the queued changes, then draws the elements on the culling mask by ascending local z
    // with sRGB writes off (restored afterwards).
    static void RenderGUIElements(uint32_t cullingMask, ShaderPassContext& context, const Rectf& cameraRect);
    // The element under a screen point of this layer's camera: the greatest local z, the lowest
    // instance id on a tie; never one on layer 2; null outside the camera's viewport.
    GUIElement* HitTest(const Vector2f& screenPoint);

protected:
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

// The registry's queue, for elements joining and leaving.
void QueueGUIElementChange(bool add, InstanceID element);
// The registered ids in ascending order, without the queued changes; for tests.
size_t GetRegisteredGUIElementCount();

// What the camera runs after its scene: draws the GUI layer of the camera's game object when it
// has an enabled one.
void RenderCameraGUILayer(Camera& camera);
