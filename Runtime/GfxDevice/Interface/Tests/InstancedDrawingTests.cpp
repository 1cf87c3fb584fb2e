/*
 * Tests how render nodes or explicit arrays become instanced draws. BuildInstancingLayout derives
 * an instance limit and a property list from the arrays a program declares; the draw functions
 * then fill property sheets within that limit, pass them to the device and draw chunk by chunk.
 * The fixture answers the device's callbacks by storing the copied sheets, base instance values
 * and draws, which the tests compare with worked numbers. The layout has to be built before a draw
 * that uses it.
 */
#include <gtest/gtest.h>
#include <cstddef>
#include <cstring>
#include <vector>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Interface/InstancedDrawing.h"
#include "Runtime/GfxDevice/Interface/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// A render node as the tests lay it out; the view below tells instancing where each field is.
struct InstancingTestNode
{
    // Objects gives each node a translation here; the struct itself sets no value.
    Matrix4x4f objectToWorld;
    uint32_t transformType = 0;
    const ShaderPropertySheet* properties = nullptr;
    uint32_t propertiesHash[2] = {0, 0};
    float lodFade = 0.0f;
    // Nodes share one mesh index by default, so a mesh change happens only where a test sets
    // another.
    uint32_t meshIndex = 1;
    const void* customData = nullptr;
};

// Describes the vector as raw bytes with a stride and field offsets, so instancing can walk the
// nodes without knowing their type. The view points into the vector and owns nothing: the vector
// must outlive it and must not be resized meanwhile.
InstanceNodeView ViewOf(const std::vector<InstancingTestNode>& nodes)
{
    InstanceNodeView view;
    view.nodes = reinterpret_cast<const uint8_t*>(nodes.data());
    view.stride = sizeof(InstancingTestNode);
    view.objectToWorldOffset = offsetof(InstancingTestNode, objectToWorld);
    view.transformTypeOffset = offsetof(InstancingTestNode, transformType);
    view.customPropertiesOffset = offsetof(InstancingTestNode, properties);
    view.propertiesHashOffset = offsetof(InstancingTestNode, propertiesHash);
    view.lodFadeOffset = offsetof(InstancingTestNode, lodFade);
    view.meshIndexOffset = offsetof(InstancingTestNode, meshIndex);
    view.customDataOffset = offsetof(InstancingTestNode, customData);
    return view;
}

FastPropertyName PropertyName(const char* text) { return FastPropertyName::FromName(text); }

// What the device received in one SetShaderPropertiesCopied: the arrays by name.
struct CopiedSheet
{
    // Pairs of a name index and the values flattened to floats: a vector takes 4 entries, a matrix
    // 16.
    std::vector<std::pair<int32_t, std::vector<float>>> arrays;

    // Returns null when the sheet had no property of that name. The pointer leads into arrays, so
    // it lasts only as long as the snapshot.
    const std::vector<float>* Find(const char* name) const
    {
        for (const auto& entry : arrays)
            if (entry.first == PropertyName(name).index)
                return &entry.second;
        return nullptr;
    }
};

struct RecordedInstancedDraw
{
    uint32_t instanceCount;
    uint32_t baseInstance;
};

// At file scope because PrepareTestMesh is a free function and cannot reach the fixture. SetUp
// puts it back to zero for each test.
int s_PrepareCalls = 0;

// Reports the same mesh of one stream and 36 indices whatever it is asked for. Both outputs are
// reset first, so nothing from an earlier mesh stays in them.
bool PrepareTestMesh(const void*, uint32_t, int32_t, InstancedMeshBuffers& buffers, DrawBuffersRange& range)
{
    ++s_PrepareCalls;
    buffers = InstancedMeshBuffers();
    buffers.streamCount = 1;
    range = DrawBuffersRange();
    range.indexCount = 36;
    return true;
}

