// Start-up time of a window program to its first shown frame, measured from
// outside on the X display named by DISPLAY (Xvfb started with -br, so an
// undrawn window is plain black).
//
// For each run it starts the program and watches the root window: the first
// top-level window that is mapped is the program's; from then on the window's
// pixels are read every millisecond until they hold at least three colours
// (a drawn dialog has its face, text and frames; an undrawn one is one
// colour). It prints, per run and as medians, the milliseconds from the start
// to the mapping and to that first drawn frame, then ends the program.
//
//   first_frame_probe [--runs N] PROGRAM [ARGUMENT...]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;
constexpr auto kTimeout = std::chrono::seconds(20);
constexpr int kColoursOfADrawnFrame = 3;

double Milliseconds(TClock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "first_frame_probe: %s\n", what);
    std::exit(1);
}

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }  // a window may vanish between calls

// True when the window's pixels show at least kColoursOfADrawnFrame colours.
bool IsDrawn(Display* display, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return false;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    std::vector<unsigned long> seen;
    for (int y = 0; y < image->height && static_cast<int>(seen.size()) < kColoursOfADrawnFrame;
         ++y) {
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            if (std::find(seen.begin(), seen.end(), pixel) == seen.end()) {
                seen.push_back(pixel);
                if (static_cast<int>(seen.size()) >= kColoursOfADrawnFrame) break;
            }
        }
    }
    XDestroyImage(image);
    return static_cast<int>(seen.size()) >= kColoursOfADrawnFrame;
}

struct TRun {
    double mappedMs;
    double drawnMs;
};

pid_t Start(char** command) {
    const pid_t pid = fork();
    if (pid < 0) Fail("fork failed");
    if (pid == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        execvp(command[0], command);
        _exit(127);
    }
    return pid;
}

void Stop(pid_t pid) {
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) return;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
}

std::optional<TRun> MeasureOnce(char** command) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) Fail("cannot open the display (is DISPLAY set?)");
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const auto start = TClock::now();
    const pid_t pid = Start(command);
    std::optional<Window> mapped;
    std::optional<TRun> run;
    TRun times{0, 0};
    while (!run && TClock::now() - start < kTimeout) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !mapped && !event.xmap.override_redirect &&
                event.xmap.event == root) {
                mapped = event.xmap.window;
                times.mappedMs = Milliseconds(TClock::now() - start);
            }
        }
        if (mapped && IsDrawn(display, *mapped)) {
            times.drawnMs = Milliseconds(TClock::now() - start);
            run = times;
            break;
        }
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, 1);
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            XCloseDisplay(display);
            Fail("the program ended before it showed a window");
        }
    }
    Stop(pid);
    XCloseDisplay(display);
    return run;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 10;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--runs") == 0) {
        runs = std::max(1, std::atoi(argv[2]));
        first = 3;
    }
    if (first >= argc) Fail("usage: first_frame_probe [--runs N] PROGRAM [ARGUMENT...]");
    XSetErrorHandler(IgnoreXErrors);

    std::vector<double> mapped;
    std::vector<double> drawn;
    for (int i = 0; i < runs; ++i) {
        const std::optional<TRun> run = MeasureOnce(argv + first);
        if (!run) Fail("no drawn window within 20 seconds");
        mapped.push_back(run->mappedMs);
        drawn.push_back(run->drawnMs);
        std::printf("run %d: mapped %.1f ms, first frame %.1f ms\n", i + 1, run->mappedMs,
                    run->drawnMs);
    }
    std::printf("median of %d runs: mapped %.1f ms, first frame %.1f ms\n", runs, Median(mapped),
                Median(drawn));
    return 0;
}
