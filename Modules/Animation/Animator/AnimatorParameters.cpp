// What an Animator's scripts ask of its controllers: parameters, layers, states and state
// requests, forwarded to the controller playables found under its bound playables.
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/AnimatorControllerPlayable.h"
#include "Modules/Animation/Animator/RuntimeAnimatorController.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include <cmath>
#include <cstring>

namespace
{
// Zero is the neutral start for the codes that ForEveryController combines with a bitwise or.
constexpr uint32_t kNoControllerPlayable = 0;
constexpr uint32_t kAnimatorNotBound = 64;
}

// The hash covers the characters without the terminator. The cast keeps the bits, so a hash of
// 0x80000000 or above shows up as a negative id; 0xFFFFFFFF becomes -1.
int32_t Animator::StringToHash(const char* name)
{
    return name != nullptr ? int32_t(ComputeCRC32(name, std::strlen(name))) : 0;
}

namespace
{
// Writes go to every controller, and their result codes are merged bit by bit, so a failure in one
// shows even if the others succeed. Bound playables without any controller among them give 0, not
// the unbound code.
template<class Call>
uint32_t ForEveryController(const dynamic_array<BoundPlayable>& bound, const dynamic_array<AnimationPlayable*>& controllers, Call call)
{
    if (bound.empty())
        return kAnimatorNotBound;
    uint32_t code = kNoControllerPlayable;
    for (AnimationPlayable* playable : controllers)
        code |= call(AsController(playable));
    return code;
}

// Reads are answered by the first controller alone, even when several were written. Unlike the
// writes, a read with no controller to ask reports the unbound code.
template<class T, class Call>
uint32_t FromFirstController(const dynamic_array<BoundPlayable>& bound, const dynamic_array<AnimationPlayable*>& controllers, T& out, Call call)
{
    // Reset first, so the caller finds a defined value when the read fails before reaching a
    // controller.
    out = T();
    if (bound.empty() || controllers.empty())
        return kAnimatorNotBound;
    return call(AsController(controllers[0]), out);
}
}

uint32_t Animator::SetFloat(int32_t id, float value)
{
    return ForEveryController(m_BoundPlayables, m_ControllerPlayables, [&](AnimatorControllerPlayable& p) { return p.SetFloat(id, value); });
}

// Moves the parameter part of the way to the value on each call, so it has to be called every
// frame to arrive. The new value is computed once and given to every controller.
uint32_t Animator::SetFloat(int32_t id, float value, float dampTime, float deltaTime)
{
    if (m_BoundPlayables.empty())
        return kAnimatorNotBound;
    float target = value;
    // A damp time of zero or less sets the value at once. Inside the branch the divisor is
    // therefore above zero, even for a zero time step.
    if (dampTime > 0.0f)
    {
        float current = 0.0f;
        // The last controller that knows the parameter supplies the starting value, whereas
        // GetFloat asks the first. If none does, the easing starts at 0.
        for (AnimationPlayable* playable : m_ControllerPlayables)
        {
            float read = 0.0f;
            if (AsController(playable).GetFloat(id, read) == kParameterSucceeded)
                current = read;
        }
        const float step = std::fabs(deltaTime);
        // The fraction step / (step + dampTime) stays below 1 for ordinary values, so the target
        // is approached without overshooting. From 0 towards 10 with a step of 0.1 and a damp time
        // of 0.4 the fraction is 0.2: the first call gives 2, the next 2 + 8 * 0.2 = 3.6. A step
        // of 0 leaves the value where it is.
        target = current + (value - current) * step / (step + dampTime);
    }
    return SetFloat(id, target);
}

uint32_t Animator::SetInteger(int32_t id, int32_t value)
{
    return ForEveryController(m_BoundPlayables, m_ControllerPlayables, [&](AnimatorControllerPlayable& p) { return p.SetInteger(id, value); });
}

uint32_t Animator::SetBool(int32_t id, bool value)
{
    return ForEveryController(m_BoundPlayables, m_ControllerPlayables, [&](AnimatorControllerPlayable& p) { return p.SetBool(id, value); });
}

// Triggers share the path of bools: setting one writes true and resetting it writes false, so the
// controller's SetBool has to accept both kinds.
uint32_t Animator::SetTrigger(int32_t id)
{
    return SetBool(id, true);
}

uint32_t Animator::ResetTrigger(int32_t id)
{
    return SetBool(id, false);
}

uint32_t Animator::GetFloat(int32_t id, float& out) const
{
    return FromFirstController(m_BoundPlayables, m_ControllerPlayables, out, [&](AnimatorControllerPlayable& p, float& o) { return p.GetFloat(id, o); });
}

uint32_t Animator::GetInteger(int32_t id, int32_t& out) const
{
    return FromFirstController(m_BoundPlayables, m_ControllerPlayables, out, [&](AnimatorControllerPlayable& p, int32_t& o) { return p.GetInteger(id, o); });
}

uint32_t Animator::GetBool(int32_t id, bool& out) const
{
    return FromFirstController(m_BoundPlayables, m_ControllerPlayables, out, [&](AnimatorControllerPlayable& p, bool& o) { return p.GetBool(id, o); });
}