// The device answers append to vectors, so the order of the entries is the order of the calls, and
// the index of a sheet or draw in a test is its place in that order.
class InstancedDrawing : public RecordingDeviceTest
{
protected:
    void SetUp() override
    {
        RecordingDeviceTest::SetUp();
        s_PrepareCalls = 0;
        // Takes the values at the moment of the call. The sheet belongs to the caller, who may
        // refill or release it before the test looks.
        device->answers.SetShaderPropertiesCopied = [this](const ShaderPropertySheet* sheet) { copied.push_back(Snapshot(*sheet)); };
        // A shared sheet leaves an entry only if it carries tovan_BaseInstanceID as a float; other
        // shared sheets pass unnoticed.
        device->answers.SetShaderPropertiesShared = [this](const ShaderPropertySheet* sheet) {
            const int32_t index = sheet->Find(PropertyName("tovan_BaseInstanceID"), kShaderPropFloat);
            if (index >= 0)
                baseInstanceIds.push_back(sheet->GetFloatAt(index));
        };
        // Expects one range per call. A failed ASSERT_EQ returns from the lambda alone, so such a
        // call adds no entry to draws.
        device->answers.DrawBuffers = [this](GfxBuffer*, const VertexStreamSource*, int, const DrawBuffersRange* ranges, int count, VertexDeclaration*) {
            ASSERT_EQ(1, count);
            draws.push_back(RecordedInstancedDraw{ranges[0].instanceCount, ranges[0].baseInstance});
        };
    }

    // Walks the float, vector and matrix properties and copies their values out. kind doubles as
    // the index into kBytes, so the three kinds must be consecutive and start at zero. Properties
    // of other kinds are left out.
    static CopiedSheet Snapshot(const ShaderPropertySheet& sheet)
    {
        // Bytes of one element: 4 for a float, 16 for a vector of four, 64 for a 4 x 4 matrix.
        static const size_t kBytes[3] = {4, 16, 64};
        CopiedSheet out;
        for (int kind = kShaderPropFloat; kind <= kShaderPropMatrix; ++kind)
        {
            for (int32_t i = sheet.GetRangeBegin(ShaderPropertyKind(kind)); i < sheet.GetRangeEnd(ShaderPropertyKind(kind)); ++i)
            {
                const uint32_t descriptor = sheet.GetDescriptor(i);
                // An array of 250 vectors gives 16 / 4 * 250 = 1000 floats.
                const size_t floats = kBytes[kind] / 4 * size_t(ShaderPropertySheet::GetArraySize(descriptor));
                const float* values = reinterpret_cast<const float*>(sheet.GetValueData() + ShaderPropertySheet::GetOffset(descriptor));
                out.arrays.emplace_back(sheet.GetName(i).index, std::vector<float>(values, values + floats));
            }
        }
        return out;
    }

    // One instancing buffer with the given arrays: (name, array size, 0 float / 1 vector / 2 matrix).
    struct ArrayDeclaration
    {
        const char* name;
        int32_t arraySize;
        int kind;
    };
    // Declares the arrays inside one instancing constant buffer and builds the layout from the
    // finished program. outsideName adds a vector that the pass reads from outside that buffer, so
    // it cannot differ between instances.
    void DeclareInstancedArrays(std::initializer_list<ArrayDeclaration> arrays, const char* outsideName = nullptr)
    {
        const int32_t buffer = program.AddConstantBuffer("TovanInstancing_Props", 4096, 0, kConstantBufferInstancing);
        int32_t offset = 0;
        for (const ArrayDeclaration& array : arrays)
        {
            if (array.kind == 2)
                program.AddMatrixParameter(array.name, offset, array.arraySize, 0, 4, 4, buffer, nullptr);
            else
                program.AddVectorParameter(array.name, offset, array.arraySize, 0, array.kind == 0 ? 1 : 4, buffer, nullptr);
            // The step is 16 whatever the array size, so the offsets tell the arrays apart but do
            // not describe a packed buffer. The tests depend on names, kinds and array sizes.
            offset += 16;
        }
        if (outsideName != nullptr)
            program.AddVectorParameter(outsideName, 0, 0, 0, 4, -1, nullptr);
        ASSERT_TRUE(program.FinalizeParameters());
        // Only one stage has a program; the layout has to skip the null entries.
        const GpuProgramParameters* stages[kInstancingStageCount] = {nullptr, &program, nullptr, nullptr, nullptr, nullptr};
        BuildInstancingLayout(layout, stages);
    }

    // Makes one item per node in node order, so slot i of the first sheet belongs to node i. The
    // view refers to the caller's vector, which lives until the call ends even when it is a
    // temporary, as in Draw(Objects(600)).
    void Draw(const std::vector<InstancingTestNode>& nodes)
    {
        std::vector<BatchItem> items;
        for (int32_t i = 0; i < int32_t(nodes.size()); ++i)
            items.push_back(BatchItem{i, 0});
        DrawInstancedNodes(*device, layout, ViewOf(nodes), items.data(), uint32_t(items.size()), 1, PrepareTestMesh);
    }

