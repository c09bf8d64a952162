// Fills the treemap's quads into a picture in memory on two threads and puts it on the screen with
// one GL call, after settling whether this drawer or GL is used. A successful begin copies the GL
// state into a Setup and starts a worker. take and takeSpan queue batches: the worker fills them
// into the upper rows as they come, and finish walks the same queue for the lower rows, joins the
// worker and calls show. While the worker runs, the mutex guards changes to the queue, the lent
// job and the flags. Pixels are written without it, because the two bands share no row.
#define GL_GLEXT_PROTOTYPES 1
#include "drawing/RasterDrawer.h"

#include <GL/glext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>

#include "drawing/FastDrawer.h"

namespace lumara {

bool parseDrawerChoice(const std::string& text, DrawerChoice& choice) {
    if (text == "auto")
        choice = DrawerChoice::Auto;
    else if (text == "raster")
        choice = DrawerChoice::Raster;
    else if (text == "gl")
        choice = DrawerChoice::Gl;
    else
        return false;
    return true;
}

bool isSoftwareRenderer(const char* renderer) {
    // A missing renderer string counts as hardware, so Auto then leaves the boxes to GL.
    if (!renderer) return false;
    for (const char* name : {"llvmpipe", "softpipe", "Software Rasterizer"})
        if (std::strstr(renderer, name)) return true;
    return false;
}

bool useRasterDrawer(DrawerChoice choice, const char* renderer) {
    switch (choice) {
        case DrawerChoice::Raster:
            return true;
        case DrawerChoice::Gl:
            return false;
        case DrawerChoice::Auto:
            return isSoftwareRenderer(renderer);
    }
    // Reached only by a value outside the three enumerators; GL then draws.
    return false;
}

DrawerChoice drawerFromEnvironment(DrawerChoice fallback) {
    const char* value = std::getenv("LUMARA_DRAWER");
    // Unset and empty mean the same: the fallback, with no message.
    if (!value || !*value) return fallback;
    DrawerChoice choice = fallback;
    if (!parseDrawerChoice(value, choice)) {
        static bool told = false;
        if (!told)
            std::cerr << "LUMARA_DRAWER=" << value
                      << " names no drawer (auto, raster or gl): ignored" << std::endl;
        told = true;
    }
    return choice;
}

RasterDrawer::~RasterDrawer() {
    // Destroying a joinable std::thread ends the program, so the worker is joined before the
    // members it uses go away.
    stopWorker();
}

bool RasterDrawer::begin(const Ramp& ramp) {
    // A picture that was begun but not finished may still have its worker running. It reads state,
    // pixels and bands without a lock, so it must end before they change below.
    stopWorker();
    active = false;
    refused = "";
    // Keeps the reason for refusal(). Since active is already false, take, takeSpan, lend and
    // finish do nothing after a refusal.
    const auto refuse = [&](const char* why) {
        refused = why;
        return false;
    };
    if (ramp.empty()) return refuse("no ramp");
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!glVersionAtLeast12(version)) return refuse("a ramp texture with a border");
    for (const GLenum test : {GL_BLEND, GL_ALPHA_TEST, GL_DEPTH_TEST, GL_STENCIL_TEST,
                              GL_SCISSOR_TEST, GL_COLOR_LOGIC_OP, GL_CULL_FACE, GL_TEXTURE_2D,
                              GL_POLYGON_STIPPLE, GL_POLYGON_SMOOTH, GL_LIGHTING})
        if (glIsEnabled(test)) return refuse("a test, blending or lighting is on");
    if (!glIsEnabled(GL_TEXTURE_1D)) return refuse("no ramp texture");
    GLint env = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
    if (env != GL_REPLACE) return refuse("a texture mode other than replace");
    GLint polygon[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, polygon);
    if (polygon[0] != GL_FILL || polygon[1] != GL_FILL) return refuse("polygons not filled");
    GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    if (!mask[0] || !mask[1] || !mask[2] || !mask[3]) return refuse("a colour mask");
    GLint renderMode = GL_RENDER;
    glGetIntegerv(GL_RENDER_MODE, &renderMode);
    if (renderMode != GL_RENDER) return refuse("selection");

    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (viewport[2] <= 0 || viewport[3] <= 0) return refuse("an empty viewport");
    GLdouble mv[16], p[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, p);
    // Column-major: element (row r, column c) at [c * 4 + r].
    double m[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            // m is projection times modelview, so it takes a vertex straight to clip coordinates.
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += p[k * 4 + r] * mv[c * 4 + k];
            m[c * 4 + r] = sum;
        }
    // x depends on x only, y on y only, z on z only, w is 1; the eye z
    // depends on z only.
    if (m[4] != 0 || m[8] != 0 || m[1] != 0 || m[9] != 0 || m[2] != 0 || m[6] != 0 || m[3] != 0 ||
        m[7] != 0 || m[11] != 0 || m[15] != 1 || mv[2] != 0 || mv[6] != 0)
        return refuse("a rotated or perspective transformation");