uint32_t Animator::IsParameterControlledByCurve(int32_t id) const
{
    if (m_BoundPlayables.empty() || m_ControllerPlayables.empty())
        return kAnimatorNotBound;
    return AsController(m_ControllerPlayables[0]).IsParameterControlledByCurve(id);
}

// Success, the unbound code and a mix of different failures from several controllers all end in
// the default case and log nothing.
void Animator::ReportParameterError(uint32_t code, const char* name) const
{
    // The code is compared whole: only a single failure has a message.
    switch (code)
    {
        case kParameterMismatchType:
            WarningStringFormat("Parameter type '%s' does not match.", name);
            break;
        case kParameterDoesNotExist:
            WarningStringFormat("Parameter '%s' does not exist.", name);
            break;
        case kParameterNotInitialized:
            WarningString("Animator has not been initialized.");
            break;
        case kParameterControlledByCurve:
            WarningStringFormat("Parameter '%s' is controlled by a curve.", name);
            break;
        default:
            break;
    }
}

// The list of codes must match the cases of the overload above; a code added there and not here
// would stay silent for callers that pass an id.
void Animator::ReportParameterError(uint32_t code, int32_t id) const
{
    // Most codes log nothing: the name is formatted only for those that do.
    if (code != kParameterMismatchType && code != kParameterDoesNotExist && code != kParameterNotInitialized
        && code != kParameterControlledByCurve)
        return;
    // The longest text is "Hash -2147483648", 16 characters plus the terminator, which fits.
    char name[24];
    snprintf(name, sizeof(name), "Hash %d", id);
    ReportParameterError(code, name);
}

// ---- Layers and states --------------------------------------------------------------------------

namespace
{
// Joins the two reasons for having nothing to ask, no bound playables and no controller among
// them, into one null. Each query below turns that null into its own neutral answer.
const AnimatorControllerPlayable* FirstController(const dynamic_array<BoundPlayable>& bound, const dynamic_array<AnimationPlayable*>& controllers)
{
    return bound.empty() || controllers.empty() ? nullptr : &AsController(controllers[0]);
}
}

int32_t Animator::GetLayerCount() const
{
    const AnimatorControllerPlayable* first = FirstController(m_BoundPlayables, m_ControllerPlayables);
    return first != nullptr ? first->GetLayerCount() : 0;
}

int32_t Animator::GetLayerIndex(const char* name) const
{
    const AnimatorControllerPlayable* first = FirstController(m_BoundPlayables, m_ControllerPlayables);
    // The answer for a missing controller is -1, because 0 is a real layer.
    return first != nullptr ? first->GetLayerIndex(name) : -1;
}

core::string Animator::GetLayerName(int32_t layer) const
{
    const AnimatorControllerPlayable* first = FirstController(m_BoundPlayables, m_ControllerPlayables);
    return first != nullptr ? first->GetLayerName(layer) : core::string();
}

float Animator::GetLayerWeight(int32_t layer) const
{
    const AnimatorControllerPlayable* first = FirstController(m_BoundPlayables, m_ControllerPlayables);
    return first != nullptr ? first->GetLayerWeight(layer) : 0.0f;
}

// Applies the weight to every controller, while GetLayerWeight reads it back from the first.
void Animator::SetLayerWeight(int32_t layer, float weight)
{
    if (m_BoundPlayables.empty())
        return;
    for (AnimationPlayable* playable : m_ControllerPlayables)
        AsController(playable).SetLayerWeight(layer, weight);
}

bool Animator::GetAnimatorStateInfo(int32_t layer, bool current, AnimatorStateInfo& out) const
{
    const AnimatorControllerPlayable* first = FirstController(m_BoundPlayables, m_ControllerPlayables);
    // The flag becomes the index the playable expects, 0 for the current state and 1 for the other
    // one. Without a controller the result is false and out keeps what the caller put in, unlike
    // the parameter getters, which reset it.
    return first != nullptr && first->GetAnimatorStateInfo(layer, current ? 0 : 1, out);
}

bool Animator::GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& out) const
{
    const AnimatorControllerPlayable* first = FirstController(m_BoundPlayables, m_ControllerPlayables);
    return first != nullptr && first->GetAnimatorTransitionInfo(layer, out);
}

int32_t Animator::GetAnimatorClipInfoCount(int32_t layer, bool current) const
{
    const AnimatorControllerPlayable* first = FirstController(m_BoundPlayables, m_ControllerPlayables);
    return first != nullptr ? first->GetAnimatorClipInfoCount(layer, current) : 0;
}

bool Animator::GetAnimatorClipInfo(int32_t layer, bool current, dynamic_array<AnimatorClipInfo>& out) const
{
    const AnimatorControllerPlayable* first = FirstController(m_BoundPlayables, m_ControllerPlayables);
    // Without a controller nothing is written to out, so entries already in the array remain; the
    // return value has to be checked.
    return first != nullptr && first->GetAnimatorClipInfo(layer, current, out);
}

bool Animator::IsInTransition(int32_t layer) const
{
    const AnimatorControllerPlayable* first = FirstController(m_BoundPlayables, m_ControllerPlayables);
    return first != nullptr && first->IsInTransition(layer);
}

