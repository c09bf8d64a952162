#include "lite/GlResources.h"

#include <GL/glx.h>
#include <gc/gc.h>

#include <mutex>
#include <unordered_map>

namespace lumara {

namespace {

// Every container here takes its memory from malloc, never from the
// collector: an allocation on the collected heap while the lock is held
// could start a collection whose finalisers call back in and wait for the
// lock on the same thread.
struct State {
    std::mutex lock;
    // The number of each context seen and still open.
    std::unordered_map<const void*, GlResources::Context> numbers;
    // One queue per open context.
    std::unordered_map<GlResources::Context, std::vector<GLuint>> queues;
    GlResources::Context next = 1;
};

// Never destroyed: a finaliser may still release names while the program
// ends.
State& state() {
    static State* const s = new State;
    return *s;
}

const void* currentHandle() {
    return glXGetCurrentContext();
}

// The number of the context behind `handle`, given now if it has none.
GlResources::Context numberOf(State& s, const void* handle) {
    auto [it, added] = s.numbers.try_emplace(handle, s.next);
    if (added) {
        s.queues[s.next];
        ++s.next;
    }
    return it->second;
}

}  // namespace

GlResources::Context GlResources::currentContext() {
    const void* handle = currentHandle();
    if (!handle) return 0;
    State& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    return numberOf(s, handle);
}

void GlResources::drop(const void* owner, Context context, const GLuint* names, std::size_t count) {
    if (count == 0 || context == 0) return;
    if (!GC_base(const_cast<void*>(owner)) && context == currentContext())
        glDeleteTextures(static_cast<GLsizei>(count), names);
    else
        releaseTextures(context, names, count);
}

void GlResources::releaseTextures(Context context, const GLuint* names, std::size_t count) {
    if (count == 0 || context == 0) return;
    State& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    auto it = s.queues.find(context);
    if (it == s.queues.end()) return;  // closed, its textures gone with it
    it->second.insert(it->second.end(), names, names + count);
}

std::size_t GlResources::deletePending() {
    const void* handle = currentHandle();
    if (!handle) return 0;
    std::vector<GLuint> names;
    {
        State& s = state();
        std::lock_guard<std::mutex> hold(s.lock);
        auto it = s.numbers.find(handle);
        if (it == s.numbers.end()) return 0;
        names.swap(s.queues[it->second]);
    }
    if (!names.empty()) glDeleteTextures(static_cast<GLsizei>(names.size()), names.data());
    return names.size();
}

std::vector<GLuint> GlResources::pendingTextures(Context context) {
    State& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    auto it = s.queues.find(context);
    return it == s.queues.end() ? std::vector<GLuint>() : it->second;
}

void GlResources::closeCurrentContext() {
    deletePending();
    const void* handle = currentHandle();
    if (!handle) return;
    State& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    auto it = s.numbers.find(handle);
    if (it == s.numbers.end()) return;
    s.queues.erase(it->second);
    s.numbers.erase(it);
}

}  // namespace lumara
