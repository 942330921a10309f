// The SDK error table and the errno mapping.
#include "zub/ErrorCodes.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// One row of the expected table. Codes are stored without a sign; the tests negate them where they
// need the negative form.
struct ExpectedText
{
    int code;
    const char* text;
};

// Every code of the table with its exact text.
const ExpectedText kExpected[] = {
    {0, "No error"},
    {1, "Operation not permitted"},
    {2, "No such entity"},
    {3, "No such process"},
    {4, "Operation interrupted"},
    {5, "I/O error"},
    {6, "Argument list too long"},
    {7, "Executable format error"},
    {8, "No child process"},
    {9, "Bad file handle"},
    {10, "Too many links"},
    {11, "Resource unavailable - try again later"},
    {12, "Out of memory"},
    {13, "Permission denied"},
    {14, "Bad address"},
    {15, "No lock available"},
    {16, "Resource busy"},
    {18, "Cross-device link"},
    {19, "No such device"},
    {20, "Not a directory"},
    {21, "Is a directory"},
    {22, "Invalid argument"},
    {23, "Too many open files in system"},
    {24, "Too many open files"},
    {25, "Not a typewriter"},
    {27, "File too large"},
    {28, "No space left on device"},
    {29, "Illegal seek"},
    {30, "Read-only file system"},
    {31, "Illegal byte sequence"},
    {32, "Broken pipe"},
    {33, "Argument to math function outside valid domain"},
    {34, "Math result cannot be represented"},
    {35, "Resource deadlock would occur"},
    {36, "Operation canceled"},
    {37, "Value too large"},
    {38, "Function not implemented"},
    {39, "Owner dead"},
    {40, "Too many symbolic links encountered"},
    {60, "File name too long"},
    {66, "Directory not empty"},
    {88, "Socket operation on non-socket"},
    {89, "Destination address required"},
    {92, "Protocol not available"},
    {93, "Protocol not supported"},
    {95, "Not supported error"},
    {97, "Address family not supported by protocol"},
    {98, "Address already in use"},
    {99, "Cannot assign requested address"},
    {105, "No buffer space available"},
    {122, "Quota exceeded"},
    {123, "Block device required"},
    {124, "Text file busy"},
    {125, "No message of desired type"},
    {126, "Identifier removed"},
    {127, "Channel number out of range"},
    {128, "Level 2 not synchronized"},
    {129, "Level 3 halted"},
    {130, "Level 3 reset"},
    {131, "Link number out of range"},
    {132, "Protocol driver not attached"},
    {133, "No CSI structure available"},
    {134, "Level 2 halted"},
    {135, "Invalid exchange"},
    {136, "Invalid request descriptor"},
    {137, "Exchange full"},
    {138, "No anode"},
    {139, "Invalid request code"},
    {140, "Invalid slot"},
    {200, "End of file reached"},
    {201, "Operation not supported"},
    {202, "Device does not support this operation"},
    {203, "Unknown error or unknown error code"},
    {208, "Operation timed out"},
    {300, "Device not configured"},
    {301, "Permission denied"},
    {302, "File exists"},
    {303, "Inappropriate ioctl for device"},
    {304, "Broken pipe"},
    {310, "Operation now in progress"},
    {311, "Operation already in progress"},
    {320, "Socket operation on non-socket"},
    {321, "Destination address required"},
    {322, "Message too long"},
    {323, "Protocol wrong type for socket"},
    {324, "Protocol not available"},
    {325, "Protocol not supported"},
    {326, "Socket type not supported"},
    {327, "Operation not supported"},
    {328, "Protocol family not supported"},
    {329, "Address family not supported by protocol family"},
    {330, "Address already in use"},
    {331, "Can't assign requested address"},
    {350, "Network is down"},
    {351, "Network is unreachable"},
    {352, "Network dropped connection on reset"},
    {353, "Software caused connection abort"},
    {354, "Connection reset by peer"},
    {355, "No buffer space available"},
    {356, "Socket is already connected"},
    {357, "Socket is not connected"},
    {358, "Can't send after socket shutdown"},
    {359, "Too many references: can't splice"},
    {360, "Operation timed out"},
    {361, "Connection refused"},
    {364, "Host is down"},
    {365, "No route to host"},
    {512, "User aborted something"},
    {513, "Value range of parameter exceeded"},
    {514, "Unknown error - no specific error information available"},
    {515, "Unexpected exception during program execution"},
    {516, "Invalid device configuration"},
    {517, "Wrong device state for requested operation"},
    {518, "Could not start operation because of an empty list"},
    {519, "No data available"},
    {520, "Object, data or instance already exists"},
    {521, "Plugin loading error - plugin not found or plugin is not a valid shared library"},
    {522, "Write access to read-only data"},
    {576, "Data link layer error (error of RS232 connection)"},
    {577, "Timeout during communication (i.e. RS232 communication)"},
    {578, "Communication interface hardware error (i.e. RS232 interface)"},
    {579, "Common RS232 communication protocol error"},
    {580, "RS232 CRC error in protocol frame"},
    {582, "Illegal or unknown RS232 communication command"},
    {583, "RS232 Interface: Received invalid or no positive acknowledge"},
    {584, "RS232 Protocol error: wrong data length code in communication frame"},
    {585, "RS232 Protocol error: invalid frame format or stuffing error"},
    {768, "CAN Data link layer error"},
    {769, "CAN controller hardware error"},
    {770, "CAN Transmit queue full"},
    {771, "CAN Transmit error counter (TEC) reached warning level (>96)"},
    {772, "CAN Receive error counter (REC) reached warning level (>96)"},
    {773, "CAN error passive occurred"},
    {774, "CAN bus off error occurred"},
    {775, "Overrun in CAN receive queue or CAN hardware occurred"},
    {776, "Overrun in CAN transmit queue occurred"},
    {777, "A CAN bit or frame error occurred"},
    {778, "CAN bus arbitration lost"},
    {779, "General failure of physical CAN layer detected "},
    {780, "Fault on CAN-H detected (Low Speed CAN)"},
    {781, "Fault on CAN-L detected (Low Speed CAN)"},
    {782, "Function could not be performed because of CAN hard- or software errors"},
    {783, "CAN interface resource error - The resource limit exceeded at creation of a queue or something else"},
    {784, "A CAN message couldn't be sent for a long time - cable error, wrong baud rate etc."},
    {785, "CAN hardware could not be found - please check if hardware is plugged in correctly"},
    {786, "Initialization of CAN hardware failed - maybe device is busy by another application"},
    {787, "CAN interface function is not supported this way"},
    {788, "CAN interface calling parameter(s) is (are) not correct or out of range"},
    {789, "Configuration of CAN device failed or configuration not supported"},
    {790, "Receive queue of CAN controller is empty."},
    {791, "CAN driver is not initialized or already closed."},
    {792, "Desired CAN baud rate is not supported."},
    {793, "Timeout executing CAN controller operation"},
    {794, "Error loading CAN hardware device drivers - please check if device drivers are properly installed."},
    {800, "CAN controller buffer overflow error"},
    {801, "Error accessing CAN socket"},
    {802, "CAN hardware has been removed. Either a USB connector has been unplugged or another problem with the CAN hardware has occurred."},
    {819, "A CAN message couldn't be sent because the CAN interface is not initialized or not connected"},
    {832, "CAN application layer error"},
    {833, "No CAN devices detected on bus"},
    {1024, "SDO transfer error"},
    {1025, "SDO transfer aborted"},
    {1026, "SDO transfer error - toggle bit not altered"},
    {1027, "SDO transfer error - SDO protocol timed out"},
    {1028, "SDO transfer error - client/server command specifier not valid or unknown"},
    {1029, "SDO transfer error - invalid block size in block mode"},
    {1030, "SDO transfer error - invalid sequence number in block mode"},
    {1031, "SDO transfer error - CRC error"},
    {1032, "SDO transfer error - Out of memory"},
    {1033, "SDO transfer error - unsupported access to an object"},
    {1034, "SDO transfer error - attempt to read a write only object"},
    {1035, "SDO transfer error - attempt to write a read only object"},
    {1036, "SDO transfer error - object does not exist in the object dictionary"},
    {1037, "SDO transfer error - object cannot be mapped to the PDO"},
    {1038, "SDO transfer error - the number and length of the objects to be mapped would exceed PDO length"},
    {1039, "SDO transfer error - general parameter incompatibility reason"},
    {1040, "SDO transfer error - general internal incompatibility in device"},
    {1041, "SDO transfer error - access failed due to an hardware error"},
    {1042, "SDO transfer error - data type does not match, length of service parameter does not match"},
    {1043, "SDO transfer error - data type does not match, length of service parameter too high"},
    {1044, "SDO transfer error - data type does not match, length of service parameter too short"},
    {1045, "SDO transfer error - sub-index does not exist"},
    {1046, "SDO transfer error - invalid value for parameter"},
    {1047, "SDO transfer error - value of parameter written too high"},
    {1048, "SDO transfer error - value of parameter written too low"},
    {1049, "SDO transfer error - maximum value is less than minimum value"},
    {1050, "SDO transfer error - Resource not available: SDO connection"},
    {1051, "SDO transfer error - general error"},
    {1052, "SDO transfer error - data cannot be transfered or stored to application"},
    {1053, "SDO transfer error - data cannot be transfered or stored to application because of local control"},
    {1054, "SDO transfer error - data cannot be transfered or stored to application because of present device state"},
    {1055, "SDO transfer error - object dictionary dynamic generation fails or no object dictionary is present"},
    {1056, "SDO transfer error - No data available"},
    {1279, "SDO transfer aborted - manufacturer specific error"},
    {1281, "LSS transfer error - protocol timed out"},
    {1282, "LSS transfer error - configured node id out of range"},
    {1283, "LSS transfer error - LSS slave could not be set to configuration state."},
    {1284, "LSS transfer error - manufacturer specific error"},
    {1536, "CANopen device profile specific error"},
    {1568, "CANopen DS401 specific error codes"},
    {1600, "CANopen DS402 specific error codes"},
    {1601, "Error activating a certain CANopen drive operation mode"},
    {1602, "Timeout waiting for drive status word"},
    {1603, "Timeout waiting for drive status word PDO transmission"},
    {1604, "Setting drive into operation enabled state is not possible because drive is in fault state. Clear fault state first"},
    {1605, "Setting drive into operation enabled state is not possible because drive is in fault state. Clear fault state first"},
    {1606, "Timeout setting drive to state operation enabled"},
    {1607, "Timeout while waiting for the completion of drive error reaction time"},
    {1608, "Timeout or error resetting position counter"},
    {1633, "Timeout waiting for pump status word"},
    {16384, "Standard C errno error code"},
    {32768, "Application specific error"},
};

