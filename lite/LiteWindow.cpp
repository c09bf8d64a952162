/*
 * Binds a GLUT window to the tree of components. The callbacks flip y to grow upwards and pass
 * events to the current window, which hands them to its mouse, keyboard and timer handlers. A
 * redisplay runs frame: clear, render the tree, draw the cursor image, save the picture if a
 * prefix is set, swap the buffers. pick renders the same tree in selection mode and turns the
 * recorded names into a list of components. The current window, pointer, clock and screenshot
 * settings belong to the whole process, so the window constructed last gets the callbacks.
 */
#include "lite/LiteWindow.h"

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glu.h>
#include <gc/gc.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <unordered_set>

#include "fonts/Font.h"
#include "images/Image.h"
#include "images/ImagePNG.h"
#include "lite/GlResources.h"
#include "lite/InteractorManager.h"

namespace lumara {

// ---- handlers --------------------------------------------------------------

void MouseHandler::mouseButton(int, bool, float, float) {}
void MouseHandler::mouseMotion(float, float) {}
void KeyboardHandler::key(int, bool) {}
void TimerHandler::timerFired() {}

// ---- process-wide state of the binding -------------------------------------

namespace {

// The constructor sets this, and the destructor clears it only if no later window has taken its
// place.
LiteWindow* currentWindow = nullptr;
bool glutStarted = false;
Lite::Point pointer;
std::string screenshotPrefix;
int screenshotCounter = 0;
// Grows in frame with each save and is subtracted from the raw clock in elapsedTime.
int64_t screenshotTime = 0;
// A divisor: at 2 the program clock runs at half speed. setTimeScale ignores 0, which keeps the
// division defined.
float timeScale = 1.0f;

// The pick of the last call, reused while neither the frame nor the
// rectangle changes. Static storage is scanned by the collector, and so is
// the list's block, which comes from the collector.
struct PickCache {
    const LiteWindow* window = nullptr;
    int frame = -1;
    box rect;
    PickList result;
} pickCache;

// The timer handler of cancelled timers.
TimerHandler* doNothingTimer() {
    static TimerHandler* const handler = new TimerHandler();
    return handler;
}

int currentModifiers() {
    if (LiteWindow::Glut::readModifiers) return LiteWindow::Glut::readModifiers();
    return glutGetModifiers();
}

// The repaint hook of components: a frame of the toolkit's window, whichever
// GLUT window is current.
void postRedisplay() {
    if (currentWindow) glutPostWindowRedisplay(currentWindow->getWindowId());
}

// Takes out the first match only, so a handler added twice stays registered once. False means it
// was not in the list.
template <class V, class T>
bool removeFirst(V& list, T* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

}  // namespace

bool writeFramePng(const std::string& file, int width, int height) {
    return saveFramePng(file, width, height).empty();
}

// An empty answer means success; otherwise the text gives the reason, which frame prints.
std::string saveFramePng(const std::string& file, int width, int height) {
    if (width <= 0 || height <= 0) return "the window has no pixels";
    Image* image = Image::capture(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE);
    if (!image) return "no memory for the frame's pixels";
    // Written under another name and renamed when complete, so that no file
    // under the frame's name is ever partial (a full disk, a crash).
    const std::string part = file + ".part";
    // Cleared first, so that a value left by an earlier call is not reported as the reason for
    // this failure. If it is still 0 afterwards, the general text is used.
    errno = 0;
    const bool written = ImagePNG::save(part.c_str(), image);
    // Read before the delete, which may change errno.
    const int error = errno;
    delete image;
    if (!written) {
        std::remove(part.c_str());
        return error ? std::strerror(error) : "the PNG file could not be written";
    }
    if (std::rename(part.c_str(), file.c_str()) != 0) {
        // Kept for the message, because std::remove may set errno itself.
        const int renameError = errno;
        std::remove(part.c_str());
        return std::strerror(renameError);
    }
    return std::string();
}

// Answers one more than the highest number already used by a file named prefix, digits, .png, and
// never less than from. With the prefix out/run, the files run0003.png and run0007.png and from 0,
// it gives 8.
int nextFrameNumber(const std::string& prefix, int from) {
    const size_t slash = prefix.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : prefix.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
    int next = from;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        const std::string name = entry.path().filename().string();
        // At least one character has to stand between the base name and .png; the length test
        // comes first, so the substr below cannot run short.
        if (name.size() <= base.size() + 4 || name.compare(0, base.size(), base) != 0 ||
            name.compare(name.size() - 4, 4, ".png") != 0)
            continue;
        const std::string digits = name.substr(base.size(), name.size() - base.size() - 4);
        // Nine digits fit an int even after adding 1, so std::stoi cannot overflow. Names such as
        // run12b.png are passed over.
        if (digits.size() > 9 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        next = std::max(next, std::stoi(digits) + 1);
    }
    return next;
}

// ---- construction ----------------------------------------------------------

void LiteWindow::init(int* argc, char** argv) {
    // glutInit may run only once in a process. The flag covers repeated calls of this method, the
    // state query a program that started GLUT itself.
    if (glutStarted) return;
    glutStarted = true;
    if (glutGet(GLUT_INIT_STATE)) return;  // someone else did it
    glutInit(argc, argv);
}

// The corner of rect only places the window on the screen; the component's own bounds start at 0,
// 0. A rect from 100, 50 to 740, 530 gives bounds of 640 by 480.
LiteWindow::LiteWindow(const std::string& title, const box& rect, unsigned displayMode)
    : LiteGroup(box{0, 0, rect.xmax - rect.xmin, rect.ymax - rect.ymin}), title(title) {
    // The GLUT calls below need an initialised GLUT, so a program that never called init gets a
    // command line made up here.
    if (!glutGet(GLUT_INIT_STATE)) {
        int argc = 1;
        char name[] = "lumara";
        char* argv[] = {name, nullptr};
        init(&argc, argv);
    }
    glutInitDisplayMode(displayMode);
    glutInitWindowPosition(static_cast<int>(rect.xmin), static_cast<int>(rect.ymin));
    glutInitWindowSize(static_cast<int>(bounds.xmax), static_cast<int>(bounds.ymax));
    windowId = glutCreateWindow(title.c_str());
    // GLUT callbacks are plain functions without an object and find their window here, so this is
    // set before they are registered.
    currentWindow = this;
    Lite::setRepaintHook(postRedisplay);

    glutDisplayFunc(Glut::display);
    // The window system may give another size than asked (a width beyond
    // what it can hold): the size the window really has counts.
    glutReshapeFunc([](int width, int height) {
        const int realWidth = glutGet(GLUT_WINDOW_WIDTH), realHeight = glutGet(GLUT_WINDOW_HEIGHT);
        Glut::reshape(realWidth > 0 ? realWidth : width, realHeight > 0 ? realHeight : height);
    });
    glutKeyboardFunc(Glut::keyboard);
    glutKeyboardUpFunc(Glut::keyboardUp);
    glutSpecialFunc(Glut::special);
    glutSpecialUpFunc(Glut::specialUp);
    glutMouseFunc(Glut::mouse);
    glutMotionFunc(Glut::motion);
    glutPassiveMotionFunc(Glut::passiveMotion);
    glutVisibilityFunc(Glut::visibility);
    // Without these two calls a key held down would reach keyEvent as a series of presses.
    glutSetKeyRepeat(GLUT_KEY_REPEAT_OFF);
    glutIgnoreKeyRepeat(1);

    const int widthMM = getScreenWidthMM();
    // A division of whole numbers: 1920 pixels on 480 mm give 4, and the font scale becomes 4 *
    // 25.4 / 72, about 1.41 pixels per point. The test avoids dividing by an unknown width of 0.
    const int pixelsPerMM = widthMM > 0 ? getScreenWidth() / widthMM : 0;
    Font::setScale(static_cast<float>(pixelsPerMM * 25.4 / 72.0));

    glClearColor(0, 0, 0, 1);
    glShadeModel(GL_FLAT);

    mouseManager = new SystemMouseHandler();
    enterLeaveManager = new SystemEnterLeaveHandler();
    idleManager = new DefaultManagerIdle();
    mouseManager->attach(this);
    enterLeaveManager->attach(this);
    idleManager->setDragSource(mouseManager);
    idleManager->attach(this);
}

LiteWindow::~LiteWindow() {
    if (windowId != 0 && glutGet(GLUT_INIT_STATE)) {
        // GL objects belong to a context, so this window's context must be current when
        // GlResources closes it, and that has to happen before the window goes.
        glutSetWindow(windowId);
        GlResources::closeCurrentContext();
        glutDestroyWindow(windowId);
    }
    if (currentWindow == this) {
        currentWindow = nullptr;
        Lite::setRepaintHook(nullptr);
    }
    // The stored list begins with this window. Left in place, it could also match a new window
    // built at the same address.
    if (pickCache.window == this) {
        pickCache.window = nullptr;
        pickCache.result.clear();
    }
}

LiteWindow* LiteWindow::current() {
    return currentWindow;
}

// ---- events ----------------------------------------------------------------

void LiteWindow::reshaped(int, int) {}

void LiteWindow::keyEvent(int key, bool down, int, int) {
    // Walked by index, with the size read anew at each step, because a handler may add or remove
    // handlers during the call and an iterator would then be invalid.
    for (size_t i = 0; i < keyboardHandlers.size(); ++i) keyboardHandlers[i]->key(key, down);
}

void LiteWindow::mouseButtonEvent(int button, bool pressed, int x, int y) {
    for (size_t i = 0; i < mouseHandlers.size(); ++i)
        mouseHandlers[i]->mouseButton(button, pressed, static_cast<float>(x),
                                      static_cast<float>(y));
}

void LiteWindow::mouseMotionEvent(int x, int y) {
    for (size_t i = 0; i < mouseHandlers.size(); ++i)
        mouseHandlers[i]->mouseMotion(static_cast<float>(x), static_cast<float>(y));
}

// Handlers are not told whether a button is down during a motion; one that needs to know must
// remember the presses and releases.
void LiteWindow::passiveMotionEvent(int x, int y) {
    mouseMotionEvent(x, y);
}

void LiteWindow::timerFired(int slot) {
    // A timer may still arrive after clearTimers has emptied the list, and its slot then lies
    // beyond the end.
    if (slot < 0 || slot >= static_cast<int>(timerSlots.size())) return;
    TimerHandler* handler = timerSlots[static_cast<size_t>(slot)];
    // Emptied before the handler runs: the handler may start a new timer that takes this very
    // slot, and emptying it afterwards would wipe that timer out.
    timerSlots[static_cast<size_t>(slot)] = nullptr;
    if (handler) handler->timerFired();
}

void LiteWindow::visibilityChanged(bool v) {
    setVisible(v);
}

void LiteWindow::run() {
    glutMainLoop();
    std::exit(0);  // a GLUT that returns from its loop ends the program here
}

// ---- handlers and timers ---------------------------------------------------

void LiteWindow::addMouseHandler(MouseHandler* h) {
    mouseHandlers.push_back(h);
}
bool LiteWindow::removeMouseHandler(MouseHandler* h) {
    return removeFirst(mouseHandlers, h);
}
void LiteWindow::clearMouseHandlers() {
    mouseHandlers.clear();
}
void LiteWindow::addKeyboardHandler(KeyboardHandler* h) {
    keyboardHandlers.push_back(h);
}
bool LiteWindow::removeKeyboardHandler(KeyboardHandler* h) {
    return removeFirst(keyboardHandlers, h);
}
void LiteWindow::clearKeyboardHandlers() {
    keyboardHandlers.clear();
}

// GLUT carries only an int with a timer, so the handler waits in a slot and the slot's index
// travels instead. The first empty slot is used again: if slots 0 and 2 are taken and 1 is empty,
// the answer is 1; with none empty the list grows.
int LiteWindow::addTimer(int delayMs, TimerHandler* handler) {
    auto it = std::find(timerSlots.begin(), timerSlots.end(), nullptr);
    int slot;
    if (it == timerSlots.end()) {
        slot = static_cast<int>(timerSlots.size());
        timerSlots.push_back(handler);
    } else {
        slot = static_cast<int>(it - timerSlots.begin());
        *it = handler;
    }
    // A function in Glut::armTimer takes the place of GLUT's timer. Negative delays count as 0,
    // since -1 turned into an unsigned would be an enormous wait.
    if (Glut::armTimer)
        Glut::armTimer(std::max(delayMs, 0), slot);
    else
        glutTimerFunc(static_cast<unsigned>(std::max(delayMs, 0)), Glut::timer, slot);
    return slot;
}

// GLUT has no call to withdraw a timer, so its callback still comes. The slot therefore gets a
// handler that does nothing rather than null: a null slot counts as free, and a new timer placed
// there would be fired by the old callback. Only the first slot holding the handler is cancelled.
bool LiteWindow::cancelTimer(TimerHandler* handler) {
    auto it = std::find(timerSlots.begin(), timerSlots.end(), handler);
    if (it == timerSlots.end()) return false;
    *it = doNothingTimer();
    return true;
}

void LiteWindow::clearTimers() {
    timerSlots.clear();
}

// ---- settings --------------------------------------------------------------

void LiteWindow::setTitle(const std::string& t) {
    title = t;
    // GLUT titles whichever window is current, so this one is made current for the call and the
    // earlier one restored. 0 means there was none.
    const int previous = glutGetWindow();
    glutSetWindow(windowId);
    glutSetWindowTitle(title.c_str());
    if (previous != 0) glutSetWindow(previous);
}

void LiteWindow::setClearColor(Color c) {
    glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

// bit is a mask such as ClearDepth, not a bit's position; the other flags stay as they are.
void LiteWindow::setClearFlag(unsigned bit, bool on) {
    if (on)
        clearFlags |= bit;
    else
        clearFlags &= ~bit;
}

// Only stored here: drawing takes up the new planes at the next reshapeWindow, pick the next time
// it renders.
void LiteWindow::setDepthRange(double nearValue, double farValue) {
    nearPlane = nearValue;
    farPlane = farValue;
}

void LiteWindow::fullScreen() {
    glutFullScreen();
}

void LiteWindow::setCursor(int index) {
    // Indexes 0 to 19 go to GLUT unchanged, 21 hides the cursor and 22 is the full crosshair.
    // Anything else, 20 and negative numbers included, inherits the parent window's cursor.
    int cursor = GLUT_CURSOR_INHERIT;
    if (index >= 0 && index <= 19)
        cursor = index;
    else if (index == 21)
        cursor = GLUT_CURSOR_NONE;
    else if (index == 22)
        cursor = GLUT_CURSOR_FULL_CROSSHAIR;
    glutSetCursor(cursor);
}

int LiteWindow::getCursor() const {
    return glutGet(GLUT_WINDOW_CURSOR);
}

void LiteWindow::setCursorImage(Image* image) {
    // The system cursor is hidden because frame draws the image in its place. Null just ends that
    // drawing; setCursor chooses a system cursor again.
    if (image) setCursor(21);
    cursorImage = image;
}

int LiteWindow::getScreenWidth() {
    return glutGet(GLUT_SCREEN_WIDTH);
}
int LiteWindow::getScreenHeight() {
    return glutGet(GLUT_SCREEN_HEIGHT);
}
int LiteWindow::getScreenWidthMM() {
    return glutGet(GLUT_SCREEN_WIDTH_MM);
}
int LiteWindow::getScreenHeightMM() {
    return glutGet(GLUT_SCREEN_HEIGHT_MM);
}

namespace {
std::string glString(GLenum which) {
    // GL answers null on an error, such as having no current context, and a std::string must not
    // be built from null.
    const GLubyte* s = glGetString(which);
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
}
}  // namespace

std::string LiteWindow::getGLVendor() {
    return glString(GL_VENDOR);
}
std::string LiteWindow::getGLRenderer() {
    return glString(GL_RENDERER);
}
std::string LiteWindow::getGLVersion() {
    return glString(GL_VERSION);
}
std::string LiteWindow::getGLExtensions() {
    return glString(GL_EXTENSIONS);
}

// ---- the program clock and frame files -------------------------------------

int64_t LiteWindow::elapsedTime() {
    const int64_t raw = Glut::readClock ? Glut::readClock() : glutGet(GLUT_ELAPSED_TIME);
    // A raw time of 5000 with 1000 spent on saving and a scale of 2 gives 2000.
    return static_cast<int64_t>(static_cast<double>(raw - screenshotTime) / timeScale);
}

void LiteWindow::setTimeScale(float scale) {
    if (scale != 0.0f) timeScale = scale;
}
float LiteWindow::getTimeScale() {
    return timeScale;
}
void LiteWindow::setScreenshotPrefix(const std::string& prefix) {
    screenshotPrefix = prefix;
    // Numbering goes on after the files already there and never falls below the present counter.
    // An empty prefix turns saving off and leaves the counter alone.
    if (!prefix.empty()) screenshotCounter = nextFrameNumber(prefix, screenshotCounter);
}
std::string LiteWindow::screenshotFile(int number) {
    char digits[16];
    // Padded to at least four digits: 7 becomes 0007, while 12345 keeps all five.
    std::snprintf(digits, sizeof digits, "%04d", number);
    return screenshotPrefix + digits + ".png";
}
void LiteWindow::clearScreenshotPrefix() {
    screenshotPrefix.clear();
}
const std::string& LiteWindow::getScreenshotPrefix() {
    return screenshotPrefix;
}
int LiteWindow::getScreenshotCounter() {
    return screenshotCounter;
}
Lite::Point LiteWindow::getPointer() {
    return pointer;
}

// ---- picking ---------------------------------------------------------------

PickList LiteWindow::pick(const box& rect) {
    // Components changed since the last frame show up here only after the next one; until then the
    // same rectangle gets the stored list.
    if (pickCache.window == this && pickCache.frame == frameCount && pickCache.rect == rect)
        return pickCache.result;

    if (glutGetWindow() != windowId) glutSetWindow(windowId);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    constexpr int bufferSize = 1024;
    GLuint buffer[bufferSize] = {};
    // GL requires the buffer before selection mode is entered. In that mode nothing reaches the
    // screen; primitives inside the view leave hit records instead.
    glSelectBuffer(bufferSize, buffer);
    glRenderMode(GL_SELECT);
    glInitNames();

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Multiplied in before glOrtho, so that it acts on the projected picture and stretches the
    // rectangle over the entire view; only what touches the rectangle is hit. It takes a centre
    // and a size: x from 10 to 14 becomes 12 and 4.
    gluPickMatrix((rect.xmin + rect.xmax) / 2.0, (rect.ymin + rect.ymax) / 2.0,
                  rect.xmax - rect.xmin, rect.ymax - rect.ymin, viewport);
    glOrtho(0, bounds.xmax - bounds.xmin, 0, bounds.ymax - bounds.ymin, nearPlane, farPlane);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    // The bottom name stands for the window itself; containers push their children's indexes above
    // it.
    glPushName(0);
    RenderContext context{true};
    render(&context);

    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    GLint hits = glRenderMode(GL_RENDER);
    // A negative count means the buffer overflowed. With the bottom name a record takes at least 3
    // + 1 entries, so 1024 / 4 = 256 is the most there can be.
    if (hits < 0) hits = bufferSize / 4;

    PickList result;
    result.push_back(this);
    // Records of neighbouring components share ancestors; each component is listed once, after the
    // parent it was reached through.
    std::unordered_set<const Lite*> seen{this};
    // Each record: name count, minimum and maximum depth, then the names.
    // On overflow the last record may be cut short: stop at the buffer end.
    size_t at = 0;
    for (GLint h = 0; h < hits && at < bufferSize; ++h) {
        const size_t names = buffer[at];
        const size_t first = at + 3;
        const size_t end = std::min(first + names, static_cast<size_t>(bufferSize));
        Lite* c = this;
        // Starts past the bottom name and follows child indexes down from the window. A record of
        // 3, two depths, then 0, 2, 5 leads to child 2 and on to its child 5. A missing child ends
        // the walk.
        for (size_t n = first + 1; n < end && c; ++n) {
            c = c->getChild(static_cast<int>(buffer[n]));
            if (c && seen.insert(c).second) result.push_back(c);
        }
        at = first + names;
    }

    pickCache.window = this;
    pickCache.frame = frameCount;
    pickCache.rect = rect;
    pickCache.result = result;
    return result;
}

// ---- drawing ---------------------------------------------------------------

void LiteWindow::frame() {
    // A diagnostic switch: a full collection before every frame shows at
    // once any collected object that is reachable only through memory the
    // collector does not scan.
    static const bool collectEveryFrame = std::getenv("LUMARA_GC_EVERY_FRAME") != nullptr;
    if (collectEveryFrame) GC_gcollect();
    GLbitfield mask = 0;
    if (clearFlags & ClearColor) mask |= GL_COLOR_BUFFER_BIT;
    if (clearFlags & ClearDepth) mask |= GL_DEPTH_BUFFER_BIT;
    if (clearFlags & ClearAccum) mask |= GL_ACCUM_BUFFER_BIT;
    if (clearFlags & ClearStencil) mask |= GL_STENCIL_BUFFER_BIT;
    glClear(mask);
    // Makes the list stored by pick out of date, since components may be drawn elsewhere in this
    // frame.
    ++frameCount;
    RenderContext context{false};
    render(&context);

    // Drawn after the tree so that it lies on top. The pushed attributes include the blending
    // state, which is thus back as it was for the next frame.
    if (cursorImage) {
        glPushAttrib(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        cursorImage->drawAt(pointer.x, pointer.y - static_cast<float>(cursorImage->getHeight()));
        glPopAttrib();
    }

    // Done before the swap, after which the content of the back buffer is undefined.
    if (!screenshotPrefix.empty()) {
        const int64_t t0 = elapsedTime();
        const std::string file = screenshotFile(screenshotCounter);
        const std::string failure = saveFramePng(file, static_cast<int>(bounds.xmax - bounds.xmin),
                                                 static_cast<int>(bounds.ymax - bounds.ymin));
        screenshotTime += elapsedTime() - t0;
        if (failure.empty()) {
            ++screenshotCounter;
        } else {
            // Said once: saving stops and the clock runs at its own pace again.
            std::cerr << "cannot save frame " << file << ": " << failure << "; frame saving stopped"
                      << std::endl;
            clearScreenshotPrefix();
            setTimeScale(1.0f);
        }
    }
    glutSwapBuffers();
    // Textures of objects collected since the last frame go now, when
    // nothing is being drawn and this window's context is current.
    GlResources::deletePending();
}

void LiteWindow::reshapeWindow(int width, int height) {
    // One unit is one pixel with the origin at the lower left, so drawing, flipped pointer
    // positions and pick rectangles share their coordinates. The bounds change first and reshaped
    // is called last, so an override already finds the new size and projection.
    bounds = {bounds.xmin, bounds.ymin, bounds.xmin + width, bounds.ymin + height};
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, 0, height, nearPlane, farPlane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    reshaped(width, height);
}

// GLUT counts y from the top, the components from the bottom: in a window 480 high, 100 becomes
// 380.
int LiteWindow::flipY(int y) const {
    return static_cast<int>(bounds.ymax - bounds.ymin) - y;
}

// Reports modifier changes as key events. The input callbacks call it before their own event, so
// handlers learn of Shift before the key or click that goes with it; a modifier pressed alone is
// noticed at the next such callback.
void LiteWindow::checkModifiers(int x, int y) {
    const int now = currentModifiers();
    if (now == modifiers) return;
    // Only the bits that differ remain. Going from Shift to Ctrl sends a release of KeyShift, then
    // a press of KeyCtrl.
    const int changed = now ^ modifiers;
    static constexpr int bits[] = {ModShift, ModCtrl, ModAlt};
    static constexpr int codes[] = {KeyShift, KeyCtrl, KeyAlt};
    for (int i = 0; i < 3; ++i)
        if (changed & bits[i]) keyEvent(codes[i], (now & bits[i]) != 0, x, y);
    modifiers = now;
}

// ---- GLUT callbacks --------------------------------------------------------

int LiteWindow::Glut::specialCode(int key) {
    // GLUT numbers its function keys without gaps, so F3 becomes KeyF1 + 2.
    if (key >= GLUT_KEY_F1 && key <= GLUT_KEY_F12) return KeyF1 + key - GLUT_KEY_F1;
    switch (key) {
        case GLUT_KEY_LEFT:
            return KeyLeft;
        case GLUT_KEY_UP:
        case GLUT_KEY_PAGE_UP:
            return KeyUp;
        case GLUT_KEY_RIGHT:
            return KeyRight;
        case GLUT_KEY_DOWN:
        case GLUT_KEY_PAGE_DOWN:
            return KeyDown;
        case GLUT_KEY_HOME:
            return KeyHome;
        case GLUT_KEY_END:
            return KeyEnd;
        case GLUT_KEY_INSERT:
            return KeyInsert;
        default:
            return KeyOther;
    }
}

void LiteWindow::Glut::display() {
    if (currentWindow) currentWindow->frame();
}

void LiteWindow::Glut::reshape(int width, int height) {
    if (currentWindow) currentWindow->reshapeWindow(width, height);
}

// Keys come as characters, so the modifiers affect the code: a is 97, but with Shift it is 65.
void LiteWindow::Glut::keyboard(unsigned char c, int x, int y) {
    LiteWindow* w = currentWindow;
    if (!w) return;
    w->checkModifiers(x, w->flipY(y));
    w->keyEvent(c, true, x, w->flipY(y));
}

void LiteWindow::Glut::keyboardUp(unsigned char c, int x, int y) {
    LiteWindow* w = currentWindow;
    if (!w) return;
    w->checkModifiers(x, w->flipY(y));
    w->keyEvent(c, false, x, w->flipY(y));
}

void LiteWindow::Glut::special(int key, int x, int y) {
    LiteWindow* w = currentWindow;
    if (!w) return;
    w->checkModifiers(x, w->flipY(y));
    w->keyEvent(specialCode(key), true, x, w->flipY(y));
}

void LiteWindow::Glut::specialUp(int key, int x, int y) {
    LiteWindow* w = currentWindow;
    if (!w) return;
    w->checkModifiers(x, w->flipY(y));
    w->keyEvent(specialCode(key), false, x, w->flipY(y));
}

void LiteWindow::Glut::mouse(int button, int state, int x, int y) {
    LiteWindow* w = currentWindow;
    if (!w) return;
    const int fy = w->flipY(y);
    // Set before any handler runs, so that getPointer already answers this event's position.
    pointer = {static_cast<float>(x), static_cast<float>(fy)};
    w->checkModifiers(x, fy);
    w->mouseButtonEvent(button, state == GLUT_DOWN, x, fy);
}

void LiteWindow::Glut::motion(int x, int y) {
    LiteWindow* w = currentWindow;
    if (!w) return;
    const int fy = w->flipY(y);
    pointer = {static_cast<float>(x), static_cast<float>(fy)};
    w->checkModifiers(x, fy);
    w->mouseMotionEvent(x, fy);
}

void LiteWindow::Glut::passiveMotion(int x, int y) {
    LiteWindow* w = currentWindow;
    if (!w) return;
    const int fy = w->flipY(y);
    pointer = {static_cast<float>(x), static_cast<float>(fy)};
    w->checkModifiers(x, fy);
    w->passiveMotionEvent(x, fy);
}

void LiteWindow::Glut::visibility(int state) {
    if (currentWindow) currentWindow->visibilityChanged(state == GLUT_VISIBLE);
}

void LiteWindow::Glut::timer(int slot) {
    // The slot is the number addTimer handed to GLUT. A timer that comes when no window is left is
    // dropped.
    if (currentWindow) currentWindow->timerFired(slot);
}

}  // namespace lumara
