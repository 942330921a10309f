/*
 * Tests the binary image that a dictionary writes to its storage and reads back: an eight-byte
 * start signature, one record of key, size and data per storable entry, and an eight-byte end
 * signature. The fixture links a dictionary, the serializer and an in-memory storage, so a test
 * changes a variable, runs a store or restore on the dictionary and then compares values and
 * stored bytes. Expected images are put together by small helpers here, not by the serializer. A
 * table of damaged images runs against both kinds of storage, and entries must keep their values
 * whenever an image is refused.
 */
#include "parlo/objdic/BinaryObjDicSerializer.h"
#include "parlo/objdic/LocalObjDictionary.h"
#include "tests/parlo/DiagCapture.h"
#include "tests/support/parlo/MemoryObjDicStorage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Zub;
using ParloTest::CMemoryObjDicStorage;
using Kind = IObjDicSerializer::eParamTypeFlags;

namespace {

// Takes ints because a value such as 0xF4 in a braced list of char would be a narrowing error
// where char is signed; the cast keeps the low eight bits.
std::vector<char> bytes(std::initializer_list<int> values)
{
    std::vector<char> out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

// Both header words are shifted out low byte first, so the result does not depend on the host: key
// 0x20030000, size 2 and data F4 01 give 00 00 03 20 02 00 00 00 F4 01. The size is written as
// given and not compared with the data.
std::vector<char> record(std::uint32_t key, std::uint32_t size, const std::vector<char>& data)
{
    std::vector<char> out;
    for (std::uint32_t word : {key, size})
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>(word >> (8 * i)));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Records keep the order given and nothing is checked, so a test can also frame duplicates or
// loose bytes that form no record.
std::vector<char> frame(const std::vector<std::vector<char>>& records)
{
    std::vector<char> image(CBinaryObjDicSerializer::SIGNATURE_START, CBinaryObjDicSerializer::SIGNATURE_START + 8);
    for (const auto& r : records)
        image.insert(image.end(), r.begin(), r.end());
    image.insert(image.end(), CBinaryObjDicSerializer::SIGNATURE_END, CBinaryObjDicSerializer::SIGNATURE_END + 8);
    return image;
}

class BinaryObjDicSerializerTest : public ::testing::Test
{
protected:
    BinaryObjDicSerializerTest()
    {
        dictionary.addObjDicEntry(0x2003, 0, &speed, 2, CANOPEN_UNSIGNED16, ENDIAN_CANOPEN, OBJDIC_ACCESS_READ_WRITE,
                                  OBJDIC_PDO_MAPPING_NONE);
        // Write-only still counts as storable, while the read-only 2005h must not turn up in an
        // image.
        dictionary.addObjDicEntry(0x2004, 1, &offset, 4, CANOPEN_INTEGER32, ENDIAN_CANOPEN, OBJDIC_ACCESS_WRITE_ONLY,
                                  OBJDIC_PDO_MAPPING_NONE);
        dictionary.addObjDicEntry(0x2005, 0, &readOnly, 4, CANOPEN_UNSIGNED32, ENDIAN_CANOPEN,
                                  OBJDIC_ACCESS_READ_ONLY, OBJDIC_PDO_MAPPING_NONE);
        useStorage(true);
    }
    // Replaces storage and serializer together and leaves the storage pointer on the one now in
    // use. With inPlace the serializer can see the stored size; without it a wrong length shows
    // only in the content.
    void useStorage(bool inPlace)
    {
        storage = new CMemoryObjDicStorage(inPlace);
        dictionary.setObjDicSerializer(new CBinaryObjDicSerializer(storage));
    }

    // The image of the current values, as the serializer lays it out.
    std::vector<char> currentImage() const
    {
        // 1010h/1 and 1011h/1 are the dictionary's own entries, stored with the value 0. A key
        // holds the index in its upper 16 bits and the sub-index in its lowest 8. The initial
        // offset of -2 gives FE FF FF FF.
        return frame({record(0x10100001, 4, bytes({0, 0, 0, 0})), record(0x10110001, 4, bytes({0, 0, 0, 0})),
                      record(0x20030000, 2, bytes({speed & 0xFF, speed >> 8})),
                      record(0x20040001, 4,
                             bytes({offset & 0xFF, (offset >> 8) & 0xFF, (offset >> 16) & 0xFF,
                                    (offset >> 24) & 0xFF}))});
    }

    // The dictionary is given the addresses of these three variables, so they are declared before
    // it and outlive it.
    std::uint16_t speed = 500;
    std::int32_t offset = -2;
    std::uint32_t readOnly = 99;
    CLocalObjDictionary dictionary{nullptr};
    CMemoryObjDicStorage* storage = nullptr;
};

} // namespace

TEST_F(BinaryObjDicSerializerTest, StoresEveryStorableEntryInKeyOrder)
{
    ASSERT_EQ(dictionary.storeParameters(), 0);
    const std::vector<char> image = storage->image(IObjDicSerializer::PARAMETERS);
    EXPECT_EQ(image, currentImage());
    // Two signatures of 8 bytes, then 8 header bytes plus the data of each record (4, 4, 2 and 4
    // bytes): 62 in all.
    EXPECT_EQ(image.size(), 16u + 12 + 12 + 10 + 12);
    const std::vector<char> speedRecord = bytes({0x00, 0x00, 0x03, 0x20, 0x02, 0x00, 0x00, 0x00, 0xF4, 0x01});
    EXPECT_NE(std::search(image.begin(), image.end(), speedRecord.begin(), speedRecord.end()), image.end());
    // Storing the parameters must not create a default image.
    EXPECT_FALSE(storage->hasImage(IObjDicSerializer::DEFAULT_PARAMETERS));
}

TEST_F(BinaryObjDicSerializerTest, RestoresWhatItStored)
{
    ASSERT_EQ(dictionary.storeParameters(), 0);
    speed = 1;
    offset = 77;
    EXPECT_EQ(dictionary.restoreParameters(), 0);
    EXPECT_EQ(speed, 500);
    EXPECT_EQ(offset, -2);
}

TEST_F(BinaryObjDicSerializerTest, RecordsInAnyOrderRestore)
{
    // The keys run backwards here: a record is matched to its entry by key, not by position.
    storage->setImage(IObjDicSerializer::PARAMETERS,
                      frame({record(0x20040001, 4, bytes({5, 0, 0, 0})), record(0x20030000, 2, bytes({9, 0})),
                             record(0x10110001, 4, bytes({0, 0, 0, 0})), record(0x10100001, 4, bytes({0, 0, 0, 0}))}));
    EXPECT_EQ(dictionary.restoreParameters(), 0);
    EXPECT_EQ(speed, 9);
    EXPECT_EQ(offset, 5);
}

TEST_F(BinaryObjDicSerializerTest, FirstStartWritesBothImages)
{
    // With neither image in the storage, a restore counts as success and saves the current values
    // as parameters and as defaults.
    EXPECT_EQ(dictionary.restoreParameters(), 0);
    EXPECT_EQ(storage->image(IObjDicSerializer::PARAMETERS), currentImage());
    EXPECT_EQ(storage->image(IObjDicSerializer::DEFAULT_PARAMETERS), currentImage());
}

TEST_F(BinaryObjDicSerializerTest, ARefusedParameterImageKeepsTheStoredDefaults)
{
    const std::vector<char> defaults = currentImage();
    storage->setImage(IObjDicSerializer::DEFAULT_PARAMETERS, defaults);
    // Three bytes cannot even hold a signature. The restore still returns 0, keeps speed at 1234
    // and replaces the bad parameter image with the current values, but must not write those over
    // the defaults, which hold 500.
    storage->setImage(IObjDicSerializer::PARAMETERS, bytes({1, 2, 3}));
    speed = 1234;
    EXPECT_EQ(dictionary.restoreParameters(), 0);
    EXPECT_EQ(speed, 1234);
    EXPECT_EQ(storage->image(IObjDicSerializer::DEFAULT_PARAMETERS), defaults);
    EXPECT_EQ(storage->image(IObjDicSerializer::PARAMETERS), currentImage());
}

TEST_F(BinaryObjDicSerializerTest, DefaultsBecomeTheParameters)
{
    const std::vector<char> defaults = currentImage();
    storage->setImage(IObjDicSerializer::DEFAULT_PARAMETERS, defaults);
    speed = 3;
    offset = 4;
    // Restoring the defaults also saves them as the parameter image, so a later plain restore
    // yields 500 and -2 again.
    EXPECT_EQ(dictionary.restoreDefaultParameters(), 0);
    EXPECT_EQ(speed, 500);
    EXPECT_EQ(offset, -2);
    EXPECT_EQ(storage->image(IObjDicSerializer::PARAMETERS), defaults);
}

TEST_F(BinaryObjDicSerializerTest, TheImageFollowsEntriesAddedLater)
{
    // Stored once before the new entry exists, so a layout kept from this call would lack 3000h in
    // the next one.
    ASSERT_EQ(dictionary.storeParameters(), 0);
    std::uint8_t late = 42;
    dictionary.addObjDicEntry(0x3000, 0, &late, 1, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, OBJDIC_ACCESS_READ_WRITE,
                              OBJDIC_PDO_MAPPING_NONE);
    ASSERT_EQ(dictionary.storeParameters(), 0);
    // The new record adds 8 header bytes and 1 data byte; currentImage() does not include 3000h.
    EXPECT_EQ(storage->image(IObjDicSerializer::PARAMETERS).size(), currentImage().size() + 9);
    late = 0;
    EXPECT_EQ(dictionary.restoreParameters(), 0);
    EXPECT_EQ(late, 42);
}

TEST_F(BinaryObjDicSerializerTest, StorageErrorsAreReturned)
{
    // The storage's own error code must reach the caller unchanged.
    storage->setStoreResult(-12);
    EXPECT_EQ(dictionary.storeParameters(), -12);
    EXPECT_EQ(dictionary.restoreDefaultParameters(), -2) << "no default image";
}

TEST(BinaryObjDicSerializerNoStorage, AnswersNotImplemented)
{
    CLocalObjDictionary dictionary(nullptr);
    dictionary.setObjDicSerializer(new CBinaryObjDicSerializer(nullptr));
    ParloTest::CDiagCapture log;
    // A serializer is registered but has no storage behind it; each of the two calls logs the
    // message once.
    EXPECT_EQ(dictionary.storeParameters(), -38);
    EXPECT_EQ(dictionary.restoreParameters(), -38);
    EXPECT_EQ(log.count("No param serializer registered"), 2);
}

namespace {

// One damaged image and the code its refusal must return. The code applies to a storage that shows
// the stored size; the copying variant adjusts it for shortened images.
struct BadImage
{
    const char* name;
    int expected;
    // Built from the valid image of the fixture's values.
    std::vector<char> (*make)(const std::vector<char>& valid);
};

// Overwrites four bytes, low byte first, and keeps the length; offset + 4 must not exceed the
// image size. A record has its key at the start, its size at +4 and its data at +8. Size
// 0xFFFFFFF8 at offset 46 is the subtle case: the data starts at 50, and 50 + 0xFFFFFFF8 wraps to
// 42 in 32 bits, which looks as if it lay inside the image.
std::vector<char> withWord(std::vector<char> image, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        image[offset + i] = static_cast<char>(value >> (8 * i));
    return image;
}

// Offsets in the valid image: records 1010h/1 at 8, 1011h/1 at 20, 2003h at 32, 2004h/1 at 42.
const BadImage kBadImages[] = {
    {"OneByteShort", -5, [](const std::vector<char>& v) { return std::vector<char>(v.begin(), v.end() - 1); }},
    {"OneByteLong", -5, [](const std::vector<char>& v) { auto i = v; i.push_back(0); return i; }},
    {"Empty", -5, [](const std::vector<char>&) { return std::vector<char>(); }},
    {"StartSignature", -31, [](const std::vector<char>& v) { auto i = v; i[0] = 'X'; return i; }},
    {"EndSignature", -31, [](const std::vector<char>& v) { auto i = v; i[i.size() - 1] = 'X'; return i; }},
    {"UnknownKey", -5, [](const std::vector<char>& v) { return withWord(v, 32, 0x20060000); }},
    {"KeyWithMiddleBits", -5, [](const std::vector<char>& v) { return withWord(v, 32, 0x20030100); }},
    {"NotStorableEntry", -5, [](const std::vector<char>& v) { return withWord(v, 42, 0x20050000); }},
    {"WrongRecordSize", -5, [](const std::vector<char>& v) { return withWord(v, 36, 4); }},
    {"SizeRunsPastTheEnd", -5, [](const std::vector<char>& v) { return withWord(v, 46, 0x100); }},
    {"SizeWraps", -5, [](const std::vector<char>& v) { return withWord(v, 46, 0xFFFFFFF8u); }},
    {"StrayBytesBeforeTheEnd", -5,
     [](const std::vector<char>&) {
         // Has the valid length, 8 + 12 + 12 + 10 + 10 + 2 + 8 = 62, so the total size does not
         // give it away. 2003h comes twice and 2004h/1 is missing; the two bytes left over are too
         // few for a record header. Neither 7 nor 8 may reach speed.
         return frame({record(0x10100001, 4, bytes({0, 0, 0, 0})), record(0x10110001, 4, bytes({0, 0, 0, 0})),
                       record(0x20030000, 2, bytes({7, 0})), record(0x20030000, 2, bytes({8, 0})),
                       bytes({1, 2})});
     }},
};

class BadImageTest : public BinaryObjDicSerializerTest, public ::testing::WithParamInterface<BadImage>
{
};

class BadImageCopyingStorageTest : public BadImageTest
{
protected:
    // The base constructor has already installed an in-place storage; this replaces it before the
    // test body runs.
    BadImageCopyingStorageTest() { useStorage(false); }
};

// The variables come in by reference because a free function cannot reach the fixture's protected
// members. The image must be built before the call, while speed and offset still hold 500 and -2,
// so that an entry written ahead of the refusal shows as a change from 11 or 12.
void expectRefused(BinaryObjDicSerializerTest& test, CLocalObjDictionary& dictionary, CMemoryObjDicStorage& storage,
                   const BadImage& bad, const std::vector<char>& image, std::uint16_t& speed, std::int32_t& offset)
{
    (void)test;
    storage.setImage(IObjDicSerializer::DEFAULT_PARAMETERS, image);
    speed = 11;
    offset = 12;
    EXPECT_EQ(dictionary.restoreDefaultParameters(), bad.expected);
    EXPECT_EQ(speed, 11);
    EXPECT_EQ(offset, 12);
    EXPECT_EQ(storage.image(IObjDicSerializer::DEFAULT_PARAMETERS), image) << "the stored image stays";
    EXPECT_FALSE(storage.hasImage(IObjDicSerializer::PARAMETERS));

    // As a parameter image it is refused too and the current values take its place.
    storage.setImage(IObjDicSerializer::PARAMETERS, image);
    // The result is 0 here, not the expected error: the bad parameters get replaced, while the
    // equally bad default image stays.
    EXPECT_EQ(dictionary.restoreParameters(), 0);
    EXPECT_EQ(speed, 11);
    EXPECT_EQ(offset, 12);
    EXPECT_EQ(storage.image(IObjDicSerializer::DEFAULT_PARAMETERS), image);
}

} // namespace

TEST_P(BadImageTest, ChangesNoEntry)
{
    const std::vector<char> image = GetParam().make(currentImage());
    expectRefused(*this, dictionary, *storage, GetParam(), image, speed, offset);
}

TEST_P(BadImageCopyingStorageTest, ChangesNoEntry)
{
    // A copying storage cannot tell the stored size: a short or long image
    // shows up as a wrong end signature or a broken record instead.
    BadImage bad = GetParam();
    const std::vector<char> image = bad.make(currentImage());
    // Only OneByteLong gets here, with 63 bytes against 62.
    if (image.size() > currentImage().size()) {
        // It hands out the expected size only: the byte after it is never seen.
        storage->setImage(IObjDicSerializer::DEFAULT_PARAMETERS, image);
        speed = 11;
        EXPECT_EQ(dictionary.restoreDefaultParameters(), 0);
        EXPECT_EQ(speed, 500);
        return;
    }
    // OneByteShort and Empty carry -5 in the table; bad is a copy, so the change stays within this
    // test.
    if (image.size() < currentImage().size())
        bad.expected = -31;
    expectRefused(*this, dictionary, *storage, bad, image, speed, offset);
}

// GoogleTest needs these names to be unique and made of letters, digits or underscores, which
// binds the name of each new table row.
INSTANTIATE_TEST_SUITE_P(Images, BadImageTest, ::testing::ValuesIn(kBadImages),
                         [](const ::testing::TestParamInfo<BadImage>& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Images, BadImageCopyingStorageTest, ::testing::ValuesIn(kBadImages),
                         [](const ::testing::TestParamInfo<BadImage>& info) { return info.param.name; });
