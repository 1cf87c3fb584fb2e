// The script side of the terrain heights benchmark: a 513 x 513 terrain made from C#, its whole
// heightmap read with TerrainData.GetHeights and written with TerrainData.SetHeights, count times.
using TovanEngine;

public static class TerrainHeightsBench
{
    static TerrainData s_Data;
    static float[,] s_Heights;

    // The terrain and a ramp to write; answers the terrain's instance id for the native side.
    public static int SetUp(int resolution)
    {
        s_Data = new TerrainData();
        s_Data.heightmapResolution = resolution;
        s_Data.size = new Vector3(512, 50, 512);
        s_Heights = new float[resolution, resolution];
        for (int z = 0; z < resolution; ++z)
            for (int x = 0; x < resolution; ++x)
                s_Heights[z, x] = (x + z) / (2.0f * (resolution - 1));
        return s_Data.GetInstanceID();
    }

    public static float LoopGetHeights(int count)
    {
        int resolution = s_Data.heightmapResolution;
        float sum = 0;
        for (int i = 0; i < count; ++i)
        {
            float[,] heights = s_Data.GetHeights(0, 0, resolution, resolution);
            sum += heights[resolution / 2, resolution / 3];
        }
        return sum;
    }

    public static int LoopSetHeights(int count)
    {
        for (int i = 0; i < count; ++i)
            s_Data.SetHeights(0, 0, s_Heights);
        return count;
    }
}
