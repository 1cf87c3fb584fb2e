#pragma once
// Looking up a human's body bones in its skeleton.
#include "Runtime/Animation/AvatarConstant.h"

namespace humanpose
{
inline bool IsPresent(const Human& human, int32_t bone) { return human.m_HumanBoneIndex[bone] >= 0; }
inline int32_t NodeOf(const Human& human, int32_t bone) { return human.m_HumanBoneIndex[bone]; }
}
