// 1,000 GUI.Button calls in one script OnGUI per frame, and 10 windows of 100 buttons each, against Dear ImGui doing 1,000 Button calls
// between NewFrame and Render with no back end (and 10 windows of 100 there). And 1,000 labels
// with their own texts over a background, measured and drawn through their style and the text
// cache onto the null device (background geometry into its buffers; the text meshes come from
// the cache), against Dear ImGui's 1,000 Text items each over a filled frame rect. A frame of ours is a queued mouse event (its
// layout pass and event pass) and the display's repaint (its layout pass and repaint pass): four
// OnGUI calls of 1,000 buttons each, every call crossing into native code. Dear ImGui's frame lays
// its buttons out and builds their draw lists once. Beside it, GetControlID when the order of the
// controls changes every frame (each request searches for its hint) against the same requests in
// a stable order. And a style's CalcSize of a label whose text the generator cache holds against
// the cache hit alone: what measuring adds over the lookup.
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "Modules/IMGUI/ControlIDs.h"
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/IMGUIModuleWiring.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyleLayout.h"
#include "Modules/IMGUI/Scripting/IMGUIBindings.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Fonts/FontImpl.h"
#include "Modules/TextRendering/Generator/TextMeshGenerator.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/TextRenderingInterface.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/NullGfxDevice.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/TextureScripting/TextureScriptingWiring.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Mono/ControlIDList.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/Mono/ScriptTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const int kButtons = 1000;
const int kControls = 100;
const int kFramesPerList = 8;

bool SetUpScripts()
{
    std::vector<std::string> names = {"TovanEngine.dll", "TovanEngine.CoreModule.dll", "TovanEngine.TilemapModule.dll",
                                      "TovanEngine.IMGUIModule.dll"};
    while (int(names.size()) < kFirstUserAssemblyIndex)
        names.push_back("Absent" + std::to_string(names.size()) + ".dll");
    names.push_back("IMGUITestScripts.dll");
    std::vector<const char*> pointers;
    for (const std::string& name : names)
        pointers.push_back(name.c_str());
    MonoManager* manager = StartTestMonoManager(MonoTestDataFolder(), pointers.data(), int(pointers.size()));
    if (manager == nullptr)
        return false;
    RegisterIMGUIInternalCalls();
    // The labels' script takes the built-in white texture.
    RegisterTexture2DBindings();
    GetMessageHandler().Initialize(TypeManager::Get(), Object::GetTypeStatic());
    TypeManager::Get()->InitializeAllClasses();
    TypeManager::Get()->PostInitializeAllClasses();
    GetMessageHandler().ResolveCallbacks();
    manager->ReloadAssembly();
    if (manager->GetAssemblyImages().size() <= size_t(kFirstUserAssemblyIndex) || GetInputEventQueue() == nullptr)
        return false;
    InitializeGUIManager();
    InstallIMGUIInterface();
    return true;
}

// The behaviour of the class on a new active object; each benchmark runs one and then removes it.
GameObject* AddBehaviour(const char* className)
{
    MonoScript* script = NewObject<MonoScript>();
    script->Init(core::string(), core::string(className), core::string("IMGUITests"), core::string("IMGUITestScripts.dll"), false);
    script->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    GameObject* object = MakeGameObject(className, true);
    return AddScriptBehaviour(*object, script) != nullptr ? object : nullptr;
}

// A frame as the player runs it: a queued mouse event, then the display's repaint.
void RunScriptFrames(benchmark::State& state)
{
    InputEvent move;
    move.Init(0);
    move.type = kMouseDown;
    move.mousePosition = Vector2f(500.0f, 500.0f);
    for (auto _ : state)
    {
        GetInputEventQueue()->QueueEvent(move);
        GUIManager::ProcessInputEvents();
        GetInputEventQueue()->Clear();
        GUIManager::RepaintDisplay(0);
    }
    state.SetItemsProcessed(state.iterations() * kButtons);
}