// Expected for codes that have no row. It is close to, but not the same as, the texts of the real
// codes 203 and 514, so a mix-up between them shows in a comparison.
const char* const kUnknown = "Unknown error or invalid error code";

// Walks the whole expected table and asks for each code twice, as listed and negated, because
// callers may pass an error in either form. For code 0 both calls are the same.
TEST(ErrorCodes, EveryCodeHasItsExactTextWithEitherSign)
{
    // Pins the number of rows, so a row added or dropped by accident is noticed. Change it
    // together with the table.
    ASSERT_EQ(std::size(kExpected), 212u);
    for (const auto& e : kExpected) {
        SCOPED_TRACE(e.code);
        // Building a std::string from a null pointer is undefined, so a null result has to end the
        // test before the comparisons below.
        ASSERT_NE(ErrorToString(e.code), nullptr);
        EXPECT_EQ(std::string(ErrorToString(e.code)), e.text);
        EXPECT_EQ(std::string(ErrorToString(-e.code)), e.text);
    }
}

// Covers the complement of the table: what has no row must give the fallback text, with either
// sign and at the extremes of int.
TEST(ErrorCodes, CodesOutsideTheTableGiveTheFallbackText)
{
    // Collects the listed codes so that the loop can skip them. The rest are the gaps, such as 17
    // or 141, and the long stretches between the groups.
    std::set<int> known;
    for (const auto& e : kExpected)
        known.insert(e.code);
    // Every code up to the errno flag that is not in the table, plus a few far away.
    for (int code = 0; code < 0x4000; ++code) {
        // The loop ends before 0x4000 because that code has its own row and the codes just above
        // it take their text from the C library.
        if (known.count(code) == 0) {
            SCOPED_TRACE(code);
            // A fatal check stops at the first wrong code. With a broken fallback, a non-fatal one
            // would report thousands of failures.
            ASSERT_STREQ(ErrorToString(code), kUnknown);
            ASSERT_STREQ(ErrorToString(-code), kUnknown);
        }
    }
    // 0x8000 has a row, but unlike 0x4000 it does not open a range: 0x8001 is an unknown code.
    EXPECT_STREQ(ErrorToString(0x8000 + 1), kUnknown);
    EXPECT_STREQ(ErrorToString(-(0x8000 + 1)), kUnknown);
    // INT_MIN has no positive counterpart in int, so simply negating it would overflow. It must
    // still end in the fallback text.
    EXPECT_STREQ(ErrorToString(INT_MIN), kUnknown);
    // 0x10000 has neither the 0x4000 nor the 0x8000 bit set, so it must not be taken for a flagged
    // code.
    EXPECT_STREQ(ErrorToString(0x10000), kUnknown);
}

