/*
 * Reads an ini file into an in-memory list of sections and keys, and writes that list back as
 * text. load() splits each line into a header, a key/value pair or a comment; comment text
 * collects in trailingText until the next header or key takes it, and what is left over goes to
 * the end of the file. The typed readers look a key up with findKey() and convert its text,
 * falling back to the caller's default. The typed writers build a text and hand it to writeKey(),
 * which changes memory only, so nothing reaches the disk before updateFile().
 */
#include "zub/IniFile.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zub/IniFileList_p.h"
#include "zub/StringUtils.h"

namespace Zub {

namespace {

struct FileCloser
{
    void operator()(FILE* f) const { std::fclose(f); }
};

const char* const kLineSpace = " \t\r\n";
const char* const kBlanks = " \t";

void trimLeft(std::string& s, const char* chars)
{
    const auto first = s.find_first_not_of(chars);
    s.erase(0, first == std::string::npos ? s.size() : first);
}

void trimRight(std::string& s, const char* chars)
{
    const auto last = s.find_last_not_of(chars);
    s.erase(last == std::string::npos ? 0 : last + 1);
}

std::string oneLine(std::string text)
{
    for (char& c : text) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return text;
}

// What writeIntFormated may hand to snprintf: a format with exactly one
// integer conversion ("%d", "%i", "%o", "%u", "%x", "%X" with flags, width,
// precision and an "h", "hh", "l" or "ll" size) and any literal text. Anything
// else ("%s", "*", a second conversion) would read arguments that are not there.
struct IntFormat
{
    // Names the argument type to pass. Int also covers "h" and "hh", because variadic arguments of
    // those sizes are promoted to int.
    enum Size { Int, Long, LongLong };
    bool valid = false;
    bool isSigned = false;
    Size size = Int;
};

// For "0x%04hX" the scan skips the literal "0x", takes 0 as a flag, 4 as the width and h as the
// size, and reports a valid unsigned Int conversion.
IntFormat parseIntFormat(const char* format)
{
    IntFormat result;
    if (format == nullptr)
        return result;
    int conversions = 0;
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        // strchr() also finds the terminating NUL, so the end of the format is tested first;
        // otherwise the scan would run past it.
        while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr)
            ++p;
        while (std::isdigit(static_cast<unsigned char>(*p)))
            ++p;
        if (*p == '.') {
            ++p;
            while (std::isdigit(static_cast<unsigned char>(*p)))
                ++p;
        }
        if (*p == 'h') {
            ++p;
            if (*p == 'h')
                ++p;
        } else if (*p == 'l') {
            ++p;
            result.size = IntFormat::Long;
            if (*p == 'l') {
                ++p;
                result.size = IntFormat::LongLong;
            }
        }
        if (*p == '\0' || std::strchr("diouxX", *p) == nullptr)
            return IntFormat();
        result.isSigned = *p == 'd' || *p == 'i';
        ++conversions;
    }
    result.valid = conversions == 1;
    return result;
}

bool localNow(std::tm& out)
{
    const std::time_t now = std::time(nullptr);
    return localtime_r(&now, &out) != nullptr;
}

} // namespace

class CIniFilePrivate
{
public:
    // Comment lines not yet attached to an entry; after load() it holds those behind the last
    // entry.
    std::string trailingText;
    std::string filePath;
    std::unique_ptr<FILE, FileCloser> stream;
    CIniFileList<CIniFileSection> sections{&CIniFileSection::sectionName};
};

CIniFile::CIniFile(const std::string& filePath)
    : d(new CIniFilePrivate)
{
    d->filePath = filePath;
}

CIniFile::~CIniFile()
{
    clear();
}

void CIniFile::clear()
{
    d->sections.clear();
}

