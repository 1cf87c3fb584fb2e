// Scripts address clip curves one float at a time by property name; the clip keeps the channels
// of one transform property together in one vector or rotation curve.
#include "Runtime/Animation/AnimationClip.h"
#include <cstring>
#include "Runtime/Animation/CurveConversion.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// The values index kProperties, so both must keep the same order. kNoTransformTarget has no row
// there and must be ruled out before the table is used.
enum TransformTarget
{
    kRotationTarget,
    kEulerTarget,
    kPositionTarget,
    kScaleTarget,
    kNoTransformTarget,
};

// The two names of each transform property and the removal message around a partial name.
struct TransformProperty
{
    // Either name is accepted by SetCurve, while GetCurve matches the stored one.
    const char* storedName;
    const char* shortName;
    // The refused attribute is placed between message and tail, which is why the message ends and
    // the tail begins with a space.
    const char* removalMessage;
    const char* removalTail;
};

// One row per TransformTarget before kNoTransformTarget, in the order of the enum.
const TransformProperty kProperties[] = {
    {"m_LocalRotation", "localRotation", "Can't remove individual animation rotation curve ",
     " you must remove the entire animation curve with m_LocalRotation."},
    {"m_LocalEuler", "localEuler", "Can't remove individual rotation animation curve ",
     " you must remove the entire animation curve with m_LocalEuler."},
    {"m_LocalPosition", "localPosition", "Can't remove individual position animation curve ",
     " you must remove the entire animation curve with m_LocalPosition."},
    {"m_LocalScale", "localScale", "Can't remove individual scale animation curve ",
     " you must remove the entire animation curve with m_LocalScale."},
};

bool StartsWith(const core::string& text, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    // The length test comes first and keeps memcmp inside the text. A text equal to the prefix
    // also matches.
    return text.size() >= length && std::memcmp(text.c_str(), prefix, length) == 0;
}

// Matches by prefix, so "m_LocalPosition", "localPosition" and "m_LocalPosition.x" all name the
// position. What follows the prefix is judged later, by ChannelOf when assigning and by
// RemoveRecord when removing.
bool NamesProperty(const core::string& attribute, const TransformProperty& property)
{
    return StartsWith(attribute, property.storedName) || StartsWith(attribute, property.shortName);
}

// Position alone is matched on the exact class: a derived transform (a UI rectangle) lays its
// position out itself and animates it as float curves.
TransformTarget ChooseTarget(const RTTI* type, const core::string& attribute)
{
    const RTTI* transform = Transform::GetTypeStatic();
    const bool derived = type->IsDerivedFrom(transform);
    if (derived && NamesProperty(attribute, kProperties[kRotationTarget]))
        return kRotationTarget;
    if (derived && NamesProperty(attribute, kProperties[kEulerTarget]))
        return kEulerTarget;
    if (type == transform && NamesProperty(attribute, kProperties[kPositionTarget]))
        return kPositionTarget;
    if (derived && NamesProperty(attribute, kProperties[kScaleTarget]))
        return kScaleTarget;
    // The caller treats the attribute as a float curve. "m_LocalPosition.x" on a class derived
    // from Transform ends up here.
    return kNoTransformTarget;
}

// 0 to channelCount - 1 for the last letter x, y, z (w), -1 otherwise.
int ChannelOf(const core::string& attribute, int channelCount)
{
    if (attribute.empty())
        return -1;
    const char* letters = "xyzw";
    // Only the last letter counts. With 4 channels "m_LocalRotation.w" gives 3; with 3 channels a
    // final w gives -1, as does the bare "m_LocalScale", which ends in e.
    for (int channel = 0; channel < channelCount; ++channel)
        if (attribute.c_str()[attribute.size() - 1] == letters[channel])
            return channel;
    return -1;
}

// Returns the first match. The clip's Add methods may append several records for one path, and
// then the later ones are not reached from here.
template<class Records>
int FindByPath(const Records& records, const core::string& path)
{
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].path == path)
            return int(i);
    return -1;
}

