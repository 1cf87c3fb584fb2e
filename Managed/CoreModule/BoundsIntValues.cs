namespace TovanEngine
{
    // An integer box: its lowest cell and its extent in cells.
    public partial struct BoundsInt
    {
        public BoundsInt(Vector3Int position, Vector3Int size) { m_Position = position; m_Size = size; }

        public Vector3Int position { get { return m_Position; } set { m_Position = value; } }
        public Vector3Int size { get { return m_Size; } set { m_Size = value; } }

        public override string ToString() { return "(" + m_Position + ", " + m_Size + ")"; }
    }
}
