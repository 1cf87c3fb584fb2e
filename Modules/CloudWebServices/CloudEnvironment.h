#pragma once
// What the cloud services take from the machine: the wall clock (session expiry), the seconds
// since start-up (retry and flush timers) and the base folders of the service folders. Each has a
// replacement for tests, so that timers run on fake clocks and folders live in a test folder.
// Threads: read from any thread; replace only while no handler runs.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

typedef double (*CloudClockFunction)(void* userData);

// Null functions restore the machine's clocks.
void SetCloudClocks(CloudClockFunction wallSeconds, void* wallUserData, CloudClockFunction secondsSinceStartup, void* startupUserData);
// Seconds since the Unix epoch, truncated.
uint32_t GetCloudWallSeconds();
// Whole seconds since start-up, truncated.
int32_t GetCloudSecondsSinceStartup();

// Empty texts restore the player's persistent-data and temporary-cache folders; a cache folder
// given alone makes the persistent-data folder read as empty.
void SetCloudBaseFolders(const core::string& persistentData, const core::string& temporaryCache);
core::string GetCloudPersistentDataFolder();
core::string GetCloudTemporaryCacheFolder();
