// Tests of where an application window opens: the screens teachers have (a 1366 x 768 laptop, a
// 1080p screen at 125 %, a 4K screen at 150 %, a second screen on either side, the taskbar on the
// left), the smaller print window, and a system that cannot tell its work area.
#include <gtest/gtest.h>

#include "windowsize.h"

namespace {

TEST(WindowSize, FitsTheWorkArea) {
    struct row {
        const char* screen;
        screenRect work;
        int dpi, width, height;
        windowBox want;
    };
    const row rows[] = {
        {"1920x1080, taskbar below", {0, 0, 1920, 1040}, 96, 1400, 900, {260, 70, 1400, 900}},
        {"1366x768 laptop", {0, 0, 1366, 728}, 96, 1400, 900, {68, 36, 1229, 655}},
        {"1080p at 125 %", {0, 0, 1920, 1032}, 120, 1400, 900, {77, 41, 1382, 742}},
        {"4K at 150 %", {0, 0, 3840, 2100}, 144, 1400, 900, {580, 250, 1400, 900}},
        {"second screen on the right", {1920, 0, 3200, 984}, 96, 1400, 900, {1984, 49, 1152, 885}},
        {"second screen on the left", {-1920, 0, 0, 1040}, 96, 1400, 900, {-1660, 70, 1400, 900}},
        {"taskbar on the left", {62, 0, 1366, 768}, 96, 1400, 900, {127, 38, 1173, 691}},
        {"print window on the laptop", {0, 0, 1366, 728}, 96, 1000, 800, {183, 36, 1000, 655}},
        {"dpi unknown", {0, 0, 1920, 1040}, 0, 1400, 900, {260, 70, 1400, 900}},
        {"no work area", {0, 0, 0, 0}, 96, 1400, 900, {0, 0, 1400, 900}},
    };
    for (const auto& r : rows) {
        windowBox got = fitWindow(r.work, r.dpi, r.width, r.height);
        EXPECT_EQ(got, r.want) << r.screen << ": got " << got.x << "," << got.y << " " << got.width << "x"
                               << got.height << ", want " << r.want.x << "," << r.want.y << " " << r.want.width
                               << "x" << r.want.height;
    }
}

}  // namespace
