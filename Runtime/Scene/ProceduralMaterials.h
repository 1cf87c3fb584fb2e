#pragma once
// What loading and texture reloads ask of procedural materials, a module above scene loading that may be
// absent. The module's wiring stores its implementation with SetProceduralMaterialsInterface; while
// it does not, this base class answers as no module would: nothing is being generated. Main thread.
class ProceduralMaterialsInterface
{
public:
    virtual ~ProceduralMaterialsInterface() = default;
    // Whether procedural textures are being generated: a load counts as finished only once not.
    virtual bool IsGenerating() { return false; }
    // The generation's main-thread step while loading.
    virtual void UpdateWhileLoading(bool skipAnimatedMaterials) { (void)skipAnimatedMaterials; }
    // Marks the start of a load, which the materials it makes take over.
    virtual void StampLoad() {}
    // Blocks until no procedural texture is being generated (after a script's resource load).
    virtual void WaitForAll() {}
    // After every other texture was unloaded (unload) and uploaded again (reload): the materials
    // regenerate their textures.
    virtual void RebuildAllMaterials(bool unload, bool reload)
    {
        (void)unload;
        (void)reload;
    }
};

// The procedural-material module's interface, or the base class's answers while it is absent.
ProceduralMaterialsInterface& GetProceduralMaterials();
