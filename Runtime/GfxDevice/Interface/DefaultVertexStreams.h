#pragma once
// The device's default-value buffers a draw adds for channels its shader reads and its vertices
// lack: one buffer of white colours and zeros (position, colour, texture coordinates without a
// lower one) and one of packed default normals and tangents, each appended once, in the order the
// channels first need them. Mesh draws and the dynamic vertex buffer share this rule.
#include <cstdint>

class GfxDevice;
struct VertexStreamSource;

// Appends to streams[count..capacity); false, leaving what fitted, when more room was needed.
[[nodiscard]] bool AppendDefaultVertexStreams(GfxDevice& device, VertexStreamSource* streams, int32_t& count, int32_t capacity,
                                              uint32_t vertexCount, uint32_t requestedChannels, uint32_t presentChannels);
