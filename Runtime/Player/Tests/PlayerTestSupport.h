#pragma once
// The object model the player-settings tests need, and streamed writes and reads of one object
// in either byte order.
#include "Runtime/Core/Containers/DynamicArray.h"

class Object;

namespace playertests
{
void EnsurePlayerObjectModel();
dynamic_array<uint8_t> WriteStreamed(Object& object, bool swapBytes = false);
bool SameBytes(const dynamic_array<uint8_t>& a, const dynamic_array<uint8_t>& b);
[[nodiscard]] bool ReadStreamed(Object& object, const dynamic_array<uint8_t>& bytes, bool swapBytes = false);
}
