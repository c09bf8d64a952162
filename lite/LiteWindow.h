// The window binding: one GLUT window that shows a component tree.
//
// LiteWindow is the root component. It turns GLUT callbacks into the
// toolkit's events (window coordinates with y upwards, one code space for
// keys), hands them to its registered handlers, draws its tree once per
// display callback and offers picking, one-shot timers, the program clock
// and numbered PNG frames. Exactly one window exists; it is the current
// window while it lives, and the target of every component's repaint.
//
// This binding is the only code that talks to GLUT: components ask for
// frames through the repaint hook it sets, the rest of the program asks it
// for the screen's size. After every frame, and when it closes, it deletes
// the textures that collected objects of its context gave back (see
// GlResources.h).
#pragma once

#include <gc/gc_allocator.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lite/Interactor.h"
#include "lite/Lite.h"

namespace lumara {

class Image;
class SystemMouseHandler;
class SystemEnterLeaveHandler;
class DefaultManagerIdle;

class MouseHandler : public virtual collected {
  public:
    ~MouseHandler() override = default;
    // button is GLUT's button number, 0 the left one.
    virtual void mouseButton(int button, bool pressed, float x, float y);
    virtual void mouseMotion(float x, float y);
};

class KeyboardHandler : public virtual collected {
  public:
    ~KeyboardHandler() override = default;
    virtual void key(int code, bool down);
};

class TimerHandler : public virtual collected {
  public:
    ~TimerHandler() override = default;
    virtual void timerFired();
};

// The components under a rectangle, outermost first, in drawing order.
using PickList = gc_vector<Lite*>;

class LiteWindow : public LiteGroup, public EventCodes {
  public:
    // Buffers cleared at every frame.
    static constexpr unsigned ClearColor = 1;
    static constexpr unsigned ClearDepth = 2;
    static constexpr unsigned ClearAccum = 4;
    static constexpr unsigned ClearStencil = 8;

    // Initialises GLUT once per process; later calls, and calls after GLUT
    // was initialised by someone else, do nothing.
    static void init(int* argc, char** argv);

    // Creates the GLUT window at the rectangle's position with its size;
    // initialises GLUT first (without arguments) if nobody did.
    LiteWindow(const std::string& title, const box& rect, unsigned displayMode);
    ~LiteWindow() override;

    static LiteWindow* current();

    virtual void reshaped(int width, int height);
    virtual void keyEvent(int key, bool down, int x, int y);
    virtual void mouseButtonEvent(int button, bool pressed, int x, int y);
    virtual void mouseMotionEvent(int x, int y);
    virtual void passiveMotionEvent(int x, int y);
    virtual void timerFired(int slot);
    virtual void visibilityChanged(bool visible);
    [[noreturn]] virtual void run();

    void addMouseHandler(MouseHandler* h);
    bool removeMouseHandler(MouseHandler* h);
    void clearMouseHandlers();
    void addKeyboardHandler(KeyboardHandler* h);
    bool removeKeyboardHandler(KeyboardHandler* h);
    void clearKeyboardHandlers();
    int getMouseHandlerCount() const { return static_cast<int>(mouseHandlers.size()); }
    MouseHandler* getMouseHandler(int i) const { return mouseHandlers.at(static_cast<size_t>(i)); }

    // One-shot timer; answers the slot it uses.
    int addTimer(int delayMs, TimerHandler* handler);
    // GLUT cannot cancel a timer: the slot fires into a handler that does
    // nothing, and is free again after that.
    bool cancelTimer(TimerHandler* handler);
    void clearTimers();
    int getTimerSlotCount() const { return static_cast<int>(timerSlots.size()); }
    TimerHandler* getTimerSlot(int i) const { return timerSlots.at(static_cast<size_t>(i)); }

    void setTitle(const std::string& t);
    const std::string& getTitle() const { return title; }
    void setClearColor(Color c);
    void setClearFlag(unsigned bit, bool on);
    bool hasClearFlag(unsigned bit) const { return (clearFlags & bit) != 0; }
    void setDepthRange(double nearValue, double farValue);
    double getNearPlane() const { return nearPlane; }
    double getFarPlane() const { return farPlane; }
    void fullScreen();
    // Toolkit cursor index: 0-19 GLUT's own cursors, 20 inherit, 21 none,
    // 22 full crosshair.
    void setCursor(int index);
    int getCursor() const;
    void setCursorImage(Image* image);
    Image* getCursorImage() const { return cursorImage; }

