#pragma once
// On adapters that ask for it, one small uniform block of a fragment shader travels as push
// constants instead of through a descriptor. This moves the first uniform block whose size fits
// the device's push-constant limit into push-constant storage: its variable and pointer types
// change storage class, its set and binding decorations go, and access chains into it get
// push-constant pointer types of their own. The caller leaves the answered binding out of the
// set layouts and adds a push-constant range of the answered size.
//
// Modules come from shader data, so nothing in them is trusted: word counts, ids, member numbers
// and the positions remembered while scanning are checked, and any anomaly answers -1 with the
// module exactly as it was (the edit is made on a copy that replaces the module only on success).
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

// -1 when nothing was moved; otherwise the block's binding word: 0x38000000 | set << 16 | binding.
// blockSize (optional) is 0, or the moved block's size rounded up to 16 bytes.
int32_t RewriteUniformBlockAsPushConstants(dynamic_array<uint32_t>& words, uint32_t maxPushConstantSize, uint32_t* blockSize);
