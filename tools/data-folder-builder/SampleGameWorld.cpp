/*
 * Adds a ground, a falling ball, a collider for the existing cube and a tone to a level that
 * already holds its first frame. AddWorld checks the level, then runs the four steps in turn and
 * stops at the first that fails; the two public entry points differ only in where the tone's clip
 * is stored. Meshes and samples are computed here rather than read from source assets. The size
 * constants feed both the drawn shapes and their colliders, which keeps picture and physics in
 * step.
 */
#include "tools/data-folder-builder/SampleGameWorld.h"
#include <cmath>
#include <cstdint>
#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioListener.h"
#include "Modules/Audio/AudioSource.h"
#include "Modules/Audio/SampleClip.h"
#include "Modules/Physics/PrimitiveColliders.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "tools/data-folder-builder/AudioClipAssets.h"
#include "tools/data-folder-builder/DataFolderBuilderFiles.h"
#include "tools/data-folder-builder/PlacedObjects.h"
#include "tools/data-folder-builder/SampleGameBundle.h"

namespace databuilder
{
namespace
{
// The world, as the game's checks (tools/sample-game/check_*.py) compute it.
const Vector3f kGroundPosition(0.0f, -0.51f, 0.0f);
// Half the 0.02 thickness above the centre at y = -0.51 puts the top face at y = -0.5.
const Vector3f kGroundSize(8.0f, 0.02f, 8.0f);
const uint8_t kGroundTexel[4] = {200, 200, 200, 255};
const Vector3f kBallPosition(-1.2f, 2.5f, -0.8f);
const float kBallRadius = 0.25f;
// With 16 rings this makes 25 x 17 = 425 vertices, well within the 16-bit indices the mesh uses.
const int kBallSegments = 24;
const int kBallRings = 16;
const uint8_t kBallTexel[4] = {230, 120, 40, 255};
const float kToneVolume = 0.8f;
const int32_t kToneRate = 44100;
const double kToneFrequency = 440.0;
const double kToneAmplitude = 0.5;
const char kToneResource[] = "level0.resource";

// Per face its outward normal and the directions in which u and v grow, as the first frame's cube.
struct BoxFace
{
    Vector3f normal;
    Vector3f uAxis;
    Vector3f vAxis;
};
// In each row uAxis x vAxis points against the normal, which lets one index pattern wind all six
// faces the same way. A new or edited row must keep that, or its face turns inside out.
const BoxFace kBoxFaces[6] = {
    {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0)},
    {Vector3f(-1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0)},
    {Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1)},
    {Vector3f(0, -1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, -1)},
    {Vector3f(0, 0, 1), Vector3f(-1, 0, 0), Vector3f(0, 1, 0)},
    {Vector3f(0, 0, -1), Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
};

Vector3f Scaled(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z); }

// Builds a box centred on the origin with four vertices of its own per face, 24 in all with 36
// indices, since a corner shared between faces could not carry three different normals.
Mesh* AddBoxMesh(FileUnderConstruction& level, const char* name, const Vector3f& size)
{
    Mesh* mesh = level.Add<Mesh>();
    if (mesh == nullptr)
        return nullptr;
    mesh->SetName(name);
    std::vector<Vector3f> positions, normals;
    std::vector<Vector2f> uvs;
    std::vector<uint16_t> indices;
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const BoxFace& face : kBoxFaces)
    {
        // The face's first vertex: the third face starts at 8, so its indices are 8, 10, 9, 8, 11,
        // 10.
        const uint16_t first = uint16_t(positions.size());
        for (const auto& corner : corners)
        {
            // A corner of the unit cube, half a unit out along the normal and half a unit either
            // way along u and v. For the +x face, corner (1, 0) gives (0.5, -0.5, 0.5), which the
            // ground's size scales to (4, -0.01, 4).
            const Vector3f unit = 0.5f * face.normal + ((corner[0] - 0.5f) * face.uAxis) + ((corner[1] - 0.5f) * face.vAxis);
            positions.push_back(Scaled(unit, size));
            // The normal needs no correction for the uneven scaling, as the faces lie along the
            // axes.
            normals.push_back(face.normal);
            uvs.push_back(Vector2f(corner[0], corner[1]));
        }
        // Front faces are clockwise as seen from outside.
        for (uint16_t index : {0, 2, 1, 0, 3, 2})
            indices.push_back(uint16_t(first + index));
    }
    return StoreMesh(*mesh, positions, normals, uvs, indices) ? mesh : nullptr;
}

