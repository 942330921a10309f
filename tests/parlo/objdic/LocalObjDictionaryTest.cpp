/*
 * Tests the local object dictionary: adding and finding entries, plain and SDO-style access,
 * change and write callbacks, and the store and restore commands at 1010h and 1011h. Writes go
 * through a helper that performs the transfer in its constructor and keeps the abort code for the
 * test to check. Callbacks and signals record what they receive in vectors, and a recording
 * serializer takes the place of a real one. Commands report failure as an SDO abort code, whereas
 * direct store and restore calls return the serializer's own result.
 */
#include "parlo/objdic/LocalObjDictionary.h"
#include "parlo/objdic/ObjDicSerializer.h"
#include "parlo/objdic/ObjDicWriteParam.h"
#include "parlo/objdic/SdoAbortCodes.h"
#include "parlo/objdic/SdoTransferData.h"
#include "tests/parlo/DiagCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Zub;

namespace {

// Records what the dictionary asks of its serializer.
class CRecordingSerializer : public IObjDicSerializer
{
public:
    // The vectors belong to the test, which can read them without keeping a pointer to the
    // serializer. The result is what every call answers; a negative one plays a failing
    // serializer.
    explicit CRecordingSerializer(std::vector<int>* stores, std::vector<int>* restores, int result = 0)
        : m_stores(stores), m_restores(restores), m_result(result)
    {
    }
    // The kind is recorded before the result is returned, so failing calls show up as well.
    int storeParameters(int kinds) override { m_stores->push_back(kinds); return m_result; }
    int restoreParameters(int kinds) override { m_restores->push_back(kinds); return m_result; }

private:
    std::vector<int>* m_stores;
    std::vector<int>* m_restores;
    int m_result;
};

// One SDO-style write of bytes into an entry through the dictionary.
struct Write
{
    // The write is finished once the constructor returns; its outcome is in transfer.abortCode and
    // in the entry's variable. bufferSize is the number of bytes passed, so a short list makes a
    // short write.
    explicit Write(CLocalObjDictionary& dictionary, CLocalObjDicEntry* entry, std::vector<std::uint8_t> bytes)
        : buffer(std::move(bytes))
    {
        transfer.entry = entry;
        transfer.dictionary = &dictionary;
        transfer.data = buffer.data();
        transfer.bufferSize = static_cast<std::uint32_t>(buffer.size());
        entry->storeReceivedData(transfer);
    }
    // The transfer's data pointer leads into this buffer. A copied Write would still point at the
    // buffer of the original.
    std::vector<std::uint8_t> buffer;
    CSdoTransferData transfer;
};

// Low byte first, as CANopen sends numbers: 0x12345678 becomes 78 56 34 12.
std::vector<std::uint8_t> le32(std::uint32_t value)
{
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

class LocalObjDictionaryTest : public ::testing::Test
{
public:
    ObjDicEntryChangeCallback changeCallback() { return ObjDicEntryChangeCallback(this, &LocalObjDictionaryTest::onChange); }
    ObjDicEntryWriteCallback refusingHook() { return ObjDicEntryWriteCallback(this, &LocalObjDictionaryTest::refuse); }

    // Keeps a copy of the old bytes so that the test can compare them after the write. It reads
    // eight bytes whatever the entry's size, so oldValue must point to at least that many; the
    // test in which it runs uses an eight-byte entry.
    void onChange(CLocalObjDicEntry* entry, void* oldValue)
    {
        changedEntries.push_back(entry);
        std::uint8_t bytes[8] = {};
        std::memcpy(bytes, oldValue, sizeof(bytes));
        oldValues.emplace_back(bytes, bytes + 8);
    }
    // Returning false refuses the write. The abort code is passed on as set by the test, and with
    // the initial 0 the refusal carries no error.
    bool refuse(CLocalObjDicEntry*, CObjDicWriteParam& param)
    {
        param.abortCode = hookAbort;
        return false;
    }

protected:
    CLocalObjDictionary dictionary{nullptr};
    std::vector<CLocalObjDicEntry*> changedEntries;
    std::vector<std::vector<std::uint8_t>> oldValues;
    std::uint32_t hookAbort = 0;
};

// Deriving from has_slots breaks the connection when the receiver is destroyed. That matters
// because it is a local of the test, while the entry lives on in the fixture's dictionary.
struct SignalReceiver : sigslot::has_slots<>
{
    void onSignal(CObjDicIndex key, void*) { keys.push_back(key.value()); }
    std::vector<std::uint32_t> keys;
};

} // namespace

TEST_F(LocalObjDictionaryTest, HoldsItsOwnStoreAndRestoreObjects)
{
    // Both objects have the same shape: a constant 1 at sub-index 0 and the command itself at
    // sub-index 1.
    for (unsigned short index : {0x1010, 0x1011}) {
        CLocalObjDicEntry* count = dictionary.findObjDicEntry(index, 0);
        ASSERT_NE(count, nullptr);
        EXPECT_EQ(count->storageType(), OBJDIC_STORAGE_CONSTANT);
        EXPECT_FALSE(count->isWritable());
        std::uint8_t value = 0;
        EXPECT_EQ(dictionary.readData(count, &value, 1), 1);
        EXPECT_EQ(value, 1);

        CLocalObjDicEntry* command = dictionary.findObjDicEntry(index, 1);
        ASSERT_NE(command, nullptr);
        EXPECT_TRUE(command->isStorable());
        // The dictionary handles remote access to its command objects itself, which is why the
        // read below goes through its sdoAccessData().
        EXPECT_EQ(command->remotelyAccessibleObject(), &dictionary);

        // Reading the command object yields 1: store and restore on command only.
        std::uint8_t buffer[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        CSdoTransferData read;
        read.entry = command;
        read.dictionary = &dictionary;
        read.data = buffer;
        read.bufferSize = 4;
        dictionary.sdoAccessData(read);
        EXPECT_EQ(read.abortCode, SDO_TRANSFER_COMPLETED);
        EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 4), le32(1));
    }
}

