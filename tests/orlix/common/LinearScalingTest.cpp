// Tests of the scaling interface, its factory table and the linear scaling.
#include "orlix/common/BremaPt100Scaling.h"
#include "orlix/common/LinearScaling.h"
#include "orlix/common/ScalingInterface.h"

#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/common/PropertyTreeXml.h"
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <filesystem>
#include <locale>
#include <memory>
#include <sstream>
#include <stdexcept>

// C linkage keeps the name unmangled, so the same function can be looked up by its plain name with
// dlsym() further down.
extern "C" int orxCommonLoadedWithProcess();

namespace {

using boost::property_tree::ptree;
using Orx::CLinearScaling;
using Orx::CPoint;
using Orx::IScalingInterface;

// The channel element as the configuration reader hands it over.
ptree channelFromXml(const std::string& xml)
{
    // read_xml() places the root element below the document node, so the element is taken out to
    // get the level at which the scaling settings are direct children.
    std::istringstream in(xml);
    ptree doc;
    boost::property_tree::read_xml(in, doc);
    return doc.get_child("Channel");
}

// Counts emissions of a scaling's changed signal.
struct SignalCounter
{
    // The slot captures this, so the counter has to stay where it was built. The scoped connection
    // disconnects when the counter is destroyed, and no slot is left pointing to it.
    explicit SignalCounter(IScalingInterface& scaling)
        : connection(scaling.changedSignal().connect([this] { ++count; }))
    {
    }
    int count = 0;
    boost::signals2::scoped_connection connection;
};

TEST(LinearScalingTest, ConvertsBothWays)
{
    // Scaled is 2 * 3 + 1 = 7, and the way back is (7 - 1) / 2 = 3.
    CLinearScaling s(2.0, 1.0);
    EXPECT_DOUBLE_EQ(s.getScaledValue(3.0), 7.0);
    EXPECT_DOUBLE_EQ(s.getUnscaledValue(7.0), 3.0);
    EXPECT_TRUE(s.isActive());

    const CLinearScaling identity;
    EXPECT_DOUBLE_EQ(identity.getScalingFactor(), 1.0);
    EXPECT_DOUBLE_EQ(identity.getScalingOffset(), 0.0);

    CLinearScaling zero(0.0, 1.0);  // accepted; the inverse divides by zero
    EXPECT_TRUE(std::isinf(zero.getUnscaledValue(2.0)));
}

TEST(LinearScalingTest, InactivePassesValuesThroughWithoutSignal)
{
    CLinearScaling s(2.0, 1.0);
    SignalCounter counter(s);
    // Switching the scaling off leaves factor and offset untouched, so after switching it on again
    // 7.5 gives 2 * 7.5 + 1 = 16.
    s.setActive(false);
    EXPECT_FALSE(s.isActive());
    EXPECT_EQ(s.getScaledValue(7.5), 7.5);
    EXPECT_EQ(s.getUnscaledValue(7.5), 7.5);
    // Listeners aren't told about a change of the active state, although it changes what the
    // conversions return.
    EXPECT_EQ(counter.count, 0);
    s.setActive(true);
    EXPECT_DOUBLE_EQ(s.getScaledValue(7.5), 16.0);
}

TEST(LinearScalingTest, SettersSignalButResetDoesNot)
{
    CLinearScaling s;
    SignalCounter counter(s);
    s.setScalingFactor(3.0);
    s.setScalingOffset(-1.0);
    EXPECT_EQ(counter.count, 2);
    EXPECT_DOUBLE_EQ(s.getScaledValue(1.0), 2.0);
    // Returns to factor 1 and offset 0 without a signal, so code that shows these values must
    // refresh itself after a reset.
    s.reset();
    EXPECT_EQ(counter.count, 2);
    EXPECT_EQ(s, CLinearScaling(1.0, 0.0));
}

// The pair is one change: one signal, and a single setter keeps the other half.
TEST(LinearScalingTest, ParametersAreSetAndReadAsOnePair)
{
    CLinearScaling s(2.0, 1.0);
    SignalCounter counter(s);
    // Setting both in one call spares listeners the state between the two setters, with the new
    // factor and the old offset. The new line gives 4 * 10 + 3 = 43.
    s.setScalingParameters(4.0, 3.0);
    EXPECT_EQ(counter.count, 1);
    CLinearScaling::CParameters line = s.getScalingParameters();
    EXPECT_EQ(line.factor, 4.0);
    EXPECT_EQ(line.offset, 3.0);
    EXPECT_EQ(s.getScaledValue(10.0), 43.0);
    EXPECT_EQ(s.getUnscaledValue(43.0), 10.0);

    s.setScalingFactor(2.0);
    line = s.getScalingParameters();
    EXPECT_EQ(line.factor, 2.0);
    EXPECT_EQ(line.offset, 3.0);
    s.setScalingOffset(1.0);
    line = s.getScalingParameters();
    EXPECT_EQ(line.factor, 2.0);
    EXPECT_EQ(line.offset, 1.0);
    // One signal for the pair and one for each of the two single setters.
    EXPECT_EQ(counter.count, 3);
}

TEST(LinearScalingTest, TwoPoints)
{
    // The factor is (y2 - y1) / (x2 - x1) and the offset y1 - factor * x1: for 4 to 20 mA, 100 /
    // 16 = 6.25 and 0 - 6.25 * 4 = -25. When the x values are equal or nearly so, the division is
    // avoided: the factor becomes 1 and the line passes through the first point, so (2, 5) gives
    // offset 3.
    const struct
    {
        const char* name;
        CPoint p1, p2;
        double factor, offset;
    } cases[] = {
        {"through origin", {0, 0}, {10, 100}, 10, 0},
        {"same x", {2, 5}, {2, 9}, 1, 3},
        {"almost same x", {2, 5}, {2 + 1e-13, 9}, 1, 3},
        {"falling", {0, 10}, {5, 0}, -2, 10},
        {"4-20 mA to 0-100", {4, 0}, {20, 100}, 6.25, -25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CLinearScaling s;
        SignalCounter counter(s);
        s.setupFromTwoPoints(c.p1, c.p2);
        EXPECT_EQ(counter.count, 1);
        EXPECT_NEAR(s.getScalingFactor(), c.factor, 1e-12);
        EXPECT_NEAR(s.getScalingOffset(), c.offset, 1e-12);

        // The constructor must agree with setupFromTwoPoints(), including the rows with equal x
        // values.
        const CLinearScaling built(c.p1, c.p2);
        EXPECT_EQ(built, s);
    }
}

TEST(LinearScalingTest, RoundTrip)
{
    const CLinearScaling s(CPoint(4, 0), CPoint(20, 100));
    for (double raw : {-3.0, 0.0, 4.0, 12.5, 20.0, 1e6}) {
        SCOPED_TRACE(raw);
        // The tolerance grows with the raw value, since rounding errors do too: near 0 it is 1e-9,
        // at 1e6 about 1e-3.
        EXPECT_NEAR(s.getUnscaledValue(s.getScaledValue(raw)), raw, 1e-9 * (1 + std::fabs(raw)));
    }
}

TEST(LinearScalingTest, EqualityIsRelative)
{
    // A relative difference of 1e-14 counts as equal and one of 1e-10 doesn't, so the limit lies
    // between them. Equality here is no exact comparison.
    EXPECT_EQ(CLinearScaling(2.0, 1.0), CLinearScaling(2.0 * (1 + 1e-14), 1.0));
    EXPECT_NE(CLinearScaling(2.0, 1.0), CLinearScaling(2.0 * (1 + 1e-10), 1.0));
    EXPECT_EQ(CLinearScaling(2.0, 0.0), CLinearScaling(2.0, 0.0));
    EXPECT_NE(CLinearScaling(2.0, 0.0), CLinearScaling(2.0, 1e-300));  // 0 is close only to 0
}

TEST(LinearScalingTest, CopiesKeepTheirOwnSlots)
{
    CLinearScaling original(2.0, 1.0);
    // Made inactive so that the copies can show that they take over the active state along with
    // the numbers.
    original.setActive(false);
    SignalCounter counter(original);

    CLinearScaling copy(original);
    EXPECT_FALSE(copy.isActive());
    EXPECT_EQ(copy, original);
    // A change of the copy must not reach the listeners of the original, so the connections aren't
    // copied.
    copy.setScalingFactor(5.0);
    EXPECT_EQ(counter.count, 0);

    CLinearScaling assigned;
    SignalCounter assignedCounter(assigned);
    // Assignment replaces the values of the target but neither drops its listeners nor brings in
    // those of the source.
    assigned = original;
    EXPECT_FALSE(assigned.isActive());
    EXPECT_DOUBLE_EQ(assigned.getScalingFactor(), 2.0);
    assigned.setScalingOffset(3.0);
    EXPECT_EQ(assignedCounter.count, 1);  // keeps its own connection
    EXPECT_EQ(counter.count, 0);

    CLinearScaling moved(std::move(copy));
    EXPECT_DOUBLE_EQ(moved.getScalingFactor(), 5.0);
}

// One configuration with the line before and after it is applied. Start values other than 1 and 0
// tell a value that was kept from one that was set to the default.
struct PropertiesCase
{
    const char* name;
    const char* xml;
    double startFactor, startOffset;
    double factor, offset;
    int signals;
};

TEST(LinearScalingTest, SetPropertiesRules)
{
    // Four complete points win over the two elements, and these win over the attributes. A set
    // that is incomplete or holds an unreadable number is passed over for the next one, so a
    // factor element without its offset has no effect. With attributes, a missing or unreadable
    // value keeps what the scaling had. Points give one signal; the other ways give two, even when
    // no value changes. Numbers must be decimal and complete: "3x" and "0x10" count as absent.
    const PropertiesCase cases[] = {
        {"empty scaling", "<Channel><Scaling/></Channel>", 1, 0, 1, 0, 2},
        {"no scaling at all", "<Channel/>", 4, 2, 4, 2, 2},
        {"points", R"(<Channel><Scaling x1="0" y1="0" x2="10" y2="100"/></Channel>)", 1, 0, 10, 0, 1},
        {"points win over elements",
         R"(<Channel><ScalingFactor>2</ScalingFactor><ScalingOffset>1</ScalingOffset>
            <Scaling x1="2" y1="5" x2="2" y2="9"/></Channel>)",
         1, 0, 1, 3, 1},
        {"elements win over attributes",
         R"(<Channel><ScalingFactor>2</ScalingFactor><ScalingOffset>1</ScalingOffset>
            <Scaling Factor="5"/></Channel>)",
         1, 0, 2, 1, 2},
        {"incomplete points fall through",
         R"(<Channel><Scaling x1="0" y1="0" x2="10" Factor="3" Offset="4"/></Channel>)", 1, 0, 3, 4,
         2},
        {"unparsable point falls through",
         R"(<Channel><Scaling x1="0" y1="0" x2="10" y2="abc" Offset="4"/></Channel>)", 1, 0, 1, 4,
         2},
        {"factor element alone ignored",
         R"(<Channel><ScalingFactor>2</ScalingFactor><Scaling Factor="3"/></Channel>)", 1, 0, 3, 0,
         2},
        {"attributes keep missing values", R"(<Channel><Scaling Offset="-1.5"/></Channel>)", 7, 2, 7,
         -1.5, 2},
        {"blanks around numbers",
         R"(<Channel><ScalingFactor> 2.5 </ScalingFactor><ScalingOffset>
             -1e1 </ScalingOffset></Channel>)",
         1, 0, 2.5, -10, 2},
        {"trailing garbage is absent", R"(<Channel><Scaling Factor="3x" Offset="0x10"/></Channel>)", 6,
         2, 6, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a new scaling, and the counter is attached after construction, so it sees
        // the signals of setProperties() alone.
        CLinearScaling s(c.startFactor, c.startOffset);
        SignalCounter counter(s);
        s.setProperties(channelFromXml(c.xml));
        EXPECT_DOUBLE_EQ(s.getScalingFactor(), c.factor);
        EXPECT_DOUBLE_EQ(s.getScalingOffset(), c.offset);
        EXPECT_EQ(counter.count, c.signals);
    }
}