void RunScript(benchmark::State& state, const char* className)
{
    GameObject* object = AddBehaviour(className);
    if (object == nullptr)
    {
        state.SkipWithError("the behaviour could not be added");
        return;
    }
    RunScriptFrames(state);
    DestroyGameObjectHierarchy(*object);
}

void BM_ScriptGUIButtons(benchmark::State& state) { RunScript(state, "ThousandButtons"); }
void BM_ScriptGUILabels(benchmark::State& state) { RunScript(state, "ThousandLabels"); }
void BM_ScriptGUIWindows(benchmark::State& state) { RunScript(state, "TenWindows"); }

// kButtons buttons spread over `windows` windows.
void DearImGuiFrames(benchmark::State& state, int windows)
{
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1920.0f, 1080.0f);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    int clicks = 0;
    bool down = false;
    for (auto _ : state)
    {
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = ImVec2(500.0f, 500.0f);
        down = !down;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        for (int w = 0; w < windows; ++w)
        {
            ImGui::PushID(w);
            ImGui::SetNextWindowPos(ImVec2(float(w) * 110.0f, 0.0f));
            ImGui::SetNextWindowSize(ImVec2(windows == 1 ? 200.0f : 100.0f, 1080.0f));
            ImGui::Begin(windows == 1 ? "Buttons" : "Window");
            for (int i = 0; i < kButtons / windows; ++i)
            {
                ImGui::PushID(i);
                if (ImGui::Button("Button"))
                    ++clicks;
                ImGui::PopID();
            }
            ImGui::End();
            ImGui::PopID();
        }
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData());
    }
    benchmark::DoNotOptimize(clicks);
    ImGui::DestroyContext(context);
    state.SetItemsProcessed(state.iterations() * kButtons);
}

void BM_DearImGuiButtons(benchmark::State& state) { DearImGuiFrames(state, 1); }

void BM_DearImGuiLabels(benchmark::State& state)
{
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1920.0f, 1080.0f);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    std::vector<std::string> texts;
    for (int i = 0; i < kButtons; ++i)
        texts.push_back("Label " + std::to_string(i));
    const ImU32 frame = ImGui::GetColorU32(ImGuiCol_FrameBg);
    for (auto _ : state)
    {
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = ImVec2(500.0f, 500.0f);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(200.0f, 1080.0f));
        ImGui::Begin("Labels");
        ImDrawList* draw = ImGui::GetWindowDrawList();
        for (const std::string& text : texts)
        {
            const ImVec2 at = ImGui::GetCursorScreenPos();
            const ImVec2 size = ImGui::CalcTextSize(text.c_str());
            draw->AddRectFilled(at, ImVec2(at.x + size.x + 8.0f, at.y + size.y + 4.0f), frame);
            ImGui::TextUnformatted(text.c_str());
        }
        ImGui::End();
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData());
    }
    ImGui::DestroyContext(context);
    state.SetItemsProcessed(state.iterations() * kButtons);
}
void BM_DearImGuiWindows(benchmark::State& state) { DearImGuiFrames(state, 10); }

// kFramesPerList repaint calls of kControls requests on a fresh list; with `reorder` every frame
// swaps the halves of the order, so that half the requests miss from the list's position.
void ControlIDFrames(benchmark::State& state, bool reorder)
{
    GUIState& gui = GetGUIState();
    gui.event->Init(0);
    gui.event->type = kRepaint;
    for (auto _ : state)
    {
        ControlIDList list;
        for (int frame = 0; frame < kFramesPerList; ++frame)
        {
            gui.BeginOnGUI(&list);
            const int shift = reorder && (frame & 1) != 0 ? kControls / 2 : 0;
            for (int i = 0; i < kControls; ++i)
                benchmark::DoNotOptimize(gui.GetControlID(1000 + (i + shift) % kControls, 0));
            gui.EndOnGUI();
        }
    }
    state.SetItemsProcessed(state.iterations() * kControls * kFramesPerList);
}

