#pragma once
// The frame-state message: everything that decides how a frame turns out, captured by the
// master once per frame and loaded by every slave in place of its own state. The sections, in
// order and with nothing between them: the scripts' four random words (16 bytes), the input
// manager's state snapshot, the time manager's 197-byte clock state.
// Main thread only.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

enum class FrameStateReadResult
{
    kApplied,
    kTruncated,     // shorter than the random words
    kBadInput,      // the input section was refused (its reader logged why)
    kBadTime,       // the clock section was refused (its reader logged why)
    kNoManagers,    // this process has no input or time manager to load into
};

class ClusterFrameSerializer
{
public:
    // Replaces the array's contents with the message; its length becomes the message's.
    void WriteFrameState(dynamic_array<uint8_t>& bytes) const;
    // Reads the sections from the start of `data`; bytes after the message are never looked at.
    // Each section is applied whole or not at all, in order, and reading stops at the first one
    // refused: the random words are applied once the input section has been read.
    FrameStateReadResult ReadFrameState(const uint8_t* data, size_t size) const;
    FrameStateReadResult ReadFrameState(const dynamic_array<uint8_t>& bytes) const { return ReadFrameState(bytes.data(), bytes.size()); }
};
