// Fields the native side fills are never assigned here.
#pragma warning disable 169, 414, 649, 67

using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

// The managed ends of the engine's calls into its core module, and the classes and attributes the
// engine tests script classes against. Bodies stay as small as their native callers allow.
namespace TovanEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public partial struct Keyframe
    {
        float m_Time;
        float m_Value;
        float m_InTangent;
        float m_OutTangent;
    }

    [AttributeUsage(AttributeTargets.Assembly)]
    public partial class AssemblyIsEditorAssembly : Attribute
    {
    }

    [AttributeUsage(AttributeTargets.Method, AllowMultiple = true)]
    public sealed partial class ContextMenu : Attribute
    {
        public ContextMenu(string itemName) { menuItem = itemName; }
        public readonly string menuItem;
    }

    [AttributeUsage(AttributeTargets.Field)]
    public sealed partial class SerializeField : Attribute
    {
    }

    [AttributeUsage(AttributeTargets.Class)]
    public sealed partial class SerializePrivateVariables : Attribute
    {
    }

    [AttributeUsage(AttributeTargets.Class)]
    public sealed partial class PreferBinarySerialization : Attribute
    {
    }

    public interface ISerializationCallbackReceiver
    {
        void OnBeforeSerialize();
        void OnAfterDeserialize();
    }

    // Stands in for a script whose class could not be loaded.
    internal partial class FailedToLoadScriptObject : Object
    {
    }

    // The engine writes its operation into the first field of the wrapper: sequential, so that the
    // runtime does not put the event's reference before it.
    [StructLayout(LayoutKind.Sequential)]
    public partial class AsyncOperation : YieldInstruction
    {
        internal IntPtr m_Ptr;
        public event Action<AsyncOperation> completed;

        ~AsyncOperation()
        {
            InternalDestroy();
        }

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        extern void InternalDestroy();

        public extern bool isDone
        {
            [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)] get;
        }

        public extern float progress
        {
            [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)] get;
        }

        public extern int priority
        {
            [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)] get;
            [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)] set;
        }

        public extern bool allowSceneActivation
        {
            [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)] get;
            [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)] set;
        }

        void InvokeCompletionEvent()
        {
            if (completed != null)
                completed(this);
        }
    }

    public partial class ResourceRequest : AsyncOperation
    {
    }

    public partial class AssetBundleRequest : AsyncOperation
    {
    }

    public partial class AssetBundleCreateRequest : AsyncOperation
    {
    }

    public sealed partial class Camera : Behaviour
    {
        static void FireOnPreCull(Camera camera) {}
        static void FireOnPreRender(Camera camera) {}
        static void FireOnPostRender(Camera camera) {}
    }

    public partial class Display
    {
        static void FireDisplaysUpdated() {}

        // The player hands over one handle per display it found once the graphics device exists.
        static void RecreateDisplayList(IntPtr[] nativeDisplay)
        {
            if (nativeDisplay == null || nativeDisplay.Length == 0)
                return;
            displays = new Display[nativeDisplay.Length];
            for (int i = 0; i < nativeDisplay.Length; ++i)
                displays[i] = new Display(nativeDisplay[i]);
            s_MainDisplay = displays[0];
        }
    }

    public sealed partial class RectTransform : Transform
    {
        static void SendReapplyDrivenProperties(RectTransform driven) {}
    }
}

namespace TovanEngine.Collections
{
    [AttributeUsage(AttributeTargets.Field)]
    public sealed partial class DeallocateOnJobCompletionAttribute : Attribute {}
    [AttributeUsage(AttributeTargets.Struct)]
    public sealed partial class NativeContainerAttribute : Attribute {}
    [AttributeUsage(AttributeTargets.Struct)]
    public sealed partial class NativeContainerSupportsAtomicWriteAttribute : Attribute {}
    [AttributeUsage(AttributeTargets.Struct)]
    public sealed partial class NativeContainerSupportsMinMaxWriteRestrictionAttribute : Attribute {}
    [AttributeUsage(AttributeTargets.Field)]
    public sealed partial class ReadOnlyAttribute : Attribute {}
    [AttributeUsage(AttributeTargets.Field)]
    public sealed partial class ReadWriteAttribute : Attribute {}
    [AttributeUsage(AttributeTargets.Field)]
    public sealed partial class WriteOnlyAttribute : Attribute {}
}

