// The public calls of units, connections and reverbs.
#include "External/SoundKit/KitInternal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace SoundKit
{
using namespace Internal;

// Shared opening of the DSP methods. The pointer a caller holds is a handle, not the unit itself,
// so a method must reach its state through impl and never through its own members. The macro
// declares impl in the method's scope, which is why it is not wrapped in a block, and it ends
// without a semicolon so that the call site supplies it. A handle that does not resolve to a unit
// leaves with ERR_INVALID_HANDLE before any state is touched.
#define SK_DSP(call, ...)                                                       \
    SK_ENTER(call, __VA_ARGS__);                                                \
    DspImpl* impl = static_cast<DspImpl*>(ResolveHandle(this, Kind::Dsp));      \
    if (!impl)                                                                  \
    SK_RETURN(ERR_INVALID_HANDLE)

namespace
{
// Guards release and remove: only Custom and Mixer units may be taken out by a caller, and a unit
// in another role is refused with ERR_INVALID_PARAM.
bool KitOwned(const DspImpl* dsp)
{
    return dsp->role != DspRole::Custom && dsp->role != DspRole::Mixer;
}

// A unit that a channel or group carries leaves the chain, which closes up behind it: the unit
// below takes over its outputs at their levels.
void CloseChainAround(DspImpl* unit)
{
    // A channel whose chain begins at this unit must be given a new top, or it would keep pointing
    // at a unit that is leaving. With no input left, the channel's own source becomes the top.
    // This has to run before the splice below, which empties the input list it reads.
    for (ChannelImpl* channel : unit->system->channels)
        if (channel && channel->top == unit)
            channel->top = unit->inputs.empty() ? channel->source : unit->inputs[0]->input;
    // Only a unit with exactly one input can be spliced out, since with several there is no single
    // unit to inherit the outputs. In that case the connections stay as they are for the caller to
    // drop.
    if (unit->inputs.size() == 1 && !unit->outputs.empty())
    {
        // Read before the disconnect, because the connection that names the unit below is given up
        // on the next line.
        DspImpl* below = unit->inputs[0]->input;
        DisconnectConnection(unit->inputs[0]);
        // The output connections are moved, not remade, so their handles and mixes survive. For A
        // to unit at 0.8 and unit to B at 0.5, the result is A to B at 0.5, and the 0.8 goes with
        // the dropped input.
        for (ConnImpl* connection : unit->outputs)
            connection->input = below;
        below->outputs.insert(below->outputs.end(), unit->outputs.begin(), unit->outputs.end());
        // The moved connections now belong to the unit below. Left in this list too, they would be
        // cut by the disconnect loops in remove.
        unit->outputs.clear();
    }
}
}

Result DSP::release()
{
    // The kit lock is held: the mixer is between blocks and runs no callback of this unit again.
    SK_DSP("DSP::release", "-");
    if (KitOwned(impl))
        SK_RETURN(ERR_INVALID_PARAM);
    // A channel playing the unit ends with it (its END callback comes with the next update).
    for (ChannelImpl* channel : impl->system->channels)
        if (channel && channel->playedDsp == impl)
            channel->ended.store(true);
    // The neighbours are joined first, while the unit's connections still exist to tell which they
    // are.
    CloseChainAround(impl);
    DestroyDsp(impl);
    SK_RETURN(OK);
}

// Takes the unit out of its chain but keeps it alive, so the handle stays usable and the unit can
// be connected again.
Result DSP::remove()
{
    SK_DSP("DSP::remove", "-");
    if (KitOwned(impl))
        SK_RETURN(ERR_INVALID_PARAM);
    CloseChainAround(impl);
    // After a splice both lists are already empty. These loops matter for a unit with no input,
    // several inputs or no output, which CloseChainAround leaves connected.
    while (!impl->inputs.empty())
        DisconnectConnection(impl->inputs.back());
    while (!impl->outputs.empty())
        DisconnectConnection(impl->outputs.back());
    SK_RETURN(OK);
}

// Makes the given unit feed this one. Both must belong to the same system, and each check comes
// before Connect, so a refused call leaves the graph unchanged and the connection argument
// unwritten.
Result DSP::addInput(DSP* input, DSPConnection** connection)
{
    SK_DSP("DSP::addInput", "%p", (void*)input);
    DspImpl* source = static_cast<DspImpl*>(ResolveHandle(input, Kind::Dsp));
    if (!source || source->system != impl->system)
        SK_RETURN(ERR_INVALID_HANDLE);
    if (Reaches(source, impl))
        SK_RETURN(ERR_INVALID_PARAM);  // the graph stays free of cycles
    ConnImpl* created = Connect(impl, source);
    if (!created)
        SK_RETURN(ERR_MEMORY);
    if (connection)
        *connection = AsPublic<DSPConnection>(created->handle);
    SK_RETURN(OK);
}

// Cuts every connection between the two units, in both directions, and answers OK even when there
// was none.
Result DSP::disconnectFrom(DSP* target)
{
    SK_DSP("DSP::disconnectFrom", "%p", (void*)target);
    DspImpl* other = static_cast<DspImpl*>(ResolveHandle(target, Kind::Dsp));
    if (!other)
        SK_RETURN(ERR_INVALID_HANDLE);
    // Counting down keeps the indexes still to be visited valid while entries are removed. With
    // three inputs it visits 2, 1, 0, and an empty list is skipped without the unsigned index
    // wrapping into the loop.
    for (size_t i = impl->inputs.size(); i-- > 0;)
        if (impl->inputs[i]->input == other)
            DisconnectConnection(impl->inputs[i]);
    for (size_t i = impl->outputs.size(); i-- > 0;)
        if (impl->outputs[i]->output == other)
            DisconnectConnection(impl->outputs[i]);
    SK_RETURN(OK);
}

// Cuts the chosen sides without joining the neighbours, unlike remove. Each loop ends because
// DisconnectConnection takes the connection off the list.
Result DSP::disconnectAll(bool inputs, bool outputs)
{
    SK_DSP("DSP::disconnectAll", "%d %d", int(inputs), int(outputs));
    if (inputs)
        while (!impl->inputs.empty())
            DisconnectConnection(impl->inputs.back());
    if (outputs)
        while (!impl->outputs.empty())
            DisconnectConnection(impl->outputs.back());
    SK_RETURN(OK);
}

Result DSP::getNumInputs(int* count)
{
    SK_DSP("DSP::getNumInputs", "-");
    if (!count)
        SK_RETURN(ERR_INVALID_PARAM);
    *count = int(impl->inputs.size());
    SK_RETURN(OK);
}

Result DSP::getNumOutputs(int* count)
{
    SK_DSP("DSP::getNumOutputs", "-");
    if (!count)
        SK_RETURN(ERR_INVALID_PARAM);
    *count = int(impl->outputs.size());
    SK_RETURN(OK);
}

// Either result pointer may be null when the caller wants only the other. An index is a position
// in the current list, so it should not be kept across calls that change connections.
Result DSP::getInput(int index, DSP** input, DSPConnection** connection)
{
    SK_DSP("DSP::getInput", "%d", index);
    if (index < 0 || size_t(index) >= impl->inputs.size())
        SK_RETURN(ERR_INVALID_PARAM);
    ConnImpl* found = impl->inputs[size_t(index)];
    if (input)
        *input = AsPublic<DSP>(found->input->handle);
    if (connection)
        *connection = AsPublic<DSPConnection>(found->handle);
    SK_RETURN(OK);
}

Result DSP::getOutput(int index, DSP** output, DSPConnection** connection)
{
    SK_DSP("DSP::getOutput", "%d", index);
    if (index < 0 || size_t(index) >= impl->outputs.size())
        SK_RETURN(ERR_INVALID_PARAM);
    ConnImpl* found = impl->outputs[size_t(index)];
    if (output)
        *output = AsPublic<DSP>(found->output->handle);
    if (connection)
        *connection = AsPublic<DSPConnection>(found->handle);
    SK_RETURN(OK);
}

Result DSP::setActive(bool active)
{
    SK_DSP("DSP::setActive", "%d", int(active));
    impl->active = active;
    SK_RETURN(OK);
}

Result DSP::getActive(bool* active)
{
    SK_DSP("DSP::getActive", "-");
    if (!active)
        SK_RETURN(ERR_INVALID_PARAM);
    *active = impl->active;
    SK_RETURN(OK);
}

Result DSP::setBypass(bool bypass)
{
    SK_DSP("DSP::setBypass", "%d", int(bypass));
    impl->bypass = bypass;
    SK_RETURN(OK);
}

Result DSP::getBypass(bool* bypass)
{
    SK_DSP("DSP::getBypass", "-");
    if (!bypass)
        SK_RETURN(ERR_INVALID_PARAM);
    *bypass = impl->bypass;
    SK_RETURN(OK);
}

Result DSP::setParameter(int index, float value)
{
    SK_DSP("DSP::setParameter", "%d %g", index, value);
    // Checked before the clamp, because NaN compares false with both limits and would pass through
    // it.
    if (!std::isfinite(value))
        SK_RETURN(ERR_INVALID_FLOAT);
    if (index < 0 || index >= impl->description.numParameters || !impl->description.setParameter)
        SK_RETURN(ERR_INVALID_PARAM);
    const DSPParameterDescription& parameter = impl->description.parameters[index];
    // std::clamp requires its low limit not to exceed the high one, so a description with min 1
    // and max 0 is treated as the range 1 to 1. With limits 0 and 10, a value of 12 reaches the
    // callback as 10.
    SK_RETURN(impl->description.setParameter(&impl->state, index, std::clamp(value, parameter.min, std::max(parameter.min, parameter.max))));
}

Result DSP::getParameter(int index, float* value, char* valueText, int valueTextLength)
{
    SK_DSP("DSP::getParameter", "%d", index);
    if (index < 0 || index >= impl->description.numParameters || !impl->description.getParameter)
        SK_RETURN(ERR_INVALID_PARAM);
    // The callback gets 32 bytes for its text, terminator included. Both results start out empty,
    // so a callback that writes nothing yields 0 and an empty string.
    char text[32] = {};
    float got = 0.0f;
    Result result = impl->description.getParameter(&impl->state, index, &got, text);
    // The results are copied out even when the callback fails; its error is returned afterwards.
    if (value)
        *value = got;
    if (valueText && valueTextLength > 0)
        std::snprintf(valueText, size_t(valueTextLength), "%s", text);
    SK_RETURN(result);
}

Result DSP::getNumParameters(int* count)
{
    SK_DSP("DSP::getNumParameters", "-");
    if (!count)
        SK_RETURN(ERR_INVALID_PARAM);
    *count = impl->description.numParameters;
    SK_RETURN(OK);
}

Result DSP::getParameterInfo(int index, char* name, char* label, char* description, int descriptionLength, float* min, float* max)
{
    SK_DSP("DSP::getParameterInfo", "%d", index);
    if (index < 0 || index >= impl->description.numParameters)
        SK_RETURN(ERR_INVALID_PARAM);
    const DSPParameterDescription& parameter = impl->description.parameters[index];
    // No length is passed for name or label, so the caller's buffers must hold as many bytes as
    // the description's own fields. The precision stops the read at the field's end even if it has
    // no terminator.
    if (name)
        std::snprintf(name, sizeof(parameter.name), "%.*s", int(sizeof(parameter.name) - 1), parameter.name);
    if (label)
        std::snprintf(label, sizeof(parameter.label), "%.*s", int(sizeof(parameter.label) - 1), parameter.label);
    if (description && descriptionLength > 0)
        std::snprintf(description, size_t(descriptionLength), "%s", parameter.description ? parameter.description : "");
    if (min)
        *min = parameter.min;
    if (max)
        *max = parameter.max;
    SK_RETURN(OK);
}

Result DSP::getInfo(char* name, unsigned int* version, int* channels, int* configWidth, int* configHeight)
{
    SK_DSP("DSP::getInfo", "-");
    if (name)
        std::snprintf(name, sizeof(impl->description.name), "%s", impl->description.name);
    if (version)
        *version = impl->description.version;
    if (channels)
        *channels = impl->description.channels;
    if (configWidth)
        *configWidth = 0;
    if (configHeight)
        *configHeight = 0;
    SK_RETURN(OK);
}

Result DSP::getType(DSPType* type)
{
    SK_DSP("DSP::getType", "-");
    if (!type)
        SK_RETURN(ERR_INVALID_PARAM);
    *type = impl->role == DspRole::Mixer ? DSP_TYPE_MIXER : DSP_TYPE_UNKNOWN;
    SK_RETURN(OK);
}

Result DSP::reset()
{
    SK_DSP("DSP::reset", "-");
    // The reset callback is optional, and a unit without one has nothing to do and succeeds.
    if (impl->description.reset)
        SK_RETURN(impl->description.reset(&impl->state));
    SK_RETURN(OK);
}

Result DSP::getSystemObject(System** system)
{
    SK_DSP("DSP::getSystemObject", "-");
    if (!system)
        SK_RETURN(ERR_INVALID_PARAM);
    *system = AsPublic<System>(impl->system->handle);
    SK_RETURN(OK);
}

Result DSP::setUserData(void* userData)
{
    SK_DSP("DSP::setUserData", "%p", userData);
    impl->userData = userData;
    SK_RETURN(OK);
}

Result DSP::getUserData(void** userData)
{
    SK_DSP("DSP::getUserData", "-");
    if (!userData)
        SK_RETURN(ERR_INVALID_PARAM);
    *userData = impl->userData;
    SK_RETURN(OK);
}

#define SK_CONNECTION(call, ...)                                                        \
    SK_ENTER(call, __VA_ARGS__);                                                        \
    ConnImpl* impl = static_cast<ConnImpl*>(ResolveHandle(this, Kind::Connection));     \
    if (!impl)                                                                          \
    SK_RETURN(ERR_INVALID_HANDLE)

Result DSPConnection::setMix(float mix)
{
    SK_CONNECTION("DSPConnection::setMix", "%g", mix);
    // Infinity is refused here, not clamped to the upper limit.
    if (!std::isfinite(mix))
        SK_RETURN(ERR_INVALID_FLOAT);
    // getMix returns the clamped value: -1 is stored as 0 and 1500 as 1000.
    impl->mix = std::clamp(mix, 0.0f, 1000.0f);
    SK_RETURN(OK);
}

Result DSPConnection::getMix(float* mix)
{
    SK_CONNECTION("DSPConnection::getMix", "-");
    if (!mix)
        SK_RETURN(ERR_INVALID_PARAM);
    *mix = impl->mix;
    SK_RETURN(OK);
}

// The answer can change during the connection's life: when a unit is spliced out, its output
// connections report the unit below it.
Result DSPConnection::getInput(DSP** input)
{
    SK_CONNECTION("DSPConnection::getInput", "-");
    if (!input)
        SK_RETURN(ERR_INVALID_PARAM);
    *input = AsPublic<DSP>(impl->input->handle);
    SK_RETURN(OK);
}

Result DSPConnection::getOutput(DSP** output)
{
    SK_CONNECTION("DSPConnection::getOutput", "-");
    if (!output)
        SK_RETURN(ERR_INVALID_PARAM);
    *output = AsPublic<DSP>(impl->output->handle);
    SK_RETURN(OK);
}

Result DSPConnection::setUserData(void* userData)
{
    SK_CONNECTION("DSPConnection::setUserData", "%p", userData);
    impl->userData = userData;
    SK_RETURN(OK);
}

Result DSPConnection::getUserData(void** userData)
{
    SK_CONNECTION("DSPConnection::getUserData", "-");
    if (!userData)
        SK_RETURN(ERR_INVALID_PARAM);
    *userData = impl->userData;
    SK_RETURN(OK);
}

#define SK_REVERB(call, ...)                                                        \
    SK_ENTER(call, __VA_ARGS__);                                                    \
    ReverbImpl* impl = static_cast<ReverbImpl*>(ResolveHandle(this, Kind::Reverb)); \
    if (!impl)                                                                      \
    SK_RETURN(ERR_INVALID_HANDLE)

Result Reverb::release()
{
    SK_REVERB("Reverb::release", "-");
    Vec<ReverbImpl*>& all = impl->system->reverbs;
    // The system's list lets go of the reverb before it is deleted, so no dangling pointer stays
    // there. The handle is released next, as its value is read from the object.
    all.erase(std::remove(all.begin(), all.end(), impl), all.end());
    ReleaseHandle(impl->handle);
    Delete(impl);
    SK_RETURN(OK);
}

Result Reverb::setProperties(const ReverbProperties* properties)
{
    SK_REVERB("Reverb::setProperties", "%p", (const void*)properties);
    if (!properties)
        SK_RETURN(ERR_INVALID_PARAM);
    // The whole structure is copied, so the caller's need not outlive the call.
    impl->properties = *properties;
    SK_RETURN(OK);
}

Result Reverb::getProperties(ReverbProperties* properties)
{
    SK_REVERB("Reverb::getProperties", "-");
    if (!properties)
        SK_RETURN(ERR_INVALID_PARAM);
    *properties = impl->properties;
    SK_RETURN(OK);
}

Result Reverb::set3DAttributes(const Vector* position, float minDistance, float maxDistance)
{
    SK_REVERB("Reverb::set3DAttributes", "%g %g", minDistance, maxDistance);
    // NaN would slip past the range test below, since its comparisons are false.
    if (!std::isfinite(minDistance) || !std::isfinite(maxDistance))
        SK_RETURN(ERR_INVALID_FLOAT);
    // Equal distances are accepted, while 5 and 3 are refused. Both tests precede the writes, so a
    // refused call changes nothing.
    if (minDistance < 0.0f || maxDistance < minDistance)
        SK_RETURN(ERR_INVALID_PARAM);
    // A null position keeps the earlier one, which lets a caller change the distances alone.
    if (position)
        impl->position = *position;
    impl->minDistance = minDistance;
    impl->maxDistance = maxDistance;
    SK_RETURN(OK);
}

Result Reverb::setActive(bool active)
{
    SK_REVERB("Reverb::setActive", "%d", int(active));
    impl->active = active;
    SK_RETURN(OK);
}

Result Reverb::getActive(bool* active)
{
    SK_REVERB("Reverb::getActive", "-");
    if (!active)
        SK_RETURN(ERR_INVALID_PARAM);
    *active = impl->active;
    SK_RETURN(OK);
}

Result Reverb::setUserData(void* userData)
{
    SK_REVERB("Reverb::setUserData", "%p", userData);
    impl->userData = userData;
    SK_RETURN(OK);
}

Result Reverb::getUserData(void** userData)
{
    SK_REVERB("Reverb::getUserData", "-");
    if (!userData)
        SK_RETURN(ERR_INVALID_PARAM);
    *userData = impl->userData;
    SK_RETURN(OK);
}
}