    Setup s;
    s.vx = viewport[0];
    s.vy = viewport[1];
    s.vw = viewport[2];
    s.vh = viewport[3];
    // Relative to the viewport's corner: window x - vx.
    s.ax = m[0] * s.vw / 2;
    // Clip -1 to 1 maps to 0 to vw. With vw = 800, m[0] = 0.0025 and m[12] = -1, ax is 1 and bx is
    // 0, so x = 400 lands at window x 400.
    s.bx = (m[12] + 1) * s.vw / 2;
    s.ay = m[5] * s.vh / 2;
    s.by = (m[13] + 1) * s.vh / 2;
    s.ez = mv[10];
    s.ez0 = mv[14];
    s.cz = m[10];
    s.cz0 = m[14];
    s.fog = glIsEnabled(GL_FOG);
    if (s.fog) {
        GLint mode = 0;
        glGetIntegerv(GL_FOG_MODE, &mode);
        if (mode != GL_LINEAR) return refuse("a fog other than linear");
        GLint source = GL_FRAGMENT_DEPTH;
        glGetIntegerv(GL_FOG_COORDINATE_SOURCE, &source);
        if (source != GL_FRAGMENT_DEPTH) return refuse("fog coordinates");
        GLfloat start = 0, end = 1, colour[4] = {0, 0, 0, 0};
        glGetFloatv(GL_FOG_START, &start);
        glGetFloatv(GL_FOG_END, &end);
        glGetFloatv(GL_FOG_COLOR, colour);
        if (start == end) return refuse("an empty fog range");
        // The linear fog factor (end - d) / (end - start), split into a constant and a slope.
        // Start 10 and end 30 give fogK0 = 1.5 and fogK1 = -0.05, so distance 20 gets factor 0.5.
        s.fogK0 = static_cast<double>(end) / (static_cast<double>(end) - start);
        s.fogK1 = -1.0 / (static_cast<double>(end) - start);
        for (int k = 0; k < 3; ++k) s.fogColour[k] = std::clamp(colour[k], 0.0f, 1.0f) * 255;
    }
    for (const RampColor c : rampTexels(ramp, false))
        for (unsigned k = 0; k < 4; ++k) s.texels.push_back(rampChannel(c, k));
    // Drawn pixels are told from untouched ones by their alpha.
    for (size_t i = 3; i < s.texels.size(); i += 4)
        if (s.texels[i] == 0) return refuse("a transparent ramp colour");

