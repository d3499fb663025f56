/*
 * Checks that coordinates off the screen wrap round to a real pixel, first by the offset pixoffset
 * computes, then by writing a colour and reading it back.
 */
#include <gtest/gtest.h>

#include "core/screen.h"

TEST(Screen, WrapAroundNamesOnePixel)
{
    // Both axes wrap on their own: 330 - 320 = 10 and -5 + 200 = 195.
    struct {
        int16_t x, y;
        int column, row;
    } cases[] = {
        {0, 0, 0, 0},          {319, 199, 319, 199},  {320, 200, 0, 0},      {330, -5, 10, 195},
        {-1, -1, 319, 199},    {-320, -200, 0, 0},    {-321, -201, 319, 199}, {500, 20, 180, 20},
        {32767, 32767, 127, 167}, {-32768, -32768, 192, 32},
    };
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(pixoffset(c.x, c.y), c.row * scrw + c.column);
    }
}

TEST(Screen, PutpixKeepsLowEightBitsAndGetpixReadsBack)
{
    static screen s;
    clearscreen(s);
    putpix(s, 330, -5, 300);  // 300 & 255 = 44
    EXPECT_EQ(s.pix[195 * 320 + 10], 44);
    EXPECT_EQ(getpix(s, 10, 195), 44);
    // -310 + 320 = 10, so this is the pixel written above through 330.
    EXPECT_EQ(getpix(s, -310, -5), 44);
    putpix(s, 0, 0, 256);
    EXPECT_EQ(getpix(s, 0, 0), 0);
    putpix(s, 0, 0, -1);
    EXPECT_EQ(getpix(s, 0, 0), 255);
}
