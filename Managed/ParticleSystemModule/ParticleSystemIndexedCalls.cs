// The module calls that take an index or otherwise do not fit one property row: custom data
// streams, trigger colliders, sub-emitter entries, collision planes, texture-sheet sprites and the
// trail's texture mode; the renderer's meshes, trail material and vertex streams; and the queries
// of collision events and trigger particles.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace TovanEngine
{
    public enum ParticleSystemSubEmitterType { Birth = 0, Collision = 1, Death = 2 }

    public enum ParticleSystemTriggerEventType { Inside = 0, Outside = 1, Enter = 2, Exit = 3 }

    public sealed partial class ParticleSystem
    {
        public partial struct CustomDataModule
        {
            public int GetMode(int stream) { return GetMode(m_ParticleSystem, stream); }
            public void SetMode(int stream, int mode) { SetMode(m_ParticleSystem, stream, mode); }
            public int GetVectorComponentCount(int stream) { return GetVectorComponentCount(m_ParticleSystem, stream); }
            public void SetVectorComponentCount(int stream, int count) { SetVectorComponentCount(m_ParticleSystem, stream, count); }
            public MinMaxCurve GetVector(int stream, int component) { MinMaxCurve c = new MinMaxCurve(); GetVector(m_ParticleSystem, stream, component, ref c); return c; }
            public void SetVector(int stream, int component, MinMaxCurve curve) { SetVector(m_ParticleSystem, stream, component, ref curve); }
            public MinMaxGradient GetColor(int stream) { MinMaxGradient g = new MinMaxGradient(); GetColor(m_ParticleSystem, stream, ref g); return g; }
            public void SetColor(int stream, MinMaxGradient gradient) { SetColor(m_ParticleSystem, stream, ref gradient); }

            [MethodImpl(MethodImplOptions.InternalCall)] extern static void SetMode(ParticleSystem system, int stream, int mode);
            [MethodImpl(MethodImplOptions.InternalCall)] extern static int GetMode(ParticleSystem system, int stream);
            [MethodImpl(MethodImplOptions.InternalCall)] extern static void SetVectorComponentCount(ParticleSystem system, int stream, int count);
            [MethodImpl(MethodImplOptions.InternalCall)] extern static int GetVectorComponentCount(ParticleSystem system, int stream);
            [MethodImpl(MethodImplOptions.InternalCall)] extern static void SetVector(ParticleSystem system, int stream, int component, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] extern static void GetVector(ParticleSystem system, int stream, int component, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] extern static void SetColor(ParticleSystem system, int stream, ref MinMaxGradient gradient);
            [MethodImpl(MethodImplOptions.InternalCall)] extern static void GetColor(ParticleSystem system, int stream, ref MinMaxGradient gradient);
        }

        public partial struct TriggerModule
        {
            public int maxColliderCount { get { return GetMaxColliderCount(); } }
            public Component GetCollider(int index) { return GetCollider(m_ParticleSystem, index); }
            public void SetCollider(int index, Component collider) { SetCollider(m_ParticleSystem, index, collider); }

            [MethodImpl(MethodImplOptions.InternalCall)] extern static void SetCollider(ParticleSystem system, int index, Component collider);
            [MethodImpl(MethodImplOptions.InternalCall)] extern static Component GetCollider(ParticleSystem system, int index);
            [MethodImpl(MethodImplOptions.InternalCall)] extern static int GetMaxColliderCount();
        }

        public partial struct SubEmittersModule
        {
            public int subEmittersCount { get { return GetSubEmittersCount(m_ParticleSystem); } }
            public ParticleSystem GetSubEmitterSystem(int index) { return GetSubEmitterSystem(m_ParticleSystem, index); }
            public int GetSubEmitterType(int index) { return GetSubEmitterType(m_ParticleSystem, index); }
            public int GetSubEmitterProperties(int index) { return GetSubEmitterProperties(m_ParticleSystem, index); }
            public void SetSubEmitterSystem(int index, ParticleSystem system) { SetSubEmitterSystem(m_ParticleSystem, index, system); }
            public void SetSubEmitterType(int index, int type) { SetSubEmitterType(m_ParticleSystem, index, type); }
            public void SetSubEmitterProperties(int index, int properties) { SetSubEmitterProperties(m_ParticleSystem, index, properties); }
            public void RemoveSubEmitter(int index) { RemoveSubEmitter(m_ParticleSystem, index); }
            public void AddSubEmitter(ParticleSystem system, ParticleSystemSubEmitterType type, int properties) { AddSubEmitter(m_ParticleSystem, system, (int)type, properties); }
            public ParticleSystem GetBirth(int index) { return GetBirth(m_ParticleSystem, index); }
            public ParticleSystem GetCollision(int index) { return GetCollision(m_ParticleSystem, index); }
            public ParticleSystem GetDeath(int index) { return GetDeath(m_ParticleSystem, index); }
            public void SetBirth(int index, ParticleSystem system) { SetBirth(m_ParticleSystem, index, system); }
            public void SetCollision(int index, ParticleSystem system) { SetCollision(m_ParticleSystem, index, system); }
            public void SetDeath(int index, ParticleSystem system) { SetDeath(m_ParticleSystem, index, system); }

            [MethodImpl(MethodImplOptions.InternalCall)] extern static int GetSubEmittersCount(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] extern static ParticleSystem GetSubEmitterSystem(ParticleSystem system, int index);
            [MethodImpl(MethodImplOptions.InternalCall)] extern static int GetSubEmitterType(ParticleSystem system, int index);
            [MethodImpl(MethodImplOptions.InternalCall)] extern static int GetSubEmitterProperties(ParticleSystem system, int index);
            [MethodImpl(MethodImplOptions.InternalCall)] extern static void SetSubEmitterSystem(ParticleSystem system, int index, ParticleSystem subEmitter);
            [MethodImpl(MethodImplOptions.InternalCall)] extern static void SetSubEmitterType(ParticleSystem system, int index, int type);
            [MethodImpl(MethodImplOptions.InternalCall)] extern static void SetSubEmitterProperties(ParticleSystem system, int index, int properties);
            [MethodImpl(MethodImplOptions.InternalCall)] extern static void RemoveSubEmitter(ParticleSystem system, int index);
            [MethodImpl(MethodImplOptions.InternalCall)] extern static void AddSubEmitter(ParticleSystem system, ParticleSystem subEmitter, int type, int properties);
            [MethodImpl(MethodImplOptions.InternalCall)] extern static ParticleSystem GetBirth(ParticleSystem system, int index);
            [MethodImpl(MethodImplOptions.InternalCall)] extern static ParticleSystem GetCollision(ParticleSystem system, int index);
            [MethodImpl(MethodImplOptions.InternalCall)] extern static ParticleSystem GetDeath(ParticleSystem system, int index);
            [MethodImpl(MethodImplOptions.InternalCall)] extern static void SetBirth(ParticleSystem system, int index, ParticleSystem subEmitter);
            [MethodImpl(MethodImplOptions.InternalCall)] extern static void SetCollision(ParticleSystem system, int index, ParticleSystem subEmitter);
            [MethodImpl(MethodImplOptions.InternalCall)] extern static void SetDeath(ParticleSystem system, int index, ParticleSystem subEmitter);
        }

        public partial struct TrailModule
        {
            public float textureMode { get { return GetTextureMode(m_ParticleSystem); } set { SetTextureMode(m_ParticleSystem, value); } }

            [MethodImpl(MethodImplOptions.InternalCall)] extern static void SetTextureMode(ParticleSystem system, float mode);
            [MethodImpl(MethodImplOptions.InternalCall)] extern static int GetTextureMode(ParticleSystem system);
        }

        public partial struct CollisionModule
        {
            public int maxPlaneCount { get { return GetMaxPlaneCount(m_ParticleSystem); } }
            public Transform GetPlane(int index) { return GetPlane(m_ParticleSystem, index); }
            public void SetPlane(int index, Transform transform) { SetPlane(m_ParticleSystem, index, transform); }

            [MethodImpl(MethodImplOptions.InternalCall)] extern static int GetMaxPlaneCount(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] extern static void SetPlane(ParticleSystem system, int index, Transform transform);
            [MethodImpl(MethodImplOptions.InternalCall)] extern static Transform GetPlane(ParticleSystem system, int index);
        }

        public partial struct TextureSheetAnimationModule
        {
            public int spriteCount { get { return GetSpriteCount(m_ParticleSystem); } }
            public Sprite GetSprite(int index) { return GetSprite(m_ParticleSystem, index); }
            public void SetSprite(int index, Sprite sprite) { SetSprite(m_ParticleSystem, index, sprite); }
            public void AddSprite(Sprite sprite) { AddSprite(m_ParticleSystem, sprite); }
            public void RemoveSprite(int index) { RemoveSprite(m_ParticleSystem, index); }

            [MethodImpl(MethodImplOptions.InternalCall)] extern static int GetSpriteCount(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] extern static Sprite GetSprite(ParticleSystem system, int index);
            [MethodImpl(MethodImplOptions.InternalCall)] extern static void SetSprite(ParticleSystem system, int index, Sprite sprite);
            [MethodImpl(MethodImplOptions.InternalCall)] extern static void AddSprite(ParticleSystem system, Sprite sprite);
            [MethodImpl(MethodImplOptions.InternalCall)] extern static void RemoveSprite(ParticleSystem system, int index);
        }
    }

    public sealed partial class ParticleSystemRenderer : Renderer
    {
        public extern Mesh mesh { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public int meshCount { get { return Internal_GetMeshCount(); } }
        public extern Material trailMaterial { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int activeVertexStreamsCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public void SetActiveVertexStreams(List<ParticleSystemVertexStream> streams) { SetActiveVertexStreamsInternal(streams); }
        public void GetActiveVertexStreams(List<ParticleSystemVertexStream> streams) { GetActiveVertexStreamsInternal(streams); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern int Internal_GetMeshCount();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetMeshes(Mesh[] meshes, int size);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetMeshes(Mesh[] meshes);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetActiveVertexStreamsInternal(object streams);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetActiveVertexStreamsInternal(object streams);
    }

    public partial struct ParticleCollisionEvent
    {
        public Component colliderComponent { get { return InstanceIDToColliderComponent(m_ColliderInstanceID); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern static Component InstanceIDToColliderComponent(int instanceID);
    }

    internal static class ParticleSystemExtensionsImpl
    {
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static int GetSafeCollisionEventSize(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static int GetCollisionEventsDeprecated(ParticleSystem system, GameObject gameObject, ParticleCollisionEvent[] events);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static int GetSafeTriggerParticlesSize(ParticleSystem system, int type);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static int GetCollisionEvents(ParticleSystem system, GameObject gameObject, object events);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static int GetTriggerParticles(ParticleSystem system, int type, object particles);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetTriggerParticles(ParticleSystem system, int type, object particles, int offset, int count);
    }

    // The collision events and trigger particles of a system's last update, for scripts.
    public static class ParticlePhysicsExtensions
    {
        public static int GetSafeCollisionEventSize(this ParticleSystem ps) { return ParticleSystemExtensionsImpl.GetSafeCollisionEventSize(ps); }
        public static int GetCollisionEvents(this ParticleSystem ps, GameObject go, List<ParticleCollisionEvent> events) { return ParticleSystemExtensionsImpl.GetCollisionEvents(ps, go, events); }
        public static int GetCollisionEvents(this ParticleSystem ps, GameObject go, ParticleCollisionEvent[] events) { return ParticleSystemExtensionsImpl.GetCollisionEventsDeprecated(ps, go, events); }
        public static int GetSafeTriggerParticlesSize(this ParticleSystem ps, ParticleSystemTriggerEventType type) { return ParticleSystemExtensionsImpl.GetSafeTriggerParticlesSize(ps, (int)type); }
        public static int GetTriggerParticles(this ParticleSystem ps, ParticleSystemTriggerEventType type, List<ParticleSystem.Particle> particles) { return ParticleSystemExtensionsImpl.GetTriggerParticles(ps, (int)type, particles); }
        public static void SetTriggerParticles(this ParticleSystem ps, ParticleSystemTriggerEventType type, List<ParticleSystem.Particle> particles, int offset, int count) { ParticleSystemExtensionsImpl.SetTriggerParticles(ps, (int)type, particles, offset, count); }
        public static void SetTriggerParticles(this ParticleSystem ps, ParticleSystemTriggerEventType type, List<ParticleSystem.Particle> particles) { ParticleSystemExtensionsImpl.SetTriggerParticles(ps, (int)type, particles, 0, particles.Count); }
    }
}
