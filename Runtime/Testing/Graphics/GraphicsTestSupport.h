#pragma once
// What the renderer tests share: the object model with the renderer classes and the test
// renderers registered, the global renderer scene and update manager, game objects with a
// renderer, and a component that records the visibility messages of its game object.
#include <string>
#include <vector>
#include "Runtime/Graphics/Renderer.h"

class GameObject;

namespace rendertest
{
// Renderer type 1 stand-in: its update job is the shared per-renderer work.
class TestBoxRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(TestBoxRenderer, Renderer)
public:
    TestBoxRenderer(MemLabelIdentifier label, ObjectCreationMode mode) : Renderer(label, mode, kRendererMesh) {}
    void SetLocalBounds(const AABB& bounds)
    {
        m_Data.localBounds = bounds;
        NotifyUpdateManager();
    }
    static void InitializeClass();
};

// Renderer type 7 stand-in without update callbacks of its own.
class TestStripRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(TestStripRenderer, Renderer)
public:
    TestStripRenderer(MemLabelIdentifier label, ObjectCreationMode mode) : Renderer(label, mode, kRendererLine) {}
};

// Records "OnBecameVisible" and "OnBecameInvisible" as "<game object>:<message>".
class VisibilityRecorder : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(VisibilityRecorder, Component)
public:
    using Super::Super;
    static void InitializeClass();
};
std::vector<std::string>& ReceivedVisibilityMessages();

// Object model, renderer scene, update manager and per-camera scenes; once per process.
void EnsureRendererEnvironment();

// An inactive game object with a Transform, a renderer of type T and a visibility recorder.
template<class T>
T* NewRendererObject(const char* name);
GameObject* NewGameObjectWith(const char* name, Renderer* renderer);
// Deactivates and destroys the game object with its components (children are not touched).
void DestroyRendererObject(Renderer* renderer);

// The registered renderers of the global scene, in node order.
std::vector<Renderer*> SceneRenderers();
}

template<class T>
T* rendertest::NewRendererObject(const char* name)
{
    T* renderer = NewObject<T>();
    NewGameObjectWith(name, renderer);
    return renderer;
}