TEST(ErrorCodes, SpotChecksOfWellKnownCodes)
{
    EXPECT_STREQ(ErrorToString(0), "No error");
    EXPECT_STREQ(ErrorToString(515), "Unexpected exception during program execution");
    EXPECT_STREQ(ErrorToString(-515), "Unexpected exception during program execution");
    EXPECT_STREQ(ErrorToString(11), "Resource unavailable - try again later");
    // The blank at the end belongs to the text; trimming it in the table would break this
    // comparison.
    EXPECT_STREQ(ErrorToString(779), "General failure of physical CAN layer detected ");
    // Two codes share one wording. The comparison is by content, so it does not demand that both
    // return the same pointer.
    EXPECT_STREQ(ErrorToString(1604), ErrorToString(1605));
    // Word for word the C library's text for its STREAMS error number 50.
    EXPECT_EQ(ENOCSI, 50);
    // Ties the text of code 133 to the running C library, so this line depends on the library's
    // wording and on its messages not being translated.
    EXPECT_STREQ(ErrorToString(133), strerror(ENOCSI));
    // The bare flag carries no errno number. It takes its text from the table rather than the C
    // library's text for error 0.
    EXPECT_STREQ(ErrorToString(0x4000), "Standard C errno error code");
    // 17 is the Linux number of EEXIST, which the errno mapping turns into 302. That leaves 17
    // itself without a row.
    EXPECT_STREQ(ErrorToString(17), kUnknown);
    EXPECT_STREQ(ErrorToString(141), kUnknown);
    // Just past the end of a group: 1608 is listed, 1609 is not.
    EXPECT_STREQ(ErrorToString(1609), kUnknown);
}

