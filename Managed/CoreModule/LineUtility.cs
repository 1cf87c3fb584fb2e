using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace TovanEngine
{
    // Reduces polylines to the points that keep their shape within a distance tolerance.
    public sealed partial class LineUtility
    {
        public static void Simplify(List<Vector3> points, float tolerance, List<int> pointsToKeep) { GeneratePointsToKeep3D(points, tolerance, pointsToKeep); }
        public static void Simplify(List<Vector3> points, float tolerance, List<Vector3> simplifiedPoints) { GenerateSimplifiedPoints3D(points, tolerance, simplifiedPoints); }
        public static void Simplify(List<Vector2> points, float tolerance, List<int> pointsToKeep) { GeneratePointsToKeep2D(points, tolerance, pointsToKeep); }
        public static void Simplify(List<Vector2> points, float tolerance, List<Vector2> simplifiedPoints) { GenerateSimplifiedPoints2D(points, tolerance, simplifiedPoints); }

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GeneratePointsToKeep3D(object pointsList, float tolerance, object pointsToKeepList);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GeneratePointsToKeep2D(object pointsList, float tolerance, object pointsToKeepList);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GenerateSimplifiedPoints3D(object pointsList, float tolerance, object simplifiedPoints);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GenerateSimplifiedPoints2D(object pointsList, float tolerance, object simplifiedPoints);
    }
}
