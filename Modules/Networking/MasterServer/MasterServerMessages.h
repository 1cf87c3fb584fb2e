#pragma once
// Readers of what a master server sends, kept apart from the interface's state so that every one
// can be driven with any bytes. Each takes the whole message, identifier byte included, and never
// reads past it.
#include <cstdint>
#include "Modules/Networking/RakLite/SystemAddress.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

struct HostData;

// The host list of a query reply, rows in ascending identifier order; malformed rows are skipped
// with an error. False, with the list left empty, when the table cannot be read.
[[nodiscard]] bool ReadHostListReply(const uint8_t* data, uint32_t length, const core::string& gameType, dynamic_array<HostData>& hosts);
[[nodiscard]] bool ReadRowIdentifierMessage(const uint8_t* data, uint32_t length, uint32_t& identifier);
[[nodiscard]] bool ReadRedirectMessage(const uint8_t* data, uint32_t length, raklite::SystemAddress& master,
                                       raklite::SystemAddress& facilitator);
// The announced text, cut to the bytes present and at the first zero byte; empty for a length of
// 0 or below.
core::string ReadTextMessage(const uint8_t* data, uint32_t length);