TEST_F(LocalObjDictionaryTest, FixedSizeTypesOverrideTheGivenSize)
{
    std::uint32_t value = 0;
    char text[12] = "hello";
    testing::internal::CaptureStderr();
    // The type decides for numbers: the given 2 becomes 4, with a warning on stderr that is
    // captured so the test can compare it.
    CLocalObjDicEntry* number = dictionary.addObjDicEntry(0x2000, 1, &value, 2, CANOPEN_UNSIGNED32, ENDIAN_CANOPEN,
                                                          OBJDIC_ACCESS_READ_WRITE, OBJDIC_PDO_MAPPING_NONE);
    const std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_EQ(number->dataSize(), 4u);
    EXPECT_EQ(warning, "Data size 2 does not match type size 4\n");
    EXPECT_TRUE(number->careAboutEndianess());

    // A string type has no fixed size, so the given 12 bytes stay. Being read-only, the entry is
    // not storable either.
    CLocalObjDicEntry* string = dictionary.addObjDicEntry(0x2000, 2, text, sizeof(text), CANOPEN_VISIBLE_STRING,
                                                          ENDIAN_CANOPEN, OBJDIC_ACCESS_READ_ONLY,
                                                          OBJDIC_PDO_MAPPING_TPDO);
    EXPECT_EQ(string->dataSize(), sizeof(text));
    EXPECT_TRUE(string->isMappableIntoTPDO());
    EXPECT_FALSE(string->isMappableIntoRPDO());
    EXPECT_FALSE(string->isStorable());
}

TEST_F(LocalObjDictionaryTest, ASecondEntryUnderAnExistingKeyStaysOutside)
{
    std::uint16_t first = 1, second = 2;
    CLocalObjDicEntry* a = dictionary.addObjDicEntry(0x2100, 0, &first, 2, CANOPEN_UNSIGNED16, ENDIAN_CANOPEN,
                                                     OBJDIC_ACCESS_READ_WRITE, OBJDIC_PDO_MAPPING_NONE);
    // The second call still returns an entry of its own, not null and not the first one, but a
    // lookup keeps finding the first. A caller cannot tell from the result that the key was taken.
    CLocalObjDicEntry* b = dictionary.addObjDicEntry(0x2100, 0, &second, 2, CANOPEN_UNSIGNED16, ENDIAN_CANOPEN,
                                                     OBJDIC_ACCESS_READ_WRITE, OBJDIC_PDO_MAPPING_NONE);
    EXPECT_NE(a, b);
    EXPECT_EQ(dictionary.findObjDicEntry(0x2100, 0), a);
    // The lookup needs the exact key; another sub-index of a known index finds nothing.
    EXPECT_EQ(dictionary.findObjDicEntry(CObjDicIndex(0x2100, 1)), nullptr);
}