    // Puts object i at x = i. The x translation is element 12 of a matrix, so float slot * 16 + 12
    // of a copied matrix array tells which object landed in that slot.
    static std::vector<InstancingTestNode> Objects(size_t count)
    {
        std::vector<InstancingTestNode> nodes(count);
        for (size_t i = 0; i < count; ++i)
            nodes[i].objectToWorld.SetTranslate(Vector3f(float(i), 0, 0));
        return nodes;
    }

    GpuProgramParameters program;
    InstancingLayout layout;
    std::vector<CopiedSheet> copied;
    std::vector<float> baseInstanceIds;
    std::vector<RecordedInstancedDraw> draws;
};

TEST_F(InstancedDrawing, LayoutTakesTheSmallestArrayAndSortsItsProperties)
{
    DeclareInstancedArrays({{"tovan_ObjectToWorldArray", 500, 2}, {"_Color", 250, 1}, {"_Glow", 300, 0}}, "_Outside");
    // The smallest of 500, 250 and 300 sets the limit, because a larger chunk would run past the
    // end of _Color.
    EXPECT_EQ(250u, layout.maxInstanceCount);
    EXPECT_EQ(uint32_t(kInstanceArrayObjectToWorld), layout.builtinArrays);
    EXPECT_EQ(3, layout.propertyCount);
    // The world matrix, _Color and _Glow add up to 84 bytes. _Outside adds nothing, as it has no
    // per-instance element.
    EXPECT_EQ(64 + 16 + 4, layout.bytesPerInstance);
    ASSERT_EQ(3u, layout.properties.size());
    // Strictly rising ids mean that the list is sorted and holds no name twice.
    for (size_t i = 1; i < layout.properties.size(); ++i)
        EXPECT_LT(layout.properties[i - 1].nameId, layout.properties[i].nameId);
    for (const InstancedProperty& property : layout.properties)
    {
        if (property.nameId == PropertyName("_Color").index)
            EXPECT_EQ(kInstancedPropertyVector, property.kind);
        else if (property.nameId == PropertyName("_Glow").index)
            EXPECT_EQ(kInstancedPropertyFloat, property.kind);
        else
            EXPECT_EQ(kInstancedPropertyNotInstanced, property.kind);
    }
}

TEST_F(InstancedDrawing, ArraysBeyondWhatASheetHoldsAreDrawnInChunksASheetHolds)
{
    DeclareInstancedArrays({{"tovan_ObjectToWorldArray", 2000, 2}, {"_Glow", 2000, 0}});
    // The program declares 2000 elements, but a sheet array holds 1023, so the lower number wins
    // and 1100 nodes split into 1023 + 77.
    EXPECT_EQ(1023u, layout.maxInstanceCount);
    std::vector<InstancingTestNode> nodes = Objects(1100);
    Draw(nodes);
    ASSERT_EQ(2u, draws.size());
    EXPECT_EQ(1023u, draws[0].instanceCount);
    EXPECT_EQ(77u, draws[1].instanceCount);
    ASSERT_EQ(2u, copied.size());
    EXPECT_EQ(1023u * 16, copied[0].Find("tovan_ObjectToWorldArray")->size());
    EXPECT_EQ(1022.0f, (*copied[0].Find("tovan_ObjectToWorldArray"))[1022 * 16 + 12]);
}

TEST_F(InstancedDrawing, NoInstancingArraysMeansNoInstancing)
{
    // The pass reads _Color, but from no instancing buffer, so the limit stays at zero and the
    // property list stays empty.
    program.AddVectorParameter("_Color", 0, 0, 0, 4, -1, nullptr);
    const GpuProgramParameters* stages[kInstancingStageCount] = {&program, nullptr, nullptr, nullptr, nullptr, nullptr};
    BuildInstancingLayout(layout, stages);
    EXPECT_EQ(0u, layout.maxInstanceCount);
    EXPECT_TRUE(layout.properties.empty());
}

