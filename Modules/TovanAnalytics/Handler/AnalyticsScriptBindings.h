#pragma once
// The script calls of the analytics handler and of custom events, handler's first.
void RegisterAnalyticsInternalCalls();
