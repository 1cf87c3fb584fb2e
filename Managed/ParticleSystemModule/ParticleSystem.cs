// The particle system's script class: its play-state calls, particle copies and emission, the
// module values and the value records they exchange. The property and module calls generated
// from the native call tables are in the generated part of this class.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace TovanEngine
{
    public enum ParticleSystemStopBehavior { StopEmittingAndClear = 0, StopEmitting = 1 }

    public enum ParticleSystemCurveMode { Constant = 0, Curve = 1, TwoCurves = 2, TwoConstants = 3 }

    public enum ParticleSystemGradientMode { Color = 0, Gradient = 1, TwoColors = 2, TwoGradients = 3, RandomColor = 4 }

    public enum ParticleSystemVertexStream
    {
        Position, Normal, Tangent, Color, UV, UV2, UV3, UV4, AnimBlend, AnimFrame, Center, VertexID,
        SizeX, SizeXY, SizeXYZ, Rotation, Rotation3D, RotationSpeed, RotationSpeed3D, Velocity, Speed,
        AgePercent, InvStartLifetime, StableRandomX, StableRandomXY, StableRandomXYZ, StableRandomXYZW,
        VaryingRandomX, VaryingRandomXY, VaryingRandomXYZ, VaryingRandomXYZW, Custom1X, Custom1XY,
        Custom1XYZ, Custom1XYZW, Custom2X, Custom2XY, Custom2XYZ, Custom2XYZW, NoiseSumX, NoiseSumXY,
        NoiseSumXYZ, NoiseImpulseX, NoiseImpulseXY, NoiseImpulseXYZ
    }

    // One collision of a particle: where, the surface normal, the particle's velocity and the
    // collider's instance id.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct ParticleCollisionEvent
    {
        internal Vector3 m_Intersection;
        internal Vector3 m_Normal;
        internal Vector3 m_Velocity;
        internal int m_ColliderInstanceID;
        public Vector3 intersection { get { return m_Intersection; } }
        public Vector3 normal { get { return m_Normal; } }
        public Vector3 velocity { get { return m_Velocity; } }
    }

    public sealed partial class ParticleSystem : Component
    {
        // Thirty four-byte fields, exchanged with the particle buffer as they are.
        [StructLayout(LayoutKind.Sequential)]
        public partial struct Particle
        {
            internal Vector3 m_Position;
            internal Vector3 m_Velocity;
            internal Vector3 m_AnimatedVelocity;
            internal Vector3 m_InitialVelocity;
            internal Vector3 m_AxisOfRotation;
            internal Vector3 m_Rotation;
            internal Vector3 m_AngularVelocity;
            internal Vector3 m_StartSize;
            internal Color32 m_StartColor;
            internal uint m_RandomSeed;
            internal float m_Lifetime;
            internal float m_StartLifetime;
            internal float m_EmitAccumulator0;
            internal float m_EmitAccumulator1;

            public Vector3 position { get { return m_Position; } set { m_Position = value; } }
            public Vector3 velocity { get { return m_Velocity; } set { m_Velocity = value; } }
            public Vector3 startSize3D { get { return m_StartSize; } set { m_StartSize = value; } }
            public float startSize { get { return m_StartSize.x; } set { m_StartSize = new Vector3 { x = value, y = value, z = value }; } }
            public Color32 startColor { get { return m_StartColor; } set { m_StartColor = value; } }
            public uint randomSeed { get { return m_RandomSeed; } set { m_RandomSeed = value; } }
            public float remainingLifetime { get { return m_Lifetime; } set { m_Lifetime = value; } }
            public float startLifetime { get { return m_StartLifetime; } set { m_StartLifetime = value; } }

            public float GetCurrentSize(ParticleSystem system) { return GetCurrentSize(system, ref this); }
            public Vector3 GetCurrentSize3D(ParticleSystem system) { Vector3 v; INTERNAL_CALL_GetCurrentSize3D(system, ref this, out v); return v; }
            public Color32 GetCurrentColor(ParticleSystem system) { Color32 c; INTERNAL_CALL_GetCurrentColor(system, ref this, out c); return c; }

            [MethodImpl(MethodImplOptions.InternalCall)] extern static float GetCurrentSize(ParticleSystem system, ref Particle particle);
            [MethodImpl(MethodImplOptions.InternalCall)] extern static void INTERNAL_CALL_GetCurrentSize3D(ParticleSystem system, ref Particle particle, out Vector3 value);
            [MethodImpl(MethodImplOptions.InternalCall)] extern static void INTERNAL_CALL_GetCurrentColor(ParticleSystem system, ref Particle particle, out Color32 value);
        }

        // A number that is a constant, a curve, two curves or two constants; curves are scaled by
        // the multiplier.
        [StructLayout(LayoutKind.Sequential)]
        public struct MinMaxCurve
        {
            internal ParticleSystemCurveMode m_Mode;
            internal float m_CurveMultiplier;
            internal AnimationCurve m_CurveMin;
            internal AnimationCurve m_CurveMax;
            internal float m_ConstantMin;
            internal float m_ConstantMax;

            public MinMaxCurve(float constant) : this() { m_Mode = ParticleSystemCurveMode.Constant; m_ConstantMax = constant; }
            public MinMaxCurve(float multiplier, AnimationCurve curve) : this() { m_Mode = ParticleSystemCurveMode.Curve; m_CurveMultiplier = multiplier; m_CurveMax = curve; }
            public MinMaxCurve(float min, float max) : this() { m_Mode = ParticleSystemCurveMode.TwoConstants; m_ConstantMin = min; m_ConstantMax = max; }

            public ParticleSystemCurveMode mode { get { return m_Mode; } set { m_Mode = value; } }
            public float curveMultiplier { get { return m_CurveMultiplier; } set { m_CurveMultiplier = value; } }
            public AnimationCurve curveMax { get { return m_CurveMax; } set { m_CurveMax = value; } }
            public AnimationCurve curveMin { get { return m_CurveMin; } set { m_CurveMin = value; } }
            public float constantMax { get { return m_ConstantMax; } set { m_ConstantMax = value; } }
            public float constantMin { get { return m_ConstantMin; } set { m_ConstantMin = value; } }
            public float constant { get { return m_ConstantMax; } set { m_ConstantMax = value; } }
            public AnimationCurve curve { get { return m_CurveMax; } set { m_CurveMax = value; } }

            public static implicit operator MinMaxCurve(float constant) { return new MinMaxCurve(constant); }
        }

        // A colour that is one colour, a gradient, two colours, two gradients or a random colour
        // of a gradient.
        [StructLayout(LayoutKind.Sequential)]
        public struct MinMaxGradient
        {
            internal ParticleSystemGradientMode m_Mode;
            internal Gradient m_GradientMin;
            internal Gradient m_GradientMax;
            internal Color m_ColorMin;
            internal Color m_ColorMax;

            public MinMaxGradient(Color color) : this() { m_Mode = ParticleSystemGradientMode.Color; m_ColorMax = color; }
            public MinMaxGradient(Gradient gradient) : this() { m_Mode = ParticleSystemGradientMode.Gradient; m_GradientMax = gradient; }

            public ParticleSystemGradientMode mode { get { return m_Mode; } set { m_Mode = value; } }
            public Gradient gradientMax { get { return m_GradientMax; } set { m_GradientMax = value; } }
            public Gradient gradientMin { get { return m_GradientMin; } set { m_GradientMin = value; } }
            public Color colorMax { get { return m_ColorMax; } set { m_ColorMax = value; } }
            public Color colorMin { get { return m_ColorMin; } set { m_ColorMin = value; } }
            public Color color { get { return m_ColorMax; } set { m_ColorMax = value; } }
            public Gradient gradient { get { return m_GradientMax; } set { m_GradientMax = value; } }
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct Burst
        {
            internal float m_Time;
            internal MinMaxCurve m_Count;
            internal int m_RepeatCount;
            internal float m_RepeatInterval;

            public Burst(float time, short count) : this() { m_Time = time; m_Count = new MinMaxCurve(count); m_RepeatInterval = 0.01f; }
            public float time { get { return m_Time; } set { m_Time = value; } }
            public MinMaxCurve count { get { return m_Count; } set { m_Count = value; } }
            public int cycleCount { get { return m_RepeatCount + 1; } set { m_RepeatCount = value - 1; } }
            public float repeatInterval { get { return m_RepeatInterval; } set { m_RepeatInterval = value; } }
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct EmitParams
        {
            internal Particle m_Particle;
            internal bool m_PositionSet;
            internal bool m_VelocitySet;
            internal bool m_AxisOfRotationSet;
            internal bool m_RotationSet;
            internal bool m_AngularVelocitySet;
            internal bool m_StartSizeSet;
            internal bool m_StartColorSet;
            internal bool m_RandomSeedSet;
            internal bool m_StartLifetimeSet;
            internal bool m_ApplyShapeToPosition;

            public Vector3 position { set { m_Particle.position = value; m_PositionSet = true; } }
            public float startLifetime { set { m_Particle.startLifetime = value; m_Particle.remainingLifetime = value; m_StartLifetimeSet = true; } }
            public bool applyShapeToPosition { get { return m_ApplyShapeToPosition; } set { m_ApplyShapeToPosition = value; } }
        }

        public partial struct MainModule
        {
            internal ParticleSystem m_ParticleSystem;
            internal MainModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public float duration { get { return GetDuration(m_ParticleSystem); } set { SetDuration(m_ParticleSystem, value); } }
            public bool loop { get { return GetLoop(m_ParticleSystem); } set { SetLoop(m_ParticleSystem, value); } }
            public bool prewarm { get { return GetPrewarm(m_ParticleSystem); } set { SetPrewarm(m_ParticleSystem, value); } }
            public MinMaxCurve startSize { get { MinMaxCurve c = new MinMaxCurve(); GetStartSizeX(m_ParticleSystem, ref c); return c; } set { SetStartSizeX(m_ParticleSystem, ref value); } }
            public float startSizeMultiplier { get { return GetStartSizeXMultiplier(m_ParticleSystem); } set { SetStartSizeXMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve startSpeed { get { MinMaxCurve c = new MinMaxCurve(); GetStartSpeed(m_ParticleSystem, ref c); return c; } set { SetStartSpeed(m_ParticleSystem, ref value); } }
            public MinMaxGradient startColor { get { MinMaxGradient g = new MinMaxGradient(); GetStartColor(m_ParticleSystem, ref g); return g; } set { SetStartColor(m_ParticleSystem, ref value); } }
            public float simulationSpeed { get { return GetSimulationSpeed(m_ParticleSystem); } set { SetSimulationSpeed(m_ParticleSystem, value); } }
            public bool playOnAwake { get { return GetPlayOnAwake(m_ParticleSystem); } set { SetPlayOnAwake(m_ParticleSystem, value); } }
            public int maxParticles { get { return GetMaxParticles(m_ParticleSystem); } set { SetMaxParticles(m_ParticleSystem, value); } }
        }

        public partial struct EmissionModule
        {
            internal ParticleSystem m_ParticleSystem;
            internal EmissionModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public int burstCount { get { return GetBurstCount(m_ParticleSystem); } set { SetBurstCount(m_ParticleSystem, value); } }
            public MinMaxCurve rateOverTime { get { MinMaxCurve c = new MinMaxCurve(); GetRateOverTime(m_ParticleSystem, ref c); return c; } set { SetRateOverTime(m_ParticleSystem, ref value); } }
            public Burst GetBurst(int index) { Burst b; INTERNAL_CALL_GetBurst(m_ParticleSystem, index, out b); return b; }
            public void SetBurst(int index, Burst burst) { INTERNAL_CALL_SetBurst(m_ParticleSystem, index, ref burst); }

            [MethodImpl(MethodImplOptions.InternalCall)] extern static void INTERNAL_CALL_GetBurst(ParticleSystem system, int index, out Burst burst);
            [MethodImpl(MethodImplOptions.InternalCall)] extern static void INTERNAL_CALL_SetBurst(ParticleSystem system, int index, ref Burst burst);
        }

        public partial struct ShapeModule
        {
            internal ParticleSystem m_ParticleSystem;
            internal ShapeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public float radius { get { return GetRadius(m_ParticleSystem); } set { SetRadius(m_ParticleSystem, value); } }
            public Vector3 position { get { Vector3 v; INTERNAL_CALL_GetPosition(m_ParticleSystem, out v); return v; } set { INTERNAL_CALL_SetPosition(m_ParticleSystem, ref value); } }
            public Mesh mesh { get { return GetMesh(m_ParticleSystem); } set { SetMesh(m_ParticleSystem, value); } }
        }

        public MainModule main { get { return new MainModule(this); } }
        public EmissionModule emission { get { return new EmissionModule(this); } }
        public ShapeModule shape { get { return new ShapeModule(this); } }

        public void Play() { Play(true); }
        public void Stop() { Stop(true, ParticleSystemStopBehavior.StopEmitting); }
        public void Emit(int count) { INTERNAL_CALL_Emit(this, count); }
        public void Emit(EmitParams emitParams, int count) { Internal_Emit(ref emitParams, count); }
        public void SetCustomParticleData(List<Vector4> customData, int streamIndex) { SetCustomParticleDataInternal(customData, streamIndex); }
        public int GetCustomParticleData(List<Vector4> customData, int streamIndex) { return GetCustomParticleDataInternal(customData, streamIndex); }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Play(bool withChildren);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Pause(bool withChildren);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Stop(bool withChildren, ParticleSystemStopBehavior stopBehavior);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Clear(bool withChildren);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsAlive(bool withChildren);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Simulate(float t, bool withChildren, bool restart, bool fixedTimeStep);
        public extern float playbackSpeed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetParticles(Particle[] particles, int size);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetParticles(Particle[] particles);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCustomParticleDataInternal(object customData, int streamIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetCustomParticleDataInternal(object customData, int streamIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] extern static void INTERNAL_CALL_Emit(ParticleSystem self, int count);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_EmitOld(ref Particle particle);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_Emit(ref EmitParams emitParams, int count);
    }
}
