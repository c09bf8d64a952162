// OpenGL names given back at a known point.
//
// A collected object that holds textures cannot delete them in its
// destructor: the collector runs finalisers at whatever allocation starts a
// collection, in the middle of a frame (between glBegin and glEnd, where the
// deletion is an error that the next check blames on someone else), with
// another context current (where the same number names another texture), or
// on a thread of its own when it is configured so. Such an object gives its
// names to `drop` instead, which only queues them under the context that
// made them; the window deletes the queue of its context at the end of every
// frame and when it closes, with that context current.
//
// Contexts are told apart by a number given to each the first time it is
// seen; a closed context's number never comes back, so a name released late
// for it is dropped (the context took its textures with it) and never
// deletes a texture of a newer context that happens to get the same handle.
#pragma once

#include <GL/gl.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumara {

class GlResources {
  public:
    using Context = std::uint64_t;

    // The context current on this thread; 0 when none is.
    static Context currentContext();

    // For a destructor: the names `context` made for `owner` go. An owner
    // outside the collected heap (on the stack, or a member of such an
    // object) is destroyed where the code that holds it chose, so with its
    // context current they are deleted at once. An owner on the collected
    // heap may be in a finaliser: its names are only queued.
    static void drop(const void* owner, Context context, const GLuint* names, std::size_t count);

    // Queues names of `context` for deletion. Never calls OpenGL; safe on any
    // thread and inside a finaliser. Names of context 0 or of a closed
    // context are dropped.
    static void releaseTextures(Context context, const GLuint* names, std::size_t count);

    // Deletes the queued names of the current context; answers how many.
    // Called by the window at the end of a frame, outside glBegin/glEnd.
    static std::size_t deletePending();

    // The names queued for `context` and not yet deleted, oldest first.
    static std::vector<GLuint> pendingTextures(Context context);

    // The current context is about to go: its queue is deleted and the
    // context forgotten.
    static void closeCurrentContext();
};

}  // namespace lumara
