/*
 * Builds the number-to-name switch from MemoryLabels.inc, where a number listed twice fails to
 * compile.
 */
#include "Runtime/Memory/MemoryLabels.h"

const char* GetMemLabelName(MemLabelIdentifier label)
{
    switch (label)
    {
#define MEM_LABEL(number, name) case number: return #name;
#include "Runtime/Memory/MemoryLabels.inc"
#undef MEM_LABEL
        default: return "Custom";
    }
}
