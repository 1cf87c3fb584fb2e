/*
 * Reports a full callback array as a fatal error, outside the template.
 */
#include "Runtime/Core/Callbacks/CallbackArray.h"
#include "Runtime/Core/Logging/LogAssert.h"

void ReportCallbackRegistrationFailed()
{
    LogMessage("Callback registration failed. Increase kMaxCallback.", 0, "", 172, kLogError | kLogFatal);
}