// A UV sphere: rings from the top pole down, segments around the y axis.
Mesh* AddSphereMesh(FileUnderConstruction& level, const char* name, float radius, int segments, int rings)
{
    Mesh* mesh = level.Add<Mesh>();
    if (mesh == nullptr)
        return nullptr;
    mesh->SetName(name);
    std::vector<Vector3f> positions, normals;
    std::vector<Vector2f> uvs;
    std::vector<uint16_t> indices;
    const double pi = 3.14159265358979323846;
    for (int ring = 0; ring <= rings; ++ring)
    {
        // Runs from 0 at the top pole to pi at the bottom one; with 16 rings, ring 8 is the
        // equator, where y is 0.
        const double theta = pi * ring / rings;
        // One column more than there are segments: the last lies where the first does but has u =
        // 1 instead of 0, so the texture does not run backwards across the seam.
        for (int segment = 0; segment <= segments; ++segment)
        {
            const double phi = 2.0 * pi * segment / segments;
            // Of unit length, so it serves as the normal and, times the radius, as the position.
            const Vector3f normal(float(std::sin(theta) * std::cos(phi)), float(std::cos(theta)), float(std::sin(theta) * std::sin(phi)));
            positions.push_back(radius * normal);
            normals.push_back(normal);
            uvs.push_back(Vector2f(float(segment) / float(segments), 1.0f - float(ring) / float(rings)));
        }
    }
    // Rows are segments + 1 wide: with 24 segments, ring 1 starts at vertex 25 and the last vertex
    // is 16 * 25 + 24 = 424. Larger counts must keep this below 65536, or the cast wraps.
    auto vertex = [segments](int ring, int segment) { return uint16_t(ring * (segments + 1) + segment); };
    auto addTriangle = [&](uint16_t a, uint16_t b, uint16_t c) {
        // Front faces are clockwise from outside: (b - a) x (c - a) points outwards.
        const Vector3f ab = positions[b] - positions[a], ac = positions[c] - positions[a];
        const Vector3f cross(ab.y * ac.z - ab.z * ac.y, ab.z * ac.x - ab.x * ac.z, ab.x * ac.y - ab.y * ac.x);
        // The sum of the corners, not divided by three: only the sign of the product below
        // matters. It points outwards because the sphere is centred on the origin.
        const Vector3f centre = positions[a] + positions[b] + positions[c];
        if (cross.x * centre.x + cross.y * centre.y + cross.z * centre.z < 0.0f)
            std::swap(b, c);
        indices.insert(indices.end(), {a, b, c});
    };
    for (int ring = 0; ring < rings; ++ring)
        for (int segment = 0; segment < segments; ++segment)
        {
            // The quad's corners: a and b on the upper ring, c and d on the lower. In ring 0, a
            // and b both lie on the top pole; in the last ring, c and d both lie on the bottom
            // one.
            const uint16_t a = vertex(ring, segment), b = vertex(ring, segment + 1), c = vertex(ring + 1, segment + 1), d = vertex(ring + 1, segment);
            // The poles' quads are triangles: skip the one of zero area.
            if (ring != 0)
                addTriangle(a, b, c);
            if (ring != rings - 1)
                addTriangle(a, c, d);
        }
    return StoreMesh(*mesh, positions, normals, uvs, indices) ? mesh : nullptr;
}
} // namespace

bool AddRenderer(FileUnderConstruction& level, GameObject& go, Mesh& mesh, Material& material, bool castShadows, bool receiveShadows)
{
    MeshFilter* filter = AddComponentTo<MeshFilter>(level, go);
    MeshRenderer* renderer = AddComponentTo<MeshRenderer>(level, go);
    if (filter == nullptr || renderer == nullptr)
        return false;
    filter->SetSharedMesh(mesh.GetInstanceID());
    // The slot has to exist before a material is put at index 0.
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(MaterialReference::FromInstanceID(material.GetInstanceID()), 0);
    renderer->SetCastShadows(uint8_t(castShadows ? 1 : 0));
    renderer->SetReceiveShadows(receiveShadows);
    return true;
}