TEST_F(LocalObjDictionaryTest, PlainReadAndWriteClampToTheEntrySize)
{
    std::uint16_t value = 0x1234;
    CLocalObjDicEntry* entry = dictionary.addObjDicEntry(0x2101, 0, &value, 2, CANOPEN_UNSIGNED16, ENDIAN_CANOPEN,
                                                         OBJDIC_ACCESS_READ_WRITE, OBJDIC_PDO_MAPPING_NONE);
    ParloTest::CDiagCapture log;
    std::uint8_t bytes[6] = {0x78, 0x56, 0xEE, 0xEE, 0xEE, 0xEE};
    // Six bytes are offered to a two-byte entry: 78 56 is taken as 0x5678, the EE bytes are
    // dropped and the result is 2, the number actually copied.
    EXPECT_EQ(dictionary.writeData(entry, bytes, 6), 2);
    EXPECT_EQ(value, 0x5678);
    std::uint8_t out[6] = {};
    EXPECT_EQ(dictionary.readData(entry, out, 6), 2);
    // The byte after the entry's two must stay untouched in the caller's buffer.
    EXPECT_EQ(out[2], 0);
    // A size mismatch is logged once per call, but the call carries on with the clamped size.
    EXPECT_EQ(log.count("Assertion failed: Len == pEntry->m_dwDataSize"), 1);
    EXPECT_EQ(log.count("Assertion failed: BufSize == pEntry->m_dwDataSize"), 1);
}

