#pragma once
// The SIMD features of the processor, read once from CPUID during static initialisation. Code
// that picks an optimised path and the hardware report read the flags.
#include <cstdint>

struct ProcessorFeatureFlags
{
    bool sse2;
    bool sse3;
    bool ssse3;
    bool sse41;
    bool sse42;
    bool avx;
    bool avx2;
    bool avx512f;
    bool fma;
    bool f16c;
    bool detected; // detection ran
};

// The raw register values detection looks at.
struct ProcessorIdentification
{
    uint32_t highestBasicLeaf;
    uint32_t leaf1Ecx;
    uint32_t leaf1Edx;
    uint32_t leaf7Ebx;
    uint64_t extendedControlRegister0; // XGETBV(0); read only when the OS saves AVX state
};

// Fills ProcessorFeatureFlags from this processor (the static initialiser calls it once).
void DetectProcessorFeatures();
// The pure decision, for any register values: AVX and its successors count only when the
// processor has them and the operating system saves their registers (XGETBV bits 1 and 2).
ProcessorFeatureFlags ProcessorFeaturesFromIdentification(const ProcessorIdentification& id);
const ProcessorFeatureFlags& GetProcessorFeatureFlags();
