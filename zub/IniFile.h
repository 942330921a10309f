// Ini files: named sections of key/value lines, kept in file order together
// with the comment lines before each entry. Values are text on disk; the
// typed readers and writers convert integers, floats, flags, dates, times and
// binary data. The CANopen object-dictionary serializer writes through this.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "zub/IniFileKey.h"
#include "zub/IniFileSection.h"
#include "zub/zub_export.h"

namespace Zub {

class CIniFilePrivate;

class ZUB_EXPORT CIniFile
{
public:
    explicit CIniFile(const std::string& filePath);
    virtual ~CIniFile();
    CIniFile(const CIniFile&) = delete;
    CIniFile& operator=(const CIniFile&) = delete;

    // Appends the sections and keys of the file to those already held.
    // 0, -2 when the file cannot be opened (nothing changes), -5 on a read
    // error (what was read so far stays).
    int load();
    // Rewrites the whole file. 0, -2 when it cannot be created, -5 when
    // writing or closing fails.
    int updateFile();
    // Drops every section and key; the path and the trailing comments stay.
    void clear();

    bool existsSection(const std::string& section) const;
    bool existsKey(const std::string& section, const std::string& key) const;
    uint16_t sectionCount() const;
    // Empty when index is not below sectionCount().
    std::string sectionName(uint16_t index) const;
    // -1 for an unknown section.
    int keyCountInSection(const std::string& section) const;
    // Empty for an unknown section or an index not below the key count.
    std::string keyName(const std::string& section, uint16_t index) const;

    // Readers fall back to the default for a missing section or key or a
    // value that does not convert.
    void readString(const std::string& section, const std::string& key,
                    const std::string& defaultValue, std::string& value) const;
    // "0x.." hexadecimal, "0.." octal, otherwise decimal.
    int32_t readInteger(const std::string& section, const std::string& key, int32_t defaultValue) const;
    double readFloat(const std::string& section, const std::string& key, double defaultValue) const;
    // 1 when the integer value is not zero, else 0.
    int32_t readBool(const std::string& section, const std::string& key, bool defaultValue) const;
    // "MM-DD-YYYY". Fields other than day, month and year come from the default.
    std::tm readDate(const std::string& section, const std::string& key, const std::tm& defaultValue) const;
    // "HH:MMAM" / "HH:MMPM" as written by writeTime ("PM" adds 12 to the hour
    // read). Fields other than hour and minute come from the default.
    std::tm readTime(const std::string& section, const std::string& key, const std::tm& defaultValue) const;
    // Hex digit pairs into data; number of bytes stored, 0 when the key is
    // missing, the value's length is odd or a character is not a hex digit.
    int readBinaryData(const std::string& section, const std::string& key, uint8_t* data, int capacity) const;

    void writeString(const std::string& section, const std::string& key, const std::string& value);
    void writeInteger(const std::string& section, const std::string& key, int32_t value);
    void writeIntHex(const std::string& section, const std::string& key, char value);
    void writeIntHex(const std::string& section, const std::string& key, int16_t value);
    void writeIntHex(const std::string& section, const std::string& key, int32_t value);
    void writeIntOctal(const std::string& section, const std::string& key, int32_t value);
    void writeFloat(const std::string& section, const std::string& key, double value);
    void writeBool(const std::string& section, const std::string& key, bool value);
    // "MM-DD-YYYY"
    void writeDate(const std::string& section, const std::string& key, const std::tm& date);
    void writeCurrentDate(const std::string& section, const std::string& key);
    // "HH:MMAM" for hours 0 to 11, "HH:MMPM" with the hour reduced by 12 for
    // hours 12 to 23; the hour in the caller's record is left reduced.
    void writeTime(const std::string& section, const std::string& key, std::tm& time);
    void writeCurrentTime(const std::string& section, const std::string& key);
    void writeBinaryData(const std::string& section, const std::string& key, const uint8_t* data, int length);

    // Both return 0, also when there is nothing to remove.
    int eraseSection(const std::string& section);
    int deleteKey(const std::string& section, const std::string& key);

protected:
    CIniFileSection* addSection(const std::string& name, const std::string& comment);
    CIniFileSection* findSection(const std::string& name) const;
    CIniFileKey* findKey(const std::string& section, const std::string& key) const;
    // Reads one whole line, line feed included, from the open stream. 0, or
    // -5 on a read error.
    int readLine(std::string& line);
    // Sets the value of an existing key, or appends the key (and its section).
    void writeKey(const std::string& section, const std::string& key, const std::string& value);
    // format holds exactly one integer conversion ("%ld", "0x%04hX", "%#lo",
    // ...); the value is passed at the size it reads. Any other format
    // writes nothing.
    void writeIntFormated(const std::string& section, const std::string& key, int32_t value, const char* format);

private:
    std::unique_ptr<CIniFilePrivate> d;
};

} // namespace Zub
