// Parameter images in files of the data path, and downloads into files.
#include "orlix/driver/canopen/Slave/ObjDicFileSerializer.h"
#include "orlix/driver/canopen/Slave/ObjectDictionaryFileSink.h"

#include "parlo/bus/CANopenBus.h"
#include "parlo/objdic/LocalObjDictionary.h"
#include "parlo/slave/SlaveDevice.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/parlo/LocalNodeNetwork.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

using Kind = Zub::IObjDicSerializer::eParamTypeFlags;

// Counts each failure of stat as absence, also a folder on the way that is missing.
bool exists(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

TEST(ObjDicFileSerializerTest, StoresAndRestoresEachKindInItsFile)
{
    OrxTest::CTempDir folder;
    Orx::CObjDicFileSerializer storage(folder.path());
    char buffer[8] = {};
    // -2 is the answer for a kind that has no file yet.
    EXPECT_EQ(-2, storage.restoreParam(buffer, sizeof buffer, Zub::IObjDicSerializer::DEFAULT_PARAMETERS));

    OrxTest::CLogCapture log("OrxDeviceLogger");
    EXPECT_EQ(0, storage.storeParam("OD_START", 8, Zub::IObjDicSerializer::PARAMETERS));
    EXPECT_EQ(1, log.count("Storing param of size 8"));
    // The file holds the bytes as they were passed, with no header or length around them.
    EXPECT_EQ("OD_START", OrxTest::CTempDir::read(folder.file("ObjDic.dat")));
    EXPECT_EQ(0, storage.restoreParam(buffer, sizeof buffer, Zub::IObjDicSerializer::PARAMETERS));
    EXPECT_EQ("OD_START", std::string(buffer, 8));
    // The store above went to one kind only; the default image still has no file.
    EXPECT_EQ(-2, storage.restoreParam(buffer, sizeof buffer, Zub::IObjDicSerializer::DEFAULT_PARAMETERS));

    // A second store replaces the first image whole.
    EXPECT_EQ(0, storage.storeParam("abc", 3, Zub::IObjDicSerializer::PARAMETERS));
    EXPECT_EQ("abc", OrxTest::CTempDir::read(folder.file("ObjDic.dat")));
    // The value 3 goes to the default file. The restore below still finds "abc" in ObjDic.dat, so
    // this store leaves the other image alone.
    EXPECT_EQ(0, storage.storeParam("defaults", 8, Kind(3)));
    EXPECT_EQ("defaults", OrxTest::CTempDir::read(folder.file("DefaultObjDic.dat")));

    // A shorter file leaves the rest of the buffer as it was.
    std::memcpy(buffer, "XXXXXXXX", 8);
    // The result is 0 although only 3 of the 8 bytes were filled. The caller does not learn the
    // length from it.
    EXPECT_EQ(0, storage.restoreParam(buffer, sizeof buffer, Zub::IObjDicSerializer::PARAMETERS));
    EXPECT_EQ("abcXXXXX", std::string(buffer, 8));
}

TEST(ObjDicFileSerializerTest, AFailedStoreKeepsTheOldImageAndSaysSo)
{
    OrxTest::CTempDir folder;
    Orx::CObjDicFileSerializer storage(folder.path());
    ASSERT_EQ(0, storage.storeParam("first", 5, Zub::IObjDicSerializer::PARAMETERS));
    // The new image cannot be written beside the old one.
    ASSERT_EQ(0, ::mkdir(folder.file("ObjDic.dat.new").c_str(), 0700));
    // A directory now sits on the name the new image is first written under, so the store stops
    // before the old file is touched.
    EXPECT_EQ(-5, storage.storeParam("second", 6, Zub::IObjDicSerializer::PARAMETERS));
    EXPECT_EQ("first", OrxTest::CTempDir::read(folder.file("ObjDic.dat")));

    // The storage does not create its folder: a store into a missing one fails with the same code.
    Orx::CObjDicFileSerializer nowhere(folder.file("missing"));
    EXPECT_EQ(-5, nowhere.storeParam("x", 1, Zub::IObjDicSerializer::PARAMETERS));
}

TEST(ObjectDictionaryFileSinkTest, TheProgramNamesAnyFileOfUpTo128Characters)
{
    Orx::CObjectDictionaryFileSink sink;
    EXPECT_EQ("", sink.fileName());
    const std::string longest(128, 'a');
    EXPECT_EQ(0, sink.setFileName(longest));
    // 129 characters are one too many. The refused call changes nothing, as the next check shows.
    EXPECT_EQ(-37, sink.setFileName(longest + "b"));
    EXPECT_EQ(longest, sink.fileName());
    // A name set by the program may be a whole path and is used as it stands. Clients that write
    // over the bus are held to plain names, as the tests below show.
    EXPECT_EQ(0, sink.setFileName("/var/tmp/x.bin"));
    EXPECT_EQ("/var/tmp/x.bin", sink.targetPath());
}

// A sink on a running local node, written by SDO from the master.
class FileSinkOnNodeTest : public ::testing::Test
{
protected:
    static constexpr unsigned char NODE = 0x21;

    // The entries go into the dictionary before the node starts. The last argument is the first
    // subindex: the sink with a folder takes its name at 2FF0h sub 1 and its data at sub 2, the
    // other takes data at 2FF1h sub 0.
    void SetUp() override
    {
        node = &network.addNode<Zub::CSlaveDevice>(10, NODE);
        named.registerObjDicEntries(node->objectDictionary(), 0x2FF0, 1);
        plain.registerObjDicEntries(node->objectDictionary(), 0x2FF1, 0);
        ASSERT_TRUE(network.startAndWaitForPreOperational(*node));
    }

    // Returns the master's result: 0 for success, a negative code for a refusal. The length is cut
    // to 16 bits, so test data has to stay below 65536 bytes.
    int write(unsigned short index, unsigned char sub, const std::string& bytes)
    {
        return network.master().writeObjDicEntry(NODE, 1000u, bytes.data(), static_cast<unsigned short>(bytes.size()),
                                                 index, sub, false);
    }

    std::string readName()
    {
        // One byte more than the longest name. The whole buffer is returned, zeros included, so
        // that leftovers of an earlier, longer name would show.
        char name[129] = {};
        network.master().readObjDicEntry(NODE, 1000u, name, sizeof name, 0x2FF0, 1, false);
        return std::string(name, sizeof name);
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // network and its node go before the sinks entered in the node's dictionary, and the folder
    // goes last.
    OrxTest::CTempDir folder;
    Orx::CObjectDictionaryFileSink named{folder.path()};
    Orx::CObjectDictionaryFileSink plain;
    ParloTest::CLocalNodeNetwork network;
    Zub::CSlaveDevice* node = nullptr;
};

TEST_F(FileSinkOnNodeTest, AClientNamesAPlainFileInTheSinksFolder)
{
    // The longer name comes first on purpose: writing "fw.bin" over it has to clear the remaining
    // four characters.
    EXPECT_EQ(0, write(0x2FF0, 1, "abcdefghij"));
    EXPECT_EQ(0, write(0x2FF0, 1, "fw.bin"));
    // No trace of the longer name stays.
    EXPECT_EQ("fw.bin" + std::string(123, '\0'), readName());
    const std::string image = "firmware image bytes\x01\x02";
    // The data goes into the file named last, inside the sink's folder. The two control characters
    // at the end show that the bytes are not treated as text.
    EXPECT_EQ(0, write(0x2FF0, 2, image));
    EXPECT_EQ(image, OrxTest::CTempDir::read(folder.file("fw.bin")));
}

TEST_F(FileSinkOnNodeTest, AClientCannotChooseWhereTheFileGoes)
{
    // A valid name is set first, so the end of the test can show that none of the refusals
    // replaced it.
    ASSERT_EQ(0, write(0x2FF0, 1, "keep.bin"));
    // A name with a folder in it, relative or absolute, and the bare ".." get one code; a name
    // that is too long gets another.
    EXPECT_EQ(-1046, write(0x2FF0, 1, "../escape.bin"));
    EXPECT_EQ(-1046, write(0x2FF0, 1, "/tmp/escape.bin"));
    EXPECT_EQ(-1046, write(0x2FF0, 1, ".."));
    EXPECT_EQ(-1043, write(0x2FF0, 1, std::string(129, 'n')));
    EXPECT_EQ("keep.bin", named.fileName());
    EXPECT_EQ(folder.file("keep.bin"), named.targetPath());
}

TEST_F(FileSinkOnNodeTest, AnUploadIntoAMissingFolderIsRefused)
{
    // The program may name a file in another folder, but the folder has to exist: the upload does
    // not create it.
    plain.setFileName(folder.file("missing/update.tar.gz"));
    EXPECT_EQ(-1051, write(0x2FF1, 0, "archive bytes"));
    EXPECT_FALSE(exists(folder.file("missing/update.tar.gz")));
    // The refused upload does not block the sink: with a new name the same entry takes data again.
    plain.setFileName(folder.file("update.tar.gz"));
    EXPECT_EQ(0, write(0x2FF1, 0, "archive bytes"));
    EXPECT_EQ("archive bytes", OrxTest::CTempDir::read(folder.file("update.tar.gz")));
}

} // namespace