TEST_F(InstancedDrawing, SixHundredObjectsBecomeThreeDrawsWithThreeSheets)
{
    // _Color limits a chunk to 250, so 600 objects split into 250 + 250 + 100, with a sheet filled
    // for each chunk.
    DeclareInstancedArrays({{"tovan_ObjectToWorldArray", 500, 2}, {"_Color", 250, 1}});
    Draw(Objects(600));
    ASSERT_EQ(3u, draws.size());
    EXPECT_EQ(250u, draws[0].instanceCount);
    EXPECT_EQ(250u, draws[1].instanceCount);
    EXPECT_EQ(100u, draws[2].instanceCount);
    EXPECT_EQ(3u, copied.size());
    // Each draw starts at slot 0 of its own sheet, and the value sent is the base plus one half.
    // Cutting such a float to an integer still gives the right slot after a small rounding error.
    EXPECT_EQ(std::vector<float>({0.5f, 0.5f, 0.5f}), baseInstanceIds);
    // The third sheet holds objects 500..599.
    EXPECT_EQ(599.0f, (*copied[2].Find("tovan_ObjectToWorldArray"))[99 * 16 + 12]);
    // The three draws use one mesh, so it is prepared once and not again for each chunk.
    EXPECT_EQ(1, s_PrepareCalls);
}

TEST_F(InstancedDrawing, LODFadesAreQuantisedToSixteenthsAndCrossFadesKeepTheirMagnitude)
{
    DeclareInstancedArrays({{"tovan_LODFadeArray", 100, 0}});
    std::vector<InstancingTestNode> nodes = Objects(3);
    nodes[0].lodFade = 0.3f;
    nodes[1].lodFade = 1.0f;
    nodes[2].lodFade = -0.4f;
    Draw(nodes);
    ASSERT_EQ(1u, copied.size());
    // 0.3 * 16 = 4.8 is cut to 4, which gives 4 / 16 = 0.25. A full 1.0 comes out as 15 / 16 =
    // 0.9375. The negative fade is not quantised: -0.4 becomes 0.4.
    EXPECT_EQ(std::vector<float>({0.25f, 0.9375f, 0.4f}), *copied[0].Find("tovan_LODFadeArray"));
}

TEST_F(InstancedDrawing, WorldToObjectIsTheAffineInverseAndZeroForASingularMatrix)
{
    DeclareInstancedArrays({{"tovan_WorldToObjectArray", 100, 2}, {"tovan_ObjectToWorldArray", 100, 2}});
    std::vector<InstancingTestNode> nodes = Objects(2);
    // A scale of zero on x leaves the matrix without an inverse. Its slot must then hold sixteen
    // zeros, not infinities or NaNs.
    nodes[1].objectToWorld.SetScale(Vector3f(0, 1, 1));
    Draw(nodes);
    ASSERT_EQ(1u, copied.size());
    const std::vector<float>& inverses = *copied[0].Find("tovan_WorldToObjectArray");
    // Object 0 sits at x = 0, so its inverse moves by -0. EXPECT_EQ compares with ==, which treats
    // -0 and 0 as equal.
    EXPECT_EQ(-0.0f, inverses[12]);
    EXPECT_EQ(1.0f, inverses[0]);
    for (int i = 16; i < 32; ++i)
        EXPECT_EQ(0.0f, inverses[size_t(i)]);
}

TEST_F(InstancedDrawing, ObjectSheetsAreInstanceableOnlyThroughTheArraysInTheirKind)
{
    // A sheet can be instanced when the pass ignores its values or reads them per instance in the
    // same kind. A texture or an array rules it out even under a name that the pass does not
    // declare, as the last two cases show.
    DeclareInstancedArrays({{"tovan_ObjectToWorldArray", 100, 2}, {"_Color", 100, 1}}, "_Outside");
    struct Case
    {
        const char* what;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        void (*fill)(ShaderPropertySheet&);
        bool instanceable;
    };
    const Case cases[] = {
        {"empty", [](ShaderPropertySheet&) {}, true},
        {"only names the pass does not read", [](ShaderPropertySheet& s) { s.SetFloat(PropertyName("_Unread"), 1.0f, kShaderPropFlagNone); }, true},
        {"the vector it reads per instance", [](ShaderPropertySheet& s) { const Vector4f v(1, 0, 0, 1); s.SetVector(PropertyName("_Color"), &v, kShaderPropFlagNone); }, true},
        {"a float the pass reads as a vector", [](ShaderPropertySheet& s) { s.SetFloat(PropertyName("_Color"), 1.0f, kShaderPropFlagNone); }, false},
        {"a value the pass reads outside instancing", [](ShaderPropertySheet& s) { const Vector4f v(1, 0, 0, 1); s.SetVector(PropertyName("_Outside"), &v, kShaderPropFlagNone); }, false},
        {"a texture", [](ShaderPropertySheet& s) { s.SetTextureId(PropertyName("_MainTex"), 5, 2, 0); }, false},
        {"an array", [](ShaderPropertySheet& s) { const float v[2] = {1, 2}; (void)s.SetArrayProperty(PropertyName("_Unread"), kShaderPropFloat, v, 2); }, false},
    };
    for (const Case& c : cases)
    {
        // A new sheet for each case keeps the values of one fill out of the next check.
        ShaderPropertySheet sheet(kMemShader);
        c.fill(sheet);
        EXPECT_EQ(c.instanceable, CanInstanceSheet(layout, sheet)) << c.what;
    }
}

