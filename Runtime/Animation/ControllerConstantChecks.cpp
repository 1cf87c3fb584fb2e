// The evaluation walks the constant by its stored indices without checking them; a constant read
// from a file is checked once here, and one that fails is never evaluated.
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// Logs the damage and returns false, so a check can end with "return Fail(...)" or "condition ||
// Fail(...)". The two numbers mean what each caller passes: mostly the offending value and then
// its limit, but CheckReferences passes the count and then the element's index, with 0 also
// standing for a null array.
bool Fail(const char* what, uint32_t a, uint32_t b)
{
    ErrorStringFormat("The controller data is damaged: %s (%u, %u).", what, a, b);
    return false;
}

// Counted arrays of references: a count above 0 with a null array, or a null element, is damage.
template<class T>
bool CheckReferences(uint32_t count, const OffsetPtr<OffsetPtr<T>>& array, const char* what)
{
    // A count of 0 passes without looking at the pointer, so an empty array may be null.
    if (count != 0 && array.IsNull())
        return Fail(what, count, 0);
    // Once this loop has passed, callers dereference each element below the count without testing
    // it again.
    for (uint32_t i = 0; i < count; ++i)
        if (array[i].IsNull())
            return Fail(what, count, i);
    return true;
}

// One stored number covers three cases: no destination, a state index below kSelectorStateBase, or
// a selector index offset by that base.
bool CheckDestination(uint32_t destination, uint32_t stateCount, uint32_t selectorCount)
{
    // Tested before the ranges, so that the marker is never measured against the state or selector
    // count.
    if (destination == kNoDestination)
        return true;
    if (destination < kSelectorStateBase)
        return destination < stateCount || Fail("a transition leads to a missing state", destination, stateCount);
    // The subtraction cannot wrap, because smaller values returned above. With 2 selectors, base +
    // 1 gives 1 and passes, while base + 2 gives 2 and fails. The message prints the stored number
    // with the base still in it.
    return destination - kSelectorStateBase < selectorCount || Fail("a transition leads to a missing selector", destination, selectorCount);
}

bool CheckTransition(const TransitionConstant& transition, uint32_t stateCount, uint32_t selectorCount)
{
    // The && stops at the first damage, so a bad transition logs one message.
    return CheckReferences(transition.m_ConditionConstantCount, transition.m_ConditionConstantArray, "a condition is missing")
        && CheckDestination(transition.m_DestinationState, stateCount, selectorCount);
}

bool CheckTransitions(uint32_t count, const OffsetPtr<OffsetPtr<TransitionConstant>>& array, uint32_t stateCount, uint32_t selectorCount)
{
    // Must come before the loop, which dereferences each transition.
    if (!CheckReferences(count, array, "a transition is missing"))
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!CheckTransition(*array[i], stateCount, selectorCount))
            return false;
    return true;
}

// Checks a state's transitions, then its tree references, then the indices into those trees, and
// last the trees themselves. Each step relies on the ones before it.
bool CheckState(const StateConstant& state, uint32_t motionSetCount, uint32_t stateCount, uint32_t selectorCount)
{
    if (!CheckTransitions(state.m_TransitionConstantCount, state.m_TransitionConstantArray, stateCount, selectorCount))
        return false;
    if (!CheckReferences(state.m_BlendTreeCount, state.m_BlendTreeConstantArray, "a blend tree is missing"))
        return false;
    // A motion set picks its tree by position in the index array, so the array may be longer than
    // the motion-set count but not shorter: with 2 motion sets, 1 entry fails and 3 pass.
    if (state.m_BlendTreeConstantIndexCount < motionSetCount || (motionSetCount != 0 && state.m_BlendTreeConstantIndexArray.IsNull()))
        return Fail("a state has no blend-tree entry for every motion set", state.m_BlendTreeConstantIndexCount, motionSetCount);
    // Runs over the stored count, so entries beyond the motion sets must be valid too.
    for (uint32_t i = 0; i < state.m_BlendTreeConstantIndexCount; ++i)
    {
        int32_t index = state.m_BlendTreeConstantIndexArray[i];
        // -1 is accepted as an entry without a tree. Other negative values are caught before the
        // cast to unsigned, so the comparison only sees real indices; the message shows them as
        // large numbers, -2 as 4294967294.
        if (index != -1 && (index < 0 || uint32_t(index) >= state.m_BlendTreeCount))
            return Fail("a state names a missing blend tree", uint32_t(index), state.m_BlendTreeCount);
    }
    for (uint32_t i = 0; i < state.m_BlendTreeCount; ++i)
        if (!CheckBlendTreeConstant(*state.m_BlendTreeConstantArray[i]))
            return false;
    return true;
}