// Decimal comma, as a German process locale would have it.
struct CommaDecimal : std::numpunct<char>
{
    // Makes streams that follow the global locale expect a comma in numbers.
    char do_decimal_point() const override { return ','; }
};

TEST(LinearScalingTest, SetPropertiesIgnoresTheProcessLocale)
{
    // The locale owns the facet and deletes it with its last user; the former locale is kept to be
    // restored.
    const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    CLinearScaling s;
    // The factor must be read with a point despite the active locale. The offset is then
    // unreadable and keeps its starting value 0.
    s.setProperties(channelFromXml(R"(<Channel><Scaling Factor="2.5" Offset="0,5"/></Channel>)"));
    std::locale::global(saved);
    EXPECT_DOUBLE_EQ(s.getScalingFactor(), 2.5);
    EXPECT_DOUBLE_EQ(s.getScalingOffset(), 0.0);  // "0,5" is no decimal number
}

TEST(ScalingFactoryTest, CreatesConfiguredScalings)
{
    // Attached before the first creation, since the factory logs the type while it creates the
    // object.
    OrxTest::CLogCapture cfgLog("CfgLogger");
    std::unique_ptr<IScalingInterface> plain(
        IScalingInterface::createScaling(channelFromXml("<Channel><Scaling/></Channel>")));
    // The factory returns the interface, so the cast is needed to see which class was chosen when
    // no type is given.
    auto* linear = dynamic_cast<CLinearScaling*>(plain.get());
    ASSERT_NE(linear, nullptr);
    EXPECT_DOUBLE_EQ(linear->getScalingFactor(), 1.0);
    EXPECT_DOUBLE_EQ(linear->getScalingOffset(), 0.0);
    EXPECT_EQ(cfgLog.count("Creating scaling interface Orx::CLinearScaling"), 1);

    std::unique_ptr<IScalingInterface> configured(IScalingInterface::createScaling(channelFromXml(
        R"(<Channel><ScalingFactor>2</ScalingFactor><ScalingOffset>1</ScalingOffset>
           <Scaling Factor="5"/></Channel>)")));
    // The elements win over the attribute here too: 2 * 1 + 1 = 3, where a factor of 5 would give
    // another result.
    EXPECT_DOUBLE_EQ(configured->getScaledValue(1.0), 3.0);

    // A tree without any scaling entry is no error and gives a linear scaling.
    std::unique_ptr<IScalingInterface> noChild(IScalingInterface::createScaling(ptree()));
    EXPECT_NE(dynamic_cast<CLinearScaling*>(noChild.get()), nullptr);

    std::unique_ptr<IScalingInterface> brema(IScalingInterface::createScaling(
        channelFromXml(R"(<Channel><Scaling Type="Orx::CBremaPt100Scaling"/></Channel>)")));
    EXPECT_NE(dynamic_cast<Orx::CBremaPt100Scaling*>(brema.get()), nullptr);
    EXPECT_EQ(cfgLog.count("Creating scaling interface Orx::CBremaPt100Scaling"), 1);
}

TEST(ScalingFactoryTest, UnknownTypeIsRefused)
{
    // Names must match exactly: the name of the linear scaling in small letters is refused.
    for (const char* type : {"Orx::CNTC10KScaling", "Orx::CPt100Scaling", "orx::clinearscaling", ""}) {
        SCOPED_TRACE(type);
        OrxTest::CLogCapture log("ExceptionLogger");
        const std::string text = std::string("Scaling type ") + type + " not supported";
        ptree channel;
        // read_xml() stores attributes under this key, so the tree looks as if it had been read
        // from a file.
        channel.put("Scaling.<xmlattr>.Type", type);
        try {
            // The caller owns the returned object. If no exception comes, delete frees it before
            // the failure is reported.
            delete IScalingInterface::createScaling(channel);
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), text);
        }
        EXPECT_EQ(log.count("Exception std::invalid_argument thrown: " + text), 1);
        // Asking for the factory function by name refuses the type just as creating from a
        // configuration does.
        EXPECT_THROW(IScalingInterface::scalingFactory(type), std::invalid_argument);
    }
}

