// Replays the checked-in fuzz corpus through the fuzz targets, so every
// compiler and sanitizer build checks the inputs the fuzzers found.
#include "fuzz/parlo/FuzzTargets.h"
#include "tests/support/FuzzCorpus.h"

#include <gtest/gtest.h>

TEST(FuzzCorpusReplay, ParameterImages)
{
    OrxTest::replayFuzzCorpus("objdic_image", &ParloFuzz::objDicImage);
}

TEST(FuzzCorpusReplay, SdoRequestFrames)
{
    OrxTest::replayFuzzCorpus("sdo_server", &ParloFuzz::sdoServer);
}
