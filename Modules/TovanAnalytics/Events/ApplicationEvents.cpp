/*
 * Turns the running-time and version events into JSON members. Both methods call the base class
 * first, so its members precede their own, and read the public fields as they stand at that
 * moment.
 */
#include "Modules/TovanAnalytics/Events/ApplicationEvents.h"
#include "Modules/TovanAnalytics/Events/EventMemberWriters.h"

AppRunningEvent::AppRunningEvent(uint32_t duration, uint32_t focusDuration, uint32_t playDuration, uint32_t userDuration)
    : AnalyticsEvent("appRunning", 0), duration(duration), focusDuration(focusDuration), playDuration(playDuration), userDuration(userDuration)
{
}

void AppRunningEvent::WriteFields(JSONWrite& writer) const
{
    AnalyticsEvent::WriteFields(writer);
    WriteUInt32Member(writer, duration, "duration");
    if (focusDuration != 0)
        WriteUInt32Member(writer, focusDuration, "focus_duration");
    if (playDuration != 0)
        WriteUInt32Member(writer, playDuration, "play_duration");
    if (userDuration != 0)
        WriteUInt32Member(writer, userDuration, "user_duration");
    // Written even when 0, as that is a valid offset; the constructor does not take it, so it has
    // to be set on the event before writing.
    WriteInt32Member(writer, localTimeOffset, "local_time_offset");
}

void AppVersionEvent::WriteFields(JSONWrite& writer) const
{
    AnalyticsEvent::WriteFields(writer);
    if (!engineVersion.empty())
        WriteStringMember(writer, engineVersion, "tovan_ver");
    if (!appVersion.empty())
        WriteStringMember(writer, appVersion, "app_ver");
}
