#pragma once
// What the shader and material code asks of areas above it, through queries those areas install
// when they start: the project's active colour space and the machine's physical memory.
#include <cstdint>

enum ActiveColorSpace : int32_t
{
    kNoPlayerSettingsColorSpace = -1,
    kGammaColorSpace = 0,
    kLinearColorSpace = 1,
};

typedef int32_t (*ActiveColorSpaceQuery)();
// The player settings install it; nullptr restores "no player settings" (-1).
void SetActiveColorSpaceQuery(ActiveColorSpaceQuery query);
int32_t GetActiveColorSpace();

typedef uint64_t (*PhysicalMemoryQuery)();
// nullptr restores the system's answer (physical pages times page size).
void SetPhysicalMemoryQuery(PhysicalMemoryQuery query);
uint64_t GetPhysicalMemoryBytes();
