#pragma once
// What the transport's fuzz targets share: seeds written from hex text, and a receive buffer of
// the host's pool holding the input as a datagram read by its reactor.
#include <cstring>
#include <string>
#include "Modules/VIVERE/TransportHost.h"
#include "Modules/VIVERE/TransportManager.h"
#include "Modules/VIVERE/TransportPools.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"

inline void WriteHexSeed(const char* folder, const char* name, const char* hex)
{
    std::string bytes;
    for (size_t i = 0; hex[i] != 0 && hex[i + 1] != 0; i += 2)
        bytes.push_back(char(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    fuzzsupport::WriteSeed(folder, name, bytes);
}

// The bytes, cut to the pool's buffer size; null when the pool has no buffer left.
inline TransportPacket* TakeFuzzPacket(TransportManager& manager, int32_t hostId, const uint8_t* bytes, size_t size)
{
    TransportHost& host = *manager.ActiveHost(hostId);
    TransportPacket* packet = TakePacketBuffer(host.pools.receive);
    if (packet == nullptr)
        return nullptr;
    const size_t length = size < host.pools.receive.elementSize ? size : host.pools.receive.elementSize;
    packet->hostId = hostId;
    packet->hostGeneration = manager.Generation(hostId);
    packet->referenceCount.store(1);
    packet->capacity = host.pools.receive.elementSize;
    packet->dataLength = uint16_t(length);
    memcpy(packet->Data(), bytes, length);
    return packet;
}
