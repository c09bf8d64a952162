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

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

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

namespace raster_detail {

// Edges are snapped to 1/256 of a pixel, as the GL software renderers do.
constexpr double subpixels = 256;

// x in 1/256 of a pixel, after clamping to a little beyond [0, size];
// rounded to the nearest, ties to even, as lrint does in the default mode.
[[gnu::always_inline]] inline long snap(double x, int size) {
    x = std::clamp(x, -4.0, static_cast<double>(size) + 4.0);
#if defined(__SSE2__) && defined(__x86_64__)
    return _mm_cvtsd_si64(_mm_set_sd(x * subpixels));
#else
    return std::lrint(x * subpixels);
#endif
}

// The first pixel whose centre (256 i + 128) lies at or beyond the snapped
// edge e.
[[gnu::always_inline]] inline int firstCentre(long e) {
    // The ceiling of (e - 128) / 256 for either sign: the floor of
    // (e - 128 + 255) / 256, which the arithmetic shift gives.
    return static_cast<int>((e + 127) >> 8);
}

[[gnu::always_inline]] inline std::uint32_t pack(float r, float g, float b, float a) {
    const auto byte = [](float v) { return static_cast<std::uint32_t>(v + 0.5f) & 0xffu; };
    return byte(b) | byte(g) << 8 | byte(r) << 16 | byte(a) << 24;
}

// A value given at the quad's four vertices, over the two triangles
// (0 1 2) below and (0 2 3) above the diagonal from vertex 0 to vertex 2, in
// the quad's own coordinates u and v (0 at vertex 0, 1 at vertex 2).
struct QuadPlanes {
    double a0 = 0, lowerU = 0, lowerV = 0, upperU = 0, upperV = 0;
    QuadPlanes() = default;
    QuadPlanes(const double (&a)[4])
        : a0(a[0]),
          lowerU(a[1] - a[0]),
          lowerV(a[2] - a[1]),
          upperU(a[2] - a[3]),
          upperV(a[3] - a[0]) {}
    bool planar() const {
        return std::fabs(lowerU - upperU) < 1e-9 && std::fabs(lowerV - upperV) < 1e-9;
    }
    double at(double u, double v) const {
        return u >= v ? a0 + lowerU * u + lowerV * v : a0 + upperU * u + upperV * v;
    }
};

// The colours of a box whose fog factor is planar: a pixel's factor f,
// clamped to [0, 1], gives the channels (x0 + f xd + 1/2, truncated) and
// the alpha already in place.
struct FogColours {
    float r0, g0, b0, rd, gd, bd;
    std::uint32_t alpha;
};

// Pixels [0, n) of a row from fog factor `start`, changing by `step` a pixel:
// pixel i gets factor start + step * i (in float).
[[gnu::always_inline]] inline void fogRowScalar(std::uint32_t* row, int n, float start, float step,
                                                const FogColours& c) {
    for (int i = 0; i < n; ++i) {
        const float f = std::min(std::max(start + step * static_cast<float>(i), 0.0f), 1.0f);
        const std::uint32_t r = static_cast<std::uint32_t>(c.r0 + f * c.rd + 0.5f) & 0xffu;
        const std::uint32_t g = static_cast<std::uint32_t>(c.g0 + f * c.gd + 0.5f) & 0xffu;
        const std::uint32_t b = static_cast<std::uint32_t>(c.b0 + f * c.bd + 0.5f) & 0xffu;
        row[i] = b | g << 8 | r << 16 | c.alpha;
    }
}

#if defined(__SSE2__) && defined(__x86_64__)
// fogRowScalar four pixels at a time, the same values to the bit (the same
// float operations in the same order, no fused ones).
struct FogLanes {
    __m128 r0, g0, b0, rd, gd, bd, half, zero, one, mask;
    __m128i alpha;
    explicit FogLanes(const FogColours& c)
        : r0(_mm_set1_ps(c.r0)),
          g0(_mm_set1_ps(c.g0)),
          b0(_mm_set1_ps(c.b0)),
          rd(_mm_set1_ps(c.rd)),
          gd(_mm_set1_ps(c.gd)),
          bd(_mm_set1_ps(c.bd)),
          half(_mm_set1_ps(0.5f)),
          zero(_mm_setzero_ps()),
          one(_mm_set1_ps(1.0f)),
          mask(_mm_castsi128_ps(_mm_set1_epi32(0xff))),
          alpha(_mm_set1_epi32(static_cast<int>(c.alpha))) {}
    // The pixels of factors f (before clamping).
    [[gnu::always_inline]] __m128i pixels(__m128 f) const {
        // max(0, f) and min(1, f) keep f where std::max(f, 0) and
        // std::min(f, 1) do, NaN included.
        f = _mm_min_ps(one, _mm_max_ps(zero, f));
        const auto channel = [&](__m128 x0, __m128 xd) {
            const __m128 v = _mm_add_ps(_mm_add_ps(x0, _mm_mul_ps(f, xd)), half);
            return _mm_and_si128(_mm_cvttps_epi32(v), _mm_castps_si128(mask));
        };
        const __m128i r = channel(r0, rd), g = channel(g0, gd), b = channel(b0, bd);
        return _mm_or_si128(_mm_or_si128(b, _mm_slli_epi32(g, 8)),
                            _mm_or_si128(_mm_slli_epi32(r, 16), alpha));
    }
};

[[gnu::always_inline]] inline void fogRow(std::uint32_t* row, int n, float start, float step,
                                          const FogLanes& lanes) {
    const __m128 first = _mm_set1_ps(start), steps = _mm_set1_ps(step);
    __m128 at = _mm_setr_ps(0, 1, 2, 3);
    const __m128 four = _mm_set1_ps(4);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i),
                         lanes.pixels(_mm_add_ps(first, _mm_mul_ps(steps, at))));
        at = _mm_add_ps(at, four);
    }
    if (i == n) return;
    // One to three pixels left: only those are written.
    const __m128i p = lanes.pixels(_mm_add_ps(first, _mm_mul_ps(steps, at)));
    std::uint32_t* rest = row + i;
    if (n - i == 1) {
        const std::uint32_t v = static_cast<std::uint32_t>(_mm_cvtsi128_si32(p));
        std::memcpy(rest, &v, 4);
        return;
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(rest), p);
    if (n - i == 3) {
        const std::uint32_t v = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(p, 8)));
        std::memcpy(rest + 2, &v, 4);
    }
}
#else
struct FogLanes {
    FogColours colours;
    explicit FogLanes(const FogColours& c) : colours(c) {}
};
[[gnu::always_inline]] inline void fogRow(std::uint32_t* row, int n, float start, float step,
                                          const FogLanes& lanes) {
    fogRowScalar(row, n, start, step, lanes.colours);
}
#endif

}  // namespace raster_detail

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

    // Rows [rowMin, rowMax) of the picture (window rows), and the rectangle
    // of it written since it was last cleared.
    struct Band {
        int rowMin = 0, rowMax = 0;
        int dirtyX0 = 0, dirtyY0 = 0, dirtyX1 = 0, dirtyY1 = 0;
    };
    // Part 0 or 1 of the picture, as fillPart fills it.
    Band& part(unsigned p) { return parts[p & 1]; }

    // Fills quads one at a time into a band of the picture, later ones over
    // earlier ones, as fill does with a batch of them: a layout can hand it
    // each quad as it makes it. The band's written rectangle is updated when
    // the filler goes. Only between waitCleared and finish, one filler a
    // band at a time.
    class Filler {
      public:
        Filler(RasterDrawer& r, Band& band);
        Filler(const Filler&) = delete;
        Filler& operator=(const Filler&) = delete;
        ~Filler();
        // The quad of the four vertices at v (16 floats).
        [[gnu::always_inline]] inline void quad(const float* v);

      private:
        struct Shade;
        struct Depths;
        void colour(Shade& slot, float s);
        void depths(Depths& slot, const float* v);
        void perPixel(const float* v, int row0, int row1, int col0, int col1);

        Band* band;
        const Setup* setup;
        std::uint32_t* picture;
        size_t width;
        double ax, bx, ay, by;
        int vw, vh, rowMin, rowMax;
        int dirtyX0, dirtyY0, dirtyX1, dirtyY1;
        bool dirty;
        // Boxes wholly outside the band's rows, with a pixel to spare, are
        // passed over before their edges are snapped.
        double bandLow, bandHigh;
        float fr, fg, fb;
        // The colour of a texture coordinate: the ramp's colour minus the
        // fog's, its alpha (as a float and in place in a pixel) and the
        // pixel in full light and in full fog.
        struct Shade {
            float s = std::numeric_limits<float>::quiet_NaN();
            float dr = 0, dg = 0, db = 0, a = 0;
            std::uint32_t alpha = 0, lit = 0, dark = 0;
        };
        // The shades of recent coordinates, by a hash of their bits (the
        // treemap's colours take few values, in no order); the current one.
        static constexpr unsigned shadeSlots = 32;
        Shade shades[shadeSlots];
        const Shade* shade = shades;
        // What the depths of a quad's vertices give: their clip z and fog
        // factor before clamping, the fog's planes, and whether the quad
        // lies wholly within the depth range, below or above it, in full
        // light or in full fog.
        struct Depths {
            float z[4] = {std::numeric_limits<float>::quiet_NaN(), 0, 0, 0};
            double clip[4] = {0, 0, 0, 0}, fog[4] = {0, 0, 0, 0};
            raster_detail::QuadPlanes fogPlanes;
            bool planar = true;
            bool allIn = true, allBelow = true, allAbove = true, allLit = true, allDark = true;
        };
        // Those of recent depths, by a hash of the first vertex's (a
        // treemap's quads take a few depths, back and forth along its
        // folders); the current one.
        static constexpr unsigned depthSlots = 16;
        Depths depthsOf[depthSlots];
        const Depths* depth = depthsOf;
    };

  private:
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

