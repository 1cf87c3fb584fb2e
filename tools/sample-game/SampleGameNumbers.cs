// The fixed-point text of the times and positions the sample game logs, which its checks parse:
// six decimals, never the runtime's own float formatting (see DelayedCallChecks). A value that is
// no number, or an infinite one, is named as the runtime names it, so that a check reading the
// line fails on it instead of taking a wrapped-around integer for a position.
using System;
using System.Globalization;
using TovanEngine;

public static partial class GameClock
{
    // Beyond this a float's millionths no longer fit a long; such floats are whole numbers.
    const double LargestFixed = 9.0e12;

    // The vector as "x,y,z", each with six decimals.
    public static string Fixed6(Vector3 v)
    {
        return Fixed6(v.x) + "," + Fixed6(v.y) + "," + Fixed6(v.z);
    }

    // The value with six decimals, e.g. "-0.250000"; "NaN", "Infinity" or "-Infinity" for those.
    public static string Fixed6(float value)
    {
        if (float.IsNaN(value))
            return "NaN";
        if (float.IsPositiveInfinity(value))
            return "Infinity";
        if (float.IsNegativeInfinity(value))
            return "-Infinity";
        if (Math.Abs((double)value) >= LargestFixed)
            return ((double)value).ToString("F0", CultureInfo.InvariantCulture) + ".000000";
        long micro = (long)Math.Round((double)value * 1000000.0);
        string sign = micro < 0 ? "-" : "";
        if (micro < 0)
            micro = -micro;
        return sign + (micro / 1000000) + "." + (micro % 1000000).ToString("D6");
    }
}
