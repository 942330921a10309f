/*
 * A C99 client of the analog I/O C API, built with -std=c99 -pedantic
 * -Werror: opens the configuration folder given as its argument, reads the
 * input "Pressure", writes the output "Heater" and reads it back, and finds
 * the device behind it. Exits with 0 when every call answered as expected.
 */
#include "orlix/c_api/Orlix_AnalogIO_API.h"
#include "orlix/c_api/Orlix_Bus_API.h"

#include <stdio.h>

static int failures = 0;

static void expect(long result, long expected, const char* call)
{
    printf("%-36s %ld\n", call, result);
    if (result != expected) {
        printf("  expected %ld\n", expected);
        ++failures;
    }
}

int main(int argc, char** argv)
{
    dev_hdl pressure = 0, heater = 0, device = 0;
    double value = -1.0;
    char deviceName[] = "SimAO";
    char name[16] = {0};
    if (argc < 2) {
        printf("usage: %s <configuration folder>\n", argv[0]);
        return 2;
    }
    expect(OXB_Open(argv[1], NULL), 0, "OXB_Open");
    expect(OXB_Start(), 0, "OXB_Start");
    expect(OXAIO_GetNoOfInputChannels(), 1, "OXAIO_GetNoOfInputChannels");
    expect(OXAIO_LookupInChanByName("Pressure", &pressure), 0, "OXAIO_LookupInChanByName");
    expect(OXAIO_ReadInput(pressure, &value), 0, "OXAIO_ReadInput");
    printf("Pressure %g\n", value);
    expect(OXAIO_GetOutChanHandle(0, &heater), 0, "OXAIO_GetOutChanHandle");
    expect(OXAIO_WriteOutput(heater, 2.5), 0, "OXAIO_WriteOutput");
    expect(OXAIO_GetOutputValue(heater, &value), 0, "OXAIO_GetOutputValue");
    expect(value == 2.5, 1, "output value read back");
    expect(OXAIO_GetChanName(heater, name, (int32_t)(sizeof name - 1)), 0, "OXAIO_GetChanName");
    printf("name %s\n", name);
    expect(OXAIO_LookupAnalogIoDeviceByName(deviceName, &device), 0,
           "OXAIO_LookupAnalogIoDeviceByName");
    expect(OXB_IsSimulated(device) >= 0, 1, "OXB_IsSimulated");
    expect(OXAIO_WriteOutput(0, 1.0), -22, "OXAIO_WriteOutput(0)");
    expect(OXB_Close(), 0, "OXB_Close");
    return failures == 0 ? 0 : 1;
}