TEST_F(LocalObjDictionaryTest, ChangingWritesNotifyWithTheOldValue)
{
    std::uint64_t value = 0x0102030405060708ull;
    CLocalObjDicEntry* entry = dictionary.addObjDicEntry(0x2102, 0, &value, 8, CANOPEN_UNSIGNED64, ENDIAN_CANOPEN,
                                                         OBJDIC_ACCESS_READ_WRITE, OBJDIC_PDO_MAPPING_NONE);
    entry->setEntryChangeCallback(changeCallback());
    SignalReceiver receiver;
    // Connected before the first write, so an empty receiver later on is due to the missing flag
    // and not to a missing connection.
    entry->dataChanged.connect(&receiver, &SignalReceiver::onSignal);

    // The same number as the initial value, low byte first: 0x0102030405060708 is sent as 8, 7, 6
    // down to 1.
    Write same(dictionary, entry, {8, 7, 6, 5, 4, 3, 2, 1});
    EXPECT_TRUE(changedEntries.empty()) << "an unchanged value runs no callback";

    Write changed(dictionary, entry, {1, 1, 1, 1, 1, 1, 1, 1});
    EXPECT_EQ(value, 0x0101010101010101ull);
    ASSERT_EQ(changedEntries.size(), 1u);
    // The callback gets the value from before the write, although the variable already holds the
    // new one when this is checked.
    EXPECT_EQ(oldValues[0], (std::vector<std::uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_TRUE(receiver.keys.empty()) << "the signal needs its flag";

    entry->setFlag(OBJDIC_FLAG_SIGNAL_CHANGE, true);
    // With the flag set, one write triggers both the signal and the callback, so the callback
    // count goes from 1 to 2. The signal's key is index 2102h in the upper half and sub-index 0.
    Write again(dictionary, entry, {2, 2, 2, 2, 2, 2, 2, 2});
    EXPECT_EQ(receiver.keys, std::vector<std::uint32_t>{0x21020000u});
    EXPECT_EQ(changedEntries.size(), 2u);
}

TEST_F(LocalObjDictionaryTest, ARefusingHookKeepsTheValueAndItsAbortCode)
{
    std::uint32_t value = 7;
    CLocalObjDicEntry* entry = dictionary.addObjDicEntry(0x2103, 0, &value, 4, CANOPEN_UNSIGNED32, ENDIAN_CANOPEN,
                                                         OBJDIC_ACCESS_READ_WRITE, OBJDIC_PDO_MAPPING_NONE);
    entry->setEntryChangeCallback(changeCallback());
    entry->setEntryWriteCallback(refusingHook());

    // hookAbort is still 0 here, so the sender is told the write succeeded although 9 was never
    // taken. A hook that wants the sender to know must set a code.
    Write silent(dictionary, entry, le32(9));
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(silent.transfer.abortCode, SDO_TRANSFER_COMPLETED) << "refused without a code: confirmed";
    EXPECT_TRUE(changedEntries.empty());

    // The same refusal with a code set: the value stays at 7 again, and this time the sender gets
    // the reason.
    hookAbort = SDO_ABORT_VALUE_RANGE;
    Write refused(dictionary, entry, le32(9));
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(refused.transfer.abortCode, SDO_ABORT_VALUE_RANGE);
}

TEST_F(LocalObjDictionaryTest, FewerBytesThanTheEntryHoldsAreRefused)
{
    std::uint32_t value = 0x11223344;
    CLocalObjDicEntry* entry = dictionary.addObjDicEntry(0x2104, 0, &value, 4, CANOPEN_UNSIGNED32, ENDIAN_CANOPEN,
                                                         OBJDIC_ACCESS_READ_WRITE, OBJDIC_PDO_MAPPING_NONE);
    // Two bytes for a four-byte entry are refused as a whole; AA BB must not replace the lower
    // half of the value.
    Write shortWrite(dictionary, entry, {0xAA, 0xBB});
    EXPECT_EQ(shortWrite.transfer.abortCode, SDO_ABORT_LENGTH_TOO_LOW);
    EXPECT_EQ(value, 0x11223344u);
}

TEST_F(LocalObjDictionaryTest, StoreCommandNeedsTheSignatureAndASerializer)
{
    std::vector<int> stores, restores;
    CLocalObjDicEntry* store = dictionary.findObjDicEntry(0x1010, 1);
    CLocalObjDicEntry* restore = dictionary.findObjDicEntry(0x1011, 1);

    // The message about a wrong signature goes to stdout, so the capture has to span the write of
    // 0x12345678 further down.
    testing::internal::CaptureStdout();
    // The signature is right, so the refusal comes from the missing serializer alone.
    Write noSerializer(dictionary, store, le32(CLocalObjDictionary::STORE_SIGNATURE));
    EXPECT_EQ(noSerializer.transfer.abortCode, SDO_ABORT_CANNOT_STORE);
    {
        ParloTest::CDiagCapture log;
        Write noSerializerRestore(dictionary, restore, le32(CLocalObjDictionary::RESTORE_SIGNATURE));
        EXPECT_EQ(noSerializerRestore.transfer.abortCode, SDO_ABORT_CANNOT_STORE);
        EXPECT_EQ(log.count("No object dictionary serializer registered"), 1);
    }

    dictionary.setObjDicSerializer(new CRecordingSerializer(&stores, &restores));
    // Now a serializer is there and only the signature is wrong. It must be checked first: the
    // serializer is not called, and stores stays empty.
    Write wrong(dictionary, store, le32(0x12345678));
    EXPECT_EQ(wrong.transfer.abortCode, SDO_ABORT_CANNOT_STORE);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("value 12345678 != password 65766173\n"), std::string::npos);
    EXPECT_TRUE(stores.empty());

    Write save(dictionary, store, le32(CLocalObjDictionary::STORE_SIGNATURE));
    EXPECT_EQ(save.transfer.abortCode, SDO_TRANSFER_COMPLETED);
    // The store command asks for kind 1.
    EXPECT_EQ(stores, std::vector<int>{1});

    // Each command has a signature of its own; the one for storing does not start a restore.
    Write wrongLoad(dictionary, restore, le32(CLocalObjDictionary::STORE_SIGNATURE));
    EXPECT_EQ(wrongLoad.transfer.abortCode, SDO_ABORT_CANNOT_STORE);
    EXPECT_TRUE(restores.empty());
    Write load(dictionary, restore, le32(CLocalObjDictionary::RESTORE_SIGNATURE));
    EXPECT_EQ(load.transfer.abortCode, SDO_TRANSFER_COMPLETED);
    // The restore command asks for kind 2, not for the kind 1 that was stored above.
    EXPECT_EQ(restores, std::vector<int>{2});
}

TEST_F(LocalObjDictionaryTest, FailingSerializerAnswersCannotStore)
{
    std::vector<int> stores, restores;
    // Every call of this serializer answers -5. Through the command objects that becomes a general
    // abort code, with the details only in the log.
    dictionary.setObjDicSerializer(new CRecordingSerializer(&stores, &restores, -5));
    ParloTest::CDiagCapture log;
    Write save(dictionary, dictionary.findObjDicEntry(0x1010, 1), le32(CLocalObjDictionary::STORE_SIGNATURE));
    EXPECT_EQ(save.transfer.abortCode, SDO_ABORT_CANNOT_STORE);
    EXPECT_EQ(log.count("storeParameters() returned error  -5 0x0005 - I/O error"), 1);
    Write load(dictionary, dictionary.findObjDicEntry(0x1011, 1), le32(CLocalObjDictionary::RESTORE_SIGNATURE));
    EXPECT_EQ(load.transfer.abortCode, SDO_ABORT_CANNOT_STORE);
    // Called directly, the dictionary hands back the serializer's -5 unchanged.
    EXPECT_EQ(dictionary.storeParameters(), -5);
    EXPECT_EQ(dictionary.restoreParameters(), -5);
    // Kind 2 comes from the command at 1011h and kind 1 from the direct restoreParameters() call.
    EXPECT_EQ(restores, (std::vector<int>{2, 1}));
}

TEST_F(LocalObjDictionaryTest, WithoutSerializerStoreAndRestoreAreNotImplemented)
{
    // Nothing is registered in the fixture's dictionary, so all three direct calls return the same
    // code, where the commands would answer with an abort code.
    EXPECT_EQ(dictionary.storeParameters(), -38);
    EXPECT_EQ(dictionary.restoreParameters(), -38);
    EXPECT_EQ(dictionary.restoreDefaultParameters(), -38);
}