    // At an unchanged size the old pixels and their written rectangles stay, and clearPicture
    // wipes just those. A new size zeroes everything, and rectangles measured in the old size must
    // go with it.
    if (s.vw != pictureWidth || s.vh != pictureHeight) {
        pictureWidth = s.vw;
        pictureHeight = s.vh;
        pixels.assign(static_cast<size_t>(s.vw) * static_cast<size_t>(s.vh), 0);
        for (Band& b : bands) b.dirtyX0 = b.dirtyX1 = b.dirtyY0 = b.dirtyY1 = 0;
        for (Band& b : parts) b.dirtyX0 = b.dirtyX1 = b.dirtyY0 = b.dirtyY1 = 0;
    }
    // The other thread fills its rows while the layout runs, this one only
    // once it is done: its share follows the last frame's times.
    const int split = std::clamp(static_cast<int>(s.vh * (1 - workerShare)), 0, s.vh);
    // This thread gets the rows below the split and the worker those from it upwards. With vh =
    // 1000 and workerShare = 0.75 the split is row 250.
    bands[0].rowMin = 0;
    bands[0].rowMax = bands[1].rowMin = split;
    bands[1].rowMax = s.vh;
    // Both parts span all rows, so here it is the callers of fillPart who keep the two from
    // sharing pixels.
    for (Band& b : parts) {
        b.rowMin = 0;
        b.rowMax = s.vh;
    }
    // The Setup has to be in place before the thread starts, since filling reads it without the
    // lock.
    state = std::move(s);
    active = true;
    closed = false;
    cleared = false;
    workerBusy = 0;
    lentThisPicture = false;
    lentJob = nullptr;
    lentDone = true;
    started = std::chrono::steady_clock::now();
    batches.clear();
    try {
        worker = std::thread([this] { workerLoop(); });
    } catch (const std::system_error&) {
        // Both halves are then filled at the end on this thread.
    }
    return true;
}

void RasterDrawer::take(std::vector<float>& batch, unsigned count) {
    // Sixteen floats make one quad; with fewer there is nothing to fill and the caller keeps its
    // buffer.
    if (!active || count < 16) return;
    std::vector<float> fresh;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!spare.empty()) {
            fresh = std::move(spare.back());
            spare.pop_back();
        }
    }
    // A recycled buffer is reused only at the same size, so the caller can go on writing up to its
    // old limit. Its contents are left over from an earlier batch.
    if (fresh.size() != batch.size()) fresh.assign(batch.size(), 0.0f);
    Batch b;
    b.floats = std::move(batch);
    // The pointer stays good when the Batch is moved into the queue, because moving a vector hands
    // over its heap storage.
    b.quads = b.floats.data();
    b.count = count;
    batch = std::move(fresh);
    {
        std::lock_guard<std::mutex> lock(mutex);
        batches.push_back(std::move(b));
    }
    wake.notify_one();
}

void RasterDrawer::takeSpan(const float* quads, unsigned count) {
    if (!active || count < 16) return;
    Batch b;
    // floats stays empty here, which is how finish knows there is no buffer to recycle.
    b.quads = quads;
    b.count = count;
    {
        std::lock_guard<std::mutex> lock(mutex);
        batches.push_back(std::move(b));
    }
    wake.notify_all();
}

bool RasterDrawer::lend(std::function<void()> job) {
    if (!active || !worker.joinable()) return false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // There is one slot for a job, so wait with waitLent before lending another. lentDone is
        // lowered under the same lock, so that wait cannot return on the strength of an earlier
        // job.
        lentJob = std::move(job);
        lentDone = false;
        lentThisPicture = true;
    }
    wake.notify_all();
    return true;
}

void RasterDrawer::waitLent() {
    std::unique_lock<std::mutex> lock(mutex);
    wake.wait(lock, [&] { return lentDone; });
}

void RasterDrawer::workerLoop() {
    // Both parts of the last picture: the rows may have changed hands.
    clearPicture();
    {
        std::lock_guard<std::mutex> lock(mutex);
        cleared = true;
    }
    wake.notify_all();
    // An index rather than popping: the batches must remain queued because finish reads them again
    // for the lower band.
    size_t next = 0;
    for (;;) {
        const float* quads = nullptr;
        unsigned count = 0;
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [&] { return next < batches.size() || closed || lentJob != nullptr; });
            if (lentJob) {
                job = std::move(lentJob);
                // A moved-from std::function has no guaranteed state, and the wait above tests
                // this one, so it is emptied explicitly.
                lentJob = nullptr;
            } else if (next >= batches.size()) {
                // Reached once the picture is closed and the queue is used up: batches queued
                // before closing are still filled.
                return;
            } else {
                // Pointer and count are copied out under the lock, so the filling below can run
                // unlocked while the queue grows.
                quads = batches[next].quads;
                count = batches[next].count;
                ++next;
            }
        }
        if (job) {
            job();
            {
                std::lock_guard<std::mutex> lock(mutex);
                lentDone = true;
            }
            wake.notify_all();
            continue;
        }
        const auto t0 = std::chrono::steady_clock::now();
        fill(quads, count, bands[1]);
        // Read by finish only after the join, so it needs no lock.
        workerBusy += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
}

