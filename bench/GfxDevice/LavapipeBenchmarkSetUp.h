#pragma once
// What every Vulkan benchmark does first: point the loader at lavapipe, Mesa's software device, and
// keep the device's console report out of the timings' output.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include "Runtime/Core/Logging/LogOutput.h"

inline bool DropConsoleTextForBenchmarks(int32_t outputType, const char*, va_list)
{
    return outputType != kLogOutputConsole;
}

// False, saying why, where the driver is not installed: there is nothing to measure then.
inline bool UseLavapipeForBenchmarks()
{
    const char* const icd = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";
    if (access(icd, R_OK) != 0)
    {
        printf("lavapipe's ICD file is missing (%s): nothing to measure\n", icd);
        return false;
    }
    setenv("VK_ICD_FILENAMES", icd, 1);
    SetLogOutputHook(&DropConsoleTextForBenchmarks);
    return true;
}
