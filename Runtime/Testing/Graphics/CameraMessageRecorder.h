#pragma once
// Sees the messages a camera sends its game object ("OnPreCull", "OnPreRender", "OnPostRender"),
// each at the point where the camera also calls its managed callback, through a component added
// to the camera's game object: tests without a script runtime watch, and act at, those points.
#include "Runtime/Objects/Component.h"

class Camera;

namespace cameratest
{
class CameraMessageRecorder : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(CameraMessageRecorder, Component)
public:
    CameraMessageRecorder(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
};

// Called with the message's name and the camera of the recorder's game object; null for none.
typedef void (*CameraMessageObserver)(const char* message, Camera& camera);
void SetCameraMessageObserver(CameraMessageObserver observer);

// Adds a recorder to the camera's game object.
void AddCameraMessageRecorder(Camera& camera);
}
