#pragma once
// Counts the GL calls a wrapper makes while still reaching the real GL: Install replaces every
// resolved entry of the wrapper's table with a shim that counts and forwards.
//   CountingGL counting(device.GetApi());
//   device.SetBlendState(state);
//   EXPECT_EQ(counting.Total(), 0u);
#include <cstdint>
#include <string>
#include "Runtime/GfxDevice/opengles/GLEntryPointTable.h"

class GLFunctionsGLES;

class CountingGL
{
public:
    explicit CountingGL(GLFunctionsGLES& wrapper);
    ~CountingGL();
    CountingGL(const CountingGL&) = delete;
    CountingGL& operator=(const CountingGL&) = delete;

    uint32_t Total() const;
    uint32_t CountOf(const char* name) const;
    void Reset();

private:
    GLFunctionsGLES& m_Wrapper;
    GLEntryPoints m_Real;
};