// A selector's transitions follow the same destination rule as a state's: they may lead to a
// state, to a selector or nowhere.
bool CheckSelector(const SelectorStateConstant& selector, uint32_t stateCount, uint32_t selectorCount)
{
    if (!CheckReferences(selector.m_TransitionConstantCount, selector.m_TransitionConstantArray, "a selector transition is missing"))
        return false;
    for (uint32_t i = 0; i < selector.m_TransitionConstantCount; ++i)
    {
        const SelectorTransitionConstant& transition = *selector.m_TransitionConstantArray[i];
        if (!CheckReferences(transition.m_ConditionConstantCount, transition.m_ConditionConstantArray, "a condition is missing")
            || !CheckDestination(transition.m_Destination, stateCount, selectorCount))
            return false;
    }
    return true;
}

// Checks one state machine against the controller's layer count. With 3 layers it may have up to 3
// motion sets; with 0 or 1 layers it may have one.
bool CheckStateMachine(const StateMachineConstant& machine, uint32_t layerCount)
{
    uint32_t stateCount = machine.m_StateConstantCount;
    uint32_t selectorCount = machine.m_SelectorStateConstantCount;
    // Each motion set is played by a layer of its own, and every controller memory and workspace
    // holds records per motion set: a count beyond the layers sizes them by a stored number that
    // a state machine without states never checks against its data.
    if (machine.m_MotionSetCount > (layerCount > 1 ? layerCount : 1))
        return Fail("a state machine has more motion sets than the controller has layers", machine.m_MotionSetCount, layerCount);
    // Both arrays are proved before any destination is checked, so a destination below these
    // counts is known to name an existing state or selector.
    if (!CheckReferences(stateCount, machine.m_StateConstantArray, "a state is missing")
        || !CheckReferences(selectorCount, machine.m_SelectorStateConstantArray, "a selector is missing"))
        return false;
    // A machine without states may store any default state, since there is none to enter.
    if (stateCount != 0 && machine.m_DefaultState >= stateCount)
        return Fail("the default state is missing", machine.m_DefaultState, stateCount);
    if (!CheckTransitions(machine.m_AnyStateTransitionConstantCount, machine.m_AnyStateTransitionConstantArray, stateCount, selectorCount))
        return false;
    for (uint32_t i = 0; i < stateCount; ++i)
        if (!CheckState(*machine.m_StateConstantArray[i], machine.m_MotionSetCount, stateCount, selectorCount))
            return false;
    for (uint32_t i = 0; i < selectorCount; ++i)
        if (!CheckSelector(*machine.m_SelectorStateConstantArray[i], stateCount, selectorCount))
            return false;
    return true;
}

// The count must match exactly: too many entries fail just as too few do. A null array is accepted
// only when no entries are wanted.
bool HasEntries(uint32_t count, bool isNull, uint32_t wanted)
{
    return count == wanted && (wanted == 0 || !isNull);
}

