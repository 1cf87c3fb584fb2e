#pragma once
// Native plug-ins that extend shader compilation ("TovanShaderCompilerExtEvent"): at registration
// each configures itself through a configuration object (the shader keywords it reserves and two
// kind masks); the process keeps the union, which shader variant selection and program creation
// ask about. Main thread; the union only grows while the player runs.
#include <cstdint>

// What the plug-in calls while it configures itself (event 4).
class IShaderCompilerExtensionConfig
{
public:
    virtual ~IShaderCompilerExtensionConfig() = default;
    virtual void ReserveShaderKeyword(const char* name) = 0;
    virtual void AddFirstKindMask(int32_t bits) = 0;
    virtual void AddSecondKindMask(int32_t bits) = 0;
};

class ShaderCompilerExtensionConfig : public IShaderCompilerExtensionConfig
{
public:
    void ReserveShaderKeyword(const char* name) override;
    void AddFirstKindMask(int32_t bits) override { firstKindMask |= bits; }
    void AddSecondKindMask(int32_t bits) override { secondKindMask |= bits; }
    bool ReservesAnyKeyword() const;

    uint64_t reservedKeywords[4] = {};  // bit n: shader keyword index n
    int32_t firstKindMask = 0;
    int32_t secondKindMask = 0;
};

typedef void (*ShaderCompilerExtEventFunction)(int32_t eventId, void* data);

// Asks the extension to configure itself; one that reserves no keyword is not registered.
void RegisterShaderCompilerExtension(void* library, ShaderCompilerExtEventFunction event);
// Whether the 256-bit keyword set holds a keyword some extension reserved.
bool HasReservedShaderKeyword(const uint64_t keywordSet[4]);
// Whether any registered extension has bit (n mod 32) of its first / second kind mask.
bool ShaderCompilerExtHandlesFirstKind(int32_t n);
bool ShaderCompilerExtHandlesSecondKind(int32_t n);
// Forgets every extension (tests).
void ResetShaderCompilerExtensionsForTests();