namespace TovanEngine.Serialization
{
    [AttributeUsage(AttributeTargets.Field, AllowMultiple = true)]
    public partial class FormerlySerializedAsAttribute : Attribute
    {
        public FormerlySerializedAsAttribute(string oldName) { this.oldName = oldName; }
        public string oldName { get; private set; }
    }
}

namespace TovanEngine.Networking.PlayerConnection
{
    public partial class PlayerConnection
    {
        static void ConnectedCallbackInternal(int playerId) {}
        static void DisconnectedCallback(int playerId) {}
        static void MessageCallbackInternal(IntPtr data, ulong size, ulong guid, string messageId) {}
    }
}

namespace TovanEngine.Playables
{
    [StructLayout(LayoutKind.Sequential)]
    public partial struct PlayableHandle
    {
        internal IntPtr m_Handle;
        internal int m_Version;
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct PlayableGraph
    {
        internal IntPtr m_Handle;
        internal int m_Version;
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Playable
    {
        PlayableHandle m_Handle;
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct PlayableOutput
    {
        PlayableOutputHandle m_Handle;
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct ScriptPlayableOutput
    {
        PlayableOutputHandle m_Handle;
    }

    public abstract partial class PlayableBehaviour
    {
    }

    public abstract partial class PlayableAsset : ScriptableObject
    {
    }
}

namespace TovanEngine.SceneManagement
{
    [StructLayout(LayoutKind.Sequential)]
    public partial struct Scene
    {
        internal int m_Handle;
    }

    public enum LoadSceneMode
    {
        Single = 0,
        Additive = 1,
    }

    public partial class SceneManager
    {
        static void Internal_SceneLoaded(Scene scene, LoadSceneMode mode) {}
        static void Internal_SceneUnloaded(Scene scene) {}
        static void Internal_ActiveSceneChanged(Scene previousActiveScene, Scene newActiveScene) {}
    }
}

namespace TovanEngine.Windows.Speech
{
    public enum ConfidenceLevel
    {
        High = 0,
    }

    public enum DictationCompletionCause
    {
        Complete = 0,
    }

    public enum SpeechSystemStatus
    {
        Stopped = 0,
    }

    public enum SpeechError
    {
        NoError = 0,
    }

    public partial struct SemanticMeaning
    {
        public string key;
        public string[] values;
    }

    public sealed partial class DictationRecognizer
    {
        void DictationRecognizer_InvokeCompletedEvent(DictationCompletionCause cause) {}
        void DictationRecognizer_InvokeErrorEvent(string error, int hresult) {}
        void DictationRecognizer_InvokeHypothesisGeneratedEvent(string keyword) {}
        void DictationRecognizer_InvokeResultGeneratedEvent(string keyword, ConfidenceLevel minimumConfidence) {}
    }

    public static partial class PhraseRecognitionSystem
    {
        static void PhraseRecognitionSystem_InvokeErrorEvent(SpeechError errorCode) {}
        static void PhraseRecognitionSystem_InvokeStatusChangedEvent(SpeechSystemStatus status) {}
    }

    public abstract partial class PhraseRecognizer
    {
        void InvokePhraseRecognizedEvent(string text, ConfidenceLevel confidence, SemanticMeaning[] semanticMeanings, long phraseStartFileTime,
            long phraseDurationTicks) {}

        static SemanticMeaning[] MarshalSemanticMeaning(IntPtr keys, IntPtr values, IntPtr valueSizes, int valueCount)
        {
            return new SemanticMeaning[0];
        }
    }
}