// Only the data block that belongs to the node's own blend type is examined. The caller skips
// nodes without children, so n is at least 1 here.
bool CheckNodeData(const BlendTreeNodeConstant& node)
{
    uint32_t n = node.m_ChildCount;
    switch (node.m_BlendType)
    {
        case kBlendTree1d:
        {
            const Blend1dDataConstant* data = node.m_Blend1dData.Get();
            // The null test comes first, and the message repeats it, reporting a missing block as
            // 0 entries.
            if (data == nullptr || !HasEntries(data->m_ChildCount, data->m_ChildThresholdArray.IsNull(), n))
                return Fail("a 1D node has not one threshold per child", data != nullptr ? data->m_ChildCount : 0, n);
            return true;
        }
        case kBlendTreeSimpleDirectional2d:
        case kBlendTreeFreeformDirectional2d:
        case kBlendTreeFreeformCartesian2d:
        {
            const Blend2dDataConstant* data = node.m_Blend2dData.Get();
            if (data == nullptr || !HasEntries(data->m_ChildCount, data->m_ChildPositionArray.IsNull(), n))
                return Fail("a 2D node has not one position per child", data != nullptr ? data->m_ChildCount : 0, n);
            // This type needs positions only; the magnitudes, pair data and neighbour lists
            // checked below are for the freeform types.
            if (node.m_BlendType == kBlendTreeSimpleDirectional2d)
                return true;
            // Magnitudes are required of the directional type alone; a cartesian node goes
            // straight on to the pair data.
            if (node.m_BlendType == kBlendTreeFreeformDirectional2d && !HasEntries(data->m_ChildMagnitudeCount, data->m_ChildMagnitudeArray.IsNull(), n))
                return Fail("a 2D node has not one magnitude per child", data->m_ChildMagnitudeCount, n);
            // Multiplied in 64 bits because 65536 children make 4294967296 pairs, which would wrap
            // to 0 in 32 bits and match empty pair arrays. 65535 children make 4294836225, which
            // still fits. The limit is tested before the value is narrowed for the comparisons.
            uint64_t pairs = uint64_t(n) * n;
            if (pairs > 0xFFFFFFFFu || !HasEntries(data->m_ChildPairVectorCount, data->m_ChildPairVectorArray.IsNull(), uint32_t(pairs))
                || !HasEntries(data->m_ChildPairAvgMagInvCount, data->m_ChildPairAvgMagInvArray.IsNull(), uint32_t(pairs)))
                return Fail("a 2D node has not one pair entry per pair of children", data->m_ChildPairVectorCount, n);
            if (!HasEntries(data->m_ChildNeighborListCount, data->m_ChildNeighborListArray.IsNull(), n))
                return Fail("a 2D node has not one neighbour list per child", data->m_ChildNeighborListCount, n);
            for (uint32_t i = 0; i < n; ++i)
            {
                const MotionNeighborList& list = data->m_ChildNeighborListArray[i];
                if (list.m_Count != 0 && list.m_NeighborArray.IsNull())
                    return Fail("a neighbour list is missing", list.m_Count, i);
                // A neighbour is a position among this node's children, not a node index in the
                // tree: with 4 children, 0 to 3 pass wherever those children lie.
                for (uint32_t k = 0; k < list.m_Count; ++k)
                    if (list.m_NeighborArray[k] >= n)
                        return Fail("a neighbour is not a child", list.m_NeighborArray[k], n);
            }
            return true;
        }
        case kBlendTreeDirect:
        {
            const BlendDirectDataConstant* data = node.m_BlendDirectData.Get();
            if (data == nullptr || !HasEntries(data->m_ChildCount, data->m_ChildBlendEventIDArray.IsNull(), n))
                return Fail("a direct node has not one parameter per child", data != nullptr ? data->m_ChildCount : 0, n);
            return true;
        }
        default:
            // Other types weight nothing; their children stay at weight 0.
            return true;
    }
}
}