// A float curve is identified by all four values together; the script id keeps apart equally named
// properties of different scripts. The type is compared as a pointer and never dereferenced, so
// null is harmless here.
int FindFloatCurve(const AnimationClip::FloatCurves& curves, const core::string& path, const RTTI* type, InstanceID script, const core::string& attribute)
{
    for (size_t i = 0; i < curves.size(); ++i)
    {
        const FloatCurve& record = curves[i];
        if (record.classID == type && record.path == path && record.attribute == attribute && record.script.GetInstanceID() == script)
            return int(i);
    }
    return -1;
}

void LogInvalidProperty(const char* verb, const core::string& attribute)
{
    core::string message = core::string("Can't ") + verb + " curve because " + attribute + " is not a valid Transform property.";
    ErrorString(message.c_str());
}

// Writes `curve` into the channel of the path's record, appending the record when the path has
// none (it stays, empty, when the letter is no channel).
template<class Records, class Value>
void MergeIntoRecord(Records& records, const core::string& path, const core::string& attribute, const AnimationCurve& curve,
                     int channelCount, const Value& defaultValue)
{
    int index = FindByPath(records, path);
    if (index < 0)
    {
        records.emplace_back().path = path;
        // The new record is the last one, so its index follows from the size after the append.
        index = int(records.size()) - 1;
    }
    const int channel = ChannelOf(attribute, channelCount);
    if (channel < 0)
    {
        LogInvalidProperty("assign", attribute);
        return;
    }
    // One channel is merged into the shared curve, so x, y and z set by three calls end up in a
    // single record for the path.
    MergeComponentCurve(curve, channel, records[index].curve, defaultValue);
}

// Removes the path's record; false when the attribute names only part of the property.
template<class Records>
bool RemoveRecord(Records& records, const core::string& path, const core::string& attribute, const TransformProperty& property, bool& erased)
{
    // Two results are reported: the return value tells whether the name was acceptable, `erased`
    // whether a record was removed. A valid name for a path without a record gives true with
    // `erased` false.
    erased = false;
    // Here the whole name must match, unlike in NamesProperty: "m_LocalPosition" removes the
    // record, "m_LocalPosition.x" is refused because its channels share one curve.
    if (attribute != property.storedName && attribute != property.shortName)
    {
        core::string message = core::string(property.removalMessage) + attribute + property.removalTail;
        ErrorString(message.c_str());
        return false;
    }
    const int index = FindByPath(records, path);
    if (index >= 0)
    {
        records.erase(records.begin() + index);
        erased = true;
    }
    return true;
}

// Splits the whole curve and hands out one channel. `out` is left untouched when the letter is no
// channel.
template<class Curve>
bool DeliverChannel(const Curve& source, int channelCount, const core::string& attribute, AnimationCurve& out)
{
    const int channel = ChannelOf(attribute, channelCount);
    if (channel < 0)
    {
        LogInvalidProperty("get", attribute);
        return false;
    }
    // Four slots serve both curve kinds. ChannelOf stays below channelCount, so for a vector curve
    // the fourth slot is never the one delivered.
    AnimationCurve channels[4];
    AnimationCurve* outputs[4] = {&channels[0], &channels[1], &channels[2], &channels[3]};
    SplitIntoComponentCurves(source, outputs);
    out = channels[channel];
    return true;
}
}

