// The script class the JSON benchmark writes and reads: 50 scalars, a float[1000], a list of 20
// nested objects and 10 vectors.
using System;
using System.Collections.Generic;
using TovanEngine;
#pragma warning disable 649

namespace JsonBench
{
    [Serializable]
    public class Child
    {
        public int id;
        public float weight;
    }

    public class Big
    {
        public int i0, i1, i2, i3, i4, i5, i6, i7, i8, i9, i10, i11, i12, i13, i14, i15, i16, i17, i18, i19, i20, i21, i22, i23, i24;
        public float f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24;
        public float[] samples;
        public List<Child> children;
        public Vector3 v0, v1, v2, v3, v4, v5, v6, v7, v8, v9;
    }
}
