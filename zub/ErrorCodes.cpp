// ErrorToString and errnoToErrCode: the one conversion from codes to texts and
// from C-library errno values to SDK codes.
#include "zub/ErrorCodes.h"
#include "zub/Magnitude.h"

#include "zub/ErrorTexts_p.h"
#include "zub/Guard.h"
#include "zub/Mutex.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>

namespace {

const char* const kUnknownText = "Unknown error or invalid error code";

constexpr unsigned kErrnoFlag = ZUB_ERR_ERRNO_FLAG;
constexpr unsigned kMaxErrnoValue = 149;
constexpr std::size_t kMaxErrnoTextLength = 127;

const char* tableText(unsigned code)
{
    using Zub::ErrorTexts::Entry;
    const Entry* begin = Zub::ErrorTexts::kTable;
    const Entry* end = begin + Zub::ErrorTexts::kTableSize;
    const Entry* it = std::lower_bound(begin, end, code, [](const Entry& e, unsigned c) {
        return static_cast<unsigned>(e.code) < c;
    });
    return (it != end && static_cast<unsigned>(it->code) == code) ? it->text : nullptr;
}

// strerror_r comes in a GNU form (returns the text) and a POSIX form (fills
// the buffer); take whichever the C library offers. The other one is unused.
[[maybe_unused]] inline const char* pickErrorText(const char* gnuResult, const char*) { return gnuResult; }
[[maybe_unused]] inline const char* pickErrorText(int posixResult, const char* buffer)
{
    return posixResult == 0 ? buffer : nullptr;
}

std::string cLibraryText(int errnoValue)
{
    char buffer[kMaxErrnoTextLength + 1] = {};
    const char* text = pickErrorText(strerror_r(errnoValue, buffer, sizeof(buffer)), buffer);
    if (text == nullptr)
        return std::string();
    return std::string(text, strnlen(text, kMaxErrnoTextLength));
}

// Texts of flagged errno codes, filled on demand. Neither the mutex nor the
// map is ever destroyed: returned pointers must stay valid for the life of the
// process, also for callers in other static destructors. Map nodes never move
// and an entry is never replaced, so the string data stays where it is.
Zub::CMutex& errnoTextMutex()
{
    static Zub::CMutex* mutex = new Zub::CMutex;
    return *mutex;
}

std::map<unsigned, std::string>& errnoTexts()
{
    static auto* texts = new std::map<unsigned, std::string>;
    return *texts;
}

const char* flaggedErrnoText(unsigned errnoValue)
{
    Zub::CGuard guard(errnoTextMutex());
    auto& texts = errnoTexts();
    auto it = texts.find(errnoValue);
    if (it == texts.end())
        it = texts.emplace(errnoValue, cLibraryText(static_cast<int>(errnoValue))).first;
    return it->second.c_str();
}

using ErrnoTable = std::array<int, kMaxErrnoValue + 1>;

ErrnoTable buildErrnoTable()
{
    ErrnoTable table{};   // 0: no entry
    // Listed by errno name because the numbers differ between platforms.
    // Where two names share a number here (EAGAIN/EWOULDBLOCK,
    // ENOTSUP/EOPNOTSUPP, ...) the name listed first wins.
    const std::pair<int, int> mapping[] = {
        {EPERM, 1}, {ENOENT, 2}, {ESRCH, 3}, {EINTR, 4},
        {EIO, 5}, {ENXIO, 300}, {E2BIG, 6}, {ENOEXEC, 7},
        {EBADF, 9}, {ECHILD, 8}, {EAGAIN, 11}, {ENOMEM, 12},
        {EACCES, 13}, {EFAULT, 14}, {EBUSY, 16}, {EEXIST, 302},
        {EXDEV, 18}, {ENODEV, 19}, {ENOTDIR, 20}, {EISDIR, 21},
        {EINVAL, 22}, {ENFILE, 23}, {EMFILE, 24}, {ENOTTY, 25},
        {EFBIG, 27}, {ENOSPC, 28}, {ESPIPE, 29}, {EROFS, 30},
        {EMLINK, 10}, {EPIPE, 32}, {EDOM, 33}, {ERANGE, 34},
        {EDEADLK, 35}, {ENAMETOOLONG, 60}, {ENOLCK, 15}, {ENOSYS, 38},
        {ENOTEMPTY, 66}, {EILSEQ, 31}, {EADDRINUSE, 330}, {EADDRNOTAVAIL, 331},
        {EAFNOSUPPORT, 97}, {EALREADY, 311}, {ECANCELED, 36}, {ECONNABORTED, 353},
        {ECONNREFUSED, 361}, {ECONNRESET, 354}, {EDESTADDRREQ, 321}, {EHOSTUNREACH, 365},
        {EINPROGRESS, 310}, {EISCONN, 356}, {ELOOP, 40}, {EMSGSIZE, 322},
        {ENETDOWN, 350}, {ENETRESET, 352}, {ENETUNREACH, 351}, {ENOBUFS, 105},
        {ENOPROTOOPT, 92}, {ENOTCONN, 357}, {ENOTSOCK, 320}, {ENOTSUP, 95},
        {EOPNOTSUPP, 327}, {EOVERFLOW, 37}, {EOWNERDEAD, 39}, {EPROTO, 323},
        {EPROTONOSUPPORT, 325}, {EPROTOTYPE, 323}, {ETIMEDOUT, 360}, {EWOULDBLOCK, 11},
    };
    for (const auto& entry : mapping) {
        const int value = entry.first;
        if (value > 0 && static_cast<unsigned>(value) <= kMaxErrnoValue && table[value] == 0)
            table[value] = entry.second;
    }
    return table;
}

} // namespace

extern "C" const char* ErrorToString(int code)
{
    const unsigned value = Zub::magnitude(code);
    if (const char* text = tableText(value))
        return text;
    if ((value & kErrnoFlag) == 0)
        return kUnknownText;
    return flaggedErrnoText(value & ~kErrnoFlag);
}

extern "C" int errnoToErrCode(int errnoValue)
{
    const unsigned value = std::min(Zub::magnitude(errnoValue), kMaxErrnoValue);
    if (value == 0)
        return 0;
    // Built once; the initialisation of a function-local static is thread-safe.
    static const ErrnoTable table = buildErrnoTable();
    const int mapped = table[value];
    return mapped != 0 ? mapped : static_cast<int>(kErrnoFlag + value);
}
