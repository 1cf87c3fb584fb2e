/*
 * Maps one command-line option to the guard allocator settings, so ParseCommandLine must have run
 * first.
 */
#include "Runtime/Core/CommandLine/MemoryOptionsFromCommandLine.h"
#include "Runtime/Core/CommandLine/CommandLine.h"

MemoryOptions MemoryOptionsFromCommandLine()
{
    MemoryOptions options;
    const core::string name("debugallocator");
    options.debugAllocator = HasCommandLineOption(name);
    core::string value = GetCommandLineOptionValue(name);
    // Only the first character counts: "10" selects 1. Otherwise the struct's default stays.
    if (value.size() > 0 && value[0] == '1')
        options.debugAllocatorProtection = 1;
    else if (value.size() > 0 && value[0] == '0')
        options.debugAllocatorProtection = 0;
    return options;
}
