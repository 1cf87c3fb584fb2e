#pragma once
// The type an asset load asks for, as the loads of a bundle test it: a script call asks with a
// managed type, engine code and tests with an engine class.
struct RTTI;
class Object;

class AssetTypeFilter
{
public:
    virtual ~AssetTypeFilter() = default;
    // An entry whose stored class is this one is selected.
    virtual bool MatchesStoredType(const RTTI& type) const = 0;
    // A loaded asset is returned.
    virtual bool MatchesObject(Object& object) const = 0;
};

// Engine classes deriving from the given one.
class EngineTypeFilter final : public AssetTypeFilter
{
public:
    explicit EngineTypeFilter(const RTTI* type) : m_Type(type) {}
    bool MatchesStoredType(const RTTI& type) const override;
    bool MatchesObject(Object& object) const override;

private:
    const RTTI* m_Type;
};

// Called with every id the loads of a bundle read from its file, in the order they read them;
// null (the default) observes nothing. For tests and diagnostics.
typedef void (*AssetBundleLoadObserver)(int32_t instanceID);
void SetAssetBundleLoadObserver(AssetBundleLoadObserver observer);