TEST(ScalingFactoryTest, RegistryAcceptsNewTypesAndRefillsBuiltIns)
{
    // This is a reference to the table that the factory itself uses, so changes act on every later
    // creation in the process. The copy is taken before the new entry is added.
    auto& registry = IScalingInterface::scalingFactoryRegistry();
    const auto saved = registry;
    // The function returns a new object that the caller must delete; this one ignores the
    // configuration it is given.
    registry["Test::CDouble"] = [](const ptree&) -> IScalingInterface* {
        return new CLinearScaling(2.0, 0.0);
    };
    std::unique_ptr<IScalingInterface> custom(IScalingInterface::createScaling(
        channelFromXml(R"(<Channel><Scaling Type="Test::CDouble"/></Channel>)")));
    EXPECT_DOUBLE_EQ(custom->getScaledValue(4.0), 8.0);

    // An empty table is filled again with the two built-in types on the next access, so clearing
    // it can't leave the factory without them. The added type is gone after that.
    registry.clear();
    EXPECT_EQ(IScalingInterface::scalingFactoryRegistry().size(), 2u);
    EXPECT_NO_THROW(IScalingInterface::scalingFactory("Orx::CLinearScaling"));
    EXPECT_NO_THROW(IScalingInterface::scalingFactory("Orx::CBremaPt100Scaling"));
    // Puts back the saved table so that other tests don't find the changes made here.
    registry = saved;
}

