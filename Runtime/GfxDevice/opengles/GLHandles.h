#pragma once
// GL names of objects that are not shared between contexts (vertex arrays, framebuffers) travel
// with the context they were made in, so that an object of another context is never touched.
#include <cstdint>

struct VertexArrayHandleGLES
{
    uint32_t name;
    uint64_t context;
    bool operator==(const VertexArrayHandleGLES& other) const { return name == other.name && context == other.context; }
};

struct FramebufferHandleGLES
{
    uint32_t name;
    uint64_t context;
    bool operator==(const FramebufferHandleGLES& other) const { return name == other.name && context == other.context; }
};

// The name passed to GL in place of an object of another context.
const uint32_t kForeignObjectName = 0xFFFFFFFFu;
const uint64_t kAnyContext = ~uint64_t(0);
