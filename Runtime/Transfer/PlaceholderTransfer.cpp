/*
 * Logs an unsupported transfer kind, with an atomic exchange so that only one of several racing
 * threads writes the message.
 */
#include "Runtime/Transfer/PlaceholderTransfer.h"
#include "Runtime/Core/Logging/LogAssert.h"

void ReportUnsupportedTransfer(const char* kindName, std::atomic<bool>& reported)
{
    if (!reported.exchange(true, std::memory_order_relaxed))
        ErrorStringFormat("%s: not supported", kindName);
}
