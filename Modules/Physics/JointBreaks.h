#pragma once
// Joints the kit broke in a step: collected while the results are fetched, then each joint's game
// object gets "OnJointBreak" with the force that broke it and the joint component is destroyed.
// Components are held by instance id, so a handler that destroys another broken joint first
// leaves nothing dangling. Threads: main thread only.
#include <cstdint>

namespace pk
{
class Joint;
}

void CollectJointBreaks(pk::Joint** joints, uint32_t count);
void DispatchJointBreaks();