// Compares the header's constants with literal numbers, so a renumbered constant fails here even
// if the table was changed along with it.
TEST(ErrorCodes, NamedConstantsMatchTheTable)
{
    EXPECT_EQ(ZUB_ERR_NONE, 0);
    EXPECT_EQ(ZUB_ERR_PARAM_RANGE, 513);
    EXPECT_EQ(ZUB_ERR_UNEXPECTED_EXCEPTION, 515);
    EXPECT_EQ(ZUB_ERR_CAN_TX_FULL, 770);
    EXPECT_EQ(ZUB_ERR_CAN_HW_NOT_AVAILABLE, 786);
    EXPECT_EQ(ZUB_ERR_SDO_NO_OBJECT, 1036);
    EXPECT_EQ(ZUB_ERR_SDO_MANUFACTURER, 1279);
    EXPECT_EQ(ZUB_ERR_PUMP_STATUS_TIMEOUT, 1633);
    // This value is added to an errno number to form a flagged code, so it also has to stay above
    // the plain table codes below it.
    EXPECT_EQ(ZUB_ERR_ERRNO_FLAG, 0x4000);
    EXPECT_EQ(ZUB_ERR_APPLICATION, 0x8000);
}

// A flagged code is 0x4000 plus an errno number, for example 16384 + 2 = 16386 for ENOENT. Besides
// the wording, the test checks that a returned pointer stays valid and constant over later calls.
TEST(ErrorCodes, FlaggedErrnoCodesTakeTheCLibraryTextAndKeepIt)
{
    const char* first = ErrorToString(0x4000 + ENOENT);
    // Both sides are copied into strings, because strerror may reuse its buffer on the next call.
    EXPECT_EQ(std::string(first), std::string(strerror(ENOENT)));
    // EXPECT_EQ on two char pointers compares addresses, not characters: a repeated request must
    // return the very same pointer.
    EXPECT_EQ(ErrorToString(0x4000 + ENOENT), first);
    // The sign is dropped before the text is looked up, so the negated code shares the pointer
    // too.
    EXPECT_EQ(ErrorToString(-(0x4000 + ENOENT)), first);
    // Asks for a second errno text while the first pointer is still held. If both were written to
    // one shared buffer, the two would read the same and this check would fail.
    EXPECT_STRNE(ErrorToString(0x4000 + EBADMSG), first);
}

