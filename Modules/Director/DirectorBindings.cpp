// The director's two tables: output bindings (key object to the object an output plays into) and
// exposed references (name id to object), and the rebinding of a graph's outputs from them.
#include "Modules/Director/PlayableDirector.h"
#include "Modules/Director/PlayableOutputKinds.h"
#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Core/Modules/AudioInterface.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"

// Scans m_SceneBindings in order and compares instance ids, without calling Get on the stored key.
// The returned pointer points into the array, so it must not be kept across SetGenericBinding,
// whose growth can move the entries. Null means no entry at all, which differs from an entry that
// holds a null value.
const DirectorGenericBinding* PlayableDirector::FindBinding(InstanceID key) const
{
    for (const DirectorGenericBinding& binding : m_SceneBindings)
    {
        if (binding.key.GetInstanceID() == key)
            return &binding;
    }
    return nullptr;
}

// Overwrites the entry of a key that is already present, so setting one key twice leaves one entry
// with the later value. A null value is stored too and does not remove the entry. Only the table
// changes here; the outputs of a live graph follow at the next RebindOutputs.
void PlayableDirector::SetGenericBinding(Object* key, Object* value)
{
    if (key == nullptr)
        return;
    const PPtr<Object> stored(value);
    for (DirectorGenericBinding& binding : m_SceneBindings)
    {
        if (binding.key.GetInstanceID() == key->GetInstanceID())
        {
            binding.value = stored;
            return;
        }
    }
    // Capacity grows from 0 to 1, 2, 4, 8 and so on, so the array starts small and adding many
    // bindings seldom reallocates.
    if (m_SceneBindings.size() == m_SceneBindings.capacity())
        (void)m_SceneBindings.reserve(m_SceneBindings.empty() ? 1 : m_SceneBindings.size() * 2);
    m_SceneBindings.push_back(DirectorGenericBinding{PPtr<Object>(key), stored});
}

Object* PlayableDirector::GetGenericBinding(Object* key) const
{
    const DirectorGenericBinding* binding = key != nullptr ? FindBinding(key->GetInstanceID()) : nullptr;
    return binding != nullptr ? binding->value.Get() : nullptr;
}

// True even when the bound value is null or gone, which lets a caller tell "bound to nothing" from
// "not bound" when GetGenericBinding returns null.
bool PlayableDirector::HasGenericBinding(Object* key) const
{
    return key != nullptr && FindBinding(key->GetInstanceID()) != nullptr;
}

Object* PlayableDirector::FindAnimatorBinding(InstanceID key) const
{
    const DirectorGenericBinding* binding = FindBinding(key);
    Object* value = binding != nullptr ? binding->value.Get() : nullptr;
    const RTTI* animatorType = GetAnimationModule().GetAnimatorType();
    if (value == nullptr || animatorType == nullptr)
        return nullptr;
    // A binding may name a game object or the animator itself. For a game object its component is
    // looked up here at each rebinding; a value of another type counts as no animator.
    if (value->Is<GameObject>())
        return static_cast<GameObject*>(value)->QueryComponentByType(animatorType);
    return value->IsDerivedFrom(animatorType) ? value : nullptr;
}

void PlayableDirector::RebindOutputs()
{
    PlayableGraph* graph = Graph();
    if (graph == nullptr)
        return;
    // The list is emptied first and refilled per animation output below, so an animator that is no
    // longer bound does not stay linked to the director.
    m_AnimatorUsers.Clear();
    AnimationInterface& animation = GetAnimationModule();
    for (int32_t i = 0; i < graph->GetOutputCount(); ++i)
    {
        PlayableOutput& output = *graph->GetOutput(i);
        // The output's reference object is the key into the binding table. An output whose
        // reference does not resolve is skipped and keeps its present target.
        Object* reference = PPtr<Object>::FromInstanceID(output.GetReferenceObject()).Get();
        if (reference == nullptr)
            continue;
        const InstanceID key = reference->GetInstanceID();
        switch (output.GetOutputKind())
        {
        case kDirectorAnimationOutputKind:
        {
            // Without the animation module no animator is found and the output is left as it is.
            Object* animator = FindAnimatorBinding(key);
            animation.SetAnimationOutputTarget(output, animator);
            if (animator != nullptr)
                animation.AddAnimatorUser(*animator, m_AnimatorUsers);
            break;
        }
        case kDirectorAudioOutputKind:
        {
            // Without the audio module the output keeps its target.
            IAudio* audio = GetAudioInterface();
            if (audio == nullptr)
                break;
            const DirectorGenericBinding* binding = FindBinding(key);
            Object* value = binding != nullptr ? binding->value.Get() : nullptr;
            const RTTI* sourceType = audio->GetAudioSourceType();
            // Only an audio source itself is accepted: unlike the animator case, a bound game
            // object is not searched for a component. A missing or unsuitable value sends
            // kInstanceIDNone, which clears the target.
            const bool isSource = value != nullptr && sourceType != nullptr && value->IsDerivedFrom(sourceType);
            audio->SetPlayableOutputTarget(output, isSource ? value->GetInstanceID() : kInstanceIDNone);
            break;
        }
        case kPlayableOutputKindAny:
        {
            const DirectorGenericBinding* binding = FindBinding(key);
            // User data is written only when the bound value has a script wrapper; otherwise the
            // output keeps what it had.
            if (ScriptingObjectPtr managed = GetScriptingWrapper(binding != nullptr ? binding->value.Get() : nullptr))
                output.SetUserData(managed);
            break;
        }
        default:
            break;
        }
    }
}

void PlayableDirector::SetReferenceValue(int32_t name, InstanceID object)
{
    // An object that does not resolve is stored as an explicit null.
    m_ExposedReferences.SetReferenceValue(name, PPtr<Object>::FromInstanceID(object).Get());
}

// The table fills in found separately from the returned id, so kInstanceIDNone alone does not tell
// a missing name from an entry whose object is null.
InstanceID PlayableDirector::GetReferenceValue(int32_t name, bool& found) const
{
    Object* object = m_ExposedReferences.GetReferenceValue(name, found);
    return object != nullptr ? object->GetInstanceID() : kInstanceIDNone;
}

void PlayableDirector::ClearReferenceValue(int32_t name)
{
    m_ExposedReferences.ClearReferenceValue(name);
}