// Closing does not drop queued work: the worker drains the queue first, so memory given to
// takeSpan must still be there.
void RasterDrawer::stopWorker() {
    if (!worker.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        closed = true;
    }
    wake.notify_one();
    worker.join();
}

void RasterDrawer::finish() {
    if (!active) return;
    const bool threaded = worker.joinable();
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Closed before this thread fills its own band, so the worker can leave as soon as it has
        // caught up.
        closed = true;
    }
    wake.notify_all();
    const auto laidOut = std::chrono::steady_clock::now();
    const double layout = std::chrono::duration<double>(laidOut - started).count();
    if (threaded) {
        std::unique_lock<std::mutex> lock(mutex);
        // The worker clears both bands, so filling the lower one earlier could have new pixels
        // wiped.
        wake.wait(lock, [&] { return cleared; });
    } else if (!cleared) {
        clearPicture();
        cleared = true;
    }
    // The batches are only added on this thread, which is done adding.
    for (const Batch& b : batches) fill(b.quads, b.count, bands[0]);
    const double here =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - laidOut).count();
    if (threaded) {
        // The join comes before workerBusy is read and before show, which needs the upper rows
        // complete.
        worker.join();
        // Both threads are done together when the other thread, filling at
        // its rate per share of the rows beside the time it has before this
        // one starts (the layout, unless it laid out boxes too), takes
        // (free + this one's rate) / (both rates) of the rows.
        const double share = workerShare;
        const double free = lentThisPicture ? 0.0 : layout;
        // Seconds each thread would need for all the rows. With share 0.5, workerBusy 0.02, here
        // 0.01 and layout 0.02 the rates are 0.04 and 0.02, the target is 0.04 / 0.06 = 0.667, and
        // workerShare moves to 0.583.
        const double workerRate = share > 0 ? workerBusy / share : 0.0;
        const double hereRate = share < 1 ? here / (1 - share) : workerRate;
        if (workerRate + hereRate > 0) {
            // The lower limit keeps some rows with the worker, so its rate can still be measured;
            // averaging with the old share damps the swings of single frames.
            const double target = std::clamp((free + hereRate) / (workerRate + hereRate), 0.1, 1.0);
            workerShare = (workerShare + target) / 2;
        }
    } else {
        for (const Batch& b : batches) fill(b.quads, b.count, bands[1]);
    }
    // The worker has been joined, so spare can be touched without the lock. take hands these
    // buffers out again.
    for (Batch& b : batches)
        if (!b.floats.empty()) spare.push_back(std::move(b.floats));
    batches.clear();
    show();
    active = false;
}

void RasterDrawer::waitCleared() {
    if (!active) return;
    if (worker.joinable()) {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [&] { return cleared; });
    } else if (!cleared) {
        clearPicture();
        // Tells finish not to clear again, which would erase what fillPart has drawn since.
        cleared = true;
    }
}

void RasterDrawer::clearPicture() {
    for (Band& b : bands) clearDirty(b);
    for (Band& b : parts) clearDirty(b);
}

void RasterDrawer::clearDirty(Band& band) {
    const size_t width = static_cast<size_t>(pictureWidth);
    for (int y = band.dirtyY0; y < band.dirtyY1; ++y) {
        std::uint32_t* row = pixels.data() + static_cast<size_t>(y) * width;
        std::fill(row + band.dirtyX0, row + band.dirtyX1, 0u);
    }
    // An empty rectangle is what Filler's constructor reads as nothing written yet.
    band.dirtyX0 = band.dirtyX1 = band.dirtyY0 = band.dirtyY1 = 0;
}

void RasterDrawer::fill(const float* quads, unsigned count, Band& band) {
    Filler filler(*this, band);
    // Floats short of a whole quad are skipped: a count of 40 fills the quads at 0 and 16 and
    // ignores the last 8.
    for (unsigned q = 0; q + 16 <= count; q += 16) filler.quad(quads + q);
}

