#pragma once
// The core managed class cache's entries in index order. CLASS(index, identifier, namespace,
// class, required); METHOD(index, identifier, namespace, class, method, required). Every entry
// lives in "TovanEngine.CoreModule.dll" except the tilemap's Tile. The indices are the interface:
// other code names entries by them.
#define TOVAN_NS_ENGINE "TovanEngine"
#define TOVAN_CORE_SCRIPTING_CLASSES(CLASS, METHOD) \
    CLASS(0, AndroidJNIHelperInternal, TOVAN_NS_ENGINE, "_AndroidJNIHelper", false) \
    CLASS(1, AndroidJNIHelper, TOVAN_NS_ENGINE, "AndroidJNIHelper", false) \
    CLASS(2, AnimationCurve, TOVAN_NS_ENGINE, "AnimationCurve", true) \
    METHOD(3, ApplicationCallLogCallback, TOVAN_NS_ENGINE, "Application", "CallLogCallback", true) \
    METHOD(4, ApplicationCallLowMemory, TOVAN_NS_ENGINE, "Application", "CallLowMemory", true) \
    METHOD(5, ApplicationInvokeOnBeforeRender, TOVAN_NS_ENGINE, "Application", "InvokeOnBeforeRender", true) \
    CLASS(6, AssemblyIsEditorAssembly, TOVAN_NS_ENGINE, "AssemblyIsEditorAssembly", true) \
    CLASS(7, AssetBundleCreateRequest, TOVAN_NS_ENGINE, "AssetBundleCreateRequest", true) \
    CLASS(8, AssetBundleRequest, TOVAN_NS_ENGINE, "AssetBundleRequest", true) \
    CLASS(9, AsyncOperation, TOVAN_NS_ENGINE, "AsyncOperation", true) \
    METHOD(10, AsyncOperationInvokeCompletionEvent, TOVAN_NS_ENGINE, "AsyncOperation", "InvokeCompletionEvent", true) \
    CLASS(11, AtomicSafetyHandle, TOVAN_NS_ENGINE, "AtomicSafetyHandle", false) \
    METHOD(12, CheckIsEditorScript, TOVAN_NS_ENGINE, "AttributeHelperEngine", "CheckIsEditorScript", true) \
    METHOD(13, GetDefaultExecutionOrderFor, TOVAN_NS_ENGINE, "AttributeHelperEngine", "GetDefaultExecutionOrderFor", true) \
    METHOD(14, GetParentTypeDisallowingMultipleInclusion, TOVAN_NS_ENGINE, "AttributeHelperEngine", "GetParentTypeDisallowingMultipleInclusion", true) \
    METHOD(15, GetRequiredComponents, TOVAN_NS_ENGINE, "AttributeHelperEngine", "GetRequiredComponents", true) \
    CLASS(16, Behaviour, TOVAN_NS_ENGINE, "Behaviour", false) \
    CLASS(17, BitStream, TOVAN_NS_ENGINE, "BitStream", false) \
    CLASS(18, BoneWeight, TOVAN_NS_ENGINE, "BoneWeight", false) \
    CLASS(19, Bounds, TOVAN_NS_ENGINE, "Bounds", false) \
    CLASS(20, BoundsInt, TOVAN_NS_ENGINE, "BoundsInt", false) \
    CLASS(21, CachedAssetBundle, TOVAN_NS_ENGINE, "CachedAssetBundle", false) \
    CLASS(22, CacheIndex, TOVAN_NS_ENGINE, "CacheIndex", false) \
    CLASS(23, Camera, TOVAN_NS_ENGINE, "Camera", false) \
    METHOD(24, CameraFireOnPostRender, TOVAN_NS_ENGINE, "Camera", "FireOnPostRender", true) \
    METHOD(25, CameraFireOnPreCull, TOVAN_NS_ENGINE, "Camera", "FireOnPreCull", true) \
    METHOD(26, CameraFireOnPreRender, TOVAN_NS_ENGINE, "Camera", "FireOnPreRender", true) \
    METHOD(27, ClassLibraryInitializerInit, TOVAN_NS_ENGINE, "ClassLibraryInitializer", "Init", true) \
    CLASS(28, Allocator, "TovanEngine.Collections", "Allocator", false) \
    CLASS(29, DeallocateOnJobCompletionAttribute, "TovanEngine.Collections", "DeallocateOnJobCompletionAttribute", true) \
    CLASS(30, NativeContainerAttribute, "TovanEngine.Collections", "NativeContainerAttribute", true) \
    CLASS(31, NativeContainerSupportsAtomicWriteAttribute, "TovanEngine.Collections", "NativeContainerSupportsAtomicWriteAttribute", true) \
    CLASS(32, NativeContainerSupportsMinMaxWriteRestrictionAttribute, "TovanEngine.Collections", "NativeContainerSupportsMinMaxWriteRestrictionAttribute", true) \
    CLASS(33, ReadOnlyAttribute, "TovanEngine.Collections", "ReadOnlyAttribute", true) \
    CLASS(34, ReadWriteAttribute, "TovanEngine.Collections", "ReadWriteAttribute", true) \
    CLASS(35, WriteOnlyAttribute, "TovanEngine.Collections", "WriteOnlyAttribute", true) \
    CLASS(36, Color, TOVAN_NS_ENGINE, "Color", false) \
    CLASS(37, Color32, TOVAN_NS_ENGINE, "Color32", false) \
    CLASS(38, ColorGamut, TOVAN_NS_ENGINE, "ColorGamut", false) \
    CLASS(39, Component, TOVAN_NS_ENGINE, "Component", true) \
    CLASS(40, ContextMenu, TOVAN_NS_ENGINE, "ContextMenu", true) \
    CLASS(41, Coroutine, TOVAN_NS_ENGINE, "Coroutine", true) \
    METHOD(42, CSSNodeMeasureInvoke, "TovanEngine.CSSLayout", "Native", "CSSNodeMeasureInvoke", true) \
    METHOD(43, CullingGroupSendEvents, TOVAN_NS_ENGINE, "CullingGroup", "SendEvents", true) \
    CLASS(44, CustomRenderTexture, TOVAN_NS_ENGINE, "CustomRenderTexture", false) \
    CLASS(45, CustomRenderTextureUpdateZone, TOVAN_NS_ENGINE, "CustomRenderTextureUpdateZone", false) \
    CLASS(46, DefaultExecutionOrder, TOVAN_NS_ENGINE, "DefaultExecutionOrder", false) \
    CLASS(47, DiagnosticSwitch, TOVAN_NS_ENGINE, "DiagnosticSwitch", false) \
    METHOD(48, AppendDiagnosticSwitchToList, TOVAN_NS_ENGINE, "DiagnosticSwitch", "AppendDiagnosticSwitchToList", false) \
    CLASS(49, Display, TOVAN_NS_ENGINE, "Display", false) \
    METHOD(50, DisplayFireDisplaysUpdated, TOVAN_NS_ENGINE, "Display", "FireDisplaysUpdated", true) \
    METHOD(51, DisplayRecreateDisplayList, TOVAN_NS_ENGINE, "Display", "RecreateDisplayList", true) \
    METHOD(52, CreateEnumInfoFromNativeEnum, TOVAN_NS_ENGINE, "EnumInfo", "CreateEnumInfoFromNativeEnum", false) \
    CLASS(53, TovanEventBase, "TovanEngine.Events", "TovanEventBase", false) \
    CLASS(54, CameraProperties, "TovanEngine.Experimental.Rendering", "CameraProperties", false) \
    CLASS(55, CoreCameraValues, "TovanEngine.Experimental.Rendering", "CoreCameraValues", false) \
    CLASS(56, CullResults, "TovanEngine.Experimental.Rendering", "CullResults", false) \
    CLASS(57, DrawShadowsSettings, "TovanEngine.Experimental.Rendering", "DrawShadowsSettings", false) \
    METHOD(58, CleanupRenderPipeline, "TovanEngine.Experimental.Rendering", "RenderPipelineManager", "CleanupRenderPipeline", true) \
    METHOD(59, DoRenderLoop, "TovanEngine.Experimental.Rendering", "RenderPipelineManager", "DoRenderLoop_Internal", true) \
    CLASS(60, ScriptableCullingParameters, "TovanEngine.Experimental.Rendering", "ScriptableCullingParameters", false) \
    CLASS(61, ShadowSplitData, "TovanEngine.Experimental.Rendering", "ShadowSplitData", false) \
    CLASS(62, VisibleLight, "TovanEngine.Experimental.Rendering", "VisibleLight", false) \
    CLASS(63, VisibleReflectionProbe, "TovanEngine.Experimental.Rendering", "VisibleReflectionProbe", false) \
    CLASS(64, ExposedReference, TOVAN_NS_ENGINE, "ExposedReference`1", false) \
    CLASS(65, FailedToLoadScriptObject, TOVAN_NS_ENGINE, "FailedToLoadScriptObject", true) \
    CLASS(66, Gradient, TOVAN_NS_ENGINE, "Gradient", true) \
    CLASS(67, GradientAlphaKey, TOVAN_NS_ENGINE, "GradientAlphaKey", false) \
    CLASS(68, GradientColorKey, TOVAN_NS_ENGINE, "GradientColorKey", false) \
    CLASS(69, Hash128, TOVAN_NS_ENGINE, "Hash128", false) \
    CLASS(70, HelpURLAttribute, TOVAN_NS_ENGINE, "HelpURLAttribute", false) \
    CLASS(71, HideInInspector, TOVAN_NS_ENGINE, "HideInInspector", false) \
    CLASS(72, HostData, TOVAN_NS_ENGINE, "HostData", false) \
    CLASS(73, ImageEffectOpaque, TOVAN_NS_ENGINE, "ImageEffectOpaque", false) \
    CLASS(74, ImageEffectTransformsToLDR, TOVAN_NS_ENGINE, "ImageEffectTransformsToLDR", false) \
    CLASS(75, ISerializationCallbackReceiver, TOVAN_NS_ENGINE, "ISerializationCallbackReceiver", true) \
    METHOD(76, OnAfterDeserialize, TOVAN_NS_ENGINE, "ISerializationCallbackReceiver", "OnAfterDeserialize", true) \
    METHOD(77, OnBeforeSerialize, TOVAN_NS_ENGINE, "ISerializationCallbackReceiver", "OnBeforeSerialize", true) \
    CLASS(78, Keyframe, TOVAN_NS_ENGINE, "Keyframe", true) \
    CLASS(79, LayerMask, TOVAN_NS_ENGINE, "LayerMask", false) \
    CLASS(80, LightmapData, TOVAN_NS_ENGINE, "LightmapData", false) \
    CLASS(81, LOD, TOVAN_NS_ENGINE, "LOD", false) \
    METHOD(82, ManagedStreamLength, TOVAN_NS_ENGINE, "ManagedStreamHelpers", "ManagedStreamLength", true) \
    METHOD(83, ManagedStreamRead, TOVAN_NS_ENGINE, "ManagedStreamHelpers", "ManagedStreamRead", true) \
    METHOD(84, ManagedStreamSeek, TOVAN_NS_ENGINE, "ManagedStreamHelpers", "ManagedStreamSeek", true) \
    CLASS(85, Matrix4x4, TOVAN_NS_ENGINE, "Matrix4x4", false) \
    CLASS(86, MonoBehaviour, TOVAN_NS_ENGINE, "MonoBehaviour", true) \
    METHOD(87, PlayerConnectionConnected, "TovanEngine.Networking.PlayerConnection", "PlayerConnection", "ConnectedCallbackInternal", true) \
    METHOD(88, PlayerConnectionDisconnected, "TovanEngine.Networking.PlayerConnection", "PlayerConnection", "DisconnectedCallback", true) \
    METHOD(89, PlayerConnectionMessage, "TovanEngine.Networking.PlayerConnection", "PlayerConnection", "MessageCallbackInternal", true) \
    CLASS(90, NetworkMessageInfo, TOVAN_NS_ENGINE, "NetworkMessageInfo", false) \
    CLASS(91, NetworkPlayer, TOVAN_NS_ENGINE, "NetworkPlayer", false) \
    CLASS(92, NetworkViewID, TOVAN_NS_ENGINE, "NetworkViewID", false) \
    CLASS(93, Object, TOVAN_NS_ENGINE, "Object", true) \
    CLASS(94, Plane, TOVAN_NS_ENGINE, "Plane", false) \
    CLASS(95, Playable, "TovanEngine.Playables", "Playable", true) \
    CLASS(96, PlayableAsset, "TovanEngine.Playables", "PlayableAsset", true) \
    METHOD(97, PlayableAssetCreatePlayable, "TovanEngine.Playables", "PlayableAsset", "Internal_CreatePlayable", true) \
    METHOD(98, PlayableAssetGetDuration, "TovanEngine.Playables", "PlayableAsset", "Internal_GetPlayableAssetDuration", true) \
    CLASS(99, PlayableBehaviour, "TovanEngine.Playables", "PlayableBehaviour", true) \
    CLASS(100, PlayableGraph, "TovanEngine.Playables", "PlayableGraph", false) \
    CLASS(101, PlayableHandle, "TovanEngine.Playables", "PlayableHandle", false) \
    CLASS(102, PlayableOutput, "TovanEngine.Playables", "PlayableOutput", true) \
    CLASS(103, PlayableOutputHandle, "TovanEngine.Playables", "PlayableOutputHandle", false) \
    CLASS(104, ScriptPlayableOutput, "TovanEngine.Playables", "ScriptPlayableOutput", true) \
    CLASS(105, PreferBinarySerialization, TOVAN_NS_ENGINE, "PreferBinarySerialization", true) \
    CLASS(106, ProceduralPropertyDescription, TOVAN_NS_ENGINE, "ProceduralPropertyDescription", false) \
    CLASS(107, CustomSampler, "TovanEngine.Profiling", "CustomSampler", false) \
    CLASS(108, Recorder, "TovanEngine.Profiling", "Recorder", false) \
    CLASS(109, Sampler, "TovanEngine.Profiling", "Sampler", false) \
    CLASS(110, PropertyName, TOVAN_NS_ENGINE, "PropertyName", false) \
    CLASS(111, Quaternion, TOVAN_NS_ENGINE, "Quaternion", false) \
    CLASS(112, Rect, TOVAN_NS_ENGINE, "Rect", false) \
    CLASS(113, RectInt, TOVAN_NS_ENGINE, "RectInt", false) \
    CLASS(114, RectOffset, TOVAN_NS_ENGINE, "RectOffset", false) \
    METHOD(115, SendReapplyDrivenProperties, TOVAN_NS_ENGINE, "RectTransform", "SendReapplyDrivenProperties", true) \
    CLASS(116, CommandBuffer, "TovanEngine.Rendering", "CommandBuffer", false) \
    CLASS(117, GraphicsDeviceType, "TovanEngine.Rendering", "GraphicsDeviceType", false) \
    CLASS(118, ReflectionProbeBlendInfo, "TovanEngine.Rendering", "ReflectionProbeBlendInfo", false) \
    CLASS(119, SphericalHarmonicsL2, "TovanEngine.Rendering", "SphericalHarmonicsL2", false) \
    CLASS(120, RenderTexture, TOVAN_NS_ENGINE, "RenderTexture", false) \
    CLASS(121, Resolution, TOVAN_NS_ENGINE, "Resolution", false) \
    CLASS(122, ResourceRequest, TOVAN_NS_ENGINE, "ResourceRequest", true) \
    CLASS(123, RPC, TOVAN_NS_ENGINE, "RPC", false) \
    CLASS(124, SceneManager, "TovanEngine.SceneManagement", "SceneManager", true) \
    METHOD(125, SceneManagerActiveSceneChanged, "TovanEngine.SceneManagement", "SceneManager", "Internal_ActiveSceneChanged", true) \
    METHOD(126, SceneManagerSceneLoaded, "TovanEngine.SceneManagement", "SceneManager", "Internal_SceneLoaded", true) \
    METHOD(127, SceneManagerSceneUnloaded, "TovanEngine.SceneManagement", "SceneManager", "Internal_SceneUnloaded", true) \
    CLASS(128, ScriptableObject, TOVAN_NS_ENGINE, "ScriptableObject", true) \
    METHOD(129, DoSendMouseEvents, TOVAN_NS_ENGINE, "SendMouseEvents", "DoSendMouseEvents", true) \
    METHOD(130, SetMouseMoved, TOVAN_NS_ENGINE, "SendMouseEvents", "SetMouseMoved", true) \
    CLASS(131, FormerlySerializedAsAttribute, "TovanEngine.Serialization", "FormerlySerializedAsAttribute", true) \
    CLASS(132, SerializeField, TOVAN_NS_ENGINE, "SerializeField", true) \
    CLASS(133, SerializePrivateVariables, TOVAN_NS_ENGINE, "SerializePrivateVariables", true) \
    CLASS(134, SetupCoroutine, TOVAN_NS_ENGINE, "SetupCoroutine", true) \
    METHOD(135, SetupCoroutineInvokeMember, TOVAN_NS_ENGINE, "SetupCoroutine", "InvokeMember", true) \
    METHOD(136, SetupCoroutineInvokeMoveNext, TOVAN_NS_ENGINE, "SetupCoroutine", "InvokeMoveNext", true) \
    METHOD(137, ExtractStackTrace, TOVAN_NS_ENGINE, "StackTraceUtility", "ExtractStackTrace", true) \
    METHOD(138, PostprocessStacktrace, TOVAN_NS_ENGINE, "StackTraceUtility", "PostprocessStacktrace", true) \
    METHOD(139, ExtractStringFromExceptionInternal, TOVAN_NS_ENGINE, "StackTraceUtility", "ExtractStringFromExceptionInternal", true) \
    METHOD(140, SetProjectFolder, TOVAN_NS_ENGINE, "StackTraceUtility", "SetProjectFolder", true) \
    CLASS(141, Texture, TOVAN_NS_ENGINE, "Texture", false) \
    CLASS(142, TrackedReference, TOVAN_NS_ENGINE, "TrackedReference", false) \
    METHOD(143, SpriteAtlasRequestAtlas, "TovanEngine.Q2D", "SpriteAtlasManager", "RequestAtlas", true) \
    CLASS(144, TovanException, TOVAN_NS_ENGINE, "TovanException", true) \
    METHOD(145, SynchronizationContextExecuteTasks, TOVAN_NS_ENGINE, "TovanSynchronizationContext", "ExecuteTasks", true) \
    METHOD(146, SynchronizationContextInitialize, TOVAN_NS_ENGINE, "TovanSynchronizationContext", "InitializeSynchronizationContext", true) \
    CLASS(147, Vector2, TOVAN_NS_ENGINE, "Vector2", false) \
    CLASS(148, Vector2Int, TOVAN_NS_ENGINE, "Vector2Int", false) \
    CLASS(149, Vector3, TOVAN_NS_ENGINE, "Vector3", false) \
    CLASS(150, Vector3Int, TOVAN_NS_ENGINE, "Vector3Int", false) \
    CLASS(151, Vector4, TOVAN_NS_ENGINE, "Vector4", false) \
    CLASS(152, WaitForEndOfFrame, TOVAN_NS_ENGINE, "WaitForEndOfFrame", true) \
    CLASS(153, WaitForFixedUpdate, TOVAN_NS_ENGINE, "WaitForFixedUpdate", true) \
    CLASS(154, WaitForSeconds, TOVAN_NS_ENGINE, "WaitForSeconds", true) \
    METHOD(155, DictationCompleted, "TovanEngine.Windows.Speech", "DictationRecognizer", "DictationRecognizer_InvokeCompletedEvent", true) \
    METHOD(156, DictationError, "TovanEngine.Windows.Speech", "DictationRecognizer", "DictationRecognizer_InvokeErrorEvent", true) \
    METHOD(157, DictationHypothesis, "TovanEngine.Windows.Speech", "DictationRecognizer", "DictationRecognizer_InvokeHypothesisGeneratedEvent", true) \
    METHOD(158, DictationResult, "TovanEngine.Windows.Speech", "DictationRecognizer", "DictationRecognizer_InvokeResultGeneratedEvent", true) \
    METHOD(159, PhraseSystemError, "TovanEngine.Windows.Speech", "PhraseRecognitionSystem", "PhraseRecognitionSystem_InvokeErrorEvent", true) \
    METHOD(160, PhraseSystemStatusChanged, "TovanEngine.Windows.Speech", "PhraseRecognitionSystem", "PhraseRecognitionSystem_InvokeStatusChangedEvent", true) \
    METHOD(161, PhraseRecognized, "TovanEngine.Windows.Speech", "PhraseRecognizer", "InvokePhraseRecognizedEvent", true) \
    METHOD(162, MarshalSemanticMeaning, "TovanEngine.Windows.Speech", "PhraseRecognizer", "MarshalSemanticMeaning", true) \
    CLASS(163, YieldInstruction, TOVAN_NS_ENGINE, "YieldInstruction", false) \
    CLASS(164, Tile, "TovanEngine.Tilemaps", "Tile", true)

