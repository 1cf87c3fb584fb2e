// A grid built from code converts cells on every axis order, ignores a size that is not a number,
// answers through its layout base, and a destroyed grid raises when asked; each check logs one
// line, compared with GridScriptRun.expected.
using System;
using TovanEngine;

public class GridScriptRun : MonoBehaviour
{
    static string Text(Vector3 v) { return "(" + v.x + ", " + v.y + ", " + v.z + ")"; }

    static void Expect(string what, Func<object> call)
    {
        try
        {
            Debug.Log(what + " = " + call());
        }
        catch (Exception e)
        {
            Debug.Log(what + " raised " + e.GetType().Name + ": " + e.Message);
        }
    }

    void Start()
    {
        var go = new GameObject("Grid");
        Grid grid = go.AddComponent<Grid>();
        GridLayout layout = grid;
        Expect("default cell size", () => Text(grid.cellSize));
        grid.cellGap = new Vector3(0.5f, 0.5f, 0);
        Expect("CellToLocal (2, -1, 0) with gap 0.5", () => Text(layout.CellToLocal(new Vector3Int(2, -1, 0))));
        Expect("LocalToCell (3, -1.5, 0)", () => layout.LocalToCell(new Vector3(3, -1.5f, 0)));
        grid.cellGap = new Vector3(0, 0, 0);
        grid.cellSwizzle = GridLayout.CellSwizzle.YZX;
        Expect("YZX CellToLocal (1, 2, 3)", () => Text(grid.CellToLocal(new Vector3Int(1, 2, 3))));
        Expect("YZX LocalToCell (2, 3, 1)", () => grid.LocalToCell(new Vector3(2, 3, 1)));
        grid.cellSize = new Vector3(1, float.NaN, 1);
        Expect("cell size after NaN", () => Text(layout.cellSize));
        Expect("Swizzle 7", () => Text(Grid.Swizzle((GridLayout.CellSwizzle)7, new Vector3(1, 2, 3))));
        Expect("InverseSwizzle ZXY of Swizzle ZXY", () => Text(Grid.InverseSwizzle(GridLayout.CellSwizzle.ZXY, Grid.Swizzle(GridLayout.CellSwizzle.ZXY, new Vector3(1, 2, 3)))));
        go.transform.position = new Vector3(10, 0, 0);
        grid.cellSwizzle = GridLayout.CellSwizzle.XYZ;
        Expect("CellToWorld (1, 2, 0) at x 10", () => Text(grid.CellToWorld(new Vector3Int(1, 2, 0))));
        Expect("bounds of cell (0, 0, 0)", () => Text(grid.GetBoundsLocal(new Vector3Int(0, 0, 0)).extents));
        DestroyImmediate(go);
        Expect("cellLayout of a destroyed grid", () => grid.cellLayout);
        Application.Quit();
    }
}