RasterDrawer::Filler::Filler(RasterDrawer& r, Band& b)
    : band(&b),
      setup(&r.state),
      picture(r.pixels.data()),
      width(static_cast<size_t>(r.state.vw)),
      ax(r.state.ax),
      bx(r.state.bx),
      ay(r.state.ay),
      by(r.state.by),
      vw(r.state.vw),
      vh(r.state.vh),
      rowMin(b.rowMin),
      rowMax(b.rowMax),
      dirtyX0(b.dirtyX0),
      dirtyY0(b.dirtyY0),
      dirtyX1(b.dirtyX1),
      dirtyY1(b.dirtyY1),
      dirty(dirtyX0 != dirtyX1 && dirtyY0 != dirtyY1),
      bandLow(rowMin - 1.0),
      bandHigh(rowMax + 1.0),
      fr(r.state.fogColour[0]),
      fg(r.state.fogColour[1]),
      fb(r.state.fogColour[2]) {}

RasterDrawer::Filler::~Filler() {
    // The rectangle started as the band's own and only grew, so it replaces the old one. Two
    // fillers on one band at once would overwrite each other's result.
    if (dirty) {
        band->dirtyX0 = dirtyX0, band->dirtyY0 = dirtyY0;
        band->dirtyX1 = dirtyX1, band->dirtyY1 = dirtyY1;
    }
}

void RasterDrawer::Filler::colour(Shade& slot, float s) {
    // The ramp texture at s, linear between texel centres, clamped.
    const float* texels = setup->texels.data();
    const int texelCount = static_cast<int>(setup->texels.size() / 4);
    // Texel centres lie at half steps: with 4 texels, s = 0.5 gives u = 1.5, an even mix of texels
    // 1 and 2. The clamp keeps the later casts to int in range, and at either limit both indices
    // fall on the edge texel.
    double u = std::clamp(static_cast<double>(s) * texelCount - 0.5, -1.0,
                          static_cast<double>(texelCount));
    // std::clamp lets NaN through, and converting NaN to int is undefined.
    if (!(u == u)) u = 0;  // NaN
    const double lower = std::floor(u);
    const double part = u - lower;
    const int i0 = std::clamp(static_cast<int>(lower), 0, texelCount - 1);
    const int i1 = std::clamp(static_cast<int>(lower) + 1, 0, texelCount - 1);
    float tex[4];
    for (int k = 0; k < 4; ++k) {
        const double t0 = texels[i0 * 4 + k], t1 = texels[i1 * 4 + k];
        tex[k] = static_cast<float>(t0 + part * (t1 - t0));
    }
    slot.s = s;
    // Stored as differences so that a pixel is fog + f * difference: f = 1 gives the ramp colour
    // and f = 0 the fog colour. Alpha is not fogged.
    slot.dr = tex[0] - fr, slot.dg = tex[1] - fg, slot.db = tex[2] - fb;
    slot.a = tex[3];
    slot.alpha = (static_cast<std::uint32_t>(tex[3] + 0.5f) & 0xffu) << 24;
    slot.lit = raster_detail::pack(tex[0], tex[1], tex[2], tex[3]);
    slot.dark = raster_detail::pack(fr, fg, fb, tex[3]);
}

