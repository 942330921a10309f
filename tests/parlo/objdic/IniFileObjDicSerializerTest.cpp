/*
 * Tests the text files that the INI serializer writes for a dictionary, one for the parameters and
 * one for the defaults. The fixture registers the serializer with a dictionary of mixed entry
 * types; the tests then call the serializer directly and search the file text in a temporary
 * directory. They also fix that a restore reports success without changing a value.
 */
#include "parlo/objdic/IniFileObjDicSerializer.h"
#include "parlo/objdic/LocalObjDictionary.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Zub;

namespace {

class IniFileObjDicSerializerTest : public ::testing::Test
{
protected:
    IniFileObjDicSerializerTest()
    {
        dictionary.addObjDicEntry(0x2003, 0, &speed, 2, CANOPEN_UNSIGNED16, ENDIAN_CANOPEN, OBJDIC_ACCESS_READ_WRITE,
                                  OBJDIC_PDO_MAPPING_NONE);
        // A sub-index with a letter digit shows that keys use upper-case hex, and the negative
        // value that the sign is kept: 2004sub1A=-3.
        dictionary.addObjDicEntry(0x2004, 0x1A, &offset, 2, CANOPEN_INTEGER16, ENDIAN_CANOPEN,
                                  OBJDIC_ACCESS_WRITE_ONLY, OBJDIC_PDO_MAPPING_NONE);
        dictionary.addObjDicEntry(0x2005, 0, &readOnly, 4, CANOPEN_UNSIGNED32, ENDIAN_CANOPEN,
                                  OBJDIC_ACCESS_READ_ONLY, OBJDIC_PDO_MAPPING_NONE);
        dictionary.addObjDicEntry(0x2006, 0, name, sizeof(name), CANOPEN_VISIBLE_STRING, ENDIAN_CANOPEN,
                                  OBJDIC_ACCESS_READ_WRITE, OBJDIC_PDO_MAPPING_NONE);
        dictionary.addObjDicEntry(0x2007, 0, &big, 8, CANOPEN_INTEGER64, ENDIAN_CANOPEN, OBJDIC_ACCESS_READ_WRITE,
                                  OBJDIC_PDO_MAPPING_NONE);
        dictionary.setObjDicSerializer(serializer);
    }

    // The directory comes first because the serializer's initializer below uses its path.
    OrxTest::CTempDir dir;
    std::uint16_t speed = 500;
    std::int16_t offset = -3;
    std::uint32_t readOnly = 7;
    char name[6] = "pump";
    // Lies below the 32-bit minimum of -2147483648, so a conversion through 32 bits would change
    // the number in the file.
    std::int64_t big = -5000000000LL;
    CLocalObjDictionary dictionary{nullptr};
    CIniFileObjDicSerializer* serializer = new CIniFileObjDicSerializer(dir.path());
};

} // namespace

TEST_F(IniFileObjDicSerializerTest, WritesEachWritableNumberAsItsTypeHoldsIt)
{
    ASSERT_EQ(serializer->storeParameters(IObjDicSerializer::PARAMETERS), 0);
    const std::string text = OrxTest::CTempDir::read(dir.file("ObjDic.ini"));
    EXPECT_NE(text.find("[ObjectDictionary]"), std::string::npos);
    // The dictionary's own 1010h/1 is written along with the entries added here.
    EXPECT_NE(text.find("1010sub01=0"), std::string::npos);
    EXPECT_NE(text.find("2003sub00=500"), std::string::npos);
    EXPECT_NE(text.find("2004sub1A=-3"), std::string::npos);
    EXPECT_NE(text.find("2007sub00=-5000000000"), std::string::npos);
    EXPECT_EQ(text.find("2005sub00"), std::string::npos) << "read-only entries are left out";
    EXPECT_EQ(text.find("2006sub00"), std::string::npos) << "a string holds no number";
}

TEST_F(IniFileObjDicSerializerTest, DefaultKindWritesTheDefaultFileAndRestoreChangesNothing)
{
    ASSERT_EQ(serializer->storeParameters(IObjDicSerializer::DEFAULT_PARAMETERS), 0);
    EXPECT_NE(OrxTest::CTempDir::read(dir.file("DefaultObjDic.ini")).find("2003sub00=500"), std::string::npos);
    // Storing the defaults must leave no text under the parameter file's name.
    EXPECT_TRUE(OrxTest::CTempDir::read(dir.file("ObjDic.ini")).empty());
    speed = 1;
    // A result of 0 does not mean that values were loaded: the file holds 500, yet speed stays 1.
    EXPECT_EQ(serializer->restoreParameters(IObjDicSerializer::ALL_PARAMETERS), 0);
    EXPECT_EQ(speed, 1);
}
