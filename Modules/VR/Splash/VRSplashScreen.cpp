/*
 * Shows the start-up splash as a sequence of states that Update steps through: build, show, fade,
 * hide, then hand over to the first scene. The constructor makes the camera and the root; the
 * first Update runs Start, which adds the quad, may begin the scene load and sets the time marks
 * that later steps compare with Now. Game objects are held as instance ids and looked up at each
 * use, because a scene load can remove them between frames. The hooks in s_Hooks must be filled
 * before the first Update, as Start asks for the load only once.
 */
#include "Modules/VR/Splash/VRSplashScreen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "Platform/Linux/RuntimeEnvironment.h"
#include "Platform/LinuxWindow/SceneObjectDestruction.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/VRDeviceInterface.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Scene/PreloadManagerOperation.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"

const ColorRGBAf kVROverlayQuadColor(0.5f, 0.5f, 0.5f, 0.5f);
const ColorRGBAf kVROverlayQuadFadedColor(0.0f, 0.0f, 0.0f, 0.0f);

namespace
{
VRSplashHooks s_Hooks;
const HookSlotName kVRSplashHooksSlots[] = {
    HOOK_SLOT(VRSplashHooks, loadFirstScene),
    HOOK_SLOT(VRSplashHooks, firstSceneStarted),
};
RegisterHookTable s_VRSplashHooksRegistration("VRSplashHooks", s_Hooks, kVRSplashHooksSlots);

VRSplashClock s_Clock = nullptr;
void* s_ClockUserData = nullptr;

const int32_t kEscapeKey = 27;
const uint32_t kClearSolidColor = 2;
const uint32_t kQuadMaterialHideFlags = 61;
const float kRadiansToDegrees = 57.2957764f;
const float kFollowAngleDegrees = 7.5f;
const float kFollowAcceleration = 0.05f;
// Bounds both the follow speed and the blend amount, so the root covers at most a twentieth of the
// remaining turn in one call.
const float kFollowLimit = 0.05f;

double Now()
{
    return s_Clock != nullptr ? s_Clock(s_ClockUserData) : GetTimeSinceStartup();
}

GameObject* ResolveGameObject(InstanceID id)
{
    return id != kInstanceIDNone ? PPtr<GameObject>::FromInstanceID(id).Get() : nullptr;
}

Transform* TransformOf(InstanceID id)
{
    GameObject* go = ResolveGameObject(id);
    return go != nullptr ? go->QueryComponent<Transform>() : nullptr;
}

Camera* CameraOf(InstanceID id)
{
    GameObject* go = ResolveGameObject(id);
    return go != nullptr ? go->QueryComponent<Camera>() : nullptr;
}

ColorRGBAf Lerp(const ColorRGBAf& a, const ColorRGBAf& b, float t)
{
    return ColorRGBAf(a.r * (1.0f - t) + b.r * t, a.g * (1.0f - t) + b.g * t, a.b * (1.0f - t) + b.b * t, a.a * (1.0f - t) + b.a * t);
}

void SetVertexColors(Mesh& mesh, const ColorRGBAf& color)
{
    dynamic_array<ColorRGBAf> colors(kMemTempAlloc);
    colors.resize_initialized(mesh.GetVertexCount(), color);
    mesh.SetColors(colors.data(), uint32_t(colors.size()));
}

// The first active game object of that name, in the order the active lists keep.
GameObject* FindActiveGameObjectNamed(const char* name)
{
    GameObjectManager* manager = GetGameObjectManager();
    if (manager == nullptr)
        return nullptr;
    GameObjectListNode* lists[2] = {&manager->taggedNodes, &manager->untaggedNodes};
    for (GameObjectListNode* head : lists)
        for (GameObjectListNode* n = head->next; n != head; n = n->next)
            if (n->owner != nullptr && n->owner->IsActive() && std::strcmp(n->owner->GetName(), name) == 0)
                return n->owner;
    return nullptr;
}

Vector3f Forward(const Quaternionf& q)
{
    return RotateVectorByQuaternion(q, Vector3f(0.0f, 0.0f, 1.0f));
}

bool EscapeThisFrame()
{
    InputManager* input = GetInputManager();
    return input != nullptr && (input->GetKeyDown(kEscapeKey) || input->GetKeyUp(kEscapeKey));
}

bool LoadedAndWaiting(const PreloadManagerOperation* operation)
{
    // No operation counts as loaded, so a load that could not start does not hold the splash open;
    // otherwise any status but Queued will do.
    return operation == nullptr || operation->GetStatus() != PreloadOperationStatus::Queued;
}
} // namespace

