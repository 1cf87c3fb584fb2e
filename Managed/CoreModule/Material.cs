using System.Runtime.CompilerServices;

namespace TovanEngine
{
    [System.Flags]
    public enum MaterialGlobalIlluminationFlags { None = 0, RealtimeEmissive = 1, BakedEmissive = 2, AnyEmissive = 3, EmissiveIsBlack = 4 }

    // A shader with values for its properties, keywords, tags and queue; SetPass applies one of its
    // passes for the immediate draws that follow.
    public partial class Material
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        public Material(string contents) { Internal_CreateWithString(this, contents); }
        public Material(Shader shader) { Internal_CreateWithShader(this, shader); }
        public Material(Material source) { Internal_CreateWithMaterial(this, source); }

        public extern Shader shader { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern int renderQueue { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern MaterialGlobalIlluminationFlags globalIlluminationFlags { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern bool enableInstancing { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern bool doubleSidedGI { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern int passCount { [MethodImpl(kInternal)] get; }

        public Color color { get { return GetColor("_Color"); } set { SetColor("_Color", value); } }
        public Texture mainTexture { get { return GetTexture("_MainTex"); } set { SetTexture("_MainTex", value); } }

        public void SetFloat(string name, float value) { SetFloatImpl(Shader.PropertyToID(name), value); }
        public void SetFloat(int nameID, float value) { SetFloatImpl(nameID, value); }
        public void SetInt(string name, int value) { SetIntImpl(Shader.PropertyToID(name), value); }
        public void SetInt(int nameID, int value) { SetIntImpl(nameID, value); }
        public void SetColor(string name, Color value) { INTERNAL_CALL_SetColorImpl(this, Shader.PropertyToID(name), ref value); }
        public void SetColor(int nameID, Color value) { INTERNAL_CALL_SetColorImpl(this, nameID, ref value); }
        public void SetVector(string name, Vector4 value) { INTERNAL_CALL_SetVectorImpl(this, Shader.PropertyToID(name), ref value); }
        public void SetVector(int nameID, Vector4 value) { INTERNAL_CALL_SetVectorImpl(this, nameID, ref value); }
        public void SetMatrix(string name, Matrix4x4 value) { INTERNAL_CALL_SetMatrixImpl(this, Shader.PropertyToID(name), ref value); }
        public void SetMatrix(int nameID, Matrix4x4 value) { INTERNAL_CALL_SetMatrixImpl(this, nameID, ref value); }
        public void SetTexture(string name, Texture value) { SetTextureImpl(Shader.PropertyToID(name), value); }
        public void SetTexture(int nameID, Texture value) { SetTextureImpl(nameID, value); }
        public float GetFloat(string name) { return GetFloatImpl(Shader.PropertyToID(name)); }
        public float GetFloat(int nameID) { return GetFloatImpl(nameID); }
        public int GetInt(string name) { return GetIntImpl(Shader.PropertyToID(name)); }
        public int GetInt(int nameID) { return GetIntImpl(nameID); }
        public Color GetColor(string name) { return GetColor(Shader.PropertyToID(name)); }
        public Color GetColor(int nameID) { Color c; INTERNAL_CALL_GetColorImpl(this, nameID, out c); return c; }
        public Vector4 GetVector(string name) { return GetVector(Shader.PropertyToID(name)); }
        public Vector4 GetVector(int nameID) { Vector4 v; INTERNAL_CALL_GetVectorImpl(this, nameID, out v); return v; }
        public Matrix4x4 GetMatrix(string name) { return GetMatrix(Shader.PropertyToID(name)); }
        public Matrix4x4 GetMatrix(int nameID) { Matrix4x4 m; INTERNAL_CALL_GetMatrixImpl(this, nameID, out m); return m; }
        public Texture GetTexture(string name) { return GetTextureImpl(Shader.PropertyToID(name)); }
        public Texture GetTexture(int nameID) { return GetTextureImpl(nameID); }
        public bool HasProperty(string name) { return HasProperty(Shader.PropertyToID(name)); }

        public void SetTextureOffset(string name, Vector2 value) { INTERNAL_CALL_SetTextureOffsetImpl(this, Shader.PropertyToID(name), ref value); }
        public void SetTextureOffset(int nameID, Vector2 value) { INTERNAL_CALL_SetTextureOffsetImpl(this, nameID, ref value); }
        public void SetTextureScale(string name, Vector2 value) { INTERNAL_CALL_SetTextureScaleImpl(this, Shader.PropertyToID(name), ref value); }
        public void SetTextureScale(int nameID, Vector2 value) { INTERNAL_CALL_SetTextureScaleImpl(this, nameID, ref value); }
        public Vector2 GetTextureOffset(string name) { return GetTextureOffset(Shader.PropertyToID(name)); }
        public Vector2 GetTextureOffset(int nameID)
        {
            Vector4 st; INTERNAL_CALL_GetTextureScaleAndOffsetImpl(this, nameID, out st);
            Vector2 offset; offset.x = st.z; offset.y = st.w; return offset;
        }
        public Vector2 GetTextureScale(string name) { return GetTextureScale(Shader.PropertyToID(name)); }
        public Vector2 GetTextureScale(int nameID)
        {
            Vector4 st; INTERNAL_CALL_GetTextureScaleAndOffsetImpl(this, nameID, out st);
            Vector2 scale; scale.x = st.x; scale.y = st.y; return scale;
        }

        public string GetTag(string tag, bool searchFallbacks) { return GetTag(tag, searchFallbacks, ""); }

        [MethodImpl(kInternal)] public extern bool HasProperty(int nameID);
        [MethodImpl(kInternal)] public extern void CopyPropertiesFromMaterial(Material mat);
        [MethodImpl(kInternal)] public extern void Lerp(Material start, Material end, float t);
        [MethodImpl(kInternal)] public extern bool IsKeywordEnabled(string keyword);
        public extern string[] shaderKeywords { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        [MethodImpl(kInternal)] public extern void EnableKeyword(string keyword);
        [MethodImpl(kInternal)] public extern void DisableKeyword(string keyword);
        [MethodImpl(kInternal)] public extern string GetPassName(int pass);
        [MethodImpl(kInternal)] public extern int FindPass(string passName);
        [MethodImpl(kInternal)] public extern bool GetShaderPassEnabled(string passName);
        [MethodImpl(kInternal)] public extern void SetShaderPassEnabled(string passName, bool enabled);
        [MethodImpl(kInternal)] public extern void SetOverrideTag(string tag, string val);
        [MethodImpl(kInternal)] public extern string GetTag(string tag, bool searchFallbacks, string defaultValue);
        [MethodImpl(kInternal)] public extern bool SetPass(int pass);

        [MethodImpl(kInternal)] static extern void Internal_CreateWithString(Material mono, string contents);
        [MethodImpl(kInternal)] static extern void Internal_CreateWithShader(Material mono, Shader shader);
        [MethodImpl(kInternal)] static extern void Internal_CreateWithMaterial(Material mono, Material source);
        [MethodImpl(kInternal)] extern void SetFloatImpl(int nameID, float value);
        [MethodImpl(kInternal)] extern void SetIntImpl(int nameID, int value);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_SetColorImpl(Material self, int nameID, ref Color value);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_SetVectorImpl(Material self, int nameID, ref Vector4 value);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_SetMatrixImpl(Material self, int nameID, ref Matrix4x4 value);
        [MethodImpl(kInternal)] extern void SetTextureImpl(int nameID, Texture value);
        [MethodImpl(kInternal)] extern float GetFloatImpl(int nameID);
        [MethodImpl(kInternal)] extern int GetIntImpl(int nameID);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_GetColorImpl(Material self, int nameID, out Color value);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_GetVectorImpl(Material self, int nameID, out Vector4 value);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_GetMatrixImpl(Material self, int nameID, out Matrix4x4 value);
        [MethodImpl(kInternal)] extern Texture GetTextureImpl(int nameID);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_GetTextureScaleAndOffsetImpl(Material self, int nameID, out Vector4 value);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_SetTextureOffsetImpl(Material self, int nameID, ref Vector2 value);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_SetTextureScaleImpl(Material self, int nameID, ref Vector2 value);
    }
}
