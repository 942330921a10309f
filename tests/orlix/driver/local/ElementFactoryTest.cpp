// Element factories: creation, the error for a factory that makes nothing,
// construction traces; the registered loop and processor factories.
#include "tests/support/LogCapture.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/driver/local/controller/common/IControlLoop.h"
#include "orlix/driver/local/controller/common/ILoopInFactory.h"
#include "orlix/driver/local/controller/common/ILoopProcessor.h"
#include "orlix/driver/local/controller/common/TimedLoopProcessorFactory.h"
#include "orlix/driver/local/controller/controlloop/ConditionalControlLoopFactory.h"
#include "orlix/driver/local/controller/controlloop/PIDControlLoopFactory.h"
#include "orlix/driver/local/controller/controlloop/TwoLevelControlLoopFactory.h"
#include "tests/orlix/driver/local/LoopTestDoubles.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

// Drives the element factories through a test factory whose flags choose what createObjectImpl
// does: make an input, return null or throw. The public createObject calls that method, turns null
// into a logged runtime error and lets exceptions through. Further tests count the construction
// traces of the factory bases and check the registered loop and processor factories. Each log
// capture is opened before the factories act, because the checks count what was logged since.
class CInputFactory : public Orx::ILoopInFactory
{
public:
    std::string getTypeName() const override { return "Test::CInput"; }
    bool makeNothing = false;
    bool fail = false;

protected:
    Orx::ILoopIn* createObjectImpl(const boost::property_tree::ptree& properties) override
    {
        // This flag is looked at first, so a factory with both flags set throws instead of
        // returning null.
        if (fail)
            throw std::logic_error("bad key");
        if (makeNothing)
            return nullptr;
        // Reading without a default makes a tree that lacks Value throw ptree_bad_path. The caller
        // owns the returned object.
        return new OrxTest::CScriptedInput(properties.get<double>("Value"));
    }
};

} // namespace

TEST(ElementFactory, CreatesWhatItsImplementationMakes)
{
    CInputFactory factory;
    boost::property_tree::ptree tree;
    tree.put("Value", 2.5);
    std::unique_ptr<Orx::ILoopIn> input(factory.createObject(tree));
    EXPECT_EQ(2.5, input->readInputValue());
}

TEST(ElementFactory, NothingMadeIsALoggedRuntimeError)
{
    OrxTest::CLogCapture log("ExceptionLogger");
    CInputFactory factory;
    factory.makeNothing = true;
    try {
        // The empty tree has no Value, which does not matter here: makeNothing returns before the
        // tree is read.
        factory.createObject(boost::property_tree::ptree());
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ("Could not create object of type Test::CInput", error.what());
    }
    // The log line puts the exception's type in front of the same text that what() returns.
    EXPECT_EQ(1, log.count("Exception std::runtime_error thrown: Could not create object of type Test::CInput"));
}

TEST(ElementFactory, ErrorsOfTheImplementationPassUnchanged)
{
    OrxTest::CLogCapture log("ExceptionLogger");
    CInputFactory factory;
    factory.fail = true;
    EXPECT_THROW(factory.createObject(boost::property_tree::ptree()), std::logic_error);
    // Searches for part of a message, so the null-result error would be found whatever text
    // surrounded it.
    EXPECT_EQ(0, log.countContaining("Could not create object of type"));
}

TEST(ElementFactory, EachBaseTracesItsConstructionAndDestructionOnce)
{
    OrxTest::CLogCapture log("CtorDtorLogger");
    {
        // The inner scope destroys all four factories while the capture is still open; otherwise
        // the DTOR lines would come too late to be counted.
        CInputFactory factory;
        Orx::CPIDControlLoopFactory loops;
        Orx::CTimedLoopProcessorFactory processors;
        CInputFactory copy(factory);   // copies trace nothing of their own
    }
    EXPECT_EQ(1, log.count("CTOR IControlLoopInputFactory"));
    // The original and its copy are both destroyed, giving two DTOR lines against a single CTOR
    // line.
    EXPECT_EQ(2, log.count("DTOR IControlLoopInputFactory"));
    EXPECT_EQ(1, log.count("CTOR IControlLoopFactory"));
    EXPECT_EQ(1, log.count("DTOR IControlLoopFactory"));
    EXPECT_EQ(1, log.count("CTOR IControlLoopProcessorFactory"));
    EXPECT_EQ(1, log.count("DTOR IControlLoopProcessorFactory"));
}

TEST(ElementFactory, LoopAndProcessorFactoriesCarryTheirTypeNames)
{
    EXPECT_EQ("Orx::CPIDControlLoop", Orx::CPIDControlLoopFactory().getTypeName());
    EXPECT_EQ("Orx::CTwoLevelControlLoop", Orx::CTwoLevelControlLoopFactory().getTypeName());
    EXPECT_EQ("Orx::CConditionalControlLoop", Orx::CConditionalControlLoopFactory().getTypeName());
    Orx::CTimedLoopProcessorFactory processors;
    EXPECT_EQ("Orx::CTimedControlLoopProcessor", processors.getTypeName());
    // A processor is created without any configuration and starts out inactive.
    std::unique_ptr<Orx::ILoopProcessor> processor(processors.createObject());
    ASSERT_TRUE(processor);
    EXPECT_FALSE(processor->processorActive());
}

TEST(ElementFactory, LoopFactoriesBuildFromTheControlLoopElement)
{
    // The tree stands for the content of a ControlLoop element. It has no Input or Output, and
    // creation still succeeds: the loop factory makes the bare loop, and its elements are attached
    // elsewhere.
    boost::property_tree::ptree tree;
    tree.put("Parameters.<xmlattr>.SampleTime_ms", 50);
    tree.put("Parameters.<xmlattr>.Setpoint", 40.0);
    tree.put("Parameters.<xmlattr>.U_Disabled", 0);
    std::unique_ptr<Orx::IControlLoop> loop(Orx::CConditionalControlLoopFactory().createObject(tree));
    EXPECT_EQ("Orx::CConditionalControlLoop", loop->getTypeName());
    EXPECT_EQ(50, loop->sampleTime_ms());
    // A missing key is the property tree's error, unchanged.
    EXPECT_THROW(Orx::CTwoLevelControlLoopFactory().createObject(tree), boost::property_tree::ptree_bad_path);
}
