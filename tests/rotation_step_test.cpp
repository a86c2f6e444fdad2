// The rotation step's cosine and sine: for every speed the M and N commands
// reach within ten thousand presses, the floats that x86-64 glibc's double cos
// and sin give (tests/data/rotation_table.inc, written by tools/rotation_table),
// on whatever C library the tests run; and the correctly rounded float cosine
// and sine they come from. Needs the program room only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "program/arithmetic/trig.h"
#include "program/commands.h"
#include "program/driver.h"
#include "program/scene/vector.h"
#include "tests/float_bits.h"

namespace {

// Three words a row: the bits of the speed, of its cosine and of its sine.
constexpr uint32_t table_words[] = {
#include "tests/data/rotation_table.inc"
};
constexpr std::size_t table_rows = sizeof table_words / sizeof table_words[0] / 3;
static_assert(table_rows * 3 == sizeof table_words / sizeof table_words[0]);

float table_speed(std::size_t row) {
  return from_bits(table_words[3 * row]);
}

class RotationStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver_reset();
    vector_reset();
  }
  void TearDown() override {
    driver_reset();
    vector_reset();
  }
};

// Every speed some sequence of at most ten thousand presses reaches, by the
// program's own M and N, breadth first; M and N do not undo each other exactly,
// so mixed sequences reach speeds of their own.
TEST_F(RotationStepTest, TenThousandPressesReachExactlyTheTabledSpeeds) {
  std::unordered_set<uint32_t> seen = {bits(rot_speed)};
  std::vector<float> reached = {rot_speed};
  std::vector<float> last = {rot_speed};
  for (int presses = 1; presses <= 10000; ++presses) {
    std::vector<float> next;
    for (const float speed : last)
      for (const char key : {'m', 'n'}) {
        rot_speed = speed;
        command = static_cast<int8_t>(key);
        apply_command();
        if (seen.insert(bits(rot_speed)).second) next.push_back(rot_speed);
      }
    reached.insert(reached.end(), next.begin(), next.end());
    last.swap(next);
  }
  std::sort(reached.begin(), reached.end());

  ASSERT_EQ(reached.size(), table_rows);
  for (std::size_t row = 0; row < table_rows; ++row)
    ASSERT_EQ(bits(reached[row]), bits(table_speed(row)))
        << "row " << row << ": stepped " << reached[row] << ", tabled " << table_speed(row);
  // The ends are the ten thousand presses of N alone and of M alone.
  EXPECT_NEAR(reached.front(), 0.13 - 100, 0.01);
  EXPECT_NEAR(reached.back(), 0.13 + 100, 0.01);
}

TEST_F(RotationStepTest, EveryTabledSpeedGivesTheTabledCosineAndSine) {
  int wrong = 0;
  for (std::size_t row = 0; row < table_rows; ++row) {
    const float speed = table_speed(row);
    set_rotation_step(speed);
    const bool same =
        bits(rot_cos) == table_words[3 * row + 1] && bits(rot_sin) == table_words[3 * row + 2];
    if (!same && ++wrong <= 5)
      ADD_FAILURE() << "speed " << speed << " (bits " << std::hex << bits(speed) << "): cos "
                    << bits(rot_cos) << " sin " << bits(rot_sin) << ", tabled "
                    << table_words[3 * row + 1] << " " << table_words[3 * row + 2];
  }
  EXPECT_EQ(wrong, 0) << "of " << table_rows << " speeds";
}

// The float nearest a long double value, or nothing when the value lies
// within 2^-58 of itself of the middle between two floats, where the long
// double's own last bits could decide.
bool nearest_float_of(long double v, float& out) {
  const float f = static_cast<float>(v);
  for (const float other : {std::nextafter(f, -HUGE_VALF), std::nextafter(f, HUGE_VALF)}) {
    const long double middle = (static_cast<long double>(f) + other) / 2;
    if (std::fabs(v - middle) <= std::ldexp(std::fabs(v), -58)) return false;
  }
  out = f;
  return true;
}