void AnimationClip::SetCurve(const core::string& path, const RTTI* type, InstanceID script, const core::string& attribute,
                             const AnimationCurve* curve, bool notify)
{
    if (!m_Legacy)
    {
        ErrorString("Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips");
        return;
    }
    // The null test must come first, and the check as a whole precedes ChooseTarget, which
    // dereferences the type.
    if (type == nullptr || !type->IsDerivedFrom(Object::GetTypeStatic()))
    {
        ErrorString("Can't assign curve because the type does not inherit from Object.");
        return;
    }
    const TransformTarget target = ChooseTarget(type, attribute);
    if (target == kNoTransformTarget)
    {
        const int index = FindFloatCurve(m_FloatCurves, path, type, script, attribute);
        if (curve == nullptr)
        {
            // Removing a curve that does not exist is silent: no error and no notification, so the
            // compiled clip is kept.
            if (index >= 0)
            {
                m_FloatCurves.erase(m_FloatCurves.begin() + index);
                if (notify)
                    NotifyClipModified();
            }
            return;
        }
        if (index >= 0)
        {
            // The record was found by path, type, script and attribute, so the keys are all that
            // changes.
            m_FloatCurves[index].curve = *curve;
        }
        else
        {
            // Fills each field that FindFloatCurve compares, so the next call with the same
            // address replaces this curve and does not append another.
            FloatCurve& record = m_FloatCurves.emplace_back();
            record.path = path;
            record.attribute = attribute;
            record.classID = type;
            record.script.SetInstanceID(script);
            record.curve = *curve;
        }
    }
    else if (curve == nullptr)
    {
        bool erased = false;
        // For the rotation target this falls through to the scale curves, but the pointer is not
        // used then: the next statement picks m_RotationCurves itself, whose record type differs.
        Vector3Curves* vectors = target == kEulerTarget ? &m_EulerCurves : target == kPositionTarget ? &m_PositionCurves : &m_ScaleCurves;
        const bool whole = target == kRotationTarget ? RemoveRecord(m_RotationCurves, path, attribute, kProperties[target], erased)
                                                     : RemoveRecord(*vectors, path, attribute, kProperties[target], erased);
        // Removing an Euler curve drops the compiled clip and tells the users even unasked.
        if (whole && erased && (notify || target == kEulerTarget))
            NotifyClipModified();
        // Removal has done its own notification above and must not reach the one at the end.
        return;
    }
    else if (target == kRotationTarget)
    {
        // The default has all four components 0, so it is not the identity rotation, whose w is 1.
        MergeIntoRecord(m_RotationCurves, path, attribute, *curve, 4, Quaternionf(0.0f, 0.0f, 0.0f, 0.0f));
    }
    else
    {
        Vector3Curves& vectors = target == kEulerTarget ? m_EulerCurves : target == kPositionTarget ? m_PositionCurves : m_ScaleCurves;
        // Scale is neutral at 1, position and Euler angles at 0. A default of 0 for scale would
        // flatten the object along the channels that were not given.
        const float fill = target == kScaleTarget ? 1.0f : 0.0f;
        MergeIntoRecord(vectors, path, attribute, *curve, 3, Vector3f(fill, fill, fill));
    }
    // Shared by float and transform assignments. A caller that sets many curves can pass false and
    // notify once after the last one.
    if (notify)
        NotifyClipModified();
}

// Reads without the legacy check of SetCurve and changes nothing in the clip. On the exact
// Transform class the stored rotation, position and scale names go to the shared curves; every
// other address is looked up among the float curves.
bool AnimationClip::GetCurve(const core::string& path, const RTTI* type, InstanceID script, const core::string& attribute, AnimationCurve& out)
{
    if (type == Transform::GetTypeStatic())
    {
        if (StartsWith(attribute, "m_LocalRotation"))
        {
            const int index = FindByPath(m_RotationCurves, path);
            // A path without a record returns false silently, while a wrong channel letter is
            // logged by DeliverChannel.
            return index >= 0 && DeliverChannel(m_RotationCurves[index].curve, 4, attribute, out);
        }
        // Remembered because it also selects the vector below; when it is false there, the
        // attribute names the scale.
        const bool position = StartsWith(attribute, "m_LocalPosition");
        if (position || StartsWith(attribute, "m_LocalScale"))
        {
            const Vector3Curves& curves = position ? m_PositionCurves : m_ScaleCurves;
            const int index = FindByPath(curves, path);
            return index >= 0 && DeliverChannel(curves[index].curve, 3, attribute, out);
        }
    }
    const int index = FindFloatCurve(m_FloatCurves, path, type, script, attribute);
    if (index < 0)
        return false;
    out = m_FloatCurves[index].curve;
    return true;
}