TEST(ErrorCodes, FlaggedErrnoTextsAreSafeUnderConcurrentFirstUse)
{
    // Many threads ask for the same new texts at once; all must get one
    // pointer per code and the C library's text.
    constexpr int kThreads = 8;
    // The threads request the codes for errno numbers 60 to 99, that is 16444 to 16483.
    constexpr int kFirst = 0x4000 + 60;
    constexpr int kCount = 40;
    // The outer vector gets its full size before a thread starts and is not resized later. Each
    // thread appends only to its own inner vector, so the test needs no lock for its results.
    std::vector<std::vector<const char*>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index t is captured by value because the loop goes on changing it while the thread
        // runs. The vector seen is captured by reference and outlives the threads, which are
        // joined below.
        threads.emplace_back([t, &seen] {
            // All threads walk the codes in the same order, which makes it likely that several ask
            // for the same text at the same moment.
            for (int code = kFirst; code < kFirst + kCount; ++code)
                seen[t].push_back(ErrorToString(code));
        });
    }
    // The results may be read only after the joins: they guarantee that the writes of the threads
    // are finished and visible here.
    for (auto& thread : threads)
        thread.join();
    for (int i = 0; i < kCount; ++i) {
        // Thread 0 serves as the reference. Equal addresses prove that no thread was given a
        // second copy of a text.
        for (int t = 1; t < kThreads; ++t)
            ASSERT_EQ(seen[t][i], seen[0][i]);
        // Subtracting the flag gives back the errno number, for example 16444 + 5 - 16384 = 65 for
        // i = 5. The expected text is cut to 127 characters, so a longer library text has to be
        // returned shortened. Calling strerror only after the joins keeps the test's own calls
        // free of races.
        EXPECT_EQ(std::string(seen[0][i]), std::string(strerror(kFirst + i - 0x4000)).substr(0, 127));
    }
}