TEST_F(InstancedDrawing, TwoPropertyBlocksOnOneMeshShareADrawFilledByTwoRuns)
{
    DeclareInstancedArrays({{"tovan_ObjectToWorldArray", 100, 2}, {"_Color", 100, 1}});
    ShaderPropertySheet material(kMemShader);
    const Vector4f grey(0.5f, 0.5f, 0.5f, 1);
    material.SetVector(PropertyName("_Color"), &grey, kShaderPropFlagNone);
    // The layout keeps a pointer to this local sheet, so material has to live until Draw has
    // returned.
    layout.defaultsSheet = &material;
    ShaderPropertySheet red(kMemShader), blue(kMemShader);
    const Vector4f r(1, 0, 0, 1), b(0, 0, 1, 1);
    red.SetVector(PropertyName("_Color"), &r, kShaderPropFlagNone);
    blue.SetVector(PropertyName("_Color"), &b, kShaderPropFlagNone);
    std::vector<InstancingTestNode> nodes = Objects(5);
    for (int i = 0; i < 5; ++i)
    {
        // Objects 0 and 1 take red, 2 and 3 take blue, and 4 has no block. The hash changes
        // together with the block, so each run of equal nodes has its own value.
        nodes[size_t(i)].properties = i < 2 ? &red : i < 4 ? &blue : nullptr;
        nodes[size_t(i)].propertiesHash[1] = i < 2 ? 11u : i < 4 ? 22u : 0u;
    }
    Draw(nodes);
    ASSERT_EQ(1u, draws.size());
    EXPECT_EQ(5u, draws[0].instanceCount);
    ASSERT_EQ(1u, copied.size());
    const std::vector<float>& colors = *copied[0].Find("_Color");
    EXPECT_EQ(1.0f, colors[0]);
    EXPECT_EQ(1.0f, colors[4]);
    // A colour takes 4 floats, so 2 * 4 + 2 is the blue channel of instance 2, the first one of
    // the second run.
    EXPECT_EQ(1.0f, colors[2 * 4 + 2]);
    EXPECT_EQ(1.0f, colors[3 * 4 + 2]);
    // No block of its own: the material's value.
    EXPECT_EQ(0.5f, colors[4 * 4]);
}

TEST_F(InstancedDrawing, AnotherMeshStartsADrawInTheSameSheet)
{
    DeclareInstancedArrays({{"tovan_ObjectToWorldArray", 100, 2}});
    std::vector<InstancingTestNode> nodes = Objects(5);
    // The mesh changes at object 3, which splits the five objects into a draw of three and a draw
    // of two.
    nodes[3].meshIndex = nodes[4].meshIndex = 2;
    Draw(nodes);
    ASSERT_EQ(2u, draws.size());
    EXPECT_EQ(3u, draws[0].instanceCount);
    EXPECT_EQ(2u, draws[1].instanceCount);
    // Both draws read one sheet of five slots. The second has to start at slot 3, or it would
    // fetch the matrices of objects 0 and 1; that base is sent as 3.5.
    EXPECT_EQ(3u, draws[1].baseInstance);
    EXPECT_EQ(std::vector<float>({0.5f, 3.5f}), baseInstanceIds);
    EXPECT_EQ(1u, copied.size());
    EXPECT_EQ(2, s_PrepareCalls);
    // The nodes share one transform type, so this state is set once and not again for the second
    // draw.
    EXPECT_EQ(1u, device->Count("SetOddNegativeScale"));
}