VRSplashHooks& GetVRSplashHooks()
{
    return s_Hooks;
}

// Start stores absolute times from the clock, so a clock exchanged after the first Update shifts
// the rest of the schedule.
void SetVRSplashClock(VRSplashClock clock, void* userData)
{
    s_Clock = clock;
    s_ClockUserData = userData;
}

Texture2D* ResolveVRSplashImage()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return nullptr;
    const InstanceID id = settings->GetSplashScreenSettings().m_VirtualRealitySplashScreen.GetInstanceID();
    return id != kInstanceIDNone ? PPtr<Texture2D>::FromInstanceID(id).Get() : nullptr;
}

VRSplashScreen::VRSplashScreen(const VRSplashSettings& settings)
    : m_LoadFirstSceneBehind(settings.loadFirstSceneBehind != 0), m_Duration(settings.duration), m_FadeDuration(settings.fadeDuration),
      m_Distance(settings.distance), m_BackgroundColor(settings.backgroundColor), m_QuitOnEscape(settings.quitOnEscape != 0)
{
    GameObject* cameraObject = CreateGameObject("camera", "Transform", "Camera", nullptr);
    Transform* cameraTransform = cameraObject != nullptr ? cameraObject->QueryComponent<Transform>() : nullptr;
    if (cameraTransform != nullptr)
    {
        m_Camera = cameraObject->GetInstanceID();
        cameraTransform->SetPosition(settings.cameraPosition);
    }
    Camera* camera = CameraOf(m_Camera);
    if (camera != nullptr)
        camera->SetClearFlags(kClearSolidColor);
    // An image of the game's own fills the view: nothing of the default grey shows around it.
    if (ResolveVRSplashImage() != nullptr)
        m_BackgroundColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    if (camera != nullptr)
        camera->SetBackgroundColor(m_BackgroundColor);

    GameObject* root = CreateGameObject("SplashRootObject", "Transform", nullptr);
    if (Transform* rootTransform = root != nullptr ? root->QueryComponent<Transform>() : nullptr)
    {
        m_Root = root->GetInstanceID();
        // The root starts where the camera is, so the quad's local offset along z puts it in front
        // of the viewer.
        rootTransform->SetPosition(cameraTransform != nullptr ? cameraTransform->GetPosition() : settings.cameraPosition);
    }
    m_FollowHead = settings.followHead == 1;
}

VRSplashScreen::~VRSplashScreen()
{
    // The game objects go with the first scene; an operation still held is let go.
    if (m_Operation != nullptr)
        m_Operation->Release();
}

bool VRSplashScreen::Update()
{
    if (m_QuitOnEscape && EscapeThisFrame())
    {
        // EscapeThisFrame answers true only with an input manager present, so the pointer needs no
        // test. Finish is not run on this path; an operation still held is released by the
        // destructor.
        GetInputManager()->RequestQuit();
        return false;
    }
    // Also the resting state after the end: Finish clears the ids, so a further Update finds no
    // camera and answers false again.
    if (ResolveGameObject(m_Camera) == nullptr)
    {
        // The first scene's activation takes the splash's objects away with the scene they were
        // in: the splash ends as it would have on its next step.
        if (m_LoadFirstSceneBehind && m_Operation != nullptr && m_Operation->IsDone())
            EndAfterLoadBehind();
        return false;
    }
    if (!m_Started)
    {
        Start();
        return true;
    }
    const double now = Now();
    if (now < m_FadeStart)
    {
        if (m_Visible && m_FollowHead)
            FollowHead();
        return true;
    }
    if (m_Visible)
    {
        // With a fade from 13.5 to 14.5 seconds, a time of 14 gives t = 0.5. A fade duration of
        // zero makes this division meaningless, but the test below then drops t.
        const float t = float(1.0 - (m_FadeEnd - now) / m_FadeDuration);
        if (m_FadeDuration > 0.0 && t <= 1.0f)
        {
            Fade(t);
            return true;
        }
        // The root stays as last drawn until the load has left the queue, even if the planned time
        // is long over.
        if (m_LoadFirstSceneBehind && !LoadedAndWaiting(m_Operation))
            return true;
        if (GameObject* root = ResolveGameObject(m_Root))
            root->SetActive(false);
        m_Visible = false;
        return true;
    }
    if (m_LoadFirstSceneBehind)
    {
        if (m_Operation != nullptr)
        {
            // Repeated on each update until the activation is done. That activation may take the
            // camera away first, in which case the check near the top ends the splash instead.
            m_Operation->SetAllowSceneActivation(true);
            if (!m_Operation->IsDone())
                return true;
        }
        EndAfterLoadBehind();
        return false;
    }
    // Without a load behind, the old objects are cleared and the scene is loaded in one go, so it
    // is already there when FirstSceneStarted runs. With no load hook, nothing is loaded and
    // firstSceneStarted is not called.
    Finish();
    DestroySceneGameObjects();
    if (s_Hooks.loadFirstScene != nullptr)
    {
        (void)s_Hooks.loadFirstScene(false);
        FirstSceneStarted();
    }
    return false;
}