TEST(LoadHookTest, LibraryLinkedWithTheProgramCountsAsStaticLoad)
{
    // The library came in with the program at start, which the hook records as 1.
    EXPECT_EQ(orxCommonLoadedWithProcess(), 1);
}

TEST(LoadHookTest, LibraryLoadedLaterReportsDynamicLoad)
{
    Dl_info info{};
    // Finds the file from which the library with this function was loaded; dladdr() returns 0 on
    // failure.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&orxCommonLoadedWithProcess), &info), 0);
    // A second copy under another file name is loaded anew, with its hook.
    OrxTest::CTempDir dir;
    // Opening the original file again would just return the library already loaded, without
    // running its load hook. A copy is another file to the loader.
    const std::string copy = dir.file("liborlix_common_copy.so");
    std::filesystem::copy_file(info.dli_fname, copy);

    // The hook logs while dlopen() runs, so the capture has to exist before that call.
    OrxTest::CLogCapture log("");
    // All symbols are resolved at once, so a missing one fails here and not at a later call. The
    // symbols stay local, so those of the copy don't mix with the ones already in the process.
    void* handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    EXPECT_EQ(log.count("DLL_PROCESS_ATTACH (dynamic load)"), 1);
    EXPECT_EQ(log.count("DLL_PROCESS_ATTACH (static load)"), 0);
    // Looking the name up through the handle gives the function of the copy; a direct call would
    // reach the library linked with the program.
    auto* loadedWithProcess =
        reinterpret_cast<int (*)()>(dlsym(handle, "orxCommonLoadedWithProcess"));
    ASSERT_NE(loadedWithProcess, nullptr);
    // The copy keeps its own record of how it was loaded and answers 0, while the linked library
    // answers 1.
    EXPECT_EQ(loadedWithProcess(), 0);
    // The function pointer must not be used after this call, as its code may be unloaded.
    dlclose(handle);
}

} // namespace
