/*
 * Small helpers behind the animated property rows: they write curve scalars, pick value types,
 * hash names and check the calling thread.
 */
#include "Modules/ParticleSystem/Modules/ParticleModule.h"
#include <cstring>
#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Threads/ThreadId.h"

void SetCurveScalarFromProperty(MinMaxCurve& curve, float value)
{
    curve.SetScalar(value);
    curve.CalculateIsOptimized();
}

const RTTI* ValueKindOf(ParticlePropertyKind kind)
{
    return kind == ParticlePropertyKind::kBool ? GetBoolMessageParameterType() : GetFloatMessageParameterType();
}

uint32_t PropertyNameHash(const char* name)
{
    // The terminating zero is left out, so matching keys must be computed over the characters
    // alone.
    return ComputeCRC32(name, std::strlen(name));
}

void AssertRowWriteOnMainThread()
{
    DebugAssert(IsMainThread());
}
