#pragma once
// The change kinds a transform-change system was registered for, read back from the dispatch's
// interest masks, so that tests can show what a system asked for.
#include <cstdint>
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"

namespace objecttests
{
inline uint32_t RegisteredChangeKinds(int32_t system)
{
    uint32_t kinds = 0;
    for (uint32_t k = 0; k < kTransformChangeKindCount; ++k)
        if ((TransformChangeDispatch::Get().GetInterestMask(1u << k) >> system) & 1u)
            kinds |= 1u << k;
    return kinds;
}
} // namespace objecttests
