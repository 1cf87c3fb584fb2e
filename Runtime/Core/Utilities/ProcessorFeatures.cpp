/*
 * Reads the processor's CPUID registers and turns them into feature flags. Reading the hardware is
 * kept apart from the decision, which depends only on the values passed in, so it can be run on
 * any register values. A static object stores the result before main starts.
 */
#include "Runtime/Core/Utilities/ProcessorFeatures.h"
#include <cpuid.h>

namespace
{
ProcessorFeatureFlags s_ProcessorFeatureFlags = {};

bool Bit(uint32_t value, int bit)
{
    return ((value >> bit) & 1u) != 0;
}

ProcessorIdentification ReadProcessorIdentification()
{
    ProcessorIdentification id = {};
    uint32_t eax, ebx, ecx, edx;
    __cpuid(0, eax, ebx, ecx, edx);
    id.highestBasicLeaf = eax;
    if (id.highestBasicLeaf == 0)
        return id;
    __cpuid(1, eax, ebx, ecx, edx);
    id.leaf1Ecx = ecx;
    id.leaf1Edx = edx;
    // Leaf 7 exists only if the highest basic leaf is at least 7; otherwise its register value
    // stays zero.
    if (id.highestBasicLeaf > 6)
    {
        __cpuid_count(7, 0, eax, ebx, ecx, edx);
        id.leaf7Ebx = ebx;
    }
    // XGETBV faults unless the OS enabled it (OSXSAVE, bit 27).
    if (Bit(id.leaf1Ecx, 27))
    {
        uint32_t low, high;
        __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        id.extendedControlRegister0 = (uint64_t(high) << 32) | low;
    }
    return id;
}

// Static initialisers in other source files may run before this one and would then see every flag
// false, including detected.
struct DetectAtStaticInitialisation
{
    DetectAtStaticInitialisation() { DetectProcessorFeatures(); }
} s_DetectAtStaticInitialisation;
}

ProcessorFeatureFlags ProcessorFeaturesFromIdentification(const ProcessorIdentification& id)
{
    ProcessorFeatureFlags f = {};
    f.detected = true;
    if (id.highestBasicLeaf == 0)
        return f;
    f.sse2 = Bit(id.leaf1Edx, 26);
    f.sse3 = Bit(id.leaf1Ecx, 0);
    f.ssse3 = Bit(id.leaf1Ecx, 9);
    f.sse41 = Bit(id.leaf1Ecx, 19);
    f.sse42 = Bit(id.leaf1Ecx, 20);
    f.fma = Bit(id.leaf1Ecx, 12);
    f.f16c = Bit(id.leaf1Ecx, 29);
    // Both bits are needed: a register value of 7 passes, while 3 has only bit 1 of the pair and
    // fails.
    const bool osSavesAvxState = (id.extendedControlRegister0 & 6u) == 6u;
    f.avx = Bit(id.leaf1Ecx, 27) && Bit(id.leaf1Ecx, 28) && osSavesAvxState;
    if (f.avx && id.highestBasicLeaf > 6)
    {
        f.avx2 = Bit(id.leaf7Ebx, 5);
        f.avx512f = Bit(id.leaf7Ebx, 16);
    }
    return f;
}

void DetectProcessorFeatures()
{
    s_ProcessorFeatureFlags = ProcessorFeaturesFromIdentification(ReadProcessorIdentification());
}

const ProcessorFeatureFlags& GetProcessorFeatureFlags()
{
    return s_ProcessorFeatureFlags;
}
