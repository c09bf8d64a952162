/*
 * Checks the fields that hold one named value and the composite that holds other fields. Accessors
 * convert towards wider number types and throw for the rest, so outcome and range_outcome turn a
 * call into text that can be compared with the expected message. Setters stamp a field with the
 * shared eventCount, which tests that change it put back afterwards. The last tests work against
 * the garbage collector: they force collections and count destructor calls to learn which objects
 * were kept.
 */
#include <gc/gc.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

#include "table/field.h"

namespace lumara {
namespace {

// The message of the std::runtime_error that `f` throws, "ok" when it
// returns, or a note on anything else it throws.
std::string outcome(const std::function<void()>& f) {
    // std::out_of_range derives from std::logic_error, so it misses the first handler and comes
    // back with the prefix. The right message in the wrong exception type therefore still fails a
    // comparison.
    try {
        f();
        return "ok";
    } catch (const std::runtime_error& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("other exception: ") + e.what();
    }
}

// Same as outcome, for operations that must throw std::out_of_range.
std::string range_outcome(const std::function<void()>& f) {
    // The handler for out_of_range has to stand before the one for std::exception, its base, which
    // would otherwise take everything.
    try {
        f();
        return "ok";
    } catch (const std::out_of_range& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("other exception: ") + e.what();
    }
}

const char* const kBool = "Field is not a bool";
const char* const kInt = "Field is not an int";
const char* const kDouble = "Field is not a double";
const char* const kString = "Field is not a string";
const char* const kOk = "ok";

// One row of the conversion table: a maker for fresh fields, the kind number they must report, and
// the outcome of ten accessors in a fixed order.
struct KindRow {
    const char* what;
    std::function<Field*()> make;
    int kind;
    // getBool setBool getInt setInt getFloat setFloat getDouble setDouble
    // getString setString
    const char* expected[10];
};

TEST(Field, ReadsWidenAndWritesWiden) {
    // Reads may widen from int to float to double, and writes may put a narrower number into a
    // wider field; bool and string convert to nothing. A refused numeric read always names int and
    // a refused numeric write always names double, whichever accessor was called: getFloat on a
    // FieldDouble says "not an int".
    const KindRow rows[] = {
        {"Field",
         [] { return new Field("f"); },
         0,
         {kBool, kBool, kInt, kDouble, kInt, kDouble, kInt, kDouble, kString, kString}},
        {"FieldBool",
         [] { return new FieldBool("f"); },
         1,
         {kOk, kOk, kInt, kDouble, kInt, kDouble, kInt, kDouble, kString, kString}},
        {"FieldInt",
         [] { return new FieldInt("f"); },
         2,
         {kBool, kBool, kOk, kOk, kOk, kDouble, kOk, kDouble, kString, kString}},
        {"FieldFloat",
         [] { return new FieldFloat("f"); },
         3,
         {kBool, kBool, kInt, kOk, kOk, kOk, kOk, kDouble, kString, kString}},
        {"FieldDouble",
         [] { return new FieldDouble("f"); },
         4,
         {kBool, kBool, kInt, kOk, kInt, kOk, kOk, kOk, kString, kString}},
        {"FieldString",
         [] { return new FieldString("f"); },
         5,
         {kBool, kBool, kInt, kDouble, kInt, kDouble, kInt, kDouble, kOk, kOk}},
        {"FieldComposite",
         [] { return new FieldComposite("f"); },
         6,
         {kBool, kBool, kInt, kDouble, kInt, kDouble, kInt, kDouble, kString, kString}},
    };
    // The order here must match both op_names and the expected columns, since one index runs
    // through all three.
    const std::function<void(Field&)> ops[10] = {
        [](Field& f) { (void)f.getBool(); },   [](Field& f) { f.setBool(true); },
        [](Field& f) { (void)f.getInt(); },    [](Field& f) { f.setInt(1); },
        [](Field& f) { (void)f.getFloat(); },  [](Field& f) { f.setFloat(1); },
        [](Field& f) { (void)f.getDouble(); }, [](Field& f) { f.setDouble(1); },
        [](Field& f) { (void)f.getString(); }, [](Field& f) { f.setString("s"); },
    };
    const char* op_names[10] = {"getBool",  "setBool",   "getInt",    "setInt",    "getFloat",
                                "setFloat", "getDouble", "setDouble", "getString", "setString"};
    for (const KindRow& row : rows) {
        EXPECT_EQ(row.make()->kind(), row.kind) << row.what;
        for (int op = 0; op < 10; ++op) {
            // Each operation gets a new field, so an earlier write cannot influence the next
            // result.
            Field* f = row.make();
            EXPECT_EQ(outcome([&] { ops[op](*f); }), row.expected[op])
                << row.what << "::" << op_names[op];
        }
    }
}

TEST(Field, ConversionsKeepTheValue) {
    FieldInt mod("mod", 3);
    EXPECT_EQ(mod.getFloat(), 3.0f);
    EXPECT_EQ(mod.getDouble(), 3.0);
    // The refused write must leave the field untouched, so it still reads 3 afterwards.
    EXPECT_EQ(outcome([&] { mod.setFloat(1.5f); }), kDouble);
    EXPECT_EQ(mod.getInt(), 3);

    FieldDouble d("d");
    d.setInt(2);
    EXPECT_EQ(d.getDouble(), 2.0);
    // 0.1f widened to double differs from the double 0.1. The first check expects the float's
    // rounding to survive, the second expects setDouble to store its argument without going
    // through float.
    d.setFloat(0.1f);
    EXPECT_EQ(d.getDouble(), static_cast<double>(0.1f));
    d.setDouble(0.1);
    EXPECT_EQ(d.getDouble(), 0.1);

    FieldFloat f("f", 0.1f);
    EXPECT_EQ(f.getDouble(), static_cast<double>(0.1f));
    // 16777217 is 2^24 + 1, one bit more than a float's 24-bit significand holds, so it rounds to
    // 16777216.
    f.setInt(16777217);
    EXPECT_EQ(f.getFloat(), 16777216.0f);

    FieldString s("s", "text");
    EXPECT_EQ(s.getString(), "text");
    EXPECT_EQ(outcome([&] { s.getBool(); }), kBool);

    FieldBool b("b");
    EXPECT_FALSE(b.getBool());
    b.setBool(true);
    EXPECT_TRUE(b.getBool());
}

TEST(Field, SettersStampTheEventCount) {
    // The counter is shared by the whole program. The checks in this test are all EXPECT, which
    // carry on after a failure, so the last line still restores it.
    const int saved = eventCount;
    eventCount = 41;
    FieldFloat x("x");
    // Construction is not a write: the stamp stays 0 although the counter is at 41.
    EXPECT_EQ(x.getStamp(), 0);
    x.setFloat(1);
    EXPECT_EQ(x.getStamp(), 41);
    eventCount = 42;
    x.setInt(2);  // through the int-to-float write
    EXPECT_EQ(x.getStamp(), 42);
    // A write that is converted on the way, here int to double, must stamp the field as well.
    FieldDouble d("d");
    d.setInt(1);
    EXPECT_EQ(d.getStamp(), 42);
    FieldString s("s");
    s.setString("a");
    FieldBool b("b");
    b.setBool(true);
    FieldInt i("i");
    i.setInt(7);
    EXPECT_EQ(s.getStamp(), 42);
    EXPECT_EQ(b.getStamp(), 42);
    EXPECT_EQ(i.getStamp(), 42);
    eventCount = saved;
}

TEST(Field, CompositeOperationsOnAPlainField) {
    FieldInt f("f", 1);
    Field* member = new FieldInt("m");
    EXPECT_EQ(outcome([&] { f.add(member); }), "Field is not composite");
    EXPECT_EQ(outcome([&] { (void)f.count(); }), "Field is not composite");
    EXPECT_EQ(outcome([&] { f.find("m"); }), "Field is not composite");
    EXPECT_EQ(outcome([&] { f.get("m"); }), "Field is not composite");
    // at throws std::out_of_range where the calls above throw std::runtime_error, with the same
    // message, hence the other helper. The const overload is checked separately.
    EXPECT_EQ(range_outcome([&] { f.at(0); }), "Field is not composite");
    const Field& cf = f;
    EXPECT_EQ(range_outcome([&] { cf.at(0); }), "Field is not composite");
    // These queries answer false instead of throwing, and clear does nothing here, so the value 1
    // survives it.
    EXPECT_FALSE(f.isIndex(0));
    EXPECT_FALSE(f.has("f"));
    f.clear();
    EXPECT_EQ(f.getInt(), 1);
}

TEST(FieldComposite, AddKeepsOrderAndFirstOfAName) {
    // The composite is expected to hold these very pointers, not copies, which the comparisons
    // with x, y and mod rely on.
    FieldComposite c("event");
    auto* x = new FieldFloat("x", 1);
    auto* y = new FieldFloat("y", 2);
    auto* mod = new FieldInt("mod", 4);
    c.add(x);
    c.add(y);
    c.add(mod);
    EXPECT_EQ(c.count(), 3);
    EXPECT_EQ(c.at(0), x);
    EXPECT_EQ(c.at(1), y);
    EXPECT_EQ(c.at(2), mod);
    EXPECT_EQ(c.get("mod")->getFloat(), 4.0f);

    c.add(new FieldFloat("x", 9));  // same kind: the first stays
    EXPECT_EQ(c.count(), 3);
    EXPECT_EQ(c.get("x"), x);
    EXPECT_EQ(c.get("x")->getFloat(), 1.0f);

    // The same name with another kind throws, unlike the repeat above, which was dropped silently.
    // The failed add must leave the count at 3 and the first x in place.
    EXPECT_EQ(outcome([&] { c.add(new FieldInt("x")); }),
              "Add field already present with incompatible type");
    EXPECT_EQ(c.count(), 3);
    EXPECT_EQ(c.get("x"), x);
}

TEST(FieldComposite, LookupOfAbsentNames) {
    FieldComposite c("c");
    // find never gives a null pointer here: a missing name yields the shared Field::null(), a
    // plain field named "null". Callers that need to know must use has or compare with it, while
    // get throws.
    Field* none = c.find("nothing");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->getName(), "null");
    EXPECT_EQ(none->kind(), 0);
    EXPECT_EQ(none, Field::null());
    EXPECT_FALSE(c.has("nothing"));
    EXPECT_EQ(outcome([&] { c.get("nothing"); }), "Unexisting field");
    EXPECT_EQ(c.count(), 0);

