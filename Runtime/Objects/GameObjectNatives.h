#pragma once
// The native side of the script calls that create game objects and add components to them. The
// binding layer converts arguments and results; the managed classes are reached through hooks
// that the scripting bridge sets at start (all null: no script runtime, every managed lookup
// fails).
#include "Runtime/Core/Containers/String.h"

class Component;
class GameObject;
class Object;

struct GameObjectNativeHooks
{
    // The managed class of a managed type object; null for null or a type without a class.
    void* (*classFromSystemType)(void* systemType);
    // Whether the class is the script behaviour base class itself.
    bool (*isScriptBehaviourBase)(void* klass);
    // Whether the class derives from the script behaviour base class.
    bool (*derivesFromScriptBehaviour)(void* klass);
    const char* (*className)(void* klass);
    // Adds a script behaviour of the class, first creating and registering its script when the
    // bridge knows none; null with the refusal in error.
    Component* (*addScriptBehaviour)(GameObject& go, void* klass, core::string* error);
    // The managed object of an engine object, created on demand.
    void* (*getWrapper)(Object* object);
};

GameObjectNativeHooks& GetGameObjectNativeHooks();

// An active game object with only a Transform, named "New Game Object" when name is null.
GameObject* CreateGameObjectNative(const char* name);
// The managed object of the new component, or null (the refusal is logged against the game object).
void* AddComponentByNameNative(GameObject& go, const char* className);
void* AddComponentWithTypeNative(GameObject& go, void* systemType);