// Against the C library's long double cosl and sinl, 64 bits or more: the
// hardest cases to round, the floats nearest the multiples of pi/2, where the
// reduction loses the most, with their neighbours, and a stride through every
// float of the domain, each of both signs.
TEST_F(RotationStepTest, OwnCosineAndSineAreTheNearestFloats) {
  if (LDBL_MANT_DIG < 64) GTEST_SKIP() << "long double has only " << LDBL_MANT_DIG << " bits";
  // The floats of the domain whose cosine or sine lies nearest the middle
  // between two floats: within 2^-54 to 2^-50 of itself (an exhaustive search).
  std::vector<float> angles = {
      0x1.33333p+13f,  0x1.20ffccp-7f,  0x1.e35bc6p+7f, 0x1p-12f,
      0x1.a8872ap-11f, 0x1.8f219cp+5f,  0x1.e7061ep-2f, 0x1.515766p+12f,
      0x1.9eab2ep-4f,  0x1.cf9736p+19f, 0x1.41c47p+16f, 0x1.6f1b7p+5f,
  };
  const long double half_pi = 1.5707963267948966192313216916397514L;
  for (int k = 1; k <= 4000; ++k) {
    const float near = static_cast<float>(k * half_pi);
    angles.insert(angles.end(),
                  {near, std::nextafter(near, 0.0f), std::nextafter(near, HUGE_VALF)});
  }
  const uint32_t top = bits(1048576.0f);  // 2^20: the end of the domain
  for (uint32_t b = 1; b < top; b += 40009)
    angles.push_back(from_bits(b));
  angles.push_back(std::nextafter(1048576.0f, 0.0f));

  int checked = 0;
  int wrong = 0;
  for (const float a : angles)
    for (const float angle : {a, -a}) {
      const FloatCosSin got = float_cos_sin(angle);
      float want_cos = 0;
      float want_sin = 0;
      if (nearest_float_of(std::cos(static_cast<long double>(angle)), want_cos)) {
        ++checked;
        if (bits(got.cos) != bits(want_cos) && ++wrong <= 5)
          ADD_FAILURE() << "cos " << angle << ": " << got.cos << ", nearest " << want_cos;
      }
      if (nearest_float_of(std::sin(static_cast<long double>(angle)), want_sin)) {
        ++checked;
        if (bits(got.sin) != bits(want_sin) && ++wrong <= 5)
          ADD_FAILURE() << "sin " << angle << ": " << got.sin << ", nearest " << want_sin;
      }
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_GE(checked, static_cast<int>(4 * angles.size()) - 4) << "too close to call: few if any";
}

TEST_F(RotationStepTest, EdgesOfTheDomain) {
  struct Case {
    float angle;
    float cos;
    float sin;
  };
  const Case cases[] = {
      {0.0f, 1.0f, 0.0f},
      {-0.0f, 1.0f, -0.0f},    // sin keeps the sign of a zero
      {1e-30f, 1.0f, 1e-30f},  // below 2^-12 the sine is the angle itself
      {-1e-30f, 1.0f, -1e-30f},
  };
  for (const Case& c : cases) {
    const FloatCosSin got = float_cos_sin(c.angle);
    EXPECT_EQ(bits(got.cos), bits(c.cos)) << c.angle;
    EXPECT_EQ(bits(got.sin), bits(c.sin)) << c.angle;
  }
  const FloatCosSin nan = float_cos_sin(NAN);
  EXPECT_TRUE(std::isnan(nan.cos) && std::isnan(nan.sin));
  const FloatCosSin inf = float_cos_sin(-INFINITY);
  EXPECT_TRUE(std::isnan(inf.cos) && std::isnan(inf.sin));
}

// A double-double halfway between two floats, and either side of it: the low
// part decides where a cast of the high part alone would round to even.
TEST(NearestFloat, TheLowPartDecidesOnlyAtTheMiddle) {
  const double one_up = 1.0 + 0x1p-23;         // the float after 1
  const double middle = 1.0 + 0x1p-24;         // halfway: a cast gives 1 (even)
  const double odd_middle = one_up + 0x1p-24;  // halfway from the odd float up
  struct Case {
    double hi;
    double lo;
    double want;
  };
  const Case cases[] = {
      {middle, 0x1p-80, one_up},
      {middle, -0x1p-80, 1.0},
      {middle, 0.0, 1.0},
      {odd_middle, -0x1p-80, one_up},
      {odd_middle, 0.0, one_up + 0x1p-23},
      {-middle, -0x1p-80, -one_up},
      {-middle, 0x1p-80, -1.0},
      {std::nextafter(middle, 2.0), -0x1p-80, one_up},
      {std::nextafter(middle, 0.0), 0x1p-80, 1.0},
      {one_up, -0x1p-80, one_up},
  };
  for (const Case& c : cases)
    EXPECT_EQ(nearest_float(c.hi, c.lo), static_cast<float>(c.want))
        << std::hexfloat << c.hi << " + " << c.lo;
}

}  // namespace
