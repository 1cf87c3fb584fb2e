#pragma once
// Pulls one stage's code out of a program text that holds every stage: the stage's code sits in
// blocks opened by "#ifdef NAME" and closed by the matching "#endif"; code outside the blocks is
// shared. Plain text processing: only #if, #ifdef, #ifndef and #endif are understood (they nest).
#include "Runtime/Core/Containers/String.h"

// Clears result (which takes source's memory label) and fills it with the bodies of every block
// named `name`, in order. rest, when given, receives source without those blocks (each block's
// "#endif" and the one character after it are dropped); it must not be source. Returns result.
core::string& ExtractIfdefBlocks(core::string& result, const core::string& name, const core::string& source, core::string* rest);

// The name another part of the device code uses for the same operation.
inline core::string& ExtractShaderSection(core::string& result, const core::string& name, const core::string& source, core::string* rest)
{
    return ExtractIfdefBlocks(result, name, source, rest);
}
