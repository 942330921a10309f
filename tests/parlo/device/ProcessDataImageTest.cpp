/*
 * Checks the store that holds the last known process data of a node, first single entries, then
 * the image that keeps them by key. Received bytes enter through an entry, and readers copy them
 * out through the image. Written bytes take the other way: the image puts them into an output
 * entry, which marks itself changed and tells its listener. The last test fills the image from a
 * peer by SDO and shows what remains after a failure.
 */
#include "parlo/device/ProcessDataImage.h"

#include "parlo/device/RemoteDevice.h"
#include "parlo/objdic/RemoteObjDicEntry.h"
#include "tests/parlo/DiagCapture.h"
#include "tests/parlo/device/DeviceNetwork.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Zub::CProcessDataEntry;
using Zub::CProcessDataImage;

// The key is the index shifted left by 8 plus the subindex, with the top bit set for outputs:
// 0x60FF sub 3 gives 0x60FF03. The top bit outweighs the index, so input 0x6041 sorts before
// output 0x1000.
TEST(ProcessDataEntryTest, KeysOrderByDirectionThenObject)
{
    EXPECT_EQ(0x604100u, CProcessDataEntry::buildKey(0x6041, 0, false));
    EXPECT_EQ(0x80604000u, CProcessDataEntry::buildKey(0x6040, 0, true));
    EXPECT_EQ(0x60FF03u, CProcessDataEntry::buildKey(0x60FF, 3, false));
    // The create functions hand over a new object, so the caller has to own it.
    std::unique_ptr<CProcessDataEntry> in(CProcessDataEntry::createInputProcessData(2, 0x6041, 0));
    std::unique_ptr<CProcessDataEntry> out(CProcessDataEntry::createOutputProcessData(2, 0x1000, 0));
    EXPECT_TRUE(*in < *out);
    EXPECT_FALSE(in->isOutputData());
    EXPECT_TRUE(out->isOutputData());
    EXPECT_EQ(0x6041, in->getObjDicIndex());
    EXPECT_EQ(0, in->getObjDicSub());
    EXPECT_EQ(2, in->getDataSize());
    // Entries start zeroed.
    EXPECT_EQ(0, std::memcmp(in->data(), "\0\0", 2));
}

// The result says whether the bytes differ from those stored. The first call returns true because
// the entry starts at zero, and the third because one byte went from 0x02 to 0x06. A null pointer
// counts as no change.
TEST(ProcessDataEntryTest, ReceivedBytesReportChangesOnly)
{
    std::unique_ptr<CProcessDataEntry> entry(CProcessDataEntry::createInputProcessData(2, 0x6041, 0));
    const unsigned char first[] = {0x37, 0x02};
    EXPECT_TRUE(entry->writeReceivedProcessData(first));
    EXPECT_FALSE(entry->writeReceivedProcessData(first));
    const unsigned char second[] = {0x37, 0x06};
    EXPECT_TRUE(entry->writeReceivedProcessData(second));
    EXPECT_EQ(0, std::memcmp(entry->data(), second, 2));
    // changed() marks data written for sending, so received bytes leave it alone.
    EXPECT_FALSE(entry->changed());
    EXPECT_FALSE(entry->writeReceivedProcessData(nullptr));
}

// Stores the entry's address only, which is enough to tell which entry reported and how often.
class CWriteSpy : public CProcessDataEntry::IWriteListener
{
public:
    void processDataWritten(const CProcessDataEntry* entry) override { written.push_back(entry); }
    std::vector<const CProcessDataEntry*> written;
};

TEST(ProcessDataImageTest, OneEntryPerKeyAndDirection)
{
    CProcessDataImage image(nullptr);
    CProcessDataEntry* in = image.addInputProcessData(2, 0x6041, 0);
    // The key is already taken, so the existing entry comes back and the new size of 4 is ignored.
    // A caller cannot rely on getting the size it asked for.
    EXPECT_EQ(in, image.addInputProcessData(4, 0x6041, 0));
    EXPECT_EQ(2, in->getDataSize());
    // The direction is part of the key, so the same object can stand in the image once as input
    // and once as output.
    CProcessDataEntry* out = image.addOutputProcessData(2, 0x6041, 0);
    EXPECT_NE(in, out);
    EXPECT_TRUE(image.containsProcDataEntry(0x6041, 0, CProcessDataImage::PROCDATA_INPUT));
    EXPECT_TRUE(image.containsProcDataEntry(0x6041, 0, CProcessDataImage::PROCDATA_OUTPUT));
    EXPECT_FALSE(image.containsProcDataEntry(0x6041, 1, CProcessDataImage::PROCDATA_INPUT));
}

