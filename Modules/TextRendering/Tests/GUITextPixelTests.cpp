// A pixel-correct GUIText "A" of DejaVu Sans at size 32 drawn by a 64 x 64 camera's GUI layer on
// Mesa's software renderer: the background stays untouched outside the text's screen rectangle,
// white pixels lie inside, and the covered pixels number FreeType's own covered texels of 'A'
// within 10 %. The device is process-wide: the body runs in a child.
#include <gtest/gtest.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Fonts/FontImpl.h"
#include "Modules/TextRendering/Fonts/FreeTypeLibrary.h"
#include "Modules/TextRendering/GUIText.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/GUI/GUILayer.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Testing/Camera/CameraRoadPixelSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"

namespace guitextpixels
{
const char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::vector<uint8_t> ReadFile(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// FreeType's covered texels (above half coverage) of 'A' at size 32, unhinted as the font renders.
int FreeTypeCoveredTexels(const std::vector<uint8_t>& data)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // -1 stands for a FreeType failure and differs from a glyph without covered texels, which
    // gives 0. The caller rejects both.
    int covered = -1;
    // The chain stops at its first failure, so each handle is either null or was really opened.
    // That is what the two null checks at the end depend on, and the face is closed before its
    // library.
    if (FT_Init_FreeType(&library) == 0 && FT_New_Memory_Face(library, data.data(), FT_Long(data.size()), 0, &face) == 0 &&
        FT_Set_Char_Size(face, 0, 32 * 64, 72, 72) == 0 && FT_Load_Char(face, 'A', FT_LOAD_NO_HINTING | FT_LOAD_RENDER) == 0)
    {
        covered = 0;
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        for (unsigned r = 0; r < bitmap.rows; ++r)
            for (unsigned c = 0; c < bitmap.width; ++c)
                covered += bitmap.buffer[r * bitmap.pitch + c] > 127 ? 1 : 0;
    }
    if (face != nullptr)
        FT_Done_Face(face);
    if (library != nullptr)
        FT_Done_FreeType(library);
    return covered;
}

// Each failure has its own number: 20 to 22 for the setup and the readback, 30 to 32 for the
// pixels. The exit code alone thus tells which step failed.
int DrawLetter(GfxDeviceGLES& device)
{
    const std::vector<uint8_t> dejaVu = ReadFile(kDejaVuSans);
    if (dejaVu.empty())
        return 20;
    Shader* shader = glpixeltest::LoadPackedShader("Font.json");
    if (shader == nullptr)
        return 21;
    InitializeFontEngine();

    // One texture serves twice: as the font's m_Texture, where the glyphs are written, and as the
    // material's _MainTex, which the shader samples. With two different textures the letter would
    // be drawn from an empty one.
    Texture2D* texture = NewObject<Texture2D>();
    Material* material = NewObject<Material>();
    material->SetShader(shader);
    FastPropertyName mainTexture;
    mainTexture.Init("_MainTex");
    material->SetTexture(mainTexture, texture);
    Font* font = NewObject<Font>();
    font->Reset();
    font->SetName("DejaVu Sans");
    font->m_FontSize = 32;
    font->m_Texture = texture;
    font->m_DefaultMaterial = material;
    FontImpl& impl = font->GetImpl();
    impl.m_ConvertCase = kDynamicFontConvertCase;
    impl.m_FontNames.push_back(core::string("DejaVu Sans"));
    // The same bytes go to FreeTypeCoveredTexels at the end, so the drawn letter and the reference
    // come from one font file.
    impl.m_FontData.assign(reinterpret_cast<const char*>(dejaVu.data()), reinterpret_cast<const char*>(dejaVu.data()) + dejaVu.size());
    font->AwakeFromLoad(kDidLoadFromDisk);

    const float origin[3] = {0.0f, 0.0f, 0.0f};
    Camera* camera = roadpixels::NewCamera(origin);
    GameObject& cameraObject = camera->GetGameObject();
    // The layer is attached to the camera's object before its awake, so it already has its camera
    // object when it wakes up.
    GUILayer* layer = NewObject<GUILayer>();
    layer->Reset();
    cameraObject.AppendComponent(layer);
    layer->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);

