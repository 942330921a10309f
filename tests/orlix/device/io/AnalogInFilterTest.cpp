/*
 * Checks the analog input filters on short input sequences, both through the configuration factory
 * and by direct construction. makeFilter packs a type name and a window size into a property tree,
 * hands it to createFilter and owns the result; run then feeds the values one by one, so an output
 * can depend on the inputs before it. The parameterized suites cover numeric sequences and refused
 * configurations, while the single tests pin the single precision arithmetic, the window limit and
 * the errors for missing keys.
 */
#include "orlix/common/PropertyTree.h"
#include "orlix/device/io/AnalogInAverageFilter.h"
#include "orlix/device/io/AnalogInMedianFilter.h"
#include "orlix/device/io/AnalogInNullFilter.h"
#include "orlix/device/io/IAnalogInFilterInterface.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The window size is passed as text, so a case can also hold something that is no number, such as
// "three". Boost keeps XML attributes under the <xmlattr> node.
boost::property_tree::ptree filterElement(const std::string& type, const std::string& values)
{
    boost::property_tree::ptree element;
    element.put("<xmlattr>.Type", type);
    element.put("<xmlattr>.Values", values);
    return element;
}

// createFilter returns a raw pointer that the caller has to free; the unique_ptr takes it over at
// once, even where a test drops the result.
std::unique_ptr<Orx::IAnalogInFilterInterface> makeFilter(const std::string& type,
                                                          const std::string& values)
{
    return std::unique_ptr<Orx::IAnalogInFilterInterface>(
        Orx::IAnalogInFilterInterface::createFilter(filterElement(type, values)));
}

// A windowed filter keeps its values between calls, so a second run on the same object would start
// from the window left by the first.
std::vector<double> run(Orx::IAnalogInFilterInterface& filter, const std::vector<double>& inputs)
{
    std::vector<double> outputs;
    for (double x : inputs)
        outputs.push_back(filter.filterValue(x));
    return outputs;
}

struct SequenceCase
{
    const char* type;
    const char* values;
    std::vector<double> inputs;
    std::vector<double> outputs;
};

class FilterSequenceTest : public ::testing::TestWithParam<SequenceCase>
{
};

TEST_P(FilterSequenceTest, GivesTheExpectedSequence)
{
    auto filter = makeFilter(GetParam().type, GetParam().values);
    // The vectors are compared without a tolerance, so a new case needs results that floating
    // point represents exactly.
    EXPECT_EQ(run(*filter, GetParam().inputs), GetParam().outputs);
}

// The first input fills the whole window. Average over 4: the input 4 gives 4+4+4+4, then 8
// replaces one 4, so 20/4 = 5, and so on up to 8. Median over 5: after 40 the window is 10, 10,
// 20, 30, 40 with 20 in the middle.
INSTANTIATE_TEST_SUITE_P(
    Examples, FilterSequenceTest,
    ::testing::Values(
        SequenceCase{"Orx::CAnalogInAverageFilter", "4", {4, 8, 8, 8, 8}, {4, 5, 6, 7, 8}},
        SequenceCase{"Orx::CAnalogInMedianFilter", "5", {10, 20, 30, 40, 50}, {10, 10, 10, 20, 30}},
        // Even window: the upper of the two middle values.
        SequenceCase{"Orx::CAnalogInMedianFilter", "4", {1, 2, 3, 4}, {1, 1, 2, 3}},
        SequenceCase{"Orx::CAnalogInAverageFilter", "1", {3, -7, 2.5}, {3, -7, 2.5}},
        SequenceCase{"Orx::CAnalogInMedianFilter", "1", {3, -7, 2.5}, {3, -7, 2.5}},
        // The window wraps: the oldest value leaves first.
        SequenceCase{"Orx::CAnalogInMedianFilter", "3", {5, 1, 9, 9, 1, 1}, {5, 5, 5, 9, 9, 1}}));

// Trace with a window of 2: 1e8 fills it, sum 2e8. The first 1 gives 2e8 - 1e8 + 1, rounded to
// 1e8, so the result is 5e7. The second 1 pushes out the remaining 1e8 and leaves a sum of 1,
// although the window holds two ones.
TEST(AnalogInAverageFilterTest, KeepsASinglePrecisionRunningSum)
{
    Orx::CAnalogInAverageFilter filter(2);
    // 1e8 + 1 is not representable in single precision: the sum loses the 1.
    EXPECT_EQ(filter.filterValue(1e8), 1e8);
    EXPECT_EQ(filter.filterValue(1.0), static_cast<double>(static_cast<float>(1e8 + 1.0) / 2.0f));
    EXPECT_EQ(filter.filterValue(1.0), static_cast<double>(static_cast<float>(
                                           static_cast<float>(1e8 + 1.0) - 1e8 + 1.0) / 2.0f));
    // The window now holds 1 and 1, but the lost 1 stays lost: 0.5, not 1.
    EXPECT_EQ(filter.filterValue(1.0), 0.5);
}

