// Orientations made from a direction.
#include <gtest/gtest.h>

#include "kez/hits.h"

namespace {

TEST(MakeOrientationFromDirection, ThirdRowIsTheDirectionAndTheRowsAreOrthogonal) {
  struct Case {
    Vector d;
    Vector first;  // the first row the rule picks
  };
  const Case cases[] = {
      {{0, 0, 65536}, {65536, 0, 0}},
      {{0, -65536, 0}, {65536, 0, 0}},
      {{65536, 0, 0}, {0, 65536, 0}},
      {{46341, 0, 46341}, {0, 65536, 0}},
      {{46341, 46341, 0}, {0, 0, 65536}},
      {{37837, 37837, 37837}, {46341, 0, -46341}},
  };
  for (const Case& c : cases) {
    Matrix m;
    MakeOrientationFromDirection(&c.d, &m);
    SCOPED_TRACE(testing::Message() << c.d.x << "," << c.d.y << "," << c.d.z);
    EXPECT_EQ(m.m31, c.d.x);
    EXPECT_EQ(m.m32, c.d.y);
    EXPECT_EQ(m.m33, c.d.z);
    EXPECT_NEAR(m.m11, c.first.x, 1);
    EXPECT_NEAR(m.m12, c.first.y, 1);
    EXPECT_NEAR(m.m13, c.first.z, 1);
    const Vector r0{m.m11, m.m12, m.m13}, r1{m.m21, m.m22, m.m23};
    EXPECT_NEAR(Vector_Dot(&r0, &r1), 0, 2);
    EXPECT_NEAR(Vector_Dot(&r1, &c.d), 0, 2);
    Vector cross;
    Vector_Cross(&c.d, &r0, &cross);
    EXPECT_EQ(cross.x, m.m21);
    EXPECT_EQ(cross.y, m.m22);
    EXPECT_EQ(cross.z, m.m23);
  }
}

}  // namespace
