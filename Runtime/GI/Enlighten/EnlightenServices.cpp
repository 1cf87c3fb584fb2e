/*
 * Routes the GI kit's messages into the engine log through two handlers, one for errors and
 * critical messages and one for warnings; removal passes the same function pointers that
 * installation registered.
 */
#include "Runtime/GI/Enlighten/EnlightenServices.h"
#include "External/GIKit/GeoBase.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
void KitErrors(uint32_t, const char* text)
{
    ErrorString(text);
}

void KitWarnings(uint32_t, const char* text)
{
    WarningString(text);
}
}  // namespace

void InstallEnlightenServices()
{
    Geo::SetMemoryAllocator(nullptr);
    Geo::AddLogHandler(&KitErrors, Geo::kLogError | Geo::kLogCritical);
    Geo::AddLogHandler(&KitWarnings, Geo::kLogWarning);
}

void RemoveEnlightenServices()
{
    Geo::RemoveLogHandler(&KitErrors);
    Geo::RemoveLogHandler(&KitWarnings);
}