void RasterDrawer::Filler::quad(const float* v) {
    using namespace raster_detail;
    // Vertices 0 and 2 are opposite corners.
    const double y0 = ay * v[1] + by, y1 = ay * v[9] + by;
    if ((y0 < bandLow && y1 < bandLow) || (y0 > bandHigh && y1 > bandHigh)) return;
    int row0 = firstCentre(snap(std::min(y0, y1), vh));
    int row1 = firstCentre(snap(std::max(y0, y1), vh));
    row0 = std::max(row0, rowMin);
    row1 = std::min(row1, rowMax);
    if (row0 >= row1) return;
    const double x0 = ax * v[0] + bx, x1 = ax * v[8] + bx;
    const int col0 = std::max(firstCentre(snap(std::min(x0, x1), vw)), 0);
    const int col1 = std::min(firstCentre(snap(std::max(x0, x1), vw)), vw);
    if (col0 >= col1) return;

    {
        std::uint32_t bits;
        std::memcpy(&bits, v + 3, sizeof bits);
        Shade& slot = shades[(bits * 0x9e3779b1u) >> 27];
        if (!(slot.s == v[3])) colour(slot, v[3]);
        shade = &slot;
    }
    {
        std::uint32_t bits;
        std::memcpy(&bits, v + 2, sizeof bits);
        Depths& slot = depthsOf[(bits * 0x9e3779b1u) >> 28];
        if (!(v[2] == slot.z[0] && v[6] == slot.z[1] && v[10] == slot.z[2] && v[14] == slot.z[3]))
            depths(slot, v);
        depth = &slot;
    }
    const Depths& d = *depth;
    if (d.allBelow || d.allAbove) return;

    if (dirty) {
        dirtyX0 = std::min(dirtyX0, col0);
        dirtyY0 = std::min(dirtyY0, row0);
        dirtyX1 = std::max(dirtyX1, col1);
        dirtyY1 = std::max(dirtyY1, row1);
    } else {
        dirtyX0 = col0, dirtyY0 = row0, dirtyX1 = col1, dirtyY1 = row1;
        dirty = true;
    }

    std::uint32_t* const rows = picture;
    if (d.allIn && (d.allLit || d.allDark)) {
        const std::uint32_t c = d.allLit ? shade->lit : shade->dark;
        for (int y = row0; y < row1; ++y) {
            std::uint32_t* row = rows + static_cast<size_t>(y) * width;
            std::fill(row + col0, row + col1, c);
        }
        return;
    }
    if (!(d.allIn && d.planar)) {
        perPixel(v, row0, row1, col0, col1);
        return;
    }
    // One plane: the fog factor changes by a constant step along a row, and
    // the start of a row by a constant step too.
    const double w = x1 - x0, h = y1 - y0;
#if defined(__SSE2__) && defined(__x86_64__)
    // Both quotients with one division.
    const __m128d per =
        _mm_div_pd(_mm_set_pd(d.fogPlanes.lowerV, d.fogPlanes.lowerU), _mm_set_pd(h, w));
    const double perX = _mm_cvtsd_f64(per), perY = _mm_cvtsd_f64(_mm_unpackhi_pd(per, per));
#else
    const double perX = d.fogPlanes.lowerU / w, perY = d.fogPlanes.lowerV / h;
#endif
    const float step = static_cast<float>(perX);
    const double first = d.fogPlanes.a0 + perX * (col0 + 0.5 - x0);
    const int n = col1 - col0;
    const raster_detail::FogLanes lanes(
        raster_detail::FogColours{fr, fg, fb, shade->dr, shade->dg, shade->db, shade->alpha});
    for (int y = row0; y < row1; ++y) {
        const float start = static_cast<float>(first + perY * (y + 0.5 - y0));
        raster_detail::fogRow(rows + static_cast<size_t>(y) * width + col0, n, start, step, lanes);
    }
}

}  // namespace lumara
