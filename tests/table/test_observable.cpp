/*
 * Drives the range, begin/end and change observables and ObservableTree, and checks what their
 * observers see and when. Recording observers append one line per call to a Log owned by the test,
 * so comparing the whole log checks order, repetition and, for ranges, the state at the moment of
 * the call. A table of clamping cases runs first on a plain DefaultBoundedRange and then, for the
 * value and extent setters, on the observable version. The last test counts finalised observers to
 * show that registration alone keeps an observer alive through garbage collection. No test deletes
 * its observers.
 */
#include <gc/gc.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "table/observable.h"
#include "table/observable_tree.h"

namespace lumara {
namespace {

using Log = std::vector<std::string>;

// The second number is a length, not an end: "80+20 in 0..100" covers 80 to 100.
std::string state(const BoundedRange* r) {
    std::ostringstream s;
    s << r->getValue() << "+" << r->getExtent() << " in " << r->getMin() << ".." << r->getMax();
    return s.str();
}

// Writes "<name>.<hook> <state of the range>" for every notification.
struct RangeRecorder : BoundedRangeObserver {
    RangeRecorder(Log* log, std::string name) : log(log), name(std::move(name)) {}
    void valueChanged(BoundedRangeObservable* o) override { note("value", o); }
    void extentChanged(BoundedRangeObservable* o) override { note("extent", o); }
    void rangeChanged(BoundedRangeObservable* o) override { note("range", o); }
    // Reads the range during the call, so an entry shows the new state only if the change was
    // stored before the observers were called.
    void note(const char* hook, BoundedRangeObservable* o) {
        last = o;
        log->push_back(name + "." + hook + " " + state(o->getRange()));
    }
    Log* log;
    std::string name;
    BoundedRangeObservable* last = nullptr;
};

enum class Op { SetValue, SetExtent, SetValueAndExtent, SetMin, SetMax };

struct ClampCase {
    const char* what;
    float min, max, value, extent;
    Op op;
    float a, b;
    float want_value, want_extent;
};

const float nanf_ = std::numeric_limits<float>::quiet_NaN();

// Setting the value keeps the end where it can: from 10+20 the end is 30, so 5 gives extent 25 and
// 50 gives 0. Moving a bound past the value does the same: min 20 on 10+80 gives 20+70. SetMax
// leaves an end beyond the new max alone, as in "max below end".
const ClampCase clamp_cases[] = {
    {"value up passes the end", 0, 100, 10, 20, Op::SetValue, 50, 0, 50, 0},
    {"value down keeps the end", 0, 100, 10, 20, Op::SetValue, 5, 0, 5, 25},
    {"value below min", 0, 100, 10, 20, Op::SetValue, -3, 0, 0, 30},
    {"value above max", 0, 100, 10, 20, Op::SetValue, 150, 0, 100, 0},
    {"value unchanged", 0, 100, 10, 20, Op::SetValue, 10, 0, 10, 20},
    {"end beyond max is not shortened", 0, 100, 90, 30, Op::SetValue, 95, 0, 95, 25},
    {"extent past max", 0, 100, 10, 20, Op::SetExtent, 200, 0, 10, 90},
    {"extent negative", 0, 100, 10, 20, Op::SetExtent, -1, 0, 10, 20},
    {"extent NaN", 0, 100, 10, 20, Op::SetExtent, nanf_, 0, 10, 20},
    {"extent zero", 0, 100, 10, 20, Op::SetExtent, 0, 0, 10, 0},
    {"extent fits", 0, 100, 10, 20, Op::SetExtent, 50, 0, 10, 50},
    {"both past max", 0, 100, 10, 20, Op::SetValueAndExtent, 95, 20, 80, 20},
    {"both below min", 0, 100, 10, 20, Op::SetValueAndExtent, -5, 20, 0, 20},
    {"both fit", 0, 100, 10, 20, Op::SetValueAndExtent, 30, 40, 30, 40},
    {"extent wider than range", 0, 100, 10, 20, Op::SetValueAndExtent, 10, 150, -50, 150},
    {"max below end", 0, 100, 10, 80, Op::SetMax, 50, 0, 10, 80},
    {"min above value", 0, 100, 10, 80, Op::SetMin, 20, 0, 20, 70},
    {"max below value", 0, 100, 60, 10, Op::SetMax, 50, 0, 50, 20},
    {"min above end", 0, 100, 60, 10, Op::SetMin, 80, 0, 80, 0},
};

void apply(DefaultBoundedRange& r, Op op, float a, float b) {
    switch (op) {
        case Op::SetValue:
            r.setValue(a);
            break;
        // A NaN or negative extent leaves the old one in place; too large a one is cut to max -
        // value, 100 - 10 = 90 for 200.
        case Op::SetExtent:
            r.setExtent(a);
            break;
        // The extent is kept and the value moves: 95 with 20 would end at 115, so the value
        // becomes 80. Fitting the end to max wins over min, hence 100 - 150 = -50 for an extent
        // wider than the range.
        case Op::SetValueAndExtent:
            r.setValueAndExtent(a, b);
            break;
        case Op::SetMin:
            r.setMin(a);
            break;
        case Op::SetMax:
            r.setMax(a);
            break;
    }
}

TEST(DefaultBoundedRange, ClampsExactly) {
    for (const ClampCase& c : clamp_cases) {
        SCOPED_TRACE(c.what);
        // The constructor does not clamp, which lets a row start with its end past max, 90+30 in
        // 0..100.
        DefaultBoundedRange r(c.min, c.max, c.value, c.extent);
        apply(r, c.op, c.a, c.b);
        EXPECT_EQ(r.getValue(), c.want_value);
        EXPECT_EQ(r.getExtent(), c.want_extent);
        float want_min = c.op == Op::SetMin ? c.a : c.min;
        float want_max = c.op == Op::SetMax ? c.a : c.max;
        EXPECT_EQ(r.getMin(), want_min);
        EXPECT_EQ(r.getMax(), want_max);

        // The observable applies the same rules before it notifies.
        if (c.op == Op::SetMin || c.op == Op::SetMax) continue;
        DefaultBoundedRangeObservable o(c.min, c.max, c.value, c.extent);
        BoundedRangeObservable& as_observable = o;
        if (c.op == Op::SetValue) as_observable.setValue(c.a);
        if (c.op == Op::SetExtent) as_observable.setExtent(c.a);
        if (c.op == Op::SetValueAndExtent) as_observable.setValueAndExtent(c.a, c.b);
        EXPECT_EQ(as_observable.getRange()->getValue(), c.want_value);
        EXPECT_EQ(as_observable.getRange()->getExtent(), c.want_extent);
    }
}

TEST(DefaultBoundedRange, ConstructorStoresUnclampedAndCopies) {
    DefaultBoundedRange r(0, 10, 20, -5);
    EXPECT_EQ(r.getValue(), 20);
    EXPECT_EQ(r.getExtent(), -5);
    DefaultBoundedRangeObservable o(1, 2, 3, 4);
    // The cast picks the BoundedRange part of o, so the copy takes its four numbers and, like the
    // constructor above, leaves them unclamped: 3+4 lies outside 1..2.
    DefaultBoundedRange copy(static_cast<const BoundedRange&>(o));
    EXPECT_EQ(state(&copy), "3+4 in 1..2");
}

TEST(RangeObservers, NotifiedInOrderAfterTheChange) {
    Log log;
    DefaultBoundedRangeObservable m(0, 100, 10, 20);
    auto* a = new RangeRecorder(&log, "a");
    auto* b = new RangeRecorder(&log, "b");
    m.addObserver(a);
    m.addObserver(b);

    m.setValue(50);
    m.setExtent(200);
    // 95+20 would pass 100, so the value becomes 80. Observer a receives both its calls before b
    // receives one, and both show 80+20, so value and extent are stored before the first call.
    m.setValueAndExtent(95, 20);
    m.fireRangeChanged();
    EXPECT_EQ(
        log, (Log{"a.value 50+0 in 0..100", "b.value 50+0 in 0..100", "a.extent 50+50 in 0..100",
                  "b.extent 50+50 in 0..100", "a.value 80+20 in 0..100", "a.extent 80+20 in 0..100",
                  "b.value 80+20 in 0..100", "b.extent 80+20 in 0..100", "a.range 80+20 in 0..100",
                  "b.range 80+20 in 0..100"}));
    EXPECT_EQ(a->last, &m);
    EXPECT_EQ(m.getRange(), static_cast<BoundedRange*>(&m));
}

TEST(RangeObservers, NotifiedEvenWhenNothingChanged) {
    Log log;
    DefaultBoundedRangeObservable m(0, 100, 10, 20);
    m.addObserver(new RangeRecorder(&log, "a"));
    m.setValue(10);
    // The refused extent changes nothing but is still announced; observers must not take a call as
    // proof of a change.
    m.setExtent(-1);
    EXPECT_EQ(log, (Log{"a.value 10+20 in 0..100", "a.extent 10+20 in 0..100"}));
}

TEST(RangeObservers, DuplicatesAndRemoval) {
    Log log;
    DefaultBoundedRangeObservable m(0, 10, 0, 0);
    auto* a = new RangeRecorder(&log, "a");
    auto* b = new RangeRecorder(&log, "b");
    auto* stranger = new RangeRecorder(&log, "x");
    m.addObserver(a);
    m.addObserver(b);
    // A second registration is kept as its own entry, so a is called twice, once on each side of
    // b.
    m.addObserver(a);
    m.fireRangeChanged();
    EXPECT_EQ(log, (Log{"a.range 0+0 in 0..10", "b.range 0+0 in 0..10", "a.range 0+0 in 0..10"}));

    log.clear();
    m.removeObserver(a);  // the first registration goes
    m.removeObserver(stranger);
    m.fireRangeChanged();
    EXPECT_EQ(log, (Log{"b.range 0+0 in 0..10", "a.range 0+0 in 0..10"}));

    log.clear();
    m.removeObserver(a);
    m.removeObserver(a);
    m.removeObserver(b);
    m.fireRangeChanged();
    EXPECT_TRUE(log.empty());
}

struct BeginEndRecorder : BeginEndObserver {
    BeginEndRecorder(Log* log, std::string name) : log(log), name(std::move(name)) {}
    void begin(BeginEndObservable* o) override {
        last = o;
        log->push_back(name + ".begin");
    }
    void end(BeginEndObservable* o) override {
        last = o;
        log->push_back(name + ".end");
    }
    Log* log;
    std::string name;
    BeginEndObservable* last = nullptr;
};

struct ChangeRecorder : ChangeObserver {
    ChangeRecorder(Log* log, std::string name) : log(log), name(std::move(name)) {}
    void changed(ChangeObservable* o) override {
        last = o;
        log->push_back(name + ".changed");
    }
    Log* log;
    std::string name;
    ChangeObservable* last = nullptr;
};

TEST(BeginEndObservers, OrderDuplicatesAndRemoval) {
    Log log;
    DefaultBeginEndObservable drag;
    auto* a = new BeginEndRecorder(&log, "a");
    auto* b = new BeginEndRecorder(&log, "b");
    drag.addObserver(a);
    drag.addObserver(b);
    drag.addObserver(a);
    drag.fireBegin();
    // Drops the earlier of the two a entries between begin and end, so fireEnd reaches b first and
    // then a.
    drag.removeObserver(a);
    drag.removeObserver(new BeginEndRecorder(&log, "x"));
    drag.fireEnd();
    EXPECT_EQ(log, (Log{"a.begin", "b.begin", "a.begin", "b.end", "a.end"}));
    EXPECT_EQ(b->last, &drag);
}

TEST(ChangeObservers, OrderDuplicatesAndRemoval) {
    Log log;
    DefaultChangeObservable toggle;
    auto* a = new ChangeRecorder(&log, "a");
    auto* b = new ChangeRecorder(&log, "b");
    toggle.addObserver(a);
    toggle.addObserver(b);
    toggle.addObserver(a);
    toggle.fireChange();
    toggle.removeObserver(a);
    toggle.removeObserver(new ChangeRecorder(&log, "x"));
    toggle.fireChange();
    toggle.removeObserver(b);
    toggle.removeObserver(a);
    toggle.fireChange();
    EXPECT_EQ(log, (Log{"a.changed", "b.changed", "a.changed", "b.changed", "a.changed"}));
    EXPECT_EQ(a->last, &toggle);
}

// Records, at each notification, the node count and whether the newest node
// is already linked under its parent.
struct TreeWatcher : BoundedRangeObserver {
    explicit TreeWatcher(ObservableTree* t) : t(t) {}
    void rangeChanged(BoundedRangeObservable* o) override {
        ++calls;
        from = o;
        seen_max = o->getRange()->getMax();
        // Nodes are numbered from 0 in order of creation and the root counts as one, so the count
        // is at least 1 and the subtraction does not wrap.
        unsigned newest = t->node_count() - 1;
        // The root has no parent link to check; the test on 0 keeps it out of the lookup, as after
        // clear.
        linked = newest == 0 || t->last[t->parent[newest]] == newest;
    }
    void valueChanged(BoundedRangeObservable*) override { ++other_calls; }
    void extentChanged(BoundedRangeObservable*) override { ++other_calls; }
    ObservableTree* t;
    int calls = 0, other_calls = 0;
    BoundedRangeObservable* from = nullptr;
    float seen_max = -1;
    bool linked = false;
};

TEST(ObservableTree, FreshTreeReadsAsRange) {
    ObservableTree t;
    BoundedRange* r = t.getRange();
    // A tree shows its node count as both value and max, with min and extent 0; a fresh one holds
    // the root alone.
    EXPECT_EQ(state(r), "1+0 in 0..1");
}

TEST(ObservableTree, OneNotificationPerNodeAfterLinking) {
    ObservableTree t;
    auto* w = new TreeWatcher(&t);
    t.addObserver(w);
    for (unsigned expected = 1; expected <= 3; ++expected) {
        tree& plain = t;  // through the base, as the readers call it
        // Each node goes under the one before it, giving the chain 0, 1, 2, 3. The max seen is
        // expected + 1 because the root counts too.
        plain.add_node(expected - 1);
        EXPECT_EQ(w->calls, static_cast<int>(expected));
        EXPECT_EQ(w->seen_max, static_cast<float>(expected + 1));
        EXPECT_TRUE(w->linked);
    }
    EXPECT_EQ(w->from, static_cast<BoundedRangeObservable*>(&t));
    EXPECT_EQ(state(&t), "4+0 in 0..4");

    EXPECT_THROW(t.add_node(99), std::out_of_range);
    EXPECT_EQ(w->calls, 3);  // a refused node is not announced
    EXPECT_EQ(w->other_calls, 0);
}

TEST(ObservableTree, ClearNotifiesOnce) {
    ObservableTree t;
    t.add_node(0);
    t.add_node(1);
    auto* w = new TreeWatcher(&t);
    t.addObserver(w);
    table& as_table = t;
    as_table.clear();
    EXPECT_EQ(w->calls, 1);
    // The watcher sees the max already back at 1, so the tree is reset to its root before it
    // notifies.
    EXPECT_EQ(w->seen_max, 1.0f);
    EXPECT_EQ(t.getMax(), 1.0f);
    EXPECT_EQ(t.getValue(), 1.0f);
    t.removeObserver(w);
    t.add_node(0);
    EXPECT_EQ(w->calls, 1);
}

TEST(ObservableTree, RangeSettersOnlyNotify) {
    ObservableTree t;
    t.add_node(0);
    auto* w = new TreeWatcher(&t);
    t.addObserver(w);
    BoundedRangeObservable& o = t;
    o.setValue(10);
    o.setExtent(5);
    o.setValueAndExtent(1, 1);
    // One call each from setValue and setExtent and two from setValueAndExtent; the tree keeps its
    // two nodes, since its range follows the node count.
    EXPECT_EQ(w->other_calls, 4);
    EXPECT_EQ(w->calls, 0);
    EXPECT_EQ(t.node_count(), 2u);
    EXPECT_EQ(state(&t), "2+0 in 0..2");
}

// Counts the observers of its kind the collector has finalised and the
// notifications that found their owner intact.
struct CountedObserver : BoundedRangeObserver, ChangeObserver {
    explicit CountedObserver(int id) : id(id), label("observer number " + std::to_string(id)) {}
    ~CountedObserver() override { ++destroyed; }
    void valueChanged(BoundedRangeObservable*) override { check(); }
    void changed(ChangeObservable*) override { check(); }
    void check() {
        // The label is rebuilt from id and compared, so an object whose memory was overwritten is
        // not counted as intact.
        if (label == "observer number " + std::to_string(id)) ++intact_calls;
    }
    int id;
    std::string label;
    static int destroyed, intact_calls;
};
int CountedObserver::destroyed = 0;
int CountedObserver::intact_calls = 0;

// Registers observers that nothing but the two lists refers to; its own frame
// goes away before the collector runs.
__attribute__((noinline)) void register_counted(DefaultBoundedRangeObservable* range,
                                                DefaultChangeObservable* change, int n) {
    for (int i = 0; i < n; ++i) {
        auto* o = new CountedObserver(i);
        // Splits the observers evenly, 200 to each list for n = 400. The change list takes a
        // ChangeObserver pointer, which points inside the object and not at its start, so both
        // kinds of pointer to an observer are tried.
        if (i % 2)
            range->addObserver(o);
        else
            change->addObserver(o);
    }
}

TEST(ObservableCollector, ObserversReachableOnlyThroughTheListSurvive) {
    CountedObserver::destroyed = 0;
    CountedObserver::intact_calls = 0;
    auto* range = new DefaultBoundedRangeObservable(0, 1, 0, 0);
    auto* change = new DefaultChangeObservable;
    register_counted(range, change, 400);
    for (int round = 0; round < 3; ++round) {
        // Blocks of the observers' own size, filled with 0xab, are apt to reuse and overwrite the
        // memory of a collected observer.
        for (int i = 0; i < 20000; ++i)
            std::memset(GC_MALLOC(sizeof(CountedObserver)), 0xab, sizeof(CountedObserver));
        GC_gcollect();
        // Runs the finalizers that are ready, so that a wrongly collected observer shows in
        // destroyed before the check.
        GC_invoke_finalizers();
    }
    EXPECT_EQ(CountedObserver::destroyed, 0);
    range->setValue(1);
    change->fireChange();
    EXPECT_EQ(CountedObserver::intact_calls, 400);
}

}  // namespace
}  // namespace lumara
