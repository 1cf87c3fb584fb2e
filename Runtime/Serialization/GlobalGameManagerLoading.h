#pragma once
// Loading the global managers at start-up from the global settings file, where each global
// manager is stored under local identifier slot + 1, and the assets they need from its companion
// assets file. Both answer an empty text on success, else the error text for the caller to print;
// they log nothing themselves. A slot only ever receives an object of its class.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

// Before graphics exist: the player settings, input, build, graphics and quality settings and the
// runtime-initialize manager, in that order. Stops at the first one that is missing or of another
// class; the slots filled before stay filled, the failing slot stays empty.
core::string LoadGlobalGameManagers(const char* path);
// Every global slot whose bit is set in the mask and whose class is part of the program (an
// object of another class is refused with an error and leaves the slot empty), then the assets
// the assets file's preload data lists and the whole assets file.
core::string LoadGlobalGameManagersAndAssets(const char* path, const char* assetsPath, uint32_t slotMask);