TEST_F(InstancedDrawing, ExplicitArraysAreChunkedAndShortArraysPaddedWithDefaults)
{
    DeclareInstancedArrays({{"tovan_ObjectToWorldArray", 500, 2}, {"_Color", 500, 1}});
    ShaderPropertySheet material(kMemShader);
    const Vector4f grey(0.5f, 0.5f, 0.5f, 1);
    material.SetVector(PropertyName("_Color"), &grey, kShaderPropFlagNone);
    layout.defaultsSheet = &material;

    std::vector<Matrix4x4f> matrices(1000);
    for (size_t i = 0; i < matrices.size(); ++i)
        matrices[i].SetTranslate(Vector3f(float(i), 0, 0));
    std::vector<Vector4f> colors(700);
    for (size_t i = 0; i < colors.size(); ++i)
        colors[i] = Vector4f(float(i), 0, 0, 1);
    ShaderPropertySheet arrays(kMemShader);
    (void)arrays.SetArrayProperty(PropertyName("_Color"), kShaderPropVector, colors.data(), 700);
    (void)arrays.SetArrayProperty(PropertyName("tovan_ObjectToWorldArray"), kShaderPropMatrix, matrices.data(), 1000);

    DrawMeshInstancedFromArrays(*device, layout, arrays, InstancedMeshBuffers(), DrawBuffersRange());
    // The 1000 matrices decide the instance count, not the 700 colours, and the limit of 500
    // splits them into two draws.
    ASSERT_EQ(2u, draws.size());
    EXPECT_EQ(500u, draws[0].instanceCount);
    EXPECT_EQ(500u, draws[1].instanceCount);
    ASSERT_EQ(2u, copied.size());
    const std::vector<float>& second = *copied[1].Find("_Color");
    ASSERT_EQ(500u * 4, second.size());
    // The second chunk starts at element 500. Colours 500 to 699 fill slots 0 to 199, and slots
    // 200 to 499 take the grey of the defaults sheet, since the caller's array has run out.
    EXPECT_EQ(500.0f, second[0]);
    EXPECT_EQ(699.0f, second[199 * 4]);
    EXPECT_EQ(0.5f, second[200 * 4]);
    EXPECT_EQ(0.5f, second[499 * 4]);
    EXPECT_EQ(999.0f, (*copied[1].Find("tovan_ObjectToWorldArray"))[499 * 16 + 12]);
    // On this path the base goes out as 0.0 without the half, and once for both draws, as each
    // chunk starts at slot 0.
    EXPECT_EQ(std::vector<float>({0.0f}), baseInstanceIds);
}

TEST_F(InstancedDrawing, ExplicitArraysWithoutAPropertyGetOneSheetOfDefaults)
{
    DeclareInstancedArrays({{"tovan_ObjectToWorldArray", 100, 2}, {"_Glow", 100, 0}, {"tovan_WorldToObjectArray", 100, 2}});
    Matrix4x4f matrices[3];
    for (int i = 0; i < 3; ++i)
        matrices[i].SetTranslate(Vector3f(1, 2, float(i)));
    // Returns a sheet whose reference belongs to the caller, hence the Release after the draw has
    // used it.
    ShaderPropertySheet* arrays = BuildInstancedRendererProperties(matrices, 3, nullptr);
    DrawMeshInstancedFromArrays(*device, layout, *arrays, InstancedMeshBuffers(), DrawBuffersRange());
    arrays->Release();
    ASSERT_EQ(1u, draws.size());
    EXPECT_EQ(3u, draws[0].instanceCount);
    // Defaults for the missing float, the caller's arrays, then the inverses.
    ASSERT_EQ(3u, copied.size());
    // With no defaults sheet set, the missing float is filled with zeros, and only for the 3
    // instances drawn, not for the 100 declared.
    EXPECT_EQ(std::vector<float>({0, 0, 0}), *copied[0].Find("_Glow"));
    EXPECT_NE(nullptr, copied[1].Find("tovan_ObjectToWorldArray"));
    // Matrix 2 moves by (1, 2, 2), so the y translation of its inverse, element 13, is -2.
    EXPECT_EQ(-2.0f, (*copied[2].Find("tovan_WorldToObjectArray"))[2 * 16 + 13]);
}

