// Replays the checked-in corpus of the configuration XML fuzz target.
#include "fuzz/orlix/FuzzTargets.h"
#include "tests/support/FuzzCorpus.h"

#include <gtest/gtest.h>

TEST(FuzzCorpusReplay, ConfigurationXml)
{
    OrxTest::replayFuzzCorpus("configuration_xml", &OrxFuzz::configurationXml);
}
