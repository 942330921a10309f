/*
 * A C99 client of the motion-control C API: opens the configuration given as
 * its argument, looks up the simulated axis "Lift", moves it to its maximum
 * position at its maximum velocity, waits for the target, and checks a few
 * answers on the way. Exit code 0 when every check holds.
 */
#define _POSIX_C_SOURCE 200809L /* nanosleep */
#include "orlix/c_api/Orlix_Bus_API.h"
#include "orlix/c_api/Orlix_MotionControl_API.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

static int failures = 0;

static void check(int condition, const char* what)
{
    if (!condition) {
        fprintf(stderr, "failed: %s\n", what);
        ++failures;
    }
}

static void lastError(char* text, int32_t size)
{
    memset(text, 0, (size_t)size);
    OXB_GetExtendedLastErrorString(text, size - 1);
}

int main(int argc, char** argv)
{
    char text[128];
    dev_hdl lift = 77, none = 77;
    double maximum = 0.0, position = -1.0;
    int32_t prefix = 0, unit = 0, timeBase = 0;
    /* Between two polls of the move, so that the wait leaves the processor
       to the threads that move the axis. */
    const struct timespec pause = {0, 10 * 1000 * 1000};
    time_t deadline;
    long reached = 0;

    if (argc < 2 || OXB_Open(argv[1], NULL) != 0 || OXB_Start() != 0) {
        lastError(text, sizeof text);
        fprintf(stderr, "cannot open the configuration: %s\n", text);
        return 1;
    }

    check(OXA_LookupAxisByName("Lift", &lift) == 0 && lift != 0, "look-up of Lift");
    check(OXA_LookupAxisByName("lift", &none) == -19 && none == 0, "look-up is case-sensitive");
    check(OXA_AxisCount() == 1, "one axis");
    check(OXA_GetNoOfAxisSystems() == 0, "no axis system");

    check(OXA_EnableAxis(lift) == 0, "enable");
    check(OXA_IsAxisEnabled(lift) == 1, "enabled");
    check(OXA_GetDefaultPosUnit(lift, &prefix, &unit) == 0 && prefix == -3 && unit == 1,
          "millimetres");
    check(OXA_GetDefaultVelUnit(lift, &prefix, &unit, &timeBase) == 0 && timeBase == 1,
          "per second");

    check(OXA_GetAxisPosMax(lift, &maximum) == 0, "maximum position");
    check(OXA_MoveToPos(lift, maximum, OXA_MAXIMUM_VELOCITY, 0) == 0, "move");
    deadline = time(NULL) + 30;
    while ((reached = OXA_IsAxisTargetPosReached(lift)) == 0 && time(NULL) < deadline)
        nanosleep(&pause, NULL);
    check(reached == 1, "target reached");
    check(OXA_GetAxisPosIs(lift, &position) == 0 && position - maximum < 0.001
              && maximum - position < 0.001,
          "at the maximum");

    check(OXA_EnableAxis(0) == -22, "handle 0 refused");
    lastError(text, sizeof text);
    check(strcmp(text, "The given device handle is not an axis handle.") == 0, "its text");

    memset(text, '#', sizeof text);
    check(OXA_GetDevErrMsg(lift, 1, text, 9) == 0 && memcmp(text, "Simulated#", 10) == 0,
          "error text cut at the buffer size");

    check(OXB_Stop() == 0, "stop");
    check(OXB_Close() == 0, "close");
    check(OXA_LookupAxisByName("Lift", &lift) == -19 && lift == 0, "no axis after close");
    printf("%d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