void VRSplashScreen::EndAfterLoadBehind()
{
    Finish();
    if (m_Operation == nullptr)
        return;
    m_Operation->Release();
    // Cleared so that the destructor does not release the same reference again.
    m_Operation = nullptr;
    FirstSceneStarted();
}

void VRSplashScreen::FirstSceneStarted()
{
    if (s_Hooks.firstSceneStarted != nullptr)
        s_Hooks.firstSceneStarted();
}

void VRSplashScreen::Start()
{
    Texture2D* image = ResolveVRSplashImage();
    if (image == nullptr)
        if (BuiltinResourceManager* builtin = GetBuiltinResourceManagerPtr())
            image = static_cast<Texture2D*>(builtin->GetResource(Texture2D::GetTypeStatic(), core::string("TovanSplash-cube.png")));
    Transform* root = TransformOf(m_Root);
    // The height is a divisor below, so an image with no size gets no quad; the timed steps still
    // run without it.
    if (image != nullptr && root != nullptr && image->GetDataHeight() > 0 && image->GetDataWidth() > 0)
    {
        const float aspect = float(image->GetDataWidth()) / float(image->GetDataHeight());
        // The longer side is scaled to 1: 1920 by 1080 gives 1 by 0.5625, and 512 by 1024 gives
        // 0.5 by 1.
        const float sx = aspect > 1.0f ? 1.0f : aspect;
        const float sy = aspect > 1.0f ? 1.0f / aspect : 1.0f;
        const float position[3] = {0.0f, 0.0f, 3.0f};
        const float size[3] = {sx, sy, 1.0f};
        VRDeviceInterface* vr = GetVRDeviceInterface();
        const bool deviceShowsImage = vr != nullptr && vr->CallSplashHook(image->GetNativeTexturePtr(), position, size) != 0;
        // A device that shows the image itself gets half the width in the headset, and the
        // splash camera no longer renders into it.
        const Vector3f scale(deviceShowsImage ? sx * 0.5f : sx, sy, 1.0f);
        (void)CreateSplashQuad(*root, image->GetInstanceID(), Vector3f(0.0f, 0.0f, m_Distance), scale);
        if (deviceShowsImage)
            if (Camera* camera = CameraOf(m_Camera))
                camera->SetStereoTargetEye(0);
    }
    if (m_LoadFirstSceneBehind && s_Hooks.loadFirstScene != nullptr)
    {
        // The returned reference is now this object's to release. Activation is held back at once,
        // or the scene could replace the splash before its time is up.
        m_Operation = s_Hooks.loadFirstScene(true);
        if (m_Operation != nullptr)
            m_Operation->SetAllowSceneActivation(false);
    }
    m_Started = true;
    // Read after the quad and the load request, so the time they take does not shorten the
    // showing.
    m_StartTime = Now();
    // The fade lies inside the duration: started at 10 seconds with a duration of 4.5 and a fade
    // of 1, it runs from 13.5 to 14.5.
    m_FadeStart = m_StartTime + m_Duration - m_FadeDuration;
    m_FadeEnd = m_FadeStart + m_FadeDuration;
}

void VRSplashScreen::Finish()
{
    m_Camera = kInstanceIDNone;
    m_Root = kInstanceIDNone;
    if (VRDeviceInterface* vr = GetVRDeviceInterface())
        vr->NotifySplashFinished();
}

