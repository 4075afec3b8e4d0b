// Liveness: when the program last heard from a window, the work that holds it open, and the watch
// that ends it once no window is left.
#include "liveness.h"

#include <cstdlib>
#include <mutex>
#include <thread>

#include "server.h"

using namespace std::chrono_literals;

static std::mutex activityLock;
static std::chrono::steady_clock::time_point lastSeen = std::chrono::steady_clock::now();
static std::mutex busyLock;
static int busyCount = 0;

void seen() {
    std::lock_guard g(activityLock);
    lastSeen = std::chrono::steady_clock::now();
}

std::chrono::steady_clock::duration sinceSeen() {
    std::lock_guard g(activityLock);
    return std::chrono::steady_clock::now() - lastSeen;
}

void setBusy(int delta) {
    std::lock_guard g(busyLock);
    busyCount += delta;
}

bool busy() {
    std::lock_guard g(busyLock);
    return busyCount > 0;
}

void watchWindows(void (*leave)()) {
    for (;;) {
        std::this_thread::sleep_for(5s);
        // A window's liveness socket holds the program while it is open, however seldom a hidden
        // or frozen page gets to run its timers; its closing counts as the last activity.
        // sinceSeen releases the activity lock before busy takes its own.
        if (openWindows() == 0 && sinceSeen() > 45s && !busy()) leave();
    }
}
