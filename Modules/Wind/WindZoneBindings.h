#pragma once
// Registers the twelve script calls of WindZone, in the order getter then setter per property.
void RegisterWindZoneInternalCalls();
