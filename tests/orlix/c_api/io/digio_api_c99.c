/*
 * A C99 client of the digital I/O C API, built with -std=c99 -pedantic
 * -Werror: opens the configuration folder given as its argument, switches
 * the output "Stirrer" on and off and reads the input "DoorClosed". Exits
 * with 0 when every call answered as expected.
 */
#include "orlix/c_api/Orlix_Bus_API.h"
#include "orlix/c_api/Orlix_DigIO_API.h"

#include <stdio.h>

static int failures = 0;

static void expect(long result, long expected, const char* call)
{
    printf("%-32s %ld\n", call, result);
    if (result != expected) {
        printf("  expected %ld\n", expected);
        ++failures;
    }
}

int main(int argc, char** argv)
{
    dev_hdl stirrer = 0, door = 0, device = 0;
    long on = 0;
    if (argc < 2) {
        printf("usage: %s <configuration folder>\n", argv[0]);
        return 2;
    }
    expect(OXB_Open(argv[1], NULL), 0, "OXB_Open");
    expect(OXB_Start(), 0, "OXB_Start");
    expect(OXDIO_LookupOutChanByName("Stirrer", &stirrer), 0, "OXDIO_LookupOutChanByName");
    expect(OXDIO_WriteOn(stirrer, 1), 0, "OXDIO_WriteOn(1)");
    expect(OXDIO_IsOutputOn(stirrer), 1, "OXDIO_IsOutputOn");
    expect(OXDIO_WriteOn(stirrer, 0), 0, "OXDIO_WriteOn(0)");
    expect(OXDIO_IsOutputOn(stirrer), 0, "OXDIO_IsOutputOn");
    expect(OXDIO_GetInChanHandle(0, &door), 0, "OXDIO_GetInChanHandle");
    on = OXDIO_IsInputOn(door);
    expect(on == 0 || on == 1, 1, "OXDIO_IsInputOn");
    expect(OXDIO_LookupInChanByName("Missing", &door), -2, "OXDIO_LookupInChanByName");
    expect(OXDIO_LookupIoDeviceByName("SimDO", &device), 0, "OXDIO_LookupIoDeviceByName");
    expect(OXB_Close(), 0, "OXB_Close");
    return failures == 0 ? 0 : 1;
}
