// Replays a checked-in fuzz corpus (fuzz/corpus/<corpus>) through its fuzz
// target, so every compiler and sanitizer build checks the inputs the fuzzers
// found. The test executable defines ORLIX_FUZZ_CORPUS_DIR.
#pragma once

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace OrxTest {

using FuzzTarget = bool (*)(const std::uint8_t*, std::size_t);

inline void replayFuzzCorpus(const std::string& corpus, FuzzTarget target)
{
    const boost::filesystem::path folder = boost::filesystem::path(ORLIX_FUZZ_CORPUS_DIR) / corpus;
    ASSERT_TRUE(boost::filesystem::is_directory(folder)) << folder;
    int files = 0;
    for (const auto& item : boost::filesystem::directory_iterator(folder)) {
        if (!boost::filesystem::is_regular_file(item.path()))
            continue;
        std::ifstream in(item.path().string(), std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
        EXPECT_TRUE(target(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))
            << item.path().filename();
        ++files;
    }
    EXPECT_GT(files, 0) << "the corpus holds no input";
}

} // namespace OrxTest
