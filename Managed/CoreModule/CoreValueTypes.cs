// Fields the native side fills are never assigned here.
#pragma warning disable 169, 414, 649, 67

using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

// The core module's value types and small classes that the engine's class cache names; each has
// the layout its native counterpart uses.
namespace TovanEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public partial struct Vector2 { public float x; public float y; }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Vector2Int { int m_X; int m_Y; }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Vector3 { public float x; public float y; public float z; }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Vector3Int { int m_X; int m_Y; int m_Z; }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Vector4 { public float x; public float y; public float z; public float w; }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Quaternion { public float x; public float y; public float z; public float w; }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Matrix4x4
    {
        public float m00, m10, m20, m30;
        public float m01, m11, m21, m31;
        public float m02, m12, m22, m32;
        public float m03, m13, m23, m33;
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Color { public float r; public float g; public float b; public float a; }

    [StructLayout(LayoutKind.Explicit)]
    public partial struct Color32
    {
        [FieldOffset(0)] int rgba;
        [FieldOffset(0)] public byte r;
        [FieldOffset(1)] public byte g;
        [FieldOffset(2)] public byte b;
        [FieldOffset(3)] public byte a;
    }

    public enum ColorGamut
    {
        sRGB = 0,
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Rect
    {
        float m_XMin; float m_YMin; float m_Width; float m_Height;

        public Rect(float x, float y, float width, float height)
        {
            m_XMin = x;
            m_YMin = y;
            m_Width = width;
            m_Height = height;
        }

        public float x { get { return m_XMin; } set { m_XMin = value; } }
        public float y { get { return m_YMin; } set { m_YMin = value; } }
        public float width { get { return m_Width; } set { m_Width = value; } }
        public float height { get { return m_Height; } set { m_Height = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct RectInt { int m_XMin; int m_YMin; int m_Width; int m_Height; }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Bounds
    {
        Vector3 m_Center;
        Vector3 m_Extents;

        public Bounds(Vector3 center, Vector3 size)
        {
            m_Center = center;
            m_Extents.x = size.x * 0.5f;
            m_Extents.y = size.y * 0.5f;
            m_Extents.z = size.z * 0.5f;
        }

        public Vector3 center { get { return m_Center; } set { m_Center = value; } }
        public Vector3 extents { get { return m_Extents; } set { m_Extents = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct BoundsInt { Vector3Int m_Position; Vector3Int m_Size; }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Plane { Vector3 m_Normal; float m_Distance; }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct BoneWeight
    {
        float m_Weight0, m_Weight1, m_Weight2, m_Weight3;
        int m_BoneIndex0, m_BoneIndex1, m_BoneIndex2, m_BoneIndex3;
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Hash128 { uint m_u32_0; uint m_u32_1; uint m_u32_2; uint m_u32_3; }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct CachedAssetBundle { string m_Name; Hash128 m_Hash; }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct LayerMask { int m_Mask; }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct PropertyName { internal int id; }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Resolution { int m_Width; int m_Height; int m_RefreshRate; }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct GradientColorKey { public Color color; public float time; }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct GradientAlphaKey { public float alpha; public float time; }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct LOD { public float screenRelativeTransitionHeight; public float fadeTransitionWidth; public Renderer[] renderers; }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct CustomRenderTextureUpdateZone
    {
        public Vector3 updateZoneCenter;
        public Vector3 updateZoneSize;
        public float rotation;
        public int passIndex;
        public bool needSwap;
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct AtomicSafetyHandle { internal IntPtr versionNode; internal int version; }

    [Serializable]
    [StructLayout(LayoutKind.Sequential)]
    public partial struct ExposedReference<T> where T : Object
    {
        public PropertyName exposedName;
        public Object defaultValue;
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct NetworkPlayer { internal int index; }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct NetworkViewID { int a; int b; int c; }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct NetworkMessageInfo { double m_TimeStamp; NetworkPlayer m_Sender; NetworkViewID m_ViewID; }

    public partial class Renderer : Component
    {
    }

    public sealed partial class Mesh : Object
    {
    }

    public partial class Texture : Object
    {
    }

    public partial class RenderTexture : Texture
    {
    }

    public sealed partial class CustomRenderTexture : RenderTexture
    {
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class LightmapData
    {
        internal Texture m_Light;
        internal Texture m_Dir;
        internal Texture m_ShadowMask;
    }

    public sealed partial class BitStream
    {
        internal IntPtr m_Ptr;
    }

    public sealed partial class HostData
    {
        int m_Nat;
        string m_GameType;
        string m_GameName;
        int m_ConnectedPlayers;
        int m_PlayerLimit;
        string[] m_IP;
        int m_Port;
        int m_PasswordProtected;
        string m_Comment;
        string m_GUID;
    }

    public sealed partial class ProceduralPropertyDescription
    {
        public string name;
    }

    public partial class TrackedReference
    {
        internal IntPtr m_Ptr;
    }

    public partial struct CacheIndex
    {
        public string name;
        public int bytesUsed;
        public int expires;
    }

    public static partial class AndroidJNIHelper
    {
    }

    internal static class _AndroidJNIHelper
    {
    }

    [AttributeUsage(AttributeTargets.Class, AllowMultiple = false)]
    public sealed partial class HelpURLAttribute : Attribute
    {
        public HelpURLAttribute(string url) { this.url = url; }
        public string url { get; private set; }
    }

    [AttributeUsage(AttributeTargets.Field)]
    public sealed partial class HideInInspector : Attribute
    {
    }

    [AttributeUsage(AttributeTargets.Method)]
    public sealed partial class ImageEffectOpaque : Attribute
    {
    }

    [AttributeUsage(AttributeTargets.Method)]
    public sealed partial class ImageEffectTransformsToLDR : Attribute
    {
    }

    [AttributeUsage(AttributeTargets.Method)]
    public sealed partial class RPC : Attribute
    {
    }

    // A diagnostic switch the engine lists for scripts.
    public partial class DiagnosticSwitch
    {
        internal static void AppendDiagnosticSwitchToList(System.Collections.Generic.List<DiagnosticSwitch> list, string name, string description,
            DiagnosticSwitchFlags flags, object value, object minValue, object maxValue, object persistentValue, EnumInfo enumInfo)
        {
        }
    }

    [Flags]
    public enum DiagnosticSwitchFlags
    {
        None = 0,
    }

    // The names and values of a native enum, for diagnostic switches.
    public partial class EnumInfo
    {
        public string[] names;
        public int[] values;
        public string[] annotations;
        public bool isFlags;

        internal static EnumInfo CreateEnumInfoFromNativeEnum(string[] names, int[] values, string[] annotations, bool isFlags)
        {
            EnumInfo info = new EnumInfo();
            info.names = names;
            info.values = values;
            info.annotations = annotations;
            info.isFlags = isFlags;
            return info;
        }
    }
}

namespace TovanEngine.Collections
{
    public enum Allocator
    {
        Invalid = 0,
        None = 1,
        Temp = 2,
        TempJob = 3,
        Persistent = 4,
    }
}

namespace TovanEngine.Events
{
    public abstract partial class TovanEventBase
    {
    }
}

namespace TovanEngine.Experimental.Rendering
{
    public partial struct CameraProperties {}
    public partial struct CoreCameraValues {}
}

namespace TovanEngine.Playables
{
    [StructLayout(LayoutKind.Sequential)]
    public partial struct PlayableOutputHandle
    {
        internal IntPtr m_Handle;
        internal int m_Version;
    }
}

namespace TovanEngine.Rendering
{
    public partial class CommandBuffer
    {
        internal IntPtr m_Ptr;
    }

    public enum GraphicsDeviceType
    {
        OpenGLCore = 17,
        Vulkan = 21,
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct ReflectionProbeBlendInfo
    {
        public Object probe;
        public float weight;
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct SphericalHarmonicsL2
    {
        float shr0, shr1, shr2, shr3, shr4, shr5, shr6, shr7, shr8;
        float shg0, shg1, shg2, shg3, shg4, shg5, shg6, shg7, shg8;
        float shb0, shb1, shb2, shb3, shb4, shb5, shb6, shb7, shb8;
    }
}
