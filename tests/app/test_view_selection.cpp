// The view's choices and the panel's focus on their own: no window, no panel.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/PanelFocus.h"
#include "app/ViewSelection.h"
#include "table/observable.h"
#include "table/tree.h"

namespace lumara {
namespace {

using Calls = std::vector<std::string>;

// Formats a float for the expected strings without padding. std::to_string always writes six
// decimals, so 10 starts as "10.000000"; stripping the trailing zeros stops at the point, which
// keeps the zero of "10", and the bare point is then dropped. 1.5 comes out as "1.5".
std::string number(float v) {
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
}

// Writes down every choice it is shown.
struct Log : ViewTarget {
    Calls calls;
    void showSize(const std::string& c, int item) override { note("size " + c, item); }
    void showXAttribute(const std::string& c, int item) override { note("x " + c, item); }
    void showYAttribute(const std::string& c, int item) override { note("y " + c, item); }
    // The bounds become part of the text, so a case checks the computed range along with the
    // column: "color q 1..7 @2".
    void showColor(column_of<float>& c, float lo, float hi, int item) override {
        note("color " + c.name + " " + number(lo) + ".." + number(hi), item);
    }
    // A ramp or a colour range arrives without a menu item, so these two calls skip note() and
    // carry no "@" suffix.
    void showColorRamp(int ramp) override { calls.push_back("ramp " + std::to_string(ramp)); }
    void showColorRange(float value, float extent) override {
        calls.push_back("range " + number(value) + "+" + number(extent));
    }
    void showSortOrder(int item) override { note("sorted", item); }
    void showLayout(LayoutKind kind, int item) override {
        note("layout " + std::to_string(layoutNumber(kind)), item);
    }
    // Appends the menu position the target was told to mark. The cases expect -1 when the choice
    // has no entry in its menu, as for "$own".
    void note(const std::string& what, int item) {
        calls.push_back(what + " @" + std::to_string(item));
    }
    // The calls since the last take.
    Calls take() { return std::exchange(calls, {}); }
};

// A root and three leaves. Numeric columns, in table order: "size" (a sum),
// "time", "q" (the last row undefined); "$own" is numeric but the program's;
// "name" holds text and "$filter" words.
struct Selection : testing::Test {
    tree* t = new tree;
    Log log;
    ViewSelection* selection = nullptr;

    void SetUp() override {
        // The tree already has its root as node 0, so the leaves become nodes 1 to 3 and each
        // column below needs four rows.
        for (int i = 0; i < 3; ++i) t->add_node(0);
        t->add_column(new column_of<std::string>("name"));
        auto* size = new column_of<float>("size");
        // This property is what separates "size" from the other numeric columns in the size menu:
        // it is listed bare, while "time" and "q" get a star.
        size->add_property(meta::aggregate, meta::sum);
        auto* time = new column_of<float>("time");
        auto* q = new column_of<float>("q");
        auto* own = new column_of<float>("$own");
        // The order of adding fixes the item numbers the tests expect: size 0, time 1, q 2.
        for (column* c : std::vector<column*>{size, time, q, own}) t->add_column(c);
        t->add_column(new column_of<unsigned>("$filter", 10, 0));
        // Index 0 is the root, whose size 6 is the sum of its leaves. The times 30, 10 and 20 are
        // deliberately unsorted, so both sort directions move nodes.
        const float sizes[] = {6, 1, 2, 3}, times[] = {60, 30, 10, 20}, qs[] = {1, 3, 7};
        for (unsigned r = 0; r < 4; ++r) {
            size->set(r) = sizes[r];
            time->set(r) = times[r];
            own->set(r) = 1;
            if (r < 3) q->set(r) = qs[r];
        }
        // Gives q a fourth row without setting a value in it. Code that read this row as a number
        // could upset both the 1..7 colour range and the sort by q.
        q->resize(4);
        selection = new ViewSelection(*t, &log);
    }

