#pragma once
// The tag, property name and keyword registries live for the whole run and never shrink, so what
// one object read from a file may add to them is capped: a damaged or hostile file cannot grow
// them without limit or fill the keyword indices that every other shader needs.
//
// The reader of an object opens a ShaderRegistryGrowthScope over the object's growth record on
// its thread. While it is open, a registry asks AllowShaderRegistryGrowth before adding a new
// entry; past the cap the entry is refused (the caller gets the registry's "none" answer, as for
// a name it cannot take) and the refusal is counted, so that the reader can report the object
// and its file once. Lookups of entries already registered are never limited. Without an open
// scope (start-up, code, scripts) nothing is limited.
#include <cstdint>

enum class ShaderRegistry : int32_t
{
    kTags = 0,
    kPropertyNames = 1,
    kKeywords = 2,
    kCount = 3,
};

// The most new entries one object may add to each registry. Real shaders add a few dozen tags
// and keywords and at most some hundreds of property names (properties plus the parameters of
// their programs); these leave ample room above that. The keyword cap is half of the 256
// indices, so that no single object can take them all.
const int32_t kMaxNewShaderRegistryEntries[int32_t(ShaderRegistry::kCount)] = {
    256,   // tags
    4096,  // property names
    128,   // keywords
};

// What one object has added to the registries and what it was refused; kept by the object so
// that its read and its later parse share one allowance and one report.
struct ShaderRegistryGrowth
{
    int32_t added[int32_t(ShaderRegistry::kCount)] = {};
    int32_t refused[int32_t(ShaderRegistry::kCount)] = {};
    bool reported = false;

    bool WasCapped() const;
};

// Makes `growth` the allowance of the calling thread until destroyed; scopes nest (an object read
// while another is read counts on its own record).
class ShaderRegistryGrowthScope
{
public:
    explicit ShaderRegistryGrowthScope(ShaderRegistryGrowth& growth);
    ~ShaderRegistryGrowthScope();
    ShaderRegistryGrowthScope(const ShaderRegistryGrowthScope&) = delete;
    ShaderRegistryGrowthScope& operator=(const ShaderRegistryGrowthScope&) = delete;

private:
    ShaderRegistryGrowth* m_Outer;
};

// For the registries, just before they add a new entry: true (and counted) when the calling
// thread has no open scope or its object is still under the cap.
[[nodiscard]] bool AllowShaderRegistryGrowth(ShaderRegistry registry);

// Logs one error for a capped object, naming it and its file (`path`, empty when it has none);
// later calls for the same record log nothing.
void ReportShaderRegistryGrowthCapped(ShaderRegistryGrowth& growth, const char* objectKind, const char* objectName, const char* path, int32_t instanceId);
