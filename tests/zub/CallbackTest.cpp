// Callbacks: binding, invoking, copying, comparing and the empty callback.
#include "zub/Callback.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

namespace {

// Leaves a trace of each kind of call, so a test can tell which method ran and on which object.
// With value 42, get gives 42 but peek gives 1042.
class Target
{
public:
    int value = 0;
    std::string last;

    int get() { return value; }
    int peek() const { return value + 1000; }
    void set(int v) { value = v; }
    std::string join(const std::string& a, int b)
    {
        last = a + std::to_string(b);
        return last;
    }
    // Has the same signature as get, so two callbacks of one type can differ in the bound method
    // alone.
    int other() { return -1; }
};

TEST(Callback, InvokesTheBoundMemberFunctionWithItsArguments)
{
    Target t;
    // All four callbacks bind the same object, so a value written through one must be visible
    // through the others.
    cb::Callback1<void, int> setter(&t, &Target::set);
    cb::Callback0<int> getter(&t, &Target::get);
    cb::Callback0<int> constGetter(&t, &Target::peek);
    cb::Callback2<std::string, const std::string&, int> joiner(&t, &Target::join);

    setter(42);
    EXPECT_EQ(t.value, 42);
    EXPECT_EQ(getter(), 42);
    EXPECT_EQ(constGetter(), 1042);
    EXPECT_EQ(joiner("n", 7), "n7");
    EXPECT_EQ(t.last, "n7");
    EXPECT_EQ(cb::make(&t, &Target::get)(), 42);
}

TEST(Callback, EmptyCallbackThrowsTheNullCallbackError)
{
    cb::Callback0<int> none;
    cb::Callback2<void, int, int> none2;
    EXPECT_TRUE(none.isEmpty());
    EXPECT_FALSE(static_cast<bool>(none));
    EXPECT_EQ(none.target(), nullptr);
    // Caught by hand because the message text is checked too, which EXPECT_THROW alone would not
    // do.
    try {
        none();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Attempting to invoke null callback.");
    }
    EXPECT_THROW(none2(1, 2), std::runtime_error);

    // A copy of an empty callback is empty; clearing empties a bound one.
    cb::Callback0<int> copy(none);
    EXPECT_TRUE(copy.isEmpty());
    Target t;
    cb::Callback0<int> bound(&t, &Target::get);
    EXPECT_FALSE(bound.isEmpty());
    bound.clear();
    EXPECT_THROW(bound(), std::runtime_error);

    // Binding nothing gives an empty callback, not a call through null.
    Target* noObject = nullptr;
    int (Target::*noMethod)() = nullptr;
    // One missing half is enough: an object without a method is as empty as a method without an
    // object.
    const cb::Callback0<int> unboundObject(noObject, &Target::get);
    const cb::Callback0<int> unboundMethod(&t, noMethod);
    EXPECT_TRUE(unboundObject.isEmpty());
    EXPECT_TRUE(unboundMethod.isEmpty());
    EXPECT_THROW(unboundObject(), std::runtime_error);
    EXPECT_THROW(unboundMethod(), std::runtime_error);
}

TEST(Callback, CopiesCallTheSameObjectAndOutliveTheOriginal)
{
    Target t;
    t.value = 5;
    // Declared outside the block so that it is still alive when original and constructed are
    // destroyed.
    cb::Callback0<int> copy;
    {
        cb::Callback0<int> original(&t, &Target::get);
        copy = original;
        cb::Callback0<int> constructed(original);
        EXPECT_EQ(constructed(), 5);
        EXPECT_EQ(constructed, original);
    }
    // The copy uses its own buffer, not the destroyed original's.
    t.value = 6;
    // The new value 6 shows that the copy calls the live object again; it holds no earlier result,
    // and t must outlive it.
    EXPECT_EQ(copy(), 6);
    EXPECT_EQ(copy.target(), &t);

    cb::Callback0<int> empty;
    copy = empty;
    EXPECT_TRUE(copy.isEmpty());
    // Self-assignment of an empty callback has to leave it empty.
    copy = copy;
    EXPECT_TRUE(copy.isEmpty());
}

TEST(Callback, EqualityAndOrderFollowObjectAndMemberFunction)
{
    // Two objects of one class, so aGet and bGet differ only in the object address.
    Target a;
    Target b;
    const cb::Callback0<int> aGet(&a, &Target::get);
    const cb::Callback0<int> aGet2(&a, &Target::get);
    const cb::Callback0<int> aOther(&a, &Target::other);
    const cb::Callback0<int> aPeek(&a, &Target::peek);
    const cb::Callback0<int> bGet(&b, &Target::get);
    const cb::Callback0<int> empty;

    EXPECT_EQ(aGet, aGet2);
    EXPECT_NE(aGet, aOther);
    EXPECT_NE(aGet, aPeek);   // const and non-const bindings differ
    EXPECT_NE(aGet, bGet);
    EXPECT_NE(aGet, empty);
    EXPECT_EQ(empty, cb::Callback0<int>());

    // A strict weak order: usable as a set key, equal bindings collapse.
    std::set<cb::Callback0<int>> set{aGet, aGet2, aOther, aPeek, bGet, empty, empty};
    // Seven are inserted; aGet2 falls together with aGet and the second empty with the first,
    // which leaves five.
    EXPECT_EQ(set.size(), 5u);
    EXPECT_TRUE(empty < aGet);
    EXPECT_FALSE(aGet < empty);
    EXPECT_FALSE(aGet < aGet2);
    EXPECT_FALSE(aGet2 < aGet);
    // Exactly one of the two directions must hold. Which one is left open, so the test does not
    // depend on how member function pointers happen to compare.
    EXPECT_NE(aGet < aOther, aOther < aGet);
}

} // namespace
