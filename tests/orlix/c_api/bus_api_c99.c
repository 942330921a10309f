/*
 * A C99 client of the bus C API, built with -std=c99 -pedantic -Werror:
 * opens the configuration folder given as its argument, starts it, reads
 * the error texts and time values, and closes it. Prints what it does and
 * exits with 0 when every call answered as expected.
 */
#include "orlix/c_api/Orlix_Bus_API.h"

#include <stdio.h>
#include <string.h>

static int failures = 0;

/* On a mismatch the library's last-error text is printed with the result and the failure is
   counted, but the run goes on, so one run can show several failures. The buffer is zeroed and its
   size less one is passed, so the text still ends in a zero if the call fills the whole length. */
static void expect(long result, long expected, const char* call)
{
    char text[256];
    if (result == expected) {
        printf("%-34s %ld\n", call, result);
        return;
    }
    memset(text, 0, sizeof text);
    OXB_GetExtendedLastErrorString(text, (int32_t)(sizeof text - 1));
    printf("%-34s %ld, expected %ld: %s\n", call, result, expected, text);
    ++failures;
}

static void expectText(const char* text, const char* expected, const char* what)
{
    if (strcmp(text, expected) == 0)
        return;
    printf("%s: \"%s\", expected \"%s\"\n", what, text, expected);
    ++failures;
}

int main(int argc, char** argv)
{
    char text[64];
    uint32_t time = 0;
    uint16_t year = 0, day = 0;
    uint8_t month = 0, hour = 0, minute = 0, second = 0;
    int32_t id = 0, data = 0, reserved = 0;
    dev_hdl device = 0;

    if (argc < 2) {
        printf("usage: %s <configuration folder>\n", argv[0]);
        return 2;
    }

    expect(OXB_Open(argv[1], NULL), 0, "OXB_Open");
    expect(OXB_Start(), 0, "OXB_Start");

    memset(text, 0, sizeof text);
    expect(OXB_GetErrMsg(-22, text, (int32_t)(sizeof text - 1)), 0, "OXB_GetErrMsg");
    printf("  text of -22: %s\n", text);

    /* Handle 0 is refused with -22, and the refusal leaves the text that is read back below.
       Another bus call put in between could replace that text. */
    expect(OXB_IsSimulated(0), -22, "OXB_IsSimulated(0)");
    expect(OXB_GetNodeId(0), -22, "OXB_GetNodeId(0)");
    memset(text, 0, sizeof text);
    expect(OXB_GetExtendedLastErrorString(text, (int32_t)(sizeof text - 1)), 0,
           "OXB_GetExtendedLastErrorString");
    expectText(text, "Invalid device handle parameter", "last error");

    /* Takes events until the call no longer answers 0. The queue has to be drained here, or the
       next read would find an event instead of answering -11. */
    while (OXB_ReadEventEx(&id, &device, &data, &reserved, text, (int32_t)(sizeof text - 1)) == 0)
        printf("  event %d data %d\n", (int)id, (int)data);
    expect(OXB_ReadEvent(&id, &data, &reserved, &reserved), -11, "OXB_ReadEvent (empty)");

    /* A round trip: the time made from six fields must split into the same six. They start at 0
       and none is expected to be 0, so a field left unset is noticed. */
    expect(OXB_MakeTime(2022, 8, 31, 8, 37, 17, &time), 0, "OXB_MakeTime");
    expect(OXB_SplitTime(time, &year, &month, &day, &hour, &minute, &second), 0, "OXB_SplitTime");
    if (year != 2022 || month != 8 || day != 31 || hour != 8 || minute != 37 || second != 17) {
        printf("split into %u-%u-%u %u:%u:%u\n", year, month, day, hour, minute, second);
        ++failures;
    }
    memset(text, 0, sizeof text);
    /* The expected text has 19 characters, so a length of 20 leaves room for its terminating zero. */
    expect(OXB_TimeToStr(time, text, 20), 0, "OXB_TimeToStr");
    expectText(text, "2022-08-31 08:37:17", "time text");

    expect(OXB_Log("a C99 client was here"), 0, "OXB_Log");
    expect(OXB_Stop(), 0, "OXB_Stop");
    expect(OXB_Close(), 0, "OXB_Close");
    return failures == 0 ? 0 : 1;
}