bool CheckBlendTreeConstant(const BlendTreeConstant& tree)
{
    if (!CheckReferences(tree.m_NodeCount, tree.m_NodeArray, "a blend-tree node is missing"))
        return false;
    // Since i stays below the node count, the subtraction that limits the children cannot wrap. In
    // a tree of 5 nodes, node 1 may have at most 3 children, and the last node none.
    for (uint32_t i = 0; i < tree.m_NodeCount; ++i)
    {
        const BlendTreeNodeConstant& node = *tree.m_NodeArray[i];
        // A leaf is done here, so its data blocks are not examined.
        if (node.m_ChildCount == 0)
            continue;
        // Distinct children after the parent fit the per-tree scratch of node-count entries.
        if (node.m_ChildIndices.IsNull() || node.m_ChildCount > tree.m_NodeCount - 1 - i)
            return Fail("a node's children are missing or too many", node.m_ChildCount, i);
        // Children after their parent: evaluation runs in array order and the recursive walks end.
        for (uint32_t k = 0; k < node.m_ChildCount; ++k)
        {
            // In a tree of 5 nodes, the children of node 1 must lie in 2 to 4.
            uint32_t child = node.m_ChildIndices[k];
            if (child <= i || child >= tree.m_NodeCount)
                return Fail("a child index is not after its parent and inside the tree", child, i);
        }
        if (!CheckNodeData(node))
            return false;
    }
    return true;
}

// Works from the outside in: top-level references, parameters, state machines, and then the layers
// that point into those machines. The first damage found ends the check.
bool CheckControllerConstant(const ControllerConstant& constant)
{
    if (!CheckReferences(constant.m_LayerCount, constant.m_LayerArray, "a layer is missing")
        || !CheckReferences(constant.m_StateMachineCount, constant.m_StateMachineArray, "a state machine is missing"))
        return false;
    if (constant.m_Values.IsNull() || constant.m_DefaultValues.IsNull())
        return Fail("the parameters are missing", 0, 0);
    const ValueArrayConstant& values = *constant.m_Values;
    // Tested before the layout's entries are counted and read; a controller without parameters may
    // have a null array.
    if (values.m_Count != 0 && values.m_ValueArray.IsNull())
        return Fail("the parameter layout is missing", values.m_Count, 0);
    // Parameters are read by their index in the array of their kind.
    ValueKindCounts counts = CountValueKinds(values);
    for (uint32_t i = 0; i < values.m_Count; ++i)
    {
        const ValueConstant& entry = values.m_ValueArray[i];
        uint32_t kindCount = 0;
        switch (entry.m_Type)
        {
            case kFloatType: kindCount = counts.floats; break;
            case kIntType: kindCount = counts.ints; break;
            // Triggers are held to the same limit as bools.
            case kBoolType:
            case kTriggerType: kindCount = counts.bools; break;
            case kPositionType: kindCount = counts.positions; break;
            case kQuaternionType: kindCount = counts.rotations; break;
            case kScaleType: kindCount = counts.scales; break;
            // This continues the loop over the entries, so the index of a type not listed here is
            // not tested.
            default: continue;
        }
        if (entry.m_Index >= kindCount)
            return Fail("a parameter's index is outside its kind", entry.m_Index, kindCount);
    }
    // Done before the layers, whose motion-set test below relies on the machines' counts.
    for (uint32_t i = 0; i < constant.m_StateMachineCount; ++i)
        if (!CheckStateMachine(*constant.m_StateMachineArray[i], constant.m_LayerCount))
            return false;
    for (uint32_t i = 0; i < constant.m_LayerCount; ++i)
    {
        const LayerConstant& layer = *constant.m_LayerArray[i];
        if (layer.m_StateMachineIndex >= constant.m_StateMachineCount)
            return Fail("a layer names a missing state machine", layer.m_StateMachineIndex, constant.m_StateMachineCount);
        // Can be dereferenced because the index was just tested and the references were checked at
        // the top.
        const StateMachineConstant& machine = *constant.m_StateMachineArray[layer.m_StateMachineIndex];
        // CheckState has made sure that each state has at least m_MotionSetCount index entries, so
        // a motion set that passes here has an entry in every state of the machine. A machine with
        // 0 motion sets cannot be used by a layer, as no index is below 0.
        if (layer.m_StateMachineMotionSetIndex >= machine.m_MotionSetCount)
            return Fail("a layer names a missing motion set", layer.m_StateMachineMotionSetIndex, machine.m_MotionSetCount);
    }
    return true;
}
