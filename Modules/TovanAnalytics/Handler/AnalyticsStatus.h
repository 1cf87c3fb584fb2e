#pragma once
// What every script-facing analytics operation answers. Refusals are reported only through these
// codes; nothing is logged.
#include <cstdint>

enum AnalyticsStatus : int32_t
{
    // The event went to the session service, or the setting was stored.
    kAnalyticsAccepted = 0,
    // No native handler (or, for a flush, no dispatcher or nothing posted).
    kAnalyticsNoHandler = 1,
    kAnalyticsNotActive = 2,
    kAnalyticsTooManyParameters = 3,
    // A name longer than the name limit, or parameter bytes above their limit.
    kAnalyticsOverSizeLimit = 4,
    kAnalyticsOverHourlyLimit = 5,
    // A transaction with an empty product id or currency.
    kAnalyticsMissingTransactionData = 6,
};