    static int getScreenWidth();
    static int getScreenHeight();
    static int getScreenWidthMM();
    static int getScreenHeightMM();
    static std::string getGLVendor();
    static std::string getGLRenderer();
    static std::string getGLVersion();
    static std::string getGLExtensions();

    PickList pick(const box& rect);

    int getWindowId() const { return windowId; }
    int getFrameCount() const { return frameCount; }
    int getModifiers() const { return modifiers; }
    SystemMouseHandler* getMouseManager() const { return mouseManager; }
    SystemEnterLeaveHandler* getEnterLeaveManager() const { return enterLeaveManager; }
    DefaultManagerIdle* getIdleManager() const { return idleManager; }

    // The program clock: milliseconds since GLUT started, less the time
    // spent writing frames, divided by the time scale.
    static int64_t elapsedTime();
    static void setTimeScale(float scale);  // 0 is ignored
    static float getTimeScale();
    // A non-empty prefix saves every frame as prefix + "%04d.png". Numbers
    // go on after the highest one already in the prefix's folder, so the
    // frames of an earlier run are never overwritten. A frame that cannot
    // be written is reported once on standard error and stops the saving.
    static void setScreenshotPrefix(const std::string& prefix);
    // The file of frame `number` under the current prefix.
    static std::string screenshotFile(int number);
    static void clearScreenshotPrefix();
    static const std::string& getScreenshotPrefix();
    static int getScreenshotCounter();
    // Last pointer position seen by a button or motion callback.
    static Point getPointer();

    // The functions registered with GLUT, in GLUT's own coordinates.
    struct Glut {
        static void display();
        static void reshape(int width, int height);
        static void keyboard(unsigned char c, int x, int y);
        static void keyboardUp(unsigned char c, int x, int y);
        static void special(int key, int x, int y);
        static void specialUp(int key, int x, int y);
        static void mouse(int button, int state, int x, int y);
        static void motion(int x, int y);
        static void passiveMotion(int x, int y);
        static void visibility(int state);
        static void timer(int slot);
        // Key code of a GLUT special key.
        static int specialCode(int glutKey);
        // Reads the modifier bits; replaceable so that the callbacks can be
        // driven outside GLUT's own event dispatch.
        static inline int (*readModifiers)() = nullptr;
        // Reads GLUT's clock (milliseconds since it started) and arms a GLUT
        // timer that calls timer(slot) after delayMs; replaceable so that
        // time can be set from outside, the timers fired as it passes.
        static inline int64_t (*readClock)() = nullptr;
        static inline void (*armTimer)(int delayMs, int slot) = nullptr;
    };

  protected:
    // Draws one frame: clear, render, cursor image, frame file, swap; then
    // deletes the textures queued for the current context.
    virtual void frame();
    void reshapeWindow(int width, int height);
    // Sends shift, ctrl and alt changes as key events.
    void checkModifiers(int x, int y);
    int flipY(int y) const;

  private:
    template <class T>
    using root_vector = std::vector<T, traceable_allocator<T>>;

    int windowId = 0;
    std::string title;
    double nearPlane = 0.0;
    double farPlane = 20.0;
    unsigned clearFlags = ClearColor;
    Image* cursorImage = nullptr;
    int frameCount = 0;
    int modifiers = 0;
    root_vector<MouseHandler*> mouseHandlers;
    root_vector<KeyboardHandler*> keyboardHandlers;
    root_vector<TimerHandler*> timerSlots;
    SystemMouseHandler* mouseManager = nullptr;
    SystemEnterLeaveHandler* enterLeaveManager = nullptr;
    DefaultManagerIdle* idleManager = nullptr;
};

// Writes the window's pixels (0, 0, width, height) of the current read
// buffer as an RGB PNG file; answers whether the file was written.
bool writeFramePng(const std::string& file, int width, int height);
// The same; empty when the file was written, else why not. The file appears
// under its name only once complete.
std::string saveFramePng(const std::string& file, int width, int height);
// The number after the highest "<prefix>NNNN.png" in the prefix's folder,
// and at least `from`.
int nextFrameNumber(const std::string& prefix, int from);

}  // namespace lumara