InstanceID VRSplashScreen::CreateSplashQuad(Transform& root, InstanceID texture, const Vector3f& position, const Vector3f& scale)
{
    GameObject* quad = CreateGameObject("Quad", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    if (quad == nullptr)
        return kInstanceIDNone;
    MeshFilter* filter = quad->QueryComponent<MeshFilter>();
    if (filter != nullptr)
    {
        // The shared mesh must be set first, since the mesh that GetInstantiatedMesh answers for
        // colouring comes from it.
        if (BuiltinResourceManager* builtin = GetBuiltinResourceManagerPtr())
            filter->SetSharedMesh(builtin->FindInstanceID(Mesh::GetTypeStatic(), core::string("Quad.fbx")));
        if (Mesh* mesh = filter->GetInstantiatedMesh())
            SetVertexColors(*mesh, kVROverlayQuadColor);
    }
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(core::string("Hidden/Internal-GUITexture")) : nullptr;
    Material* material = Material::CreateMaterial(shader, kQuadMaterialHideFlags);
    if (texture != kInstanceIDNone)
        material->SetTexture(FastPropertyName::FromName("_MainTex"), PPtr<Texture>::FromInstanceID(texture).Get());
    if (MeshRenderer* renderer = quad->QueryComponent<MeshRenderer>())
    {
        if (renderer->GetMaterialCount() < 1)
            renderer->SetMaterialCount(1);
        renderer->SetMaterial(MaterialReference::FromInstanceID(material->GetInstanceID()), 0);
    }
    if (Transform* transform = quad->QueryComponent<Transform>())
    {
        (void)transform->SetParent(&root, Transform::kWorldPositionStays);
        // Written after SetParent, which keeps the world position and so changes the local values;
        // set earlier, these would not survive.
        transform->SetLocalPosition(position);
        transform->SetLocalScale(scale);
    }
    return material->GetInstanceID();
}

void VRSplashScreen::FollowHead()
{
    Transform* head = TransformOf(m_Camera);
    Transform* root = TransformOf(m_Root);
    if (head == nullptr || root == nullptr)
        return;
    const Quaternionf h = head->GetRotation();
    const Quaternionf r = root->GetRotation();
    const Vector3f cameraPosition = head->GetPosition();
    const double now = Now();
    // On the first call m_LastFollowTime is still 0, so dt is meaningless; that call does not use
    // it and turns the root straight to the head.
    const float dt = float(now - m_LastFollowTime);
    m_LastFollowTime = now;
    Quaternionf aim = h;
    if (!m_FollowInitialized)
        m_FollowInitialized = true;
    else
    {
        // A frame that took no time moves nothing.
        if (!(dt > 0.0f))
            return;
        // Rounding can push the dot product of two unit vectors just past 1, where acos has no
        // answer.
        const float cosine = std::clamp(Dot(Forward(h), Forward(r)), -1.0f, 1.0f);
        const float angle = std::acos(cosine) * kRadiansToDegrees;
        // Far from the gaze the speed grows steadily; within 7.5 degrees it is braked in
        // proportion to the angle. At 20 degrees the acceleration is 0.05, at 2 degrees it is
        // -0.1.
        const float acceleration = angle < kFollowAngleDegrees ? -kFollowAcceleration * angle : kFollowAcceleration;
        m_FollowSpeed = std::clamp(m_FollowSpeed + acceleration * dt, -kFollowLimit, kFollowLimit);
        m_FollowAmount += m_FollowSpeed * dt;
        if (m_FollowAmount < 0.0f)
        {
            // Back at zero the speed is cleared too, so that the next turn starts from rest rather
            // than from a negative speed.
            m_FollowAmount = 0.0f;
            m_FollowSpeed = 0.0f;
        }
        else if (m_FollowAmount > kFollowLimit)
            m_FollowAmount = kFollowLimit;
        aim = Slerp(r, h, m_FollowAmount);
    }
    Vector3f euler = QuaternionToEuler(aim, kOrderZXY);
    // Dropping the roll keeps the splash upright when the viewer tilts the head sideways.
    euler.z = 0.0f;
    const Quaternionf level = EulerToQuaternion(euler, kOrderZXY);
    root->SetPositionAndRotation(cameraPosition + Forward(level) * m_Distance, level);
}

void VRSplashScreen::Fade(float t)
{
    // The quad's id is not stored, so it is found by the name CreateSplashQuad gives it; the two
    // names must stay the same.
    if (GameObject* quad = FindActiveGameObjectNamed("Quad"))
        if (MeshFilter* filter = quad->QueryComponent<MeshFilter>())
            if (Mesh* mesh = filter->GetInstantiatedMesh())
                SetVertexColors(*mesh, Lerp(kVROverlayQuadColor, kVROverlayQuadFadedColor, t));
    if (Camera* camera = CameraOf(m_Camera))
    {
        camera->SetClearFlags(kClearSolidColor);
        camera->SetBackgroundColor(Lerp(m_BackgroundColor, kVROverlayQuadFadedColor, t));
    }
}
