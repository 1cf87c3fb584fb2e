// The public calls of channel groups.
#include "External/SoundKit/KitInternal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace SoundKit
{
using namespace Internal;

// Serves the calls on channel groups, whose public pointer is really a packed handle and not the
// address of an object. Each method opens with SK_GROUP, which enters the call, declares impl and
// answers an error if the handle no longer resolves; arguments are checked before anything
// changes. Volume and mute are only stored here, and Process applies them at the group's head
// during the mix. Calls that move channels or units rewire the graph through Connect and
// DisconnectConnection. The macro ends in an open if, which the semicolon at its use completes.
#define SK_GROUP(call, ...)                                                         \
    SK_ENTER(call, __VA_ARGS__);                                                    \
    GroupImpl* impl = static_cast<GroupImpl*>(ResolveHandle(this, Kind::Group));    \
    if (!impl)                                                                      \
    SK_RETURN(ERR_INVALID_HANDLE)

Result ChannelGroup::release()
{
    SK_GROUP("ChannelGroup::release", "-");
    // Channels of a released group move to the master, so the master itself has to stay.
    if (impl == impl->system->master)
        SK_RETURN(ERR_INVALID_PARAM);
    // Its channels keep playing in the master group.
    while (!impl->channels.empty())
    {
        ChannelImpl* channel = impl->channels.back();
        impl->channels.pop_back();
        // Only the connections above the channel's top unit are cut; whatever feeds that unit
        // stays linked. The channel's list, its group pointer and the graph all have to change
        // together, as they do in this loop.
        while (!channel->top->outputs.empty())
            DisconnectConnection(channel->top->outputs.back());
        channel->group = impl->system->master;
        impl->system->master->channels.push_back(channel);
        Connect(impl->system->master->channelMix, channel->top);
    }
    // Comes last, when no channel refers to the group any more. impl must not be touched after it.
    DestroyGroupImpl(impl);
    SK_RETURN(OK);
}

Result ChannelGroup::addGroup(ChannelGroup* group)
{
    SK_GROUP("ChannelGroup::addGroup", "%p", (void*)group);
    // A null group is refused here as well, since a handle of zero names no slot.
    GroupImpl* child = static_cast<GroupImpl*>(ResolveHandle(group, Kind::Group));
    if (!child || child->system != impl->system)
        SK_RETURN(ERR_INVALID_HANDLE);
    // The walk starts at this group itself, so it refuses both a group added to itself and an
    // ancestor added below its own descendant. Either would close the parent chain into a ring,
    // and this walk would then never end.
    for (GroupImpl* ancestor = impl; ancestor; ancestor = ancestor->parent)
        if (ancestor == child)
            SK_RETURN(ERR_INVALID_PARAM);  // a group cannot contain itself
    AttachGroup(impl, child);
    SK_RETURN(OK);
}

Result ChannelGroup::getNumGroups(int* count)
{
    SK_GROUP("ChannelGroup::getNumGroups", "-");
    if (!count)
        SK_RETURN(ERR_INVALID_PARAM);
    *count = int(impl->children.size());
    SK_RETURN(OK);
}

// The index is a position in the current list of children, not a lasting identity; getNumGroups
// gives the bound.
Result ChannelGroup::getGroup(int index, ChannelGroup** group)
{
    SK_GROUP("ChannelGroup::getGroup", "%d", index);
    if (!group || index < 0 || size_t(index) >= impl->children.size())
        SK_RETURN(ERR_INVALID_PARAM);
    *group = AsPublic<ChannelGroup>(impl->children[size_t(index)]->handle);
    SK_RETURN(OK);
}

// A group without a parent answers OK with a null pointer, so the result alone does not tell a
// caller that there is one.
Result ChannelGroup::getParentGroup(ChannelGroup** group)
{
    SK_GROUP("ChannelGroup::getParentGroup", "-");
    if (!group)
        SK_RETURN(ERR_INVALID_PARAM);
    *group = impl->parent ? AsPublic<ChannelGroup>(impl->parent->handle) : nullptr;
    SK_RETURN(OK);
}

Result ChannelGroup::getNumChannels(int* count)
{
    SK_GROUP("ChannelGroup::getNumChannels", "-");
    if (!count)
        SK_RETURN(ERR_INVALID_PARAM);
    *count = int(impl->channels.size());
    SK_RETURN(OK);
}

Result ChannelGroup::getChannel(int index, Channel** channel)
{
    SK_GROUP("ChannelGroup::getChannel", "%d", index);
    if (!channel || index < 0 || size_t(index) >= impl->channels.size())
        SK_RETURN(ERR_INVALID_PARAM);
    *channel = AsPublic<Channel>(impl->channels[size_t(index)]->handle);
    SK_RETURN(OK);
}

Result ChannelGroup::setVolume(float volume)
{
    SK_GROUP("ChannelGroup::setVolume", "%g", volume);
    // Has to come before the clamp, which would let a value that is not a number through. Finite
    // values are bent into range without an error: -1 becomes 0 and 5000 becomes 1000.
    if (!std::isfinite(volume))
        SK_RETURN(ERR_INVALID_FLOAT);
    impl->volume = std::clamp(volume, 0.0f, 1000.0f);
    SK_RETURN(OK);
}

Result ChannelGroup::getVolume(float* volume)
{
    SK_GROUP("ChannelGroup::getVolume", "-");
    if (!volume)
        SK_RETURN(ERR_INVALID_PARAM);
    *volume = impl->volume;
    SK_RETURN(OK);
}

Result ChannelGroup::setPitch(float pitch)
{
    SK_GROUP("ChannelGroup::setPitch", "%g", pitch);
    if (!std::isfinite(pitch))
        SK_RETURN(ERR_INVALID_FLOAT);
    // Unlike volume, a pitch of 0 or less is refused and not clamped, and the old pitch stays.
    // There is no upper limit.
    if (pitch <= 0.0f)
        SK_RETURN(ERR_INVALID_PARAM);
    impl->pitch = pitch;
    SK_RETURN(OK);
}

Result ChannelGroup::getPitch(float* pitch)
{
    SK_GROUP("ChannelGroup::getPitch", "-");
    if (!pitch)
        SK_RETURN(ERR_INVALID_PARAM);
    *pitch = impl->pitch;
    SK_RETURN(OK);
}

Result ChannelGroup::setMute(bool mute)
{
    SK_GROUP("ChannelGroup::setMute", "%d", int(mute));
    // The volume is left alone, so unmuting brings back the earlier level.
    impl->mute = mute;
    SK_RETURN(OK);
}

Result ChannelGroup::getMute(bool* mute)
{
    SK_GROUP("ChannelGroup::getMute", "-");
    if (!mute)
        SK_RETURN(ERR_INVALID_PARAM);
    *mute = impl->mute;
    SK_RETURN(OK);
}

// Sets this group's own flag and leaves those of its children as they are. getPaused answers the
// same flag, so it does not tell whether a parent is paused.
Result ChannelGroup::setPaused(bool paused)
{
    SK_GROUP("ChannelGroup::setPaused", "%d", int(paused));
    impl->paused = paused;
    SK_RETURN(OK);
}

Result ChannelGroup::getPaused(bool* paused)
{
    SK_GROUP("ChannelGroup::getPaused", "-");
    if (!paused)
        SK_RETURN(ERR_INVALID_PARAM);
    *paused = impl->paused;
    SK_RETURN(OK);
}

// The calls for the children nest inside this one and recurse down the tree, which works because
// the kit's lock is recursive.
Result ChannelGroup::stop()
{
    SK_GROUP("ChannelGroup::stop", "-");
    // The loop counts on EndChannel taking the channel off this list.
    while (!impl->channels.empty())
        EndChannel(impl->channels.back());
    // Children are stopped through the public call so that their own groups empty too.
    for (size_t i = 0; i < impl->children.size(); ++i)
        AsPublic<ChannelGroup>(impl->children[i]->handle)->stop();
    SK_RETURN(OK);
}

Result ChannelGroup::setAudibilityFactor(float factor)
{
    SK_GROUP("ChannelGroup::setAudibilityFactor", "%g", factor);
    if (!std::isfinite(factor))
        SK_RETURN(ERR_INVALID_FLOAT);
    // Negative factors become 0, and there is no upper limit.
    impl->audibility = std::max(0.0f, factor);
    SK_RETURN(OK);
}

Result ChannelGroup::getAudibilityFactor(float* factor)
{
    SK_GROUP("ChannelGroup::getAudibilityFactor", "-");
    if (!factor)
        SK_RETURN(ERR_INVALID_PARAM);
    *factor = impl->audibility;
    SK_RETURN(OK);
}

Result ChannelGroup::addDSP(DSP* dsp, DSPConnection** connection)
{
    SK_GROUP("ChannelGroup::addDSP", "%p", (void*)dsp);
    DspImpl* unit = static_cast<DspImpl*>(ResolveHandle(dsp, Kind::Dsp));
    if (!unit || unit->system != impl->system)
        SK_RETURN(ERR_INVALID_HANDLE);
    // Units the caller made, custom or mixer, may be placed; the kit's own may not.
    const bool callerMade = unit->role == DspRole::Custom || unit->role == DspRole::Mixer;
    // A unit that already has a connection on either side is refused, so it cannot sit in two
    // places through this call.
    if (!callerMade || !unit->outputs.empty() || !unit->inputs.empty())
        SK_RETURN(ERR_INVALID_PARAM);
    // The unit goes directly below the head: the head's chain input now comes from the unit,
    // which takes what the head read before.
    ConnImpl* chain = impl->head->inputs[0];
    // A head reading a mixer becomes a head reading the unit, which reads the mixer. A second unit
    // added later lands between the head and the first one.
    DspImpl* below = chain->input;
    Vec<ConnImpl*>& belowOutputs = below->outputs;
    // Has to go along with the change of chain->input: DisconnectConnection looks only in the list
    // of the current input, so an entry left here would outlive the connection.
    belowOutputs.erase(std::remove(belowOutputs.begin(), belowOutputs.end(), chain), belowOutputs.end());
    chain->input = unit;
    unit->outputs.push_back(chain);
    if (!Connect(unit, below))
        SK_RETURN(ERR_MEMORY);
    // The caller gets the connection from the unit up to the head, which is the old one reused,
    // not the new one below the unit.
    if (connection)
        *connection = AsPublic<DSPConnection>(chain->handle);
    SK_RETURN(OK);
}

Result ChannelGroup::getDSPHead(DSP** dsp)
{
    SK_GROUP("ChannelGroup::getDSPHead", "-");
    if (!dsp)
        SK_RETURN(ERR_INVALID_PARAM);
    *dsp = AsPublic<DSP>(impl->head->handle);
    SK_RETURN(OK);
}

Result ChannelGroup::getWaveData(float* values, int numValues, int channel)
{
    SK_GROUP("ChannelGroup::getWaveData", "%p %d %d", (void*)values, numValues, channel);
    int channels = impl->system->outputChannels;
    size_t capacity = impl->history.size() / size_t(channels);
    // A group without a history has a capacity of 0, so any positive count is refused here and the
    // modulo below never divides by zero.
    if (!values || numValues <= 0 || size_t(numValues) > capacity || channel < 0 || channel >= channels)
        SK_RETURN(ERR_INVALID_PARAM);
    // Capacity is added first so that the unsigned subtraction cannot wrap. With a capacity of 8,
    // historyWrite at 2 and 4 values wanted, start is (2 + 8 - 4) % 8 = 6, and frames 6, 7, 0 and
    // 1 are read, oldest first.
    size_t start = (impl->historyWrite + capacity - size_t(numValues)) % capacity;
    for (int i = 0; i < numValues; ++i)
        values[i] = impl->history[((start + size_t(i)) % capacity) * size_t(channels) + size_t(channel)];
    SK_RETURN(OK);
}

Result ChannelGroup::getSpectrum(float* values, int numValues, int channel, int window)
{
    SK_GROUP("ChannelGroup::getSpectrum", "%p %d %d %d", (void*)values, numValues, channel, window);
    // Taking the bitwise and with one less clears the lowest set bit, which leaves zero only for a
    // power of two: 128 & 127 is 0, but 96 & 95 is 64.
    bool powerOfTwo = numValues >= 64 && numValues <= 8192 && (numValues & (numValues - 1)) == 0;
    // A channel of -1 is let through on purpose of the range check and handed on to GroupSpectrum
    // as it is.
    if (!values || !powerOfTwo || channel < -1 || channel >= impl->system->outputChannels || window < 0 || window > 5)
        SK_RETURN(ERR_INVALID_PARAM);
    SK_RETURN(GroupSpectrum(impl, values, numValues, channel, window));
}

Result ChannelGroup::getName(char* name, int nameLength)
{
    SK_GROUP("ChannelGroup::getName", "-");
    if (!name || nameLength <= 0)
        SK_RETURN(ERR_INVALID_PARAM);
    // A name too long for the buffer is cut and still terminated, and the call answers OK all the
    // same.
    std::snprintf(name, size_t(nameLength), "%s", impl->name);
    SK_RETURN(OK);
}

Result ChannelGroup::getSystemObject(System** system)
{
    SK_GROUP("ChannelGroup::getSystemObject", "-");
    if (!system)
        SK_RETURN(ERR_INVALID_PARAM);
    *system = AsPublic<System>(impl->system->handle);
    SK_RETURN(OK);
}

// The pointer is kept and handed back as it is; nothing here reads through it or frees it.
Result ChannelGroup::setUserData(void* userData)
{
    SK_GROUP("ChannelGroup::setUserData", "%p", userData);
    impl->userData = userData;
    SK_RETURN(OK);
}

Result ChannelGroup::getUserData(void** userData)
{
    SK_GROUP("ChannelGroup::getUserData", "-");
    if (!userData)
        SK_RETURN(ERR_INVALID_PARAM);
    *userData = impl->userData;
    SK_RETURN(OK);
}
}
