using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using TovanEngine;

namespace TovanEngine.Experimental.XR
{
    // The play area the user set up for the device; false where the device tells nothing.
    public static class Boundary
    {
        public enum Type
        {
            PlayArea = 0,
            TrackedArea = 1,
        }

        public static extern bool visible { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool configured { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static bool TryGetDimensions(out Vector3 dimensionsOut)
        {
            return TryGetDimensions(out dimensionsOut, Type.PlayArea);
        }

        public static bool TryGetDimensions(out Vector3 dimensionsOut, Type boundaryType)
        {
            return TryGetDimensionsInternal(out dimensionsOut, boundaryType);
        }

        public static bool TryGetGeometry(List<Vector3> geometry)
        {
            return TryGetGeometry(geometry, Type.PlayArea);
        }

        public static bool TryGetGeometry(List<Vector3> geometry, Type boundaryType)
        {
            if (geometry == null)
                throw new ArgumentNullException("geometry");
            geometry.Clear();
            return TryGetGeometryInternal(geometry, boundaryType);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool TryGetDimensionsInternal(out Vector3 dimensionsOut, Type boundaryType);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool TryGetGeometryInternal(object geometry, Type boundaryType);
    }
}
