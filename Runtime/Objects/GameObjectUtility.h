#pragma once
// What scripts and the engine do to game objects as a whole: adding components with the classes
// they require (every refusal in its own words), removing components, destroying objects and
// whole subtrees, creating game objects by component class names, tags and queries.
// Refusals write one sentence into the caller's text (when given) and answer false or null.
// Main thread only.
#include <cstdarg>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/ObjectDefines.h"

class Component;
class GameObject;
class Object;
class Transform;
struct RTTI;
template<class T, size_t Align> class dynamic_array;

// ---- Adding ----------------------------------------------------------------------------------------
// Plans the addition (the class and every class it requires that is missing, required ones
// created first), then creates them. Returns the component of the requested class or null.
Component* AddComponentWithRequirements(GameObject& go, const RTTI* type, core::string* error);
// "TovanEngine." before the name is ignored.
Component* AddComponentByName(GameObject& go, const char* name, core::string* error);
// A null-terminated list; each failure is logged and the next name is tried.
void AddComponentsByNames(GameObject& go, const char* first, ...);
void AddComponentsByNamesList(GameObject& go, const char* first, va_list names);
bool CanAddAnotherComponent(GameObject& go, const RTTI* type);
bool CheckRequiredClassInstantiable(GameObject& go, const RTTI* type, core::string* error);
// Produces, attaches and wakes one component without testing any rule.
Component* AttachNewComponentUnchecked(GameObject& go, const RTTI* type);
int32_t CountComponentsOfClass(const GameObject& go, const RTTI* type);

// ---- Removing and destroying -------------------------------------------------------------------------
// The guarded immediate destruction of any object: components leave their game object, game
// objects go with their whole subtree. Refusals are logged and change nothing.
void DestroyObjectChecked(Object* object, bool skipDependencyCheck = false);
// Whether no other component of the game object depends on this one; text gets "" or the refusal.
bool CanRemoveComponent(Component& component, core::string* text);
void DestroyGameObjectHierarchy(GameObject& go);
// False (with an error) for an object whose hide flags forbid destroying it.
bool CheckObjectDestroyable(Object* object);

// ---- Creation --------------------------------------------------------------------------------------
// An active game object with a Transform and the named components (null-terminated list; the
// first name may be null).
GameObject* CreateGameObject(const char* name, const char* firstComponent, ...);
GameObject* CreateGameObjectWithHideFlags(const char* name, bool activate, uint32_t hideFlags, const char* firstComponent, ...);
void ResetAndAwakeFromLoad(Object& object);

// ---- Tags and queries ---------------------------------------------------------------------------------
// -1 (with an error naming the object) for an empty name or one the tag manager does not hold.
int32_t TagFromNameOrLog(const char* name, const Object* context);
// The oldest active game object with the tag; never one for tag 0.
GameObject* FindGameObjectWithTagValue(uint32_t tag);
// The enabled camera of the first game object tagged 5 that has one. Cameras live above this
// layer: the class is looked up by name, and its enabled state is the behaviour's.
Component* FindMainCamera();
// Components derived from the class over the subtree, depth first; inactive game objects (and
// what is below them) are skipped unless includeInactive.
void GetComponentsInChildren(GameObject& go, bool includeInactive, const RTTI* type, dynamic_array<Component*, 16>& out);
void CollectComponentsInChildren(GameObject& go, const RTTI* type, dynamic_array<Component*, 16>& out);
Component* GetComponentInParent(GameObject& go, const RTTI* type);
Transform* GetTransformOfObject(Object* object);
// Sends to every loaded game object that is active in the hierarchy.
void BroadcastMessageToAllGameObjects(const class MessageIdentifier& message, struct MessageData& data);
// "name (TovanEngine.Class)", or "null".
core::string GetObjectDescription(Object* object);
// "Root/Mid/Leaf" for a game object or a component; empty for other objects.
core::string GetSceneHierarchyPath(Object* object);
core::string GetSceneHierarchyPathText(Object* object);