// 0.1 has no exact binary form, so its float and double versions differ. A quotient computed in
// double precision would therefore fail this exact comparison.
TEST(AnalogInAverageFilterTest, ResultIsTheSinglePrecisionQuotient)
{
    Orx::CAnalogInAverageFilter filter(3);
    EXPECT_EQ(filter.filterValue(0.1), static_cast<double>(static_cast<float>(3 * 0.1) / 3.0f));
}

TEST(AnalogInNullFilterTest, PassesValuesThrough)
{
    Orx::CAnalogInNullFilter filter;
    // 1e300 is far beyond the single precision range, so it survives only if the value stays a
    // double throughout.
    EXPECT_EQ(run(filter, {1.5, -2, 1e300}), (std::vector<double>{1.5, -2, 1e300}));
}

struct ErrorCase
{
    const char* type;
    const char* values;
    const char* message;
};

class FilterCreationErrorTest : public ::testing::TestWithParam<ErrorCase>
{
};

// The capture has to exist before the filter is requested, since the log entry is written during
// creation. The count of 1 also rules out logging the same exception twice on its way up.
TEST_P(FilterCreationErrorTest, IsRefusedWithLoggedInvalidArgument)
{
    OrxTest::CLogCapture exceptions("ExceptionLogger");
    try {
        makeFilter(GetParam().type, GetParam().values);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().message);
    }
    EXPECT_EQ(exceptions.count(std::string("Exception std::invalid_argument thrown: ")
                               + GetParam().message),
              1);
}

// 4294967296 is 2^32 and would become 0 if cut to 32 bits; the message has to show the number as
// configured.
INSTANTIATE_TEST_SUITE_P(
    Errors, FilterCreationErrorTest,
    ::testing::Values(
        ErrorCase{"Orx::CAnalogInAverageFilter", "0", "Invalid number of filter values 0"},
        ErrorCase{"Orx::CAnalogInMedianFilter", "0", "Invalid number of filter values 0"},
        ErrorCase{"Orx::CAnalogInNullFilter", "3",
                  "Filter of type Orx::CAnalogInNullFilter does not exist in registry"},
        ErrorCase{"Orx::CLowPass", "3", "Filter of type Orx::CLowPass does not exist in registry"},
        // Windows that cannot sensibly be allocated are refused up front.
        ErrorCase{"Orx::CAnalogInMedianFilter", "4294967296",
                  "Invalid number of filter values 4294967296"},
        ErrorCase{"Orx::CAnalogInAverageFilter", "18446744073709551615",
                  "Invalid number of filter values 18446744073709551615"},
        ErrorCase{"Orx::CAnalogInAverageFilter", "1048577",
                  "Invalid number of filter values 1048577"}));

TEST(FilterCreationTest, LargestWindowIsAccepted)
{
    auto filter = makeFilter("Orx::CAnalogInAverageFilter",
                             std::to_string(Orx::IAnalogInFilterInterface::MAX_FILTER_VALUES));
    // The limit lies below 1048577, which is refused above, so the sum of 2.0 over the whole
    // window stays under 2^24 and is exact even in single precision.
    EXPECT_EQ(filter->filterValue(2.0), 2.0);
}

// These errors come from Boost: ptree_bad_path for an absent key, ptree_bad_data for text that
// does not convert. Neither is a std::invalid_argument, so a caller that catches only that type
// misses them.
TEST(FilterCreationTest, MissingOrUnreadableKeysRaiseThePropertyTreeError)
{
    boost::property_tree::ptree noType;
    noType.put("<xmlattr>.Values", "3");
    EXPECT_THROW(Orx::IAnalogInFilterInterface::createFilter(noType),
                 boost::property_tree::ptree_bad_path);
    boost::property_tree::ptree noValues;
    noValues.put("<xmlattr>.Type", "Orx::CAnalogInMedianFilter");
    EXPECT_THROW(Orx::IAnalogInFilterInterface::createFilter(noValues),
                 boost::property_tree::ptree_bad_path);
    EXPECT_THROW(makeFilter("Orx::CAnalogInMedianFilter", "three"),
                 boost::property_tree::ptree_bad_data);
}

// The constructors check the size themselves, so code that bypasses createFilter meets the same
// exception type.
TEST(FilterCreationTest, DirectConstructionChecksTheWindowToo)
{
    EXPECT_THROW(Orx::CAnalogInAverageFilter(0), std::invalid_argument);
    EXPECT_THROW(Orx::CAnalogInMedianFilter(0), std::invalid_argument);
}

} // namespace