// Without an instancing variant each copy still gets its own element of the per-instance arrays.
TEST_F(InstancedDrawing, CopiesDrawnOncePerMatrixTakeTheirOwnElements)
{
    Matrix4x4f matrices[3];
    for (int i = 0; i < 3; ++i)
        matrices[i].SetTranslate(Vector3f(float(i), 0, 0));
    // Two colours and three glows for three copies: the last copy has a glow but no colour of its
    // own.
    const Vector4f colors[2] = {Vector4f(10, 0, 0, 1), Vector4f(20, 0, 0, 1)};
    const float glows[3] = {1, 2, 3};
    ShaderPropertySheet* arrays = BuildInstancedRendererProperties(matrices, 3, nullptr);
    (void)arrays->SetArrayProperty(PropertyName("_Color"), kShaderPropVector, colors, 2);
    (void)arrays->SetArrayProperty(PropertyName("_Glow"), kShaderPropFloat, glows, 3);
    DrawMeshOncePerMatrix(*device, *arrays, InstancedMeshBuffers(), DrawBuffersRange());
    arrays->Release();
    ASSERT_EQ(3u, draws.size());
    // Per copy the whole sheet, then its elements; the third copy is past the colours.
    ASSERT_EQ(6u, copied.size());
    // The sheets come in pairs: 0, 2 and 4 are the whole sheet, and 1, 3 and 5 hold the elements
    // of copies 0, 1 and 2. Each element arrives as a single value, not as an array.
    EXPECT_EQ(std::vector<float>({10, 0, 0, 1}), *copied[1].Find("_Color"));
    EXPECT_EQ(std::vector<float>({1}), *copied[1].Find("_Glow"));
    EXPECT_EQ(std::vector<float>({20, 0, 0, 1}), *copied[3].Find("_Color"));
    EXPECT_EQ(nullptr, copied[5].Find("_Color"));
    EXPECT_EQ(std::vector<float>({3}), *copied[5].Find("_Glow"));
    EXPECT_EQ(nullptr, copied[5].Find("tovan_ObjectToWorldArray")) << "the world matrix is set directly";
}

TEST_F(InstancedDrawing, RendererPropertiesKeepTheCallersValuesBesideTheMatrices)
{
    ShaderPropertySheet properties(kMemShader);
    properties.SetFloat(PropertyName("_Glow"), 2.0f, kShaderPropFlagNone);
    Matrix4x4f matrices[2];
    matrices[0].SetIdentity();
    matrices[1].SetTranslate(Vector3f(4, 0, 0));
    ShaderPropertySheet* sheet = BuildInstancedRendererProperties(matrices, 2, &properties);
    // The result is a new sheet with one reference, which the Release at the end gives back; the
    // caller's properties stay a separate sheet.
    EXPECT_EQ(1, sheet->GetRefCount());
    EXPECT_EQ(2.0f, sheet->GetFloatAt(sheet->Find(PropertyName("_Glow"), kShaderPropFloat)));
    const int32_t index = sheet->Find(PropertyName("tovan_ObjectToWorldArray"), kShaderPropMatrix);
    // Find gives a negative index for a missing name, so the test must stop here before it asks
    // for the descriptor.
    ASSERT_GE(index, 0);
    EXPECT_EQ(2, ShaderPropertySheet::GetArraySize(sheet->GetDescriptor(index)));
    sheet->Release();
}

TEST_F(InstancedDrawing, SupportFollowsTheCapabilitiesOnceTheyAreInitialised)
{
    RegisterInstancingSupport();
    // Registering a second time must not disturb the answers below.
    RegisterInstancingSupport();
    GetGraphicsCaps().shaderFeatureMask |= 0x800;
    GetGlobalCallbacks().didInitializeGraphicsCaps.Invoke();
    EXPECT_TRUE(IsInstancingSupported());
    GetGraphicsCaps().shaderFeatureMask &= ~0x800u;
    // The answer has to follow the caps each time the callback runs, so the cleared bit must turn
    // an earlier yes into a no.
    GetGlobalCallbacks().didInitializeGraphicsCaps.Invoke();
    EXPECT_FALSE(IsInstancingSupported());
}
}
