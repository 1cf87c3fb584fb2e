using System.Collections.Generic;
using System.Runtime.CompilerServices;
using TovanEngine.Playables;

namespace TovanEngine.Animations
{
    // A controller in a script's own graph, driven like an Animator through its handle.
    public partial struct AnimatorControllerPlayable
    {
        public static AnimatorControllerPlayable Create(PlayableGraph graph, RuntimeAnimatorController controller)
        {
            AnimatorControllerPlayable playable = new AnimatorControllerPlayable();
            INTERNAL_CALL_CreateHandleInternal(ref graph, controller, out playable.m_Handle);
            return playable;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int StringToHash(string name);

        public void SetFloat(string name, float value) { INTERNAL_CALL_SetFloatString(ref m_Handle, name, value); }
        public void SetFloat(int id, float value) { INTERNAL_CALL_SetFloatID(ref m_Handle, id, value); }
        public float GetFloat(string name) { return INTERNAL_CALL_GetFloatString(ref m_Handle, name); }
        public float GetFloat(int id) { return INTERNAL_CALL_GetFloatID(ref m_Handle, id); }
        public void SetInteger(string name, int value) { INTERNAL_CALL_SetIntegerString(ref m_Handle, name, value); }
        public void SetInteger(int id, int value) { INTERNAL_CALL_SetIntegerID(ref m_Handle, id, value); }
        public int GetInteger(string name) { return INTERNAL_CALL_GetIntegerString(ref m_Handle, name); }
        public int GetInteger(int id) { return INTERNAL_CALL_GetIntegerID(ref m_Handle, id); }
        public void SetBool(string name, bool value) { INTERNAL_CALL_SetBoolString(ref m_Handle, name, value); }
        public void SetBool(int id, bool value) { INTERNAL_CALL_SetBoolID(ref m_Handle, id, value); }
        public bool GetBool(string name) { return INTERNAL_CALL_GetBoolString(ref m_Handle, name); }
        public bool GetBool(int id) { return INTERNAL_CALL_GetBoolID(ref m_Handle, id); }
        public void SetTrigger(string name) { INTERNAL_CALL_SetTriggerString(ref m_Handle, name); }
        public void SetTrigger(int id) { INTERNAL_CALL_SetTriggerID(ref m_Handle, id); }
        public void ResetTrigger(string name) { INTERNAL_CALL_ResetTriggerString(ref m_Handle, name); }
        public void ResetTrigger(int id) { INTERNAL_CALL_ResetTriggerID(ref m_Handle, id); }
        public bool IsParameterControlledByCurve(string name) { return INTERNAL_CALL_IsParameterControlledByCurveString(ref m_Handle, name); }
        public bool IsParameterControlledByCurve(int id) { return INTERNAL_CALL_IsParameterControlledByCurveID(ref m_Handle, id); }

        public RuntimeAnimatorController GetAnimatorController() { return INTERNAL_CALL_GetAnimatorControllerInternal(ref m_Handle); }
        public int GetLayerCount() { return INTERNAL_CALL_GetLayerCountInternal(ref m_Handle); }
        public string GetLayerName(int layerIndex) { return INTERNAL_CALL_GetLayerNameInternal(ref m_Handle, layerIndex); }
        public int GetLayerIndex(string layerName) { return INTERNAL_CALL_GetLayerIndexInternal(ref m_Handle, layerName); }
        public float GetLayerWeight(int layerIndex) { return INTERNAL_CALL_GetLayerWeightInternal(ref m_Handle, layerIndex); }
        public void SetLayerWeight(int layerIndex, float weight) { INTERNAL_CALL_SetLayerWeightInternal(ref m_Handle, layerIndex, weight); }
        public AnimatorStateInfo GetCurrentAnimatorStateInfo(int layerIndex) { return INTERNAL_CALL_GetCurrentAnimatorStateInfoInternal(ref m_Handle, layerIndex); }
        public AnimatorStateInfo GetNextAnimatorStateInfo(int layerIndex) { return INTERNAL_CALL_GetNextAnimatorStateInfoInternal(ref m_Handle, layerIndex); }
        public AnimatorTransitionInfo GetAnimatorTransitionInfo(int layerIndex) { return INTERNAL_CALL_GetAnimatorTransitionInfoInternal(ref m_Handle, layerIndex); }
        public bool IsInTransition(int layerIndex) { return INTERNAL_CALL_IsInTransitionInternal(ref m_Handle, layerIndex); }
        public bool HasState(int layerIndex, int stateID) { return INTERNAL_CALL_HasStateInternal(ref m_Handle, layerIndex, stateID); }
        public int GetCurrentAnimatorClipInfoCount(int layerIndex) { return INTERNAL_CALL_GetAnimatorClipInfoCountInternal(ref m_Handle, layerIndex, true); }
        public int GetNextAnimatorClipInfoCount(int layerIndex) { return INTERNAL_CALL_GetAnimatorClipInfoCountInternal(ref m_Handle, layerIndex, false); }
        public AnimatorClipInfo[] GetCurrentAnimatorClipInfo(int layerIndex) { return INTERNAL_CALL_GetCurrentAnimatorClipInfoInternal(ref m_Handle, layerIndex); }
        public AnimatorClipInfo[] GetNextAnimatorClipInfo(int layerIndex) { return INTERNAL_CALL_GetNextAnimatorClipInfoInternal(ref m_Handle, layerIndex); }
        public void GetCurrentAnimatorClipInfo(int layerIndex, List<AnimatorClipInfo> clips) { INTERNAL_CALL_GetAnimatorClipInfoInternal(ref m_Handle, layerIndex, true, clips); }
        public void GetNextAnimatorClipInfo(int layerIndex, List<AnimatorClipInfo> clips) { INTERNAL_CALL_GetAnimatorClipInfoInternal(ref m_Handle, layerIndex, false, clips); }
        public AnimatorControllerParameter[] parameters { get { return INTERNAL_CALL_GetParametersArrayInternal(ref m_Handle); } }
        public int parameterCount { get { return INTERNAL_CALL_GetParameterCountInternal(ref m_Handle); } }
        internal string ResolveHash(int hash) { return INTERNAL_CALL_ResolveHashInternal(ref m_Handle, hash); }
        public void Play(int stateNameHash, int layer = -1, float normalizedTime = float.NegativeInfinity) { INTERNAL_CALL_PlayInternal(ref m_Handle, stateNameHash, layer, normalizedTime); }
        public void CrossFade(int stateNameHash, float transitionDuration, int layer = -1, float normalizedTime = float.NegativeInfinity)
        {
            INTERNAL_CALL_CrossFadeInternal(ref m_Handle, stateNameHash, layer, transitionDuration, normalizedTime);
        }
        public void PlayInFixedTime(int stateNameHash, int layer = -1, float fixedTime = float.NegativeInfinity) { INTERNAL_CALL_PlayInFixedTimeInternal(ref m_Handle, stateNameHash, layer, fixedTime); }
        public void CrossFadeInFixedTime(int stateNameHash, float transitionDuration, int layer = -1, float fixedTime = 0.0f)
        {
            INTERNAL_CALL_CrossFadeInFixedTimeInternal(ref m_Handle, stateNameHash, layer, transitionDuration, fixedTime);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetFloatString(ref PlayableHandle handle, string name, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetFloatID(ref PlayableHandle handle, int id, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float INTERNAL_CALL_GetFloatString(ref PlayableHandle handle, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float INTERNAL_CALL_GetFloatID(ref PlayableHandle handle, int id);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetIntegerString(ref PlayableHandle handle, string name, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetIntegerID(ref PlayableHandle handle, int id, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_GetIntegerString(ref PlayableHandle handle, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_GetIntegerID(ref PlayableHandle handle, int id);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetBoolString(ref PlayableHandle handle, string name, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetBoolID(ref PlayableHandle handle, int id, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_GetBoolString(ref PlayableHandle handle, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_GetBoolID(ref PlayableHandle handle, int id);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetTriggerString(ref PlayableHandle handle, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetTriggerID(ref PlayableHandle handle, int id);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ResetTriggerString(ref PlayableHandle handle, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ResetTriggerID(ref PlayableHandle handle, int id);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_IsParameterControlledByCurveString(ref PlayableHandle handle, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_IsParameterControlledByCurveID(ref PlayableHandle handle, int id);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_CreateHandleInternal(ref PlayableGraph graph, RuntimeAnimatorController controller, out PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern RuntimeAnimatorController INTERNAL_CALL_GetAnimatorControllerInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_GetLayerCountInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string INTERNAL_CALL_GetLayerNameInternal(ref PlayableHandle handle, int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_GetLayerIndexInternal(ref PlayableHandle handle, string layerName);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float INTERNAL_CALL_GetLayerWeightInternal(ref PlayableHandle handle, int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetLayerWeightInternal(ref PlayableHandle handle, int layerIndex, float weight);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern AnimatorStateInfo INTERNAL_CALL_GetCurrentAnimatorStateInfoInternal(ref PlayableHandle handle, int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern AnimatorStateInfo INTERNAL_CALL_GetNextAnimatorStateInfoInternal(ref PlayableHandle handle, int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern AnimatorTransitionInfo INTERNAL_CALL_GetAnimatorTransitionInfoInternal(ref PlayableHandle handle, int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_IsInTransitionInternal(ref PlayableHandle handle, int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_HasStateInternal(ref PlayableHandle handle, int layerIndex, int stateID);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_GetAnimatorClipInfoCountInternal(ref PlayableHandle handle, int layerIndex, bool current);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern AnimatorClipInfo[] INTERNAL_CALL_GetCurrentAnimatorClipInfoInternal(ref PlayableHandle handle, int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern AnimatorClipInfo[] INTERNAL_CALL_GetNextAnimatorClipInfoInternal(ref PlayableHandle handle, int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetAnimatorClipInfoInternal(ref PlayableHandle handle, int layerIndex, bool isCurrent, List<AnimatorClipInfo> clips);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_GetParameterCountInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern AnimatorControllerParameter[] INTERNAL_CALL_GetParametersArrayInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string INTERNAL_CALL_ResolveHashInternal(ref PlayableHandle handle, int hash);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_PlayInternal(ref PlayableHandle handle, int stateNameHash, int layer, float normalizedTime);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_CrossFadeInternal(ref PlayableHandle handle, int stateNameHash, int layer, float transitionDuration, float normalizedTime);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_PlayInFixedTimeInternal(ref PlayableHandle handle, int stateNameHash, int layer, float fixedTime);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_CrossFadeInFixedTimeInternal(ref PlayableHandle handle, int stateNameHash, int layer, float transitionDuration, float fixedTime);
    }
}
