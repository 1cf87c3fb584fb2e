#pragma once
// The members an event writes into its message object, as compact text.
#include <string>
#include "Modules/CloudWebServices/AnalyticsEvent.h"
#include "Runtime/Transfer/JSONWrite.h"

template<class Body>
std::string WrittenText(Body body)
{
    JSONWrite writer;
    body(writer);
    core::string text;
    writer.OutputToString(text, false);
    return std::string(text.c_str(), text.size());
}

inline std::string MessageText(const AnalyticsEvent& event)
{
    return WrittenText([&](JSONWrite& writer) { event.WriteFields(writer); });
}
