// A test build of the particle module's assembly whose records the native side reads in place are
// laid out wrongly: Particle 116 bytes where 120 are exchanged and MinMaxGradient 48 where 56 are;
// MinMaxCurve and ParticleCollisionEvent have their right sizes, and Burst is left out.
namespace TovanEngine
{
    public sealed class ParticleSystem
    {
        public struct Particle
        {
            float f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19;
            float f20, f21, f22, f23, f24, f25, f26, f27, f28;
        }

        public struct MinMaxCurve
        {
            float f0, f1, f2, f3, f4, f5, f6, f7;
        }

        public struct MinMaxGradient
        {
            float f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11;
        }
    }

    public struct ParticleCollisionEvent
    {
        float f0, f1, f2, f3, f4, f5, f6, f7, f8, f9;
    }
}
