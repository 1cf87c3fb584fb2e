#pragma once
// What the asset blocks share: making an engine asset for a managed object created by a script,
// and the managed array of a list of clips.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PPtr.h"

namespace animationscript
{
// A new T bound to the managed object: constructed with a run-time instance id, reset, bound and
// awakened as an object made from code. Null when the object model cannot make one.
template<class T>
T* CreateAssetForScript(ScriptingObjectPtr managed)
{
    T* asset = NewObject<T>(kMemBaseObject);
    if (asset == nullptr)
        return nullptr;
    asset->Reset();
    if (managed != nullptr)
        CreateScriptingWrapperLocked(managed, asset);
    asset->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return asset;
}

// The clip of an instance id, loaded on demand, as its managed object; null for 0 or a missing clip.
inline ScriptingObjectPtr ClipToScripting(InstanceID id)
{
    if (id == kInstanceIDNone)
        return nullptr;
    AnimationClip* clip = PPtr<AnimationClip>::FromInstanceID(id).Get();
    return clip != nullptr ? GetScriptingWrapper(clip) : nullptr;
}

inline InstanceID InstanceIDOf(Object* object) { return object != nullptr ? object->GetInstanceID() : kInstanceIDNone; }
}