int CIniFile::readLine(std::string& line)
{
    line.clear();
    FILE* const f = d->stream.get();
    if (f == nullptr)
        return -5;
    // getline, unlike fgets, tells how many bytes it read: a NUL byte inside a
    // value must not cut the line and merge the next one into it.
    char* buffer = nullptr;
    size_t capacity = 0;
    const ssize_t n = ::getline(&buffer, &capacity, f);
    if (n > 0)
        line.assign(buffer, static_cast<size_t>(n));
    std::free(buffer);
    // A failure short of the end (also one that sets no error flag) must not
    // leave load() waiting for an end that never comes.
    return n < 0 && (std::ferror(f) || !std::feof(f)) ? -5 : 0;
}

int CIniFile::load()
{
    d->stream.reset(std::fopen(d->filePath.c_str(), "r"));
    if (!d->stream)
        return -2;
    // Comments left from an earlier load() go, while the sections already held stay and are added
    // to.
    d->trailingText.clear();

    // Keys that come before any header of this file go into the section with
    // the empty name, so they are kept and written back under "[]".
    CIniFileSection* current = nullptr;
    std::string line;
    // The end flag is set only once a read hits the end, so after a final line feed one more
    // readLine() returns 0 with an empty line, which is skipped below.
    while (!std::feof(d->stream.get())) {
        if (readLine(line) != 0) {
            d->stream.reset();
            return -5;
        }
        trimLeft(line, kLineSpace);
        if (line.empty())
            continue;
        // Tested before the right trim, so a comment keeps its line feed and several in a row stay
        // separate lines in trailingText.
        if (line[0] == '#' || line[0] == ';') {
            d->trailingText += line;
            continue;
        }
        trimRight(line, kLineSpace);
        if (line[0] == '[') {
            std::string name = line.substr(1);
            const auto close = name.rfind(']');
            if (close != std::string::npos)
                name.erase(close, 1);
            current = addSection(name, d->trailingText);
            d->trailingText.clear();
            continue;
        }
        // The first '=' splits the line, so "a = b=c" yields the key "a" and the value "b=c". A
        // line without one is dropped, and comment text waiting in trailingText stays for the next
        // entry.
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string name = line.substr(0, eq);
        std::string value = line.substr(eq + 1);
        trimRight(name, kBlanks);
        trimLeft(value, kBlanks);
        if (current == nullptr) {
            current = findSection(std::string());
            if (current == nullptr)
                current = addSection(std::string(), std::string());
        }
        current->addKey(name, value, d->trailingText);
        d->trailingText.clear();
    }
    d->stream.reset();
    return 0;
}

int CIniFile::updateFile()
{
    // Mode "w" empties the file at once, so a -5 further down can leave it partly written.
    d->stream.reset(std::fopen(d->filePath.c_str(), "w"));
    if (!d->stream)
        return -2;
    FILE* const f = d->stream.get();
    bool ok = true;
    for (const auto& section : d->sections.entries()) {
        if (section->writeToFile(f) != 0) {
            ok = false;
            break;
        }
    }
    if (ok) {
        const std::string tail = d->trailingText + "\n";
        ok = std::fwrite(tail.data(), 1, tail.size(), f) == tail.size();
    }
    // The call stands before ok so that it runs even after a failed write. Buffered data can still
    // fail to reach the file here or in fclose(), so both results count; release() keeps the
    // deleter from closing the stream a second time.
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(d->stream.release()) == 0 && ok;
    return ok ? 0 : -5;
}

bool CIniFile::existsSection(const std::string& section) const
{
    return findSection(section) != nullptr;
}

bool CIniFile::existsKey(const std::string& section, const std::string& key) const
{
    return findKey(section, key) != nullptr;
}

uint16_t CIniFile::sectionCount() const
{
    // Held at 65535, since a plain cast would turn 65536 sections into 0.
    return static_cast<uint16_t>(d->sections.size() > UINT16_MAX ? UINT16_MAX : d->sections.size());
}

std::string CIniFile::sectionName(uint16_t index) const
{
    const CIniFileSection* s = d->sections.at(index);
    return s == nullptr ? std::string() : s->sectionName();
}

