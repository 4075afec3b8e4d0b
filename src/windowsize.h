// Where an application window opens: at most the size its caller asks for, cut down to nine
// tenths of the monitor's work area (a 1366 x 768 laptop, a 1080p screen at 125 %) and centred on
// it. Pure, so that the rule is checked on every build while only the Windows side uses it.
#pragma once

// A rectangle of the screen in its own pixels, right and bottom excluded.
struct screenRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// A window's place and size in the browser's units: pixels of a screen at 100 %.
struct windowBox {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const windowBox&) const = default;
};

// Gives the box for a window of at most width x height on the work area work, a screen of dpi
// dots per inch (96 at 100 %; anything below 1 is taken as 96). A work area without room, which
// only a system that cannot tell its screen gives, leaves the size asked for at its corner.
inline windowBox fitWindow(screenRect work, int dpi, int width, int height) {
    if (dpi < 1) dpi = 96;
    // In 64 bits: a 16K screen's coordinates times 96 stay far from any limit.
    auto units = [dpi](int pixels) { return static_cast<int>(static_cast<long long>(pixels) * 96 / dpi); };
    int left = units(work.left), top = units(work.top);
    int areaW = units(work.right) - left, areaH = units(work.bottom) - top;
    if (areaW <= 0 || areaH <= 0) return {left, top, width, height};
    int w = areaW * 9 / 10, h = areaH * 9 / 10;
    if (w > width) w = width;
    if (h > height) h = height;
    return {left + (areaW - w) / 2, top + (areaH - h) / 2, w, h};
}