namespace
{
// The ground receives shadows but casts none.
bool AddGround(FileUnderConstruction& level, Shader& shader)
{
    GameObject* ground = AddPlacedObject(level, "Ground", kGroundPosition);
    Mesh* mesh = AddBoxMesh(level, "SampleGround", kGroundSize);
    Material* material = AddTexelMaterial(level, shader, "SampleGroundMaterial", kGroundTexel);
    if (ground == nullptr || mesh == nullptr || material == nullptr || !AddRenderer(level, *ground, *mesh, *material, false, true))
        return false;
    BoxCollider* collider = AddComponentTo<BoxCollider>(level, *ground);
    if (collider == nullptr)
        return false;
    collider->SetSize(kGroundSize);
    return true;
}

// The ball starts with its underside at y = 2.25, 2.75 above the ground's top face, and well
// inside the ground's edges at 4 units from the middle.
bool AddBall(FileUnderConstruction& level, Shader& shader)
{
    GameObject* ball = AddPlacedObject(level, "Ball", kBallPosition);
    Mesh* mesh = AddSphereMesh(level, "SampleBall", kBallRadius, kBallSegments, kBallRings);
    Material* material = AddTexelMaterial(level, shader, "SampleBallMaterial", kBallTexel);
    // The ball casts no shadow: the shadow check judges the cube's alone.
    if (ball == nullptr || mesh == nullptr || material == nullptr || !AddRenderer(level, *ball, *mesh, *material, false, false))
        return false;
    SphereCollider* collider = AddComponentTo<SphereCollider>(level, *ball);
    Rigidbody* body = AddComponentTo<Rigidbody>(level, *ball);
    if (collider == nullptr || body == nullptr)
        return false;
    collider->SetRadius(kBallRadius);
    body->SetMass(1.0f);
    body->SetDrag(0.0f);
    const int kNoInterpolation = 0;
    body->SetInterpolation(kNoInterpolation);
    return AddScript(level, *ball, "BallScript");
}

// The cube comes from the first frame and is found by its name; a level without a "Cube" makes
// this fail.
bool AddCubeCollider(FileUnderConstruction& level)
{
    GameObject* cube = static_cast<GameObject*>(level.FindNamed(GameObject::GetTypeStatic(), "Cube"));
    BoxCollider* collider = cube != nullptr ? AddComponentTo<BoxCollider>(level, *cube) : nullptr;
    if (collider == nullptr)
        return false;
    collider->SetSize(Vector3f(1.0f, 1.0f, 1.0f));
    return true;
}

// The clip in the asset bundle, which the camera's script loads and plays at start; or, as the
// game stored it before (the benchmarks' baseline), in level 0 with its resource file beside it,
// played on awake.
bool AddTone(FileUnderConstruction& level, const std::string& folder, bool inBundle, std::vector<Object*>& assets)
{
    // Looked up first, so that a level without the camera fails before a sound file is written.
    GameObject* camera = static_cast<GameObject*>(level.FindNamed(GameObject::GetTypeStatic(), "Main Camera"));
    if (camera == nullptr)
        return false;
    AudioClipAsset tone;
    tone.name = "SampleTone";
    tone.payload = SampleToneWav();
    tone.frequency = kToneRate;
    tone.channels = 1;
    tone.bitsPerSample = 16;
    tone.length = 1.0f;
    tone.loadType = kAudioClipDecompressOnLoad;
    // Clips may already be in the list, so the new one's position is remembered.
    const size_t first = assets.size();
    // The conditional takes in everything after the colon: the size check applies only to the clip
    // stored in the level, as the bundle's clip is not added to `assets`.
    if (inBundle ? !WriteSoundBundle(folder, tone) : !AddAudioClips(level, folder, kToneResource, {tone}, assets) || assets.size() != first + 1)
        return false;
    AudioListener* listener = AddComponentTo<AudioListener>(level, *camera);
    AudioSource* source = AddComponentTo<AudioSource>(level, *camera);
    if (listener == nullptr || source == nullptr)
        return false;
    source->SetVolume(kToneVolume);
    // Fully 2D: the volume does not depend on where the listener stands.
    source->SetSpatialBlend(0.0f);
    source->SetLoop(false);
    source->SetPitch(1.0f);
    if (!inBundle)
    {
        source->SetAudioClip(static_cast<AudioClip*>(assets[first]));
        source->SetPlayOnAwake(true);
        return true;
    }
    // The source is left without a clip here, so there is nothing to play on awake.
    source->SetPlayOnAwake(false);
    return AddScript(level, *camera, "ToneScript");
}

// Lowest byte first, as WAV files store numbers: 44100 (0xAC44) in four bytes becomes 44 AC 00 00.
void AppendLittleEndian(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(char((value >> (8 * i)) & 0xff));
}
} // namespace

