// The stored layouts the type trees of the curve and gradient records describe: what the safe
// read of stored data matches fields against.
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Animation/Gradient.h"
#include "Runtime/Transfer/GenerateTypeTreeTransfer.h"
#include <gtest/gtest.h>
#include <string>

namespace
{
// "type(version)" then " name:type" for each child of the root, and " .name:type" one level deeper.
template<class T>
std::string DescribeTree(T& value)
{
    TypeTree tree;
    GenerateTypeTreeTransfer transfer(tree, 0, &value, sizeof(value));
    transfer.Transfer(value, "Base");
    TypeTreeIterator root = tree.Root();
    std::string text = std::string(root.GetType()) + "(" + std::to_string(root.GetNode().m_Version) + ")";
    for (TypeTreeIterator child = root.Children(); !child.IsNull(); child = child.Next())
    {
        text += std::string(" ") + child.GetName() + ":" + child.GetType();
        for (TypeTreeIterator inner = child.Children(); !inner.IsNull(); inner = inner.Next())
            text += std::string(" .") + inner.GetName() + ":" + inner.GetType();
    }
    return text;
}
}

TEST(RecordTypeTrees, CurveKeysAreAVectorOfVersionedKeyframes)
{
    AnimationCurve curve;
    EXPECT_EQ(DescribeTree(curve), "AnimationCurve(2) m_Curve:vector .Array:Array m_PreInfinity:int m_PostInfinity:int m_RotationOrder:int");
    Keyframe key;
    EXPECT_EQ(DescribeTree(key), "Keyframe(2) time:float value:float inSlope:float outSlope:float");
}

TEST(RecordTypeTrees, GradientListsKeysTimesModeAndCounts)
{
    Gradient gradient;
    std::string expected = "Gradient(2)";
    for (int i = 0; i < 8; ++i)
        expected += " key" + std::to_string(i) + ":ColorRGBA .r:float .g:float .b:float .a:float";
    for (int i = 0; i < 8; ++i)
        expected += " ctime" + std::to_string(i) + ":UInt16";
    for (int i = 0; i < 8; ++i)
        expected += " atime" + std::to_string(i) + ":UInt16";
    expected += " m_Mode:int m_NumColorKeys:UInt8 m_NumAlphaKeys:UInt8";
    EXPECT_EQ(DescribeTree(gradient), expected);
}
