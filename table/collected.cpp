#include "table/collected.h"

namespace lumara {

void collected::attach() {
    void* base = GC_base(this);
    if (!base) return;  // on the stack, static, or from malloc: not finalised
    GC_finalization_proc old_proc = nullptr;
    void* old_data = nullptr;
    GC_register_finalizer_no_order(
        base, finalize,
        reinterpret_cast<void*>(reinterpret_cast<char*>(this) - static_cast<char*>(base)),
        &old_proc, &old_data);
    // A member of a collected object: the enclosing object's finaliser stays.
    if (old_proc) GC_register_finalizer_no_order(base, old_proc, old_data, nullptr, nullptr);
}

collected::~collected() {
    void* base = GC_base(this);
    if (base) GC_register_finalizer_no_order(base, nullptr, nullptr, nullptr, nullptr);
}

void GC_CALLBACK collected::finalize(void* object, void* offset) {
    reinterpret_cast<collected*>(static_cast<char*>(object) +
                                 reinterpret_cast<std::ptrdiff_t>(offset))
        ->~collected();
}

}  // namespace lumara
