// Replays the checked-in fuzz corpus through the fuzz targets, so every
// compiler and sanitizer build checks the inputs the fuzzers found.
#include "fuzz/parlo/FuzzTargets.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Target = bool (*)(const std::uint8_t*, std::size_t);

void replay(const std::string& corpus, Target target)
{
    const boost::filesystem::path folder = boost::filesystem::path(ORLIX_FUZZ_CORPUS_DIR) / corpus;
    ASSERT_TRUE(boost::filesystem::is_directory(folder)) << folder;
    int files = 0;
    for (const auto& item : boost::filesystem::directory_iterator(folder)) {
        if (!boost::filesystem::is_regular_file(item.path()))
            continue;
        std::ifstream in(item.path().string(), std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(target(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))
            << item.path().filename();
        ++files;
    }
    EXPECT_GT(files, 0) << "the corpus holds no input";
}

} // namespace

TEST(FuzzCorpusReplay, ParameterImages)
{
    replay("objdic_image", &ParloFuzz::objDicImage);
}

TEST(FuzzCorpusReplay, SdoRequestFrames)
{
    replay("sdo_server", &ParloFuzz::sdoServer);
}