// The number of bytes copied is the smaller of the entry's size and the buffer's, and a difference
// between them is no error. The values are little-endian: 10 27 00 00 is 10000, and a buffer of
// two bytes gets 10 27.
TEST(ProcessDataImageTest, CopiesAsManyBytesAsBothSidesHold)
{
    CProcessDataImage image(nullptr);
    const unsigned char word[] = {0x10, 0x27, 0x00, 0x00};
    image.addInputProcessData(4, 0x6064, 0)->writeReceivedProcessData(word);
    const unsigned char byte[] = {0x5A};
    image.addInputProcessData(1, 0x6061, 0)->writeReceivedProcessData(byte);

    unsigned char shortBuffer[2] = {0xFF, 0xFF};
    Zub::CRemoteObjDicEntry shortEntry(shortBuffer, 2, 0x6064, 0);
    EXPECT_EQ(0, image.readProcData(shortEntry, Zub::ENDIAN_CANOPEN, CProcessDataImage::PROCDATA_INPUT));
    EXPECT_EQ(0x10, shortBuffer[0]);
    EXPECT_EQ(0x27, shortBuffer[1]);

    unsigned char wide[4] = {0xAA, 0xBB, 0xCC, 0xDD};
    Zub::CRemoteObjDicEntry wideEntry(wide, 4, 0x6061, 0);
    EXPECT_EQ(0, image.readProcData(wideEntry, Zub::ENDIAN_CANOPEN, CProcessDataImage::PROCDATA_INPUT));
    // Only the first byte is replaced. The other three keep what the caller had there, and the
    // reported size stays 4, so a caller with a wider variable must clear it first.
    EXPECT_EQ((std::vector<unsigned char>{0x5A, 0xBB, 0xCC, 0xDD}), std::vector<unsigned char>(wide, wide + 4));
    EXPECT_EQ(4u, wideEntry.getDataSize());

    // Any direction value but 1 means input.
    EXPECT_EQ(0, image.readProcData(wideEntry, Zub::ENDIAN_CANOPEN, CProcessDataImage::eProcessDataDirection(7)));
    // The object exists as an input only; -2 means that there is no entry for this direction.
    EXPECT_EQ(-2, image.readProcData(wideEntry, Zub::ENDIAN_CANOPEN, CProcessDataImage::PROCDATA_OUTPUT));
}

TEST(ProcessDataImageTest, WritesReachOutputEntriesOnly)
{
    CProcessDataImage image(nullptr);
    image.addInputProcessData(2, 0x6041, 0);
    CProcessDataEntry* control = image.addOutputProcessData(2, 0x6040, 0);
    CWriteSpy spy;
    control->setWriteListener(&spy);

    unsigned char value[4] = {0x0F, 0x00, 0x77, 0x77};
    Zub::CRemoteObjDicEntry status(value, 2, 0x6041, 0);
    // An input entry for 0x6041 is there, but a write looks among the outputs and answers -2.
    EXPECT_EQ(-2, image.writeProcData(status, Zub::ENDIAN_CANOPEN));

    Zub::CRemoteObjDicEntry wide(value, 4, 0x6040, 0);
    EXPECT_EQ(0, image.writeProcData(wide, Zub::ENDIAN_CANOPEN));
    // The entry stays marked until setTransmitted is called. Of the four bytes offered it has
    // taken the first two, as many as it holds.
    EXPECT_TRUE(control->changed());
    EXPECT_EQ(0, std::memcmp(control->data(), value, 2));
    EXPECT_EQ((std::vector<const CProcessDataEntry*>{control}), spy.written);
    control->setTransmitted();
    EXPECT_FALSE(control->changed());
}

class ProcessDataImageFillTest : public ParloTest::DeviceNetworkTest
{
};

// The peer stays silent on the first upload, the timeout ends the wait, and the fill returns that
// error at once. 0x6043 could be read but is never asked for, and 0x6042 keeps its old bytes AB
// CD, which read as 0xCDAB.
TEST_F(ProcessDataImageFillTest, FillStopsAtTheFirstFailure)
{
    CProcessDataImage* image = device->processDataImage();
    const unsigned char old[] = {0xAB, 0xCD};
    image->addInputProcessData(2, 0x6041, 0)->writeReceivedProcessData(old);
    image->addInputProcessData(2, 0x6042, 0)->writeReceivedProcessData(old);
    image->addInputProcessData(2, 0x6043, 0);
    peer().setU16(0x6043, 0, 0x1111);
    ParloTest::CSdoStep silent;
    silent.action = ParloTest::CSdoStep::SILENT;
    peer().script({silent});
    device->setSdoTransferTimeout(200);
    ParloTest::CDiagCapture diag;
    EXPECT_EQ(-1027, image->initInputDataFromDev());
    EXPECT_EQ(1, diag.countContaining("Return code  -1027 0x0403"));
    EXPECT_EQ((std::vector<std::string>{"R6041/00"}), accesses());
    unsigned short kept = 0;
    Zub::CRemoteObjDicEntry entry(&kept, 2, 0x6042, 0);
    image->readProcData(entry, Zub::ENDIAN_CANOPEN, CProcessDataImage::PROCDATA_INPUT);
    EXPECT_EQ(0xCDAB, kept);
    Zub::CRemoteObjDicEntry failed(&kept, 2, 0x6041, 0);
    image->readProcData(failed, Zub::ENDIAN_CANOPEN, CProcessDataImage::PROCDATA_INPUT);
    EXPECT_EQ(0xCDAB, kept);
    // Outputs are a separate fill: there are none.
    EXPECT_EQ(0, image->initOutputDataFromDev());
}

} // namespace