void RasterDrawer::Filler::depths(Depths& slot, const float* v) {
    // Per vertex: the clip z and the fog factor before clamping.
    const Setup& st = *setup;
    bool allIn = true, allBelow = true, allAbove = true, allLit = true, allDark = true;
    for (int k = 0; k < 4; ++k) {
        const double z = v[k * 4 + 2];
        // Kept as the key by which quad recognises these depths again.
        slot.z[k] = v[k * 4 + 2];
        const double clip = st.cz * z + st.cz0;
        slot.clip[k] = clip;
        // A quad crossing the near or far plane ends with all three range flags false, which sends
        // it to perPixel.
        allIn = allIn && clip >= -1 && clip <= 1;
        allBelow = allBelow && clip < -1;
        allAbove = allAbove && clip > 1;
        // Without fog the factor is 1 at each vertex, so allLit holds and quads within the depth
        // range take the flat fill.
        const double fog = st.fog ? st.fogK0 + st.fogK1 * std::fabs(st.ez * z + st.ez0) : 1.0;
        slot.fog[k] = fog;
        allLit = allLit && fog >= 1;
        allDark = allDark && fog <= 0;
    }
    slot.allIn = allIn, slot.allBelow = allBelow, slot.allAbove = allAbove;
    slot.allLit = allLit, slot.allDark = allDark;
    slot.fogPlanes = raster_detail::QuadPlanes(slot.fog);
    // Factors 1, 0.5, 0.5, 1 have the same slopes in both triangles and are planar; 1, 1, 0.5, 1
    // bend at the diagonal and are not.
    slot.planar = slot.fogPlanes.planar();
}

void RasterDrawer::Filler::perPixel(const float* v, int row0, int row1, int col0, int col1) {
    // Two planes, or a box cut by the near or far plane: pixel by pixel.
    const double x0 = ax * v[0] + bx, x1 = ax * v[8] + bx;
    const double y0 = ay * v[1] + by, y1 = ay * v[9] + by;
    // Either may be negative for a mirrored quad; u and v still run from 0 at vertex 0 to 1 at
    // vertex 2. Neither is zero, because quad returns early unless a pixel centre lies between the
    // snapped edges.
    const double w = x1 - x0, h = y1 - y0;
    const Depths& d = *depth;
    const raster_detail::QuadPlanes clipPlanes(d.clip);
    for (int y = row0; y < row1; ++y) {
        const double vy = (y + 0.5 - y0) / h;
        std::uint32_t* row = picture + static_cast<size_t>(y) * width;
        for (int x = col0; x < col1; ++x) {
            const double ux = (x + 0.5 - x0) / w;
            if (!d.allIn) {
                const double z = clipPlanes.at(ux, vy);
                if (z < -1 || z > 1) continue;
            }
            // Clamped after interpolating: between factors 1.5 and -0.5, a quarter of the way
            // along gives 1.0, where clamping the vertices first would give 0.75.
            const float f = static_cast<float>(std::clamp(d.fogPlanes.at(ux, vy), 0.0, 1.0));
            row[x] = raster_detail::pack(fr + f * shade->dr, fg + f * shade->dg, fb + f * shade->db,
                                         shade->a);
        }
    }
}

void RasterDrawer::show() {
    // Starts inside out, so with nothing written the test below the loop returns before any GL
    // call.
    int x0 = pictureWidth, y0 = pictureHeight, x1 = 0, y1 = 0;
    for (const Band* b : {&bands[0], &bands[1], &parts[0], &parts[1]}) {
        if (b->dirtyX0 == b->dirtyX1 || b->dirtyY0 == b->dirtyY1) continue;
        x0 = std::min(x0, b->dirtyX0);
        y0 = std::min(y0, b->dirtyY0);
        x1 = std::max(x1, b->dirtyX1);
        y1 = std::max(y1, b->dirtyY1);
    }
    if (x0 >= x1 || y0 >= y1) return;
    // Covers what changes below: the enables, the alpha function, the raster position and the
    // pixel zoom.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_PIXEL_MODE_BIT);
    // Fog and texturing would also apply to the fragments of glDrawPixels and colour the finished
    // pixels a second time.
    glDisable(GL_FOG);
    glDisable(GL_TEXTURE_1D);
    glDisable(GL_TEXTURE_2D);
    // Pixels no box touched keep what is on the screen.
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0);
    glPixelZoom(1, 1);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Row length and skips pick the written rectangle out of the full picture: at width 800 with
    // x0 = 10 and y0 = 20, reading starts at pixel 20 * 800 + 10 = 16010.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, pictureWidth);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, x0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, y0);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    // Sets the raster position in window coordinates, past the matrices, so the viewport's corner
    // is added back here.
    glWindowPos2i(state.vx + x0, state.vy + y0);
    glDrawPixels(x1 - x0, y1 - y0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    glPopClientAttrib();
    glPopAttrib();
}

}  // namespace lumara
