// The script classes the binary-read benchmark reads.
#pragma warning disable 649

namespace Bench
{
    public class Scalars
    {
        public int i0, i1, i2, i3, i4, i5, i6, i7, i8, i9;
        public float f0, f1, f2, f3, f4, f5, f6, f7, f8, f9;
    }

    public class Samples
    {
        public float[] samples;
    }

    public class Record
    {
        public int i0, i1, i2, i3, i4, i5, i6, i7, i8, i9;
        public float f0, f1, f2, f3, f4, f5, f6, f7, f8, f9;
        public float[] samples;
        public string name;
    }
}