    c.add(new FieldBool("flag", true));
    EXPECT_TRUE(c.has("flag"));
    // Names match by exact case, so "Flag" does not find "flag".
    EXPECT_FALSE(c.has("Flag"));
    EXPECT_TRUE(c.find("flag")->getBool());
    EXPECT_EQ(c.find("Flag"), Field::null());
}

TEST(FieldComposite, IndexBounds) {
    FieldComposite c("c");
    c.add(new FieldInt("a"));
    c.add(new FieldInt("b"));
    EXPECT_TRUE(c.isIndex(0));
    EXPECT_TRUE(c.isIndex(1));
    EXPECT_FALSE(c.isIndex(2));
    // A negative index has to be refused explicitly; converted to an unsigned type it would become
    // a huge number.
    EXPECT_FALSE(c.isIndex(-1));
    EXPECT_EQ(range_outcome([&] { c.at(2); }), "Field in FieldComposite");
    EXPECT_EQ(range_outcome([&] { c.at(-1); }), "Field in FieldComposite");
    const FieldComposite& cc = c;
    EXPECT_EQ(range_outcome([&] { cc.at(c.count()); }), "Field in FieldComposite");
    EXPECT_EQ(cc.at(1)->getName(), "b");

    // clear has to empty the lookup by name along with the list. A leftover "a" of kind int would
    // make the add below throw, as the new one is a float.
    c.clear();
    EXPECT_EQ(c.count(), 0);
    EXPECT_FALSE(c.has("a"));
    EXPECT_EQ(range_outcome([&] { c.at(0); }), "Field in FieldComposite");
    c.add(new FieldFloat("a"));  // the old "a" is gone: another kind is fine
    EXPECT_EQ(c.get("a")->kind(), 3);
}

TEST(FieldComposite, CloneCopiesEveryMember) {
    const int saved = eventCount;
    eventCount = 7;
    FieldComposite c("event");
    c.add(new FieldFloat("x", 1.5f));
    c.add(new FieldFloat("y", -2));
    auto* inner = new FieldComposite("inner");
    inner->add(new FieldString("s", "deep"));
    c.add(inner);
    // The value and stamp now differ from those given at construction, so a clone rebuilt from the
    // initial 1.5 would be noticed.
    c.get("x")->setFloat(3.5f);  // stamp 7
    // Restored before cloning, and before the first ASSERT could leave the test early. The 7
    // expected in the copy is thus carried over from the original.
    eventCount = saved;

    Field* k = c.clone();
    ASSERT_EQ(k->kind(), 6);
    EXPECT_EQ(k->getName(), "event");
    ASSERT_EQ(k->count(), 3);
    const char* names[] = {"x", "y", "inner"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(k->at(i)->getName(), names[i]);
        // Equal names and kinds are not enough: the members must be other objects, or a write to
        // the clone would change the source.
        EXPECT_NE(k->at(i), c.at(i));
        EXPECT_EQ(k->at(i)->kind(), c.at(i)->kind());
        EXPECT_EQ(k->at(i)->getStamp(), c.at(i)->getStamp());
    }
    EXPECT_EQ(k->get("x")->getFloat(), 3.5f);
    EXPECT_EQ(k->get("x")->getStamp(), 7);
    EXPECT_EQ(k->get("y")->getFloat(), -2.0f);
    Field* inner_copy = k->get("inner");
    // The nested composite must be cloned in depth too; sharing its "s" would let the write of
    // "changed" below reach the original.
    EXPECT_NE(inner_copy->get("s"), inner->get("s"));
    EXPECT_EQ(inner_copy->get("s")->getString(), "deep");

    k->get("y")->setFloat(100);
    inner_copy->get("s")->setString("changed");
    EXPECT_EQ(c.get("y")->getFloat(), -2.0f);
    EXPECT_EQ(inner->get("s")->getString(), "deep");

    FieldComposite copy(c);  // copy construction clones the members too
    EXPECT_EQ(copy.count(), 3);
    EXPECT_NE(copy.get("x"), c.get("x"));
    EXPECT_EQ(copy.get("x")->getFloat(), 3.5f);
}

TEST(Field, CloneKeepsClassNameStampAndValue) {
    const int saved = eventCount;
    eventCount = 3;
    Field* originals[] = {new Field("n"),
                          new FieldBool("b", true),
                          new FieldInt("i", -4),
                          new FieldFloat("f", 0.25f),
                          new FieldDouble("d", 1e300),
                          new FieldString("s", "v")};
    // Moves the int from -4 to -5 and stamps it with 3, so the clone has to take the current
    // value. The other fields keep stamp 0.
    originals[2]->setInt(-5);
    eventCount = saved;
    for (Field* o : originals) {
        // Cloning goes through a Field pointer, and the kind check shows that the result has the
        // class of the object behind it.
        Field* k = o->clone();
        EXPECT_NE(k, o);
        EXPECT_EQ(k->kind(), o->kind());
        EXPECT_EQ(k->getName(), o->getName());
        EXPECT_EQ(k->getStamp(), o->getStamp());
    }
    EXPECT_TRUE(originals[1]->clone()->getBool());
    EXPECT_EQ(originals[2]->clone()->getInt(), -5);
    EXPECT_EQ(originals[2]->clone()->getStamp(), 3);
    EXPECT_EQ(originals[3]->clone()->getFloat(), 0.25f);
    EXPECT_EQ(originals[4]->clone()->getDouble(), 1e300);
    EXPECT_EQ(originals[5]->clone()->getString(), "v");
}

// A float field that counts how many of its kind the collector finalised.
struct CountedFloat : FieldFloat {
    using FieldFloat::FieldFloat;
    // Runs when the collector finalises the object, or on an ordinary destruction. The counter is
    // static, so a test sets it to 0 before it starts.
    ~CountedFloat() override { ++destroyed; }
    static int destroyed;
};
int CountedFloat::destroyed = 0;

// Members are created in a frame of their own, so the composite is the only
// thing that refers to them once this returns.
__attribute__((noinline)) FieldComposite* composite_of_counted(int n) {
    auto* c = new FieldComposite("record");
    // The long names do not fit inside a string object, so their characters live in separate
    // storage, which must survive collections too.
    for (int i = 0; i < n; ++i)
        c->add(new CountedFloat("a field name long enough to leave the string " + std::to_string(i),
                                static_cast<float>(i)));
    return c;
}

TEST(FieldCollector, MembersReachableOnlyThroughTheCompositeSurvive) {
    CountedFloat::destroyed = 0;
    FieldComposite* c = composite_of_counted(500);
    for (int round = 0; round < 3; ++round) {
        // These blocks are garbage at once and have the size of a member. Had a member been freed
        // by mistake, its memory would likely be handed out here and overwritten with 0xab, and
        // the checks below would see it.
        for (int i = 0; i < 20000; ++i)
            std::memset(GC_MALLOC(sizeof(CountedFloat)), 0xab, sizeof(CountedFloat));
        // A collection finds the unreachable objects; the next call runs the finalisers that are
        // ready, which makes the count current.
        GC_gcollect();
        GC_invoke_finalizers();
    }
    EXPECT_EQ(CountedFloat::destroyed, 0);
    ASSERT_EQ(c->count(), 500);
    // Looks every member up by position and by name, as both ways in must still lead to intact
    // fields: member 7 has the name ending in 7 and the value 7.
    for (int i = 0; i < 500; ++i) {
        std::string name = "a field name long enough to leave the string " + std::to_string(i);
        ASSERT_EQ(c->at(i)->getName(), name);
        EXPECT_EQ(c->get(name)->getFloat(), static_cast<float>(i));
    }
}

// A composite that counts how many of its kind the collector finalised.
struct CountedComposite : FieldComposite {
    using FieldComposite::FieldComposite;
    ~CountedComposite() override { ++destroyed; }
    static int destroyed;
};
int CountedComposite::destroyed = 0;

// Not inlined, so the pointers to the composites stay in a frame that has ended by the time the
// collector scans the stack.
__attribute__((noinline)) void drop_composites(int n) {
    for (int i = 0; i < n; ++i) {
        auto* c = new CountedComposite("garbage");
        c->add(new FieldFloat("x"));
        c->add(new FieldFloat("y"));
    }
}

TEST(FieldCollector, UnreachableCompositesAreFinalised) {
    // Members must not tie a composite to itself: a composite that can reach
    // itself through its own storage is never finalised by the collector.
    CountedComposite::destroyed = 0;
    drop_composites(1000);
    // Several rounds give objects missed by one collection, for example because of a stale pointer
    // on the stack, another chance.
    for (int round = 0; round < 3; ++round) {
        GC_gcollect();
        GC_invoke_finalizers();
    }
    // The scan is conservative, so a few may be kept by stale words.
    EXPECT_GT(CountedComposite::destroyed, 900);
}

}  // namespace
}  // namespace lumara