bool Animator::HasState(int32_t layer, int32_t stateId) const
{
    const AnimatorControllerPlayable* first = FirstController(m_BoundPlayables, m_ControllerPlayables);
    return first != nullptr && first->HasState(layer, stateId);
}

dynamic_array<AnimatorControllerParameterRecord> Animator::GetParameters() const
{
    const AnimatorControllerPlayable* first = FirstController(m_BoundPlayables, m_ControllerPlayables);
    return first != nullptr ? first->GetParameters() : dynamic_array<AnimatorControllerParameterRecord>(kMemAnimation);
}

// Asks the playable of the Animator's own controller, not the first in the list, so hashes known
// just to other bound controllers are not resolved here.
core::string Animator::ResolveHash(int32_t id) const
{
    if (m_Controller.IsNull() || m_ControllerPlayable == nullptr)
        return core::string();
    return static_cast<AnimatorControllerPlayable*>(m_ControllerPlayable)->ResolveHash(id);
}

void Animator::GotoState(int32_t layer, int32_t stateId, bool fixedTime, float time, float transitionDuration, float transitionTime)
{
    // The Animator must have a controller of its own; otherwise the request is dropped even if
    // other controller playables are bound. Once past this test it goes to all of them.
    if (m_Controller.IsNull() || m_ControllerPlayable == nullptr || m_ControllerPlayables.empty())
        return;
    for (AnimationPlayable* playable : m_ControllerPlayables)
        AsController(playable).GotoState(layer, stateId, fixedTime, time, transitionDuration, transitionTime);
}

// ---- Behaviours ---------------------------------------------------------------------------------

namespace
{
// The controller playables under the bound playables as they are now, not as last bound.
AnimationPlayableList CurrentControllerPlayables(const dynamic_array<BoundPlayable>& bound)
{
    // The list lives in temporary memory and is meant to be used up within the calling function,
    // not stored.
    AnimationPlayableList playables(kMemTempAlloc);
    for (const BoundPlayable& entry : bound)
        if (AnimationPlayable* source = Animator::ResolveSource(entry))
            source->CollectControllerPlayables(playables);
    return playables;
}
}

// Searches in the order the playables were collected and stops at the first controller that has a
// match.
MonoBehaviour* Animator::GetBehaviour(MonoClass* klass) const
{
    for (AnimationPlayable* playable : CurrentControllerPlayables(m_BoundPlayables))
        if (MonoBehaviour* behaviour = AsController(playable).GetStateMachineBehaviour(klass))
            return behaviour;
    return nullptr;
}

// Joins the matches of the controllers in collection order, without sorting or removing
// duplicates.
dynamic_array<InstanceID> Animator::GetBehaviours(MonoClass* klass) const
{
    dynamic_array<InstanceID> found(kMemDynamicArray);
    for (AnimationPlayable* playable : CurrentControllerPlayables(m_BoundPlayables))
        for (InstanceID id : AsController(playable).GetStateMachineBehaviours(klass))
            found.push_back(id);
    return found;
}

// Finds the behaviours of one state on one layer in two steps: the path hash and the layer select
// a range in the index table, and each index there selects an entry in the controller's behaviour
// list. It uses the controllers as last bound, unlike the two methods above.
dynamic_array<InstanceID> Animator::GetBehavioursByKey(uint32_t fullPathHash, int32_t layer) const
{
    dynamic_array<InstanceID> found(kMemDynamicArray);
    if (m_HasStateMachineBehaviours == 0)
        return found;
    for (AnimationPlayable* playable : m_ControllerPlayables)
    {
        const AnimatorControllerPlayable& controller = AsController(playable);
        const StateMachineBehaviourVectorDescription* description = controller.GetBehaviourVectorDescription();
        // Has to come before the range lookup, which dereferences the description.
        if (!controller.HasStateMachineBehaviours() || !controller.IsInitialized() || description == nullptr)
            continue;
        const dynamic_array<InstanceID>& behaviours = controller.GetStateMachineBehaviours();
        const BehaviourRangeResult range = FindBehaviourRange(*description, fullPathHash, layer);
        // The range is also cut at the end of the table: with first 2, count 3 and a table of 4
        // entries, k takes 2 and 3 and then stops.
        for (uint32_t k = range.first; k < range.first + range.count && k < description->m_StateMachineBehaviourIndices.size(); ++k)
        {
            const uint32_t index = description->m_StateMachineBehaviourIndices[k];
            // The table and the behaviour list are separate arrays, so an index may lie past the
            // end or point at an empty entry; both are skipped.
            if (index >= behaviours.size() || behaviours[index] == kInstanceIDNone)
                continue;
            MonoBehaviour* behaviour = PPtr<MonoBehaviour>::FromInstanceID(behaviours[index]);
            // A behaviour counts when its object exists and has a script instance. The result
            // holds its ID rather than the pointer, so the caller has to resolve it again.
            if (behaviour != nullptr && behaviour->GetInstance() != nullptr)
                found.push_back(behaviours[index]);
        }
    }
    return found;
}