    GameObject* label = roadpixels::NewGameObject("Label");
    GUIText* text = NewObject<GUIText>();
    text->Reset();
    // The test requests no characters from the font. Drawing the text has to bring 'A' into the
    // texture by itself.
    text->m_Text = "A";
    text->m_Font = font;
    label->AppendComponent(text);
    // As fractions of the 64-pixel target this is the point (16, 48), which leaves room for the
    // letter inside the picture.
    label->QueryComponent<Transform>()->SetPosition(Vector3f(0.25f, 0.75f, 0.0f));
    label->Activate();

    roadpixels::RenderFrame();
    const int size = roadpixels::kSize;
    std::vector<uint8_t> pixels(size_t(size) * size * 4);
    ImageReference image(size, size, size * 4, TextureFormat::RGBA32, pixels.data());
    // A null render texture makes the screen's target the active one, so the readback takes the
    // frame just drawn.
    if (!RenderTexture::SetActive(nullptr) || !device.ReadbackImage(image, 0, 0, size, size, 0, 0))
        return 22;

    const Rectf rect = text->GetScreenRect(Rectf(0.0f, 0.0f, float(size), float(size)));
    // The clear colour is the zero point of the coverage measure. With a background of 51, for
    // example, the limit for a covered pixel is (51 + 255) / 2 = 153.
    const int background = roadpixels::kClearByte;
    int bright = 0, covered = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const uint8_t* p = &pixels[(size_t(y) * size + size_t(x)) * 4];
            // The right and top edges are excluded, so a rectangle from 16 with width 22 takes the
            // columns 16 to 37. A pixel beyond them must still show the background.
            const bool inside = x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
            if (!inside)
            {
                // Only the colour channels are compared, not alpha, and a difference of 1 is
                // allowed for rounding.
                for (int c = 0; c < 3; ++c)
                    if (std::abs(int(p[c]) - background) > 1)
                    {
                        printf("pixel (%d, %d) outside the rect (%g, %g, %g, %g) reads %d %d %d\n", x, y, rect.x, rect.y, rect.width,
                               rect.height, p[0], p[1], p[2]);
                        return 30;
                    }
                continue;
            }
            // All three channels must be high, so this counts white pixels only. The coverage
            // count next to it looks at red alone.
            bright += p[0] > 200 && p[1] > 200 && p[2] > 200 ? 1 : 0;
            // Above half way from the background to white: coverage above one half.
            covered += p[0] > (background + 255) / 2 ? 1 : 0;
        }
    const int reference = FreeTypeCoveredTexels(dejaVu);
    printf("rect (%g, %g, %g, %g), bright %d, covered %d, FreeType %d\n", rect.x, rect.y, rect.width, rect.height, bright, covered, reference);
    // Coverage could come from grey pixels alone; at least 20 nearly white ones show that the
    // letter reaches its full colour.
    if (bright < 20)
        return 31;
    // The tolerance is a whole number: a reference of 237 allows a difference of 23. The test for
    // reference <= 0 comes first, because a failed reference of -1 would otherwise allow a
    // difference of 0 and be compared as if it were a count.
    if (reference <= 0 || std::abs(covered - reference) > reference / 10)
        return 32;
    return 0;
}
} // namespace guitextpixels

TEST(GUITextPixels, TheLetterLightsItsRectangleAsFreeTypeCoversIt)
{
    // RunOnEgl supplies the device that DrawLetter takes, and its result becomes the child's,
    // which must be 0. The printed rectangle and counts come with a failure.
    ChildResult result = RunInChild([] { return roadpixels::RunOnEgl(guitextpixels::DrawLetter); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
