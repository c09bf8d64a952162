// Memory of the program: objects live on the Boehm collector's heap.
//
// Every class whose instances are created with `new` derives, virtually, from
// `collected`. The virtual base gives each object exactly one collector base,
// so a class that combines several of our interfaces (a tree that is also an
// observable range, a component that is also an observer) still has a single,
// unambiguous collector `operator new`, and one finaliser that runs the most
// derived destructor when the object is collected.
//
// The collector scans its own heap, the stacks and the data segments, but not
// memory from malloc. A container that holds the only references to collected
// objects must therefore take its memory from the collector as well: use
// `gc_vector` / `gc_map` for those, never std::vector / std::map.
#pragma once

#include <gc/gc_allocator.h>
#include <gc/gc_cpp.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace lumara {

// The collector base. Each object registers a finaliser that runs its most
// derived destructor once the object is unreachable. Finalisers are
// registered without ordering: objects that refer to each other (a tree and
// the list of its columns, a map and its nodes) are finalised too, in any
// order. The collector keeps whatever a finalised object refers to alive
// until its finaliser has run, so a destructor may still release its own
// members; it must not call into other collected objects.
//
// A collected object embedded in another (a member) keeps the finaliser of
// the enclosing object, which destroys the member with the rest.
class collected : public virtual gc {
  public:
    collected() { attach(); }
    collected(const collected&) : gc() { attach(); }
    collected& operator=(const collected&) { return *this; }
    virtual ~collected();

  private:
    void attach();
    static void GC_CALLBACK finalize(void* object, void* offset);
};

template <class T>
using gc_vector = std::vector<T, gc_allocator<T>>;

template <class K, class V, class Less = std::less<K>>
using gc_map = std::map<K, V, Less, gc_allocator<std::pair<const K, V>>>;

}  // namespace lumara
