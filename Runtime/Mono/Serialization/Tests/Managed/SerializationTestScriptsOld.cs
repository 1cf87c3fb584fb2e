// An older build of some test script classes: the same class names with fields retyped, missing
// and since removed, so that data written by this build is read by the current one.
#pragma warning disable 169, 414, 649

using System;

namespace SerializationTests
{
    public class Versioned
    {
        public short number;
        public int ratio;
        public float kept;
        public int label;
        public int removed;
        public int[] values;
    }
}
