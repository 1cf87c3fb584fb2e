// The state machine behaviours a controller playable delivers messages to: one entry per entry
// of the controller's list, so that the controller's behaviour ranges index both alike.
#include "Modules/Animation/Animator/AnimatorControllerPlayable.h"
#include "Modules/Animation/Animator/RuntimeAnimatorController.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectInstantiation.h"

namespace
{
// Hidden and not saved: a clone lives only as long as its playable.
constexpr uint32_t kBehaviourCloneHideFlags = 61;

bool IsShared(const MonoBehaviour& behaviour)
{
    const MonoScriptCache* cache = behaviour.GetScriptCache();
    return cache != nullptr && cache->isSharedBetweenAnimators;
}

MonoBehaviour* LiveBehaviour(InstanceID id)
{
    if (id == kInstanceIDNone)
        return nullptr;
    MonoBehaviour* behaviour = PPtr<MonoBehaviour>::FromInstanceID(id);
    return behaviour != nullptr && behaviour->GetClass() != nullptr ? behaviour : nullptr;
}
}

bool AnimatorControllerPlayable::CreateStateMachineBehaviours()
{
    if (!IsInitialized() || m_Controller == nullptr || !m_Behaviours.empty())
        return true;
    const StateMachineBehaviourVector& source = m_Controller->GetBehaviours();
    m_Behaviours.reserve(source.size());
    m_BehaviourDispatcher.controllerPlayable = this;
    core::string className;
    bool resetDuringAwake = false;
    for (size_t i = 0; i < m_Controller->GetBehaviours().size(); ++i)
    {
        const InstanceID id = m_Controller->GetBehaviours()[i].GetInstanceID();
        MonoBehaviour* behaviour = LiveBehaviour(id);
        if (behaviour == nullptr)
        {
            m_Behaviours.push_back(id);
            continue;
        }
        className = GetScriptingClassName(behaviour->GetClass());
        if (IsShared(*behaviour))
        {
            m_Behaviours.push_back(id);
            continue;
        }
        // The copy's Awake runs here and may reset the Animator, and with it this playable.
        Object* clone = CloneSingle(*behaviour);
        m_Behaviours.push_back(clone != nullptr ? clone->GetInstanceID() : kInstanceIDNone);
        if (clone != nullptr)
            clone->SetHideFlags(kBehaviourCloneHideFlags);
        // An Animator that drops or rebinds its controller destroys this playable (later, with
        // the graph's pending playables): that is a reset too.
        if (m_Controller == nullptr || m_Controller->GetBehaviours().empty() || IsDestroyed())
        {
            resetDuringAwake = true;
            break;
        }
    }
    if (resetDuringAwake)
    {
        // The clones made so far would otherwise be left behind, hidden.
        DestroyStateMachineBehaviours();
        FreeControllerState();
        ErrorStringFormat("An animator Reset was caused during %s::Awake. This will lead to undefined behaviour", className.c_str());
    }
    return !m_Behaviours.empty();
}

void AnimatorControllerPlayable::DestroyStateMachineBehaviours()
{
    for (InstanceID id : m_Behaviours)
    {
        MonoBehaviour* behaviour = LiveBehaviour(id);
        if (behaviour != nullptr && !IsShared(*behaviour))
            DestroyObjectChecked(behaviour);
    }
    m_Behaviours.clear_dealloc();
}

dynamic_array<InstanceID> AnimatorControllerPlayable::GetStateMachineBehaviours(MonoClass* klass) const
{
    dynamic_array<InstanceID> found(kMemDynamicArray);
    if (klass == nullptr)
        return found;
    for (InstanceID id : m_Behaviours)
        if (MonoBehaviour* behaviour = LiveBehaviour(id))
            if (IsScriptingSubclassOf(behaviour->GetClass(), klass))
                found.push_back(id);
    return found;
}

MonoBehaviour* AnimatorControllerPlayable::GetStateMachineBehaviour(MonoClass* klass) const
{
    if (klass == nullptr)
        return nullptr;
    for (InstanceID id : m_Behaviours)
        if (MonoBehaviour* behaviour = LiveBehaviour(id))
            if (IsScriptingSubclassOf(behaviour->GetClass(), klass))
                return behaviour;
    return nullptr;
}
