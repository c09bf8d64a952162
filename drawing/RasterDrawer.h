// The treemap's boxes filled on the processor.
//
// A software GL library spends most of a large frame setting up and filling
// a million small quads one by one. This drawer takes the fast drawer's
// batches of quads instead (the same vertex format: x, y, z, s per vertex,
// four vertices a box) and fills them into a picture of the viewport on two
// threads, each owning a band of rows, while the layout goes on; at the end
// the picture goes to the screen with one glDrawPixels, the pixels no box
// touched left as they were.
//
// The picture is the one GL draws: the same transformation to window pixels,
// pixels whose centre lies inside a box (edges snapped to 1/256 of a pixel,
// left and bottom edges included), the ramp texture sampled linearly with its
// edges clamped, and linear fog from each vertex's eye distance, interpolated
// over the two triangles (vertices 0 1 2 and 0 2 3) a quad is split into and
// clamped per pixel. Boxes are filled in the order they came, later ones
// over earlier ones. A GL state it does not reproduce (blending, a stencil,
// depth or scissor test, a rotated or perspective transformation, another
// fog mode...) makes `begin` refuse, and the batch is drawn by GL as before.
#pragma once

#include <GL/gl.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drawing/ColorRamp.h"
#include "table/collected.h"

namespace lumara {

// Which drawer fills the boxes of the treemap layouts.
enum class DrawerChoice { Auto, Raster, Gl };

// The choice a setting names: "auto", "raster" or "gl"; false for anything
// else (`choice` is then left alone).
bool parseDrawerChoice(const std::string& text, DrawerChoice& choice);
// True for the renderer string of a GL library that draws on the processor.
bool isSoftwareRenderer(const char* renderer);
// Whether the boxes are filled by the raster drawer for `choice` on
// `renderer` (GL_RENDERER).
bool useRasterDrawer(DrawerChoice choice, const char* renderer);
// The choice forced by the environment variable LUMARA_DRAWER, else
// `fallback`. A value that names no drawer is reported on standard error
// once and ignored.
DrawerChoice drawerFromEnvironment(DrawerChoice fallback);

class RasterDrawer : public virtual collected {
  public:
    RasterDrawer() = default;
    RasterDrawer(const RasterDrawer&) = delete;
    RasterDrawer& operator=(const RasterDrawer&) = delete;
    ~RasterDrawer() override;

    // Starts a picture with the current GL state (viewport, matrices, fog)
    // and the colours of `ramp`; false, with nothing started, when the state
    // is one this drawer does not reproduce.
    bool begin(const Ramp& ramp);
    // Takes the first `count` floats of `batch` (whole quads) to be filled;
    // `batch` gets an unused buffer of the same size in exchange.
    void take(std::vector<float>& batch, unsigned count);
    // Takes `count` floats of whole quads at `quads` to be filled; they
    // must stay in place until `finish`.
    void takeSpan(const float* quads, unsigned count);
    // Hands `job` to the other thread, which runs it before filling what it
    // takes after; false, with nothing done, when there is no other thread.
    // The job must not draw: it may lay out boxes beside this thread.
    bool lend(std::function<void()> job);
    // Waits until the job lent last is done.
    void waitLent();
    // Fills `count` floats of whole quads at `quads` into the picture at
    // once, on this thread, as part 0 or 1 of it: the two parts may be
    // filled at the same time on two threads when their quads share no
    // pixel, and the quads of one part are filled in the order they come.
    // Only between waitCleared and finish.
    void waitCleared();
    void fillPart(const float* quads, unsigned count, unsigned part) {
        fill(quads, count, parts[part & 1]);
    }
    // Fills what is left, waits for the other thread and draws the picture.
    void finish();
    bool isActive() const { return active; }

    // What the last `begin` refused, for the curious; empty when it accepted.
    const char* refusal() const { return refused; }

    // The GL settings the picture is made for.
    struct Setup {
        int vx = 0, vy = 0, vw = 0, vh = 0;  // viewport
        // Window pixels: x' = ax * x + bx, y' = ay * y + by.
        double ax = 1, bx = 0, ay = 1, by = 0;
        // Eye z = ez * z + ez0 (the fog distance is its magnitude); clip
        // z = cz * z + cz0, seen within [-1, 1].
        double ez = 1, ez0 = 0, cz = 0, cz0 = 0;
        // Fog factor = fogK0 + fogK1 * distance, clamped to [0, 1].
        bool fog = false;
        double fogK0 = 1, fogK1 = 0;
        float fogColour[3] = {0, 0, 0};  // 0 to 255
        // The ramp texture's texels, four floats each (0 to 255).
        std::vector<float> texels;
    };
    const Setup& setup() const { return state; }

  private:
    // Rows [rowMin, rowMax) of the picture (window rows), and the rectangle
    // of it written since it was last cleared.
    struct Band {
        int rowMin = 0, rowMax = 0;
        int dirtyX0 = 0, dirtyY0 = 0, dirtyX1 = 0, dirtyY1 = 0;
    };
    // Quads at `quads`, in `floats` when the batch owns them.
    struct Batch {
        std::vector<float> floats;
        const float* quads = nullptr;
        unsigned count = 0;
    };

    void fill(const float* quads, unsigned count, Band& band);
    void clearDirty(Band& band);
    // Clears what the last picture wrote.
    void clearPicture();
    void workerLoop();
    void stopWorker();
    void show();

    Setup state;
    bool active = false;
    const char* refused = "";
    // The picture, vw x vh pixels (BGRA bytes, which the software renderers
    // take without reordering), bottom row first; alpha 0
    // where nothing was filled.
    std::vector<std::uint32_t> pixels;
    int pictureWidth = 0, pictureHeight = 0;
    Band bands[2];
    // The rows of the picture filled by fillPart, each part of it with its
    // own written rectangle.
    Band parts[2];

    std::deque<Batch> batches;
    std::vector<std::vector<float>> spare;
    std::mutex mutex;
    std::condition_variable wake;
    bool closed = false;
    // Set by the other thread once the last picture is cleared.
    bool cleared = false;
    std::thread worker;
    // A job lent to the other thread, and whether the last one is done.
    std::function<void()> lentJob;
    bool lentDone = true;
    bool lentThisPicture = false;
    // The other thread's share of the rows, and its seconds spent filling.
    double workerShare = 0.5;
    double workerBusy = 0;
    std::chrono::steady_clock::time_point started;
};

}  // namespace lumara