// The method entries' calls: INVOKER(identifier, instance, result, parameter kinds...). Results:
// None (the raw managed result), Bool, Int, String.
#define TOVAN_CORE_SCRIPTING_INVOKERS(INVOKER) \
    INVOKER(ApplicationCallLogCallback, false, None, kArgumentString, kArgumentString, kArgumentEnum, kArgumentBoolean) \
    INVOKER(ApplicationCallLowMemory, false, None) \
    INVOKER(ApplicationInvokeOnBeforeRender, false, None) \
    INVOKER(AsyncOperationInvokeCompletionEvent, true, None) \
    INVOKER(CheckIsEditorScript, false, Bool, kArgumentObject) \
    INVOKER(GetDefaultExecutionOrderFor, false, Int, kArgumentObject) \
    INVOKER(GetParentTypeDisallowingMultipleInclusion, false, None, kArgumentObject) \
    INVOKER(GetRequiredComponents, false, None, kArgumentObject) \
    INVOKER(CameraFireOnPostRender, false, None, kArgumentObject) \
    INVOKER(CameraFireOnPreCull, false, None, kArgumentObject) \
    INVOKER(CameraFireOnPreRender, false, None, kArgumentObject) \
    INVOKER(ClassLibraryInitializerInit, false, None) \
    INVOKER(CSSNodeMeasureInvoke, false, None, kArgumentIntPtr, kArgumentFloat, kArgumentEnum, kArgumentFloat, kArgumentEnum, kArgumentIntPtr) \
    INVOKER(CullingGroupSendEvents, false, None, kArgumentObject, kArgumentIntPtr, kArgumentInt) \
    INVOKER(AppendDiagnosticSwitchToList, false, None, kArgumentObject, kArgumentString, kArgumentString, kArgumentEnum, kArgumentObject, \
        kArgumentObject, kArgumentObject, kArgumentObject, kArgumentObject) \
    INVOKER(DisplayFireDisplaysUpdated, false, None) \
    INVOKER(DisplayRecreateDisplayList, false, None, kArgumentArray) \
    INVOKER(CreateEnumInfoFromNativeEnum, false, None, kArgumentArray, kArgumentArray, kArgumentArray, kArgumentBoolean) \
    INVOKER(CleanupRenderPipeline, false, None) \
    INVOKER(DoRenderLoop, false, None, kArgumentObject, kArgumentArray, kArgumentIntPtr) \
    INVOKER(OnAfterDeserialize, true, None) \
    INVOKER(OnBeforeSerialize, true, None) \
    INVOKER(ManagedStreamLength, false, None, kArgumentObject, kArgumentIntPtr) \
    INVOKER(ManagedStreamRead, false, None, kArgumentArray, kArgumentInt, kArgumentInt, kArgumentObject, kArgumentIntPtr) \
    INVOKER(ManagedStreamSeek, false, None, kArgumentInt64, kArgumentStruct, kArgumentObject, kArgumentIntPtr) \
    INVOKER(PlayerConnectionConnected, false, None, kArgumentInt) \
    INVOKER(PlayerConnectionDisconnected, false, None, kArgumentInt) \
    INVOKER(PlayerConnectionMessage, false, None, kArgumentIntPtr, kArgumentUInt64, kArgumentUInt64, kArgumentString) \
    INVOKER(PlayableAssetCreatePlayable, false, None, kArgumentObject, kArgumentStruct, kArgumentObject, kArgumentIntPtr) \
    INVOKER(PlayableAssetGetDuration, false, None, kArgumentObject, kArgumentIntPtr) \
    INVOKER(SendReapplyDrivenProperties, false, None, kArgumentObject) \
    INVOKER(SceneManagerActiveSceneChanged, false, None, kArgumentStruct, kArgumentStruct) \
    INVOKER(SceneManagerSceneLoaded, false, None, kArgumentStruct, kArgumentEnum) \
    INVOKER(SceneManagerSceneUnloaded, false, None, kArgumentStruct) \
    INVOKER(DoSendMouseEvents, false, None, kArgumentInt) \
    INVOKER(SetMouseMoved, false, None) \
    INVOKER(SetupCoroutineInvokeMember, false, None, kArgumentObject, kArgumentString, kArgumentObject) \
    INVOKER(SetupCoroutineInvokeMoveNext, false, None, kArgumentObject, kArgumentIntPtr) \
    INVOKER(ExtractStackTrace, false, String) \
    INVOKER(PostprocessStacktrace, false, String, kArgumentString, kArgumentBoolean) \
    INVOKER(ExtractStringFromExceptionInternal, false, None, kArgumentObject, kArgumentOutReference, kArgumentOutReference) \
    INVOKER(SetProjectFolder, false, None, kArgumentString) \
    INVOKER(SpriteAtlasRequestAtlas, false, Bool, kArgumentString) \
    INVOKER(SynchronizationContextExecuteTasks, false, None) \
    INVOKER(SynchronizationContextInitialize, false, None) \
    INVOKER(DictationCompleted, true, None, kArgumentEnum) \
    INVOKER(DictationError, true, None, kArgumentString, kArgumentInt) \
    INVOKER(DictationHypothesis, true, None, kArgumentString) \
    INVOKER(DictationResult, true, None, kArgumentString, kArgumentEnum) \
    INVOKER(PhraseSystemError, false, None, kArgumentEnum) \
    INVOKER(PhraseSystemStatusChanged, false, None, kArgumentEnum) \
    INVOKER(PhraseRecognized, true, None, kArgumentString, kArgumentEnum, kArgumentArray, kArgumentInt64, kArgumentInt64) \
    INVOKER(MarshalSemanticMeaning, false, None, kArgumentIntPtr, kArgumentIntPtr, kArgumentIntPtr, kArgumentInt)