int CIniFile::keyCountInSection(const std::string& section) const
{
    const CIniFileSection* s = findSection(section);
    return s == nullptr ? -1 : s->keyCount();
}

std::string CIniFile::keyName(const std::string& section, uint16_t index) const
{
    const CIniFileSection* s = findSection(section);
    const CIniFileKey* k = s == nullptr ? nullptr : s->keyAt(index);
    return k == nullptr ? std::string() : k->getKeyName();
}

void CIniFile::readString(const std::string& section, const std::string& key,
                          const std::string& defaultValue, std::string& value) const
{
    const CIniFileKey* k = findKey(section, key);
    value = k == nullptr ? defaultValue : k->getValue();
}

int32_t CIniFile::readInteger(const std::string& section, const std::string& key, int32_t defaultValue) const
{
    const CIniFileKey* k = findKey(section, key);
    if (k == nullptr)
        return defaultValue;
    const std::string& v = k->getValue();
    // A lone "0" is left to the decimal branch. "0x1F" gives 31 and "017" gives 15.
    if (v.size() >= 2 && v[0] == '0') {
        // Scanned as unsigned so that all 32 bits fit: "0xFFFFFFFF", as writeIntHex() stores -1,
        // comes back as -1.
        uint32_t u = 0;
        const char* format = v[1] == 'x' ? "%" SCNx32 : "%" SCNo32;
        if (std::sscanf(v.c_str(), format, &u) != 1)
            return defaultValue;
        return static_cast<int32_t>(u);
    }
    int32_t i = 0;
    // sscanf() stops at the first character that does not fit, so "12abc" reads as 12; only a
    // value that does not begin with a number gives the default.
    if (std::sscanf(v.c_str(), "%" SCNd32, &i) != 1)
        return defaultValue;
    return i;
}

double CIniFile::readFloat(const std::string& section, const std::string& key, double defaultValue) const
{
    const CIniFileKey* k = findKey(section, key);
    double value = 0.0;
    if (k == nullptr || std::sscanf(k->getValue().c_str(), "%lf", &value) != 1)
        return defaultValue;
    return value;
}

int32_t CIniFile::readBool(const std::string& section, const std::string& key, bool defaultValue) const
{
    // The text passes through readInteger(), so "0x10" counts as true, while a word such as "true"
    // does not convert and yields the default.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0 ? 1 : 0;
}

std::tm CIniFile::readDate(const std::string& section, const std::string& key, const std::tm& defaultValue) const
{
    const CIniFileKey* k = findKey(section, key);
    int month = 0;
    int day = 0;
    int year = 0;
    if (k == nullptr || std::sscanf(k->getValue().c_str(), "%2d-%2d-%4d", &month, &day, &year) != 3)
        return defaultValue;
    std::tm result = defaultValue;
    result.tm_mday = day;
    result.tm_mon = month - 1;
    result.tm_year = year - 1900;
    return result;
}

std::tm CIniFile::readTime(const std::string& section, const std::string& key, const std::tm& defaultValue) const
{
    const CIniFileKey* k = findKey(section, key);
    int hour = 0;
    int minute = 0;
    char letter = 0;
    if (k == nullptr || std::sscanf(k->getValue().c_str(), "%2d:%2d%c", &hour, &minute, &letter) != 3)
        return defaultValue;
    // Only the first letter after the minutes is read. "02:30PM" gives 14:30, and noon, stored as
    // "00:00PM", gives 12:00.
    if (letter == 'P')
        hour += 12;
    else if (letter != 'A')
        return defaultValue;
    std::tm result = defaultValue;
    result.tm_hour = hour;
    result.tm_min = minute;
    return result;
}