// The mapping by errno name, in the order of the SDK's table: where two names
// share a number here (EAGAIN/EWOULDBLOCK, ENOTSUP/EOPNOTSUPP) the first wins.
const std::pair<int, int> kErrnoMapping[] = {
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

// Checks every number from 1 to 149 against the mapping by name. A number that none of the names
// has must come back flagged, so a changed or extra entry in the mapping is found as well.
TEST(ErrorCodes, EveryErrnoValueMapsByNameOrIsFlagged)
{
    std::map<int, int> expected;
    // emplace leaves an existing key alone, whereas assigning through operator[] would let the
    // last name win. With ENOTSUP and EOPNOTSUPP both 95 on Linux, the code would then be 327
    // instead of 95.
    for (const auto& m : kErrnoMapping)
        expected.emplace(m.first, m.second);   // keeps the first name's entry
    EXPECT_EQ(expected[EAGAIN], 11);
    EXPECT_EQ(expected[ENOTSUP], 95);

    // Zero means no error, so it must not get the flag and become 0x4000.
    EXPECT_EQ(errnoToErrCode(0), 0);
    for (int value = 1; value <= 149; ++value) {
        SCOPED_TRACE(value);
        const auto it = expected.find(value);
        // For example, ENXIO is 6 on Linux and gives 300 by name, while EBADMSG is 74, has no
        // entry and gives 16384 + 74 = 16458.
        const int code = it != expected.end() ? it->second : 0x4000 + value;
        EXPECT_EQ(errnoToErrCode(value), code);
        // Functions that return a negated errno can pass the result on directly; the code that
        // comes back is positive in both cases.
        EXPECT_EQ(errnoToErrCode(-value), code);
    }
}

TEST(ErrorCodes, UnmappedErrnoValuesAreFlagged)
{
    // These names are flagged on purpose of the mapping even where the table has a similar text:
    // 124, 125 and 126 read like ETXTBSY, ENOMSG and EIDRM, yet errnoToErrCode does not return
    // them.
    for (int value : {EBADMSG, EIDRM, ENODATA, ENOLINK, ENOMSG, ENOSR, ENOSTR, ENOTRECOVERABLE, ETIME,
                      ETXTBSY}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(errnoToErrCode(value), 0x4000 + value);
        EXPECT_EQ(errnoToErrCode(-value), 0x4000 + value);
        // Goes through both functions: the errno number becomes a flagged code, and that code
        // leads back to the C library's text for the same number.
        EXPECT_EQ(std::string(ErrorToString(errnoToErrCode(value))), std::string(strerror(value)));
    }
    EXPECT_EQ(errnoToErrCode(149), 0x4000 + 149);
    // Numbers above 149 are limited to 149 before the flag is added, so 1000 gives 16384 + 149 =
    // 16533. This keeps flagged codes within a fixed range.
    EXPECT_EQ(errnoToErrCode(1000), 0x4000 + 149);
    EXPECT_EQ(errnoToErrCode(-1000), 0x4000 + 149);
    // The magnitude of INT_MIN does not fit in int, so the limit has to hold without a plain
    // negation.
    EXPECT_EQ(errnoToErrCode(INT_MIN), 0x4000 + 149);
    // Adding the flag to INT_MAX before limiting it would overflow.
    EXPECT_EQ(errnoToErrCode(INT_MAX), 0x4000 + 149);
}

// Finds both functions by name at run time and calls them through the pointers. This fails if they
// lose their C linkage or are no longer visible to the dynamic linker.
TEST(ErrorCodes, FunctionsAreExportedUndecorated)
{
    // A null file name gives a handle for the running program itself; lookups through it also
    // cover the shared libraries loaded with it.
    void* self = dlopen(nullptr, RTLD_NOW);
    ASSERT_NE(self, nullptr);
    // Looked up by the plain C names, as clients of the C APIs do.
    auto toString = reinterpret_cast<const char* (*)(int)>(dlsym(self, "ErrorToString"));
    // dlsym returns an untyped pointer, so the signature written here must match the real
    // function; neither compiler nor linker checks it.
    auto toCode = reinterpret_cast<int (*)(int)>(dlsym(self, "errnoToErrCode"));
    // Calling through a null pointer would crash the whole test program, so a failed lookup ends
    // this test first.
    ASSERT_NE(toString, nullptr);
    ASSERT_NE(toCode, nullptr);
    EXPECT_STREQ(toString(-513), "Value range of parameter exceeded");
    EXPECT_EQ(toCode(ENXIO), 300);
    // Balances the dlopen above. The program itself stays loaded.
    dlclose(self);
}

} // namespace