// A static font of fixed advances made in code: the benchmark has no built-in resources.
Font* s_LabelFont = nullptr;

void MakeLabelFont()
{
    s_LabelFont = NewObject<Font>();
    s_LabelFont->Reset();
    s_LabelFont->m_FontSize = 12;
    s_LabelFont->m_LineSpacing = 14.0f;
    for (uint32_t code = 32; code < 127; ++code)
    {
        CharacterInfo record;
        record.index = code;
        record.advance = 7.0f;
        record.vert = Rectf(0.0f, 0.0f, 7.0f, -12.0f);
        s_LabelFont->GetImpl().m_CharacterRects.push_back(record);
    }
    s_LabelFont->AwakeFromLoad(kDidLoadFromDisk);
}

void BM_StyleCalcSizeCachedLabel(benchmark::State& state)
{
    GUIStyle style;
    style.m_Font = s_LabelFont->GetInstanceID();
    style.m_Padding = RectOffset{4, 4, 2, 2};
    GUIContent content;
    content.text = UTF16String("Label of twenty-four chars", kMemTempAlloc);
    for (auto _ : state)
        benchmark::DoNotOptimize(GUIStyleCalcSize(style, content));
    state.SetItemsProcessed(state.iterations());
}

// The same request CalcSize makes (unwrapped, the normal state's colour), straight to the cache.
void BM_GeneratorCacheHit(benchmark::State& state)
{
    const UTF16String text("Label of twenty-four chars", kMemTempAlloc);
    TextRenderingInterface* textRendering = GetTextRenderingInterface();
    for (auto _ : state)
        benchmark::DoNotOptimize(textRendering->GetTextMeshGenerator(text, s_LabelFont, 0, kTextAlignmentFromAnchor, true, true, 0.0f, 16.0f, 1.0f,
                                                                     1.0f, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 0, 0));
    state.SetItemsProcessed(state.iterations());
}

void BM_ControlIDStableOrder(benchmark::State& state) { ControlIDFrames(state, false); }
void BM_ControlIDChangingOrder(benchmark::State& state) { ControlIDFrames(state, true); }
}

BENCHMARK(BM_ScriptGUIButtons)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DearImGuiButtons)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptGUIWindows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptGUILabels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DearImGuiLabels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DearImGuiWindows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StyleCalcSizeCachedLabel);
BENCHMARK(BM_GeneratorCacheHit);
BENCHMARK(BM_ControlIDStableOrder)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ControlIDChangingOrder)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    setenv("TOVAN_MONO_TEST_DATA", TOVAN_MONO_BENCH_DATA, 1);
    if (!SetUpScripts())
    {
        printf("The GUI benchmark could not be set up from %s\n", TOVAN_MONO_BENCH_DATA);
        return 1;
    }
    InitializeTextRenderingModule();
    MakeLabelFont();
    // Styles draw onto the null device: their geometry is built, nothing reaches a GPU. The
    // labels' background is the built-in white texture; their font is the styles' default.
    SetGfxDevice(CreateNullGfxDevice());
    CreateBuiltinTextures();
    SetGUIStyleDefaultFont(s_LabelFont);
    if (!PushGUIDisplay(0))
        return 1;
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_ScriptGUIButtons", "BM_DearImGuiButtons", TimeGoal::AtMost(10.0));
    reporter.TimeRatio("BM_ScriptGUIWindows", "BM_DearImGuiWindows", TimeGoal::AtMost(10.0));
    reporter.TimeRatio("BM_ScriptGUILabels", "BM_DearImGuiLabels", TimeGoal::AtMost(10.0));
    reporter.TimeRatio("BM_ControlIDChangingOrder", "BM_ControlIDStableOrder",
                       TimeGoal::None("shows what the hint search costs when controls change order"));
    reporter.TimeRatio("BM_StyleCalcSizeCachedLabel", "BM_GeneratorCacheHit", TimeGoal::None("what measuring adds over the cache lookup"));
    benchmark::Shutdown();
    return 0;
}