int CIniFile::readBinaryData(const std::string& section, const std::string& key, uint8_t* data, int capacity) const
{
    const CIniFileKey* k = findKey(section, key);
    if (k == nullptr || data == nullptr || capacity <= 0)
        return 0;
    const std::string& v = k->getValue();
    if (v.empty() || v.size() % 2 != 0)
        return 0;
    int count = 0;
    // Stops when data is full: "1A2B" with a capacity of 1 stores 0x1A and returns 1, leaving the
    // rest unchecked.
    for (size_t i = 0; i + 1 < v.size() && count < capacity; i += 2) {
        const int high = String::HexToInt(v[i]);
        const int low = String::HexToInt(v[i + 1]);
        // Bytes decoded before a bad digit are already in data although the result is 0.
        if (high < 0 || low < 0)
            return 0;
        data[count++] = static_cast<uint8_t>((high << 4) | low);
    }
    return count;
}

void CIniFile::writeString(const std::string& section, const std::string& key, const std::string& value)
{
    // Blanks at either end of the value are lost when the file is loaded again, because load()
    // trims them.
    writeKey(section, key, value);
}

void CIniFile::writeInteger(const std::string& section, const std::string& key, int32_t value)
{
    writeIntFormated(section, key, value, "%" PRId32);
}

void CIniFile::writeIntHex(const std::string& section, const std::string& key, char value)
{
    // The shift works on the unsigned value: where char is signed, a byte of 0xA5 is negative, and
    // shifting it directly would bring in sign bits, 0xFA instead of 0x0A.
    const std::string text{'0', 'x', String::LNibbleToHex(static_cast<char>(static_cast<unsigned char>(value) >> 4)),
                           String::LNibbleToHex(value)};
    writeKey(section, key, text);
}

void CIniFile::writeIntHex(const std::string& section, const std::string& key, int16_t value)
{
    // The unsigned cast keeps the sign from widening: -1 is written as "0xFFFF", not "0xFFFFFFFF",
    // and readInteger() returns it as 65535.
    writeIntFormated(section, key, static_cast<uint16_t>(value), "0x%04" PRIX32);
}

void CIniFile::writeIntHex(const std::string& section, const std::string& key, int32_t value)
{
    writeIntFormated(section, key, value, "0x%08" PRIX32);
}

void CIniFile::writeIntOctal(const std::string& section, const std::string& key, int32_t value)
{
    // The # flag puts a 0 in front, by which readInteger() knows octal: 8 is written as "010" and
    // read as 8.
    writeIntFormated(section, key, value, "%#" PRIo32);
}

void CIniFile::writeFloat(const std::string& section, const std::string& key, double value)
{
    char buffer[64];
    // %g keeps six significant digits, so 1234567.0 is stored as "1.23457e+06".
    std::snprintf(buffer, sizeof buffer, "%g", value);
    writeKey(section, key, buffer);
}

void CIniFile::writeBool(const std::string& section, const std::string& key, bool value)
{
    writeInteger(section, key, value ? 1 : 0);
}

void CIniFile::writeDate(const std::string& section, const std::string& key, const std::tm& date)
{
    char buffer[64];
    // Undoes the offsets of std::tm, month first: tm_mon 2, tm_mday 5 and tm_year 124 give
    // "03-05-2024".
    std::snprintf(buffer, sizeof buffer, "%02d-%02d-%04d", date.tm_mon + 1, date.tm_mday, date.tm_year + 1900);
    writeKey(section, key, buffer);
}

void CIniFile::writeCurrentDate(const std::string& section, const std::string& key)
{
    std::tm now{};
    if (localNow(now))
        writeDate(section, key, now);
}

void CIniFile::writeTime(const std::string& section, const std::string& key, std::tm& time)
{
    char buffer[64];
    if (time.tm_hour < 12) {
        std::snprintf(buffer, sizeof buffer, "%02d:%02dAM", time.tm_hour, time.tm_min);
    } else {
        // 14:05 becomes "02:05PM" and 12:05 becomes "00:05PM"; readTime() adds the 12 back.
        time.tm_hour -= 12;
        std::snprintf(buffer, sizeof buffer, "%02d:%02dPM", time.tm_hour, time.tm_min);
    }
    writeKey(section, key, buffer);
}

