namespace TovanEngine
{
    // A cell position of grids and tilemaps: three integers.
    public partial struct Vector3Int
    {
        public Vector3Int(int x, int y, int z) { m_X = x; m_Y = y; m_Z = z; }

        public int x { get { return m_X; } set { m_X = value; } }
        public int y { get { return m_Y; } set { m_Y = value; } }
        public int z { get { return m_Z; } set { m_Z = value; } }

        public override string ToString() { return "(" + m_X + ", " + m_Y + ", " + m_Z + ")"; }
    }
}
