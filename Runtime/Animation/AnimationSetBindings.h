#pragma once
// The names of the 161 animation-set slots of humanoid and root-motion clips, and the lookup
// from a name's CRC-32 to its slot. Built once when the animation module starts and read-only
// afterwards; the clip module's clean-up clears the names.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

const int32_t kAnimationSetSlotCount = 161;

// The name list of exactly 161 slots.
void BuildAnimationSetNames();
// The names, then the lookup table sorted by CRC.
void InitAnimationSetBindings();
// -1 when no slot name has this CRC-32.
int32_t FindAnimationSetSlot(uint32_t crc);
// "" outside the list (also once the names were cleared).
const core::string& GetAnimationSetSlotName(int32_t slot);
// Frees every name and the list; the lookup table stays.
void ClearAnimationSetNames();
int32_t GetAnimationSetNameCount();

// Older stored field names that animation data still accepts: "m_Skeleton" and "m_SkeletonPose"
// of an avatar constant, "m_ID" of a controller's state constant.
void RegisterAnimationNameConversions();