void CIniFile::writeCurrentTime(const std::string& section, const std::string& key)
{
    std::tm now{};
    if (localNow(now))
        writeTime(section, key, now);
}

void CIniFile::writeBinaryData(const std::string& section, const std::string& key, const uint8_t* data, int length)
{
    std::string text;
    // Null data or a length of 0 or less still writes the key, with an empty value that
    // readBinaryData() reports as 0 bytes.
    if (data != nullptr && length > 0) {
        text.reserve(static_cast<size_t>(length) * 2);
        for (int i = 0; i < length; ++i) {
            text.push_back(String::LNibbleToHex(static_cast<char>(data[i] >> 4)));
            text.push_back(String::LNibbleToHex(static_cast<char>(data[i])));
        }
    }
    writeKey(section, key, text);
}

int CIniFile::eraseSection(const std::string& section)
{
    d->sections.erase(section);
    return 0;
}

int CIniFile::deleteKey(const std::string& section, const std::string& key)
{
    CIniFileSection* s = findSection(section);
    if (s != nullptr)
        s->removeKey(key);
    return 0;
}

CIniFileSection* CIniFile::addSection(const std::string& name, const std::string& comment)
{
    return d->sections.append(std::make_unique<CIniFileSection>(name, comment));
}

CIniFileSection* CIniFile::findSection(const std::string& name) const
{
    return d->sections.find(name);
}

CIniFileKey* CIniFile::findKey(const std::string& section, const std::string& key) const
{
    const CIniFileSection* s = findSection(section);
    return s == nullptr ? nullptr : s->findKey(key);
}

void CIniFile::writeKey(const std::string& section, const std::string& key, const std::string& value)
{
    // One entry is one line: a line end inside a written text would turn the
    // rest into further keys or sections when the file is loaded again.
    const std::string sectionName = oneLine(section);
    // The cleaned names are used for the lookup as well as for storing; otherwise a second write
    // of a key containing a line end would miss the first entry and add another.
    const std::string keyName = oneLine(key);
    CIniFileSection* s = findSection(sectionName);
    if (s == nullptr)
        s = addSection(sectionName, std::string());
    if (CIniFileKey* k = s->findKey(keyName))
        k->setValue(oneLine(value));
    else
        s->addKey(keyName, oneLine(value), std::string());
}

void CIniFile::writeIntFormated(const std::string& section, const std::string& key, int32_t value,
                                const char* format)
{
    // Checked before writeKey(), so a rejected format creates neither the section nor the key.
    const IntFormat f = parseIntFormat(format);
    if (!f.valid)
        return;
    // The argument must have the size the conversion reads: "%ld" reads a
    // 64-bit long here. Unsigned conversions show the 32-bit pattern, so that
    // "%lX" of -1 stays "FFFFFFFF".
    const uint32_t bits = static_cast<uint32_t>(value);
    // A wide format is cut to 63 characters by snprintf() rather than overrunning the buffer.
    char buffer[64];
    switch (f.size) {
    case IntFormat::Long:
        if (f.isSigned)
            std::snprintf(buffer, sizeof buffer, format, static_cast<long>(value));
        else
            std::snprintf(buffer, sizeof buffer, format, static_cast<unsigned long>(bits));
        break;
    case IntFormat::LongLong:
        if (f.isSigned)
            std::snprintf(buffer, sizeof buffer, format, static_cast<long long>(value));
        else
            std::snprintf(buffer, sizeof buffer, format, static_cast<unsigned long long>(bits));
        break;
    // Also serves "h" and "hh": snprintf() itself narrows the argument, so "%hX" of 0x12345 gives
    // "2345".
    default:
        if (f.isSigned)
            std::snprintf(buffer, sizeof buffer, format, static_cast<int>(value));
        else
            std::snprintf(buffer, sizeof buffer, format, static_cast<unsigned>(bits));
        break;
    }
    writeKey(section, key, buffer);
}

} // namespace Zub
