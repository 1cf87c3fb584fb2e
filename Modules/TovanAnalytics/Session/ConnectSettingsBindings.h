#pragma once
// The script calls of the connected-services settings and of their advertisement record.
void RegisterConnectSettingsInternalCalls();
void RegisterAdsSettingsInternalCalls();