std::string SampleToneWav()
{
    const uint32_t frames = uint32_t(kToneRate);
    // Two bytes a frame: 88200 bytes of samples, and 88244 with the 44-byte header.
    const uint32_t dataSize = frames * 2;
    std::string wav = "RIFF";
    // The RIFF size leaves out its own first 8 bytes, hence 36 and not 44.
    AppendLittleEndian(wav, 36 + dataSize, 4);
    wav += "WAVEfmt ";
    AppendLittleEndian(wav, 16, 4);
    AppendLittleEndian(wav, 1, 2);  // PCM
    AppendLittleEndian(wav, 1, 2);  // mono
    AppendLittleEndian(wav, uint32_t(kToneRate), 4);
    // Bytes per second, then below it the bytes per frame and the bits per sample; all three
    // follow from 16-bit mono and must change together.
    AppendLittleEndian(wav, uint32_t(kToneRate) * 2, 4);
    AppendLittleEndian(wav, 2, 2);
    AppendLittleEndian(wav, 16, 2);
    wav += "data";
    AppendLittleEndian(wav, dataSize, 4);
    const double pi = 3.14159265358979323846;
    for (uint32_t i = 0; i < frames; ++i)
    {
        const double value = kToneAmplitude * std::sin(2.0 * pi * kToneFrequency * double(i) / double(kToneRate));
        // The peak is about 16384, so the value fits int16_t. Going through uint16_t keeps a
        // negative sample's two's-complement bits: -1 is stored as FF FF. Sample 1 comes to 1026,
        // stored as 02 04.
        AppendLittleEndian(wav, uint32_t(uint16_t(int16_t(std::lround(value * 32767.0)))), 2);
    }
    return wav;
}

namespace
{
bool AddWorld(FileUnderConstruction& level, const std::string& folder, int buildIndex, bool toneInBundle, std::vector<Object*>& assets)
{
    // The first frame's lit shader is the level's only shader.
    Shader* shader = static_cast<Shader*>(level.Find(Shader::GetTypeStatic()));
    if (buildIndex != 0 || shader == nullptr)
    {
        ErrorString("The data-folder builder adds the sample game's world to its first level, after the first frame");
        return false;
    }
    // The tone comes last, so its files are written only once the other pieces have been made.
    if (AddGround(level, *shader) && AddBall(level, *shader) && AddCubeCollider(level) && AddTone(level, folder, toneInBundle, assets))
        return true;
    ErrorString("The data-folder builder cannot write the sample game's ground, ball or tone");
    return false;
}
} // namespace

// `assets` stays as it was, since the clip goes into the bundle and not the level.
bool AddSampleGameWorld(FileUnderConstruction& level, const std::string& folder, int buildIndex, std::vector<Object*>& assets)
{
    return AddWorld(level, folder, buildIndex, true, assets);
}

bool AddSampleGameWorldWithToneInLevel(FileUnderConstruction& level, const std::string& folder, int buildIndex, std::vector<Object*>& assets)
{
    return AddWorld(level, folder, buildIndex, false, assets);
}
}