    // Copies the root's children in the order the tree holds them now, so a sort shows up as a
    // permutation of 1, 2, 3.
    std::vector<unsigned> children() const {
        std::vector<unsigned> out;
        for (unsigned c : t->children(0)) out.push_back(c);
        return out;
    }
};

TEST_F(Selection, MenuItemsComeFromTheQueryableColumns) {
    using V = std::vector<std::string>;
    EXPECT_EQ(selection->sizeItems(), (V{"size", "*time", "*q"}));
    EXPECT_EQ(selection->columnItems(), (V{"size", "time", "q"}));
    // Each column adds two entries after "original", so column i sits at 2i+1 for "<" and 2i+2 for
    // ">". For time, i is 1, which gives the 3 and 4 expected in the sorting test.
    EXPECT_EQ(selection->sortItems(),
              (V{"original", "<size", ">size", "<time", ">time", "<q", ">q"}));
    EXPECT_EQ(ViewSelection::layoutItems(),
              (V{"squarified", "strip", "slice&dice", "scatter plot"}));
    EXPECT_EQ(ViewSelection::rampItems(),
              (V{"Categorical1", "Categorical2", "Sequential1", "Sequential2"}));
    EXPECT_TRUE(log.calls.empty()) << "nothing is chosen by building";
}

TEST_F(Selection, NamedChoicesAreCheckedAgainstTheColumns) {
    // Each choice on a fresh selection, and what its target is shown.
    const struct {
        const char* what;
        // A pointer to member lets one table drive the size, axis and colour choices, which all
        // take a column name.
        void (ViewChoices::*select)(const std::string&);
        const char* name;
        // An empty list means the choice is refused or changes nothing, so the target hears
        // nothing.
        Calls shown;
    } cases[] = {
        {"a sum", &ViewChoices::selectSizeAttribute, "size", {"size size @0"}},
        {"a starred item", &ViewChoices::selectSizeAttribute, "*time", {"size time @1"}},
        {"a bare name finds its starred item",
         &ViewChoices::selectSizeAttribute,
         "time",
         {"size time @1"}},
        {"a starred sum finds its bare item",
         &ViewChoices::selectSizeAttribute,
         "*size",
         {"size size @0"}},
        {"a numeric column of the program's",
         &ViewChoices::selectSizeAttribute,
         "$own",
         {"size $own @-1"}},
        {"no such column", &ViewChoices::selectSizeAttribute, "*nothing", {}},
        {"a text column", &ViewChoices::selectSizeAttribute, "name", {}},
        {"a column of words", &ViewChoices::selectSizeAttribute, "$filter", {}},
        {"nothing", &ViewChoices::selectSizeAttribute, "", {}},
        {"an axis", &ViewChoices::selectXAttribute, "q", {"x q @2"}},
        {"an axis the treemap makes", &ViewChoices::selectYAttribute, "new", {"y new @-1"}},
        {"no axis keeps the current one", &ViewChoices::selectXAttribute, "", {}},
        {"no axis keeps the current one", &ViewChoices::selectYAttribute, "", {}},
        {"a colour spans its values",
         &ViewChoices::selectColorAttribute,
         "time",
         {"color time 10..60 @1"}},
        {"an undefined row has no value",
         &ViewChoices::selectColorAttribute,
         "q",
         {"color q 1..7 @2"}},
        {"a text colour", &ViewChoices::selectColorAttribute, "name", {}},
        {"no colour column", &ViewChoices::selectColorAttribute, "missing", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new selection per case keeps an earlier choice from turning a later one into a repeat.
        // The tree and the log are still shared, and take() empties the log between cases.
        auto* fresh = new ViewSelection(*t, &log);
        (fresh->*c.select)(c.name);
        EXPECT_EQ(log.take(), c.shown);
    }
    // The case asked for "*nothing"; the star is not part of a column name, so the bare name is
    // looked up.
    EXPECT_EQ(t->find_column("nothing"), nullptr) << "a size choice creates no column";
}

TEST_F(Selection, RampsAndLayoutsRepeatedOrUnknownAreIgnored) {
    // The rows run in order on one selection. 0 is already current at the start, the second 2
    // repeats the first, and 4 and -1 lie outside the four items.
    const struct {
        int ramp;
        Calls shown;
    } ramps[] = {{0, {}}, {2, {"ramp 2"}}, {2, {}}, {4, {}}, {-1, {}}, {3, {"ramp 3"}}};
    for (const auto& c : ramps) {
        SCOPED_TRACE(c.ramp);
        selection->selectColorRamp(c.ramp);
        EXPECT_EQ(log.take(), c.shown);
    }
    EXPECT_EQ(selection->getCurrentRamp(), 3);

    const struct {
        int layout;
        Calls shown;
    } layouts[] = {{0, {}},
                   {1, {"layout 1 @1"}},
                   {1, {}},
                   {4, {}},
                   {-1, {}},
                   {3, {"layout 3 @3"}},
                   {2, {"layout 2 @2"}}};
    for (const auto& c : layouts) {
        SCOPED_TRACE(c.layout);
        // The cast carries plain numbers, including 4 and -1, to the method's own range check.
        selection->selectLayout(static_cast<LayoutKind>(c.layout));
        EXPECT_EQ(log.take(), c.shown);
    }
    EXPECT_EQ(selection->getCurrentLayout(), LayoutKind::SliceAndDice);

    selection->selectColorRange(5, 2);
    EXPECT_EQ(log.take(), Calls{"range 5+2"});
}

TEST_F(Selection, SortOrdersSortTheTree) {
    // In turn on one selection: the order of the root's children after each.
    const struct {
        const char* order;
        // Worked from the leaf values: times 30, 10, 20 give 2, 3, 1 increasing. For q,
        // decreasing, 7 comes before 3 and the undefined row of node 3 goes last.
        std::vector<unsigned> children;
        Calls shown;
        // A refused order leaves the previous one current, which is why "original" stays through
        // "<" and ">name".
        const char* current;
    } steps[] = {
        {"<time", {2, 3, 1}, {"sorted @3"}, "<time"},
        {">time", {1, 3, 2}, {"sorted @4"}, ">time"},
        {">time", {1, 3, 2}, {}, ">time"},      // the same order again
        {"q", {2, 1, 3}, {"sorted @-1"}, "q"},  // a bare name sorts decreasing
        {"original", {1, 2, 3}, {"sorted @0"}, "original"},
        {"<", {1, 2, 3}, {}, "original"},      // no column is named by nothing
        {">name", {1, 2, 3}, {}, "original"},  // a text column is not replaced
        {"<missing", {1, 2, 3}, {"sorted @-1"}, "<missing"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.order);
        selection->selectSortOrder(s.order);
        EXPECT_EQ(children(), s.children);
        EXPECT_EQ(log.take(), s.shown);
        EXPECT_EQ(selection->getCurrentSort(), s.current);
    }
    // The missing column was made, a zero on every row.
    const column_of<float>* missing = t->find_column_of<float>("missing");
    // Stops the test here on null, since the lines below dereference the pointer; the size is
    // asserted next for the same reason, before the rows are indexed.
    ASSERT_NE(missing, nullptr);
    ASSERT_EQ(missing->size(), 4u);
    for (unsigned r = 0; r < 4; ++r) {
        EXPECT_TRUE(missing->is_defined(r));
        EXPECT_EQ((*missing)[r], 0.0f);
    }
    // The cast yields null if sorting by ">name" had put a numeric column in place of the text
    // one.
    EXPECT_NE(dynamic_cast<column_of<std::string>*>(t->find_column("name")), nullptr)
        << "the text column is kept";
}

TEST(PanelFocus, ShowsWhatTheControlsAndThePointerCallFor) {
    using Shown = PanelFocus::Shown;
    // The two controls serve only as identities: the cases compare the pointer that inUse()
    // returns.
    auto* slider = new DefaultBeginEndObservable();
    auto* menu = new DefaultBeginEndObservable();
    using Event = std::function<void(PanelFocus&)>;
    const Event Begin = [&](PanelFocus& f) { f.begin(slider); };
    const Event BeginMenu = [&](PanelFocus& f) { f.begin(menu); };
    // The flag tells whether the pointer is over the panel when the control is released, which
    // decides between Everything and Outline.
    const Event EndInside = [](PanelFocus& f) { f.end(true); };
    const Event EndOutside = [](PanelFocus& f) { f.end(false); };
    const Event Enter = [](PanelFocus& f) { f.enter(); };
    const Event Leave = [](PanelFocus& f) { f.leave(); };
    const struct {
        const char* what;
        std::vector<Event> events;
        Shown shown;
        // Null when no control is held. When a second begin comes before an end, the later control
        // is the one reported.
        BeginEndObservable* inUse;
    } cases[] = {
        {"at first", {}, Shown::Everything, nullptr},
        {"the pointer leaves", {Leave}, Shown::Outline, nullptr},
        {"and comes back", {Leave, Enter}, Shown::Everything, nullptr},
        {"a drag", {Enter, Begin}, Shown::OneControl, slider},
        {"leaving during a drag", {Enter, Begin, Leave}, Shown::OneControl, slider},
        {"coming back during a drag", {Enter, Begin, Leave, Enter}, Shown::OneControl, slider},
        {"a drag ends inside", {Enter, Begin, EndInside}, Shown::Everything, nullptr},
        {"a drag ends outside", {Enter, Begin, Leave, EndOutside}, Shown::Outline, nullptr},
        {"then the pointer enters", {Begin, EndOutside, Enter}, Shown::Everything, nullptr},
        {"a menu opened during a drag", {Begin, BeginMenu}, Shown::OneControl, menu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case replays its events from a new focus, which starts out showing everything.
        PanelFocus focus;
        for (const Event& e : c.events) e(focus);
        EXPECT_EQ(focus.shown(), c.shown);
        EXPECT_EQ(focus.inUse(), c.inUse);
    }
}

}  // namespace
}  // namespace lumara
