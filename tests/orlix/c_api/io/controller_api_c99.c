/*
 * A C99 client of the controller C API, built with -std=c99 -pedantic
 * -Werror: opens the configuration folder given as its argument, sets and
 * reads the set point of "Temperature", reads its actual value and status,
 * and builds a PID channel from "Pressure" to "Heater".
 * Exits with 0 when every call answered as expected.
 */
#include "orlix/c_api/Orlix_AnalogIO_API.h"
#include "orlix/c_api/Orlix_Bus_API.h"
#include "orlix/c_api/Orlix_Controller_API.h"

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
    dev_hdl temperature = 0, device = 0, pressure = 0, heater = 0, pid = 0;
    double value = 0.0;
    uint32_t status = 99;
    char deviceName[] = "SimController";
    if (argc < 2) {
        printf("usage: %s <configuration folder>\n", argv[0]);
        return 2;
    }
    expect(OXB_Open(argv[1], NULL), 0, "OXB_Open");
    expect(OXB_Start(), 0, "OXB_Start");
    expect(OXC_GetNoOfControlChannels(), 1, "OXC_GetNoOfControlChannels");
    expect(OXC_LookupChanByName("Temperature", &temperature), 0, "OXC_LookupChanByName");
    expect(OXC_WriteSetPoint(temperature, 37.5), 0, "OXC_WriteSetPoint");
    expect(OXC_GetSetPoint(temperature, &value), 0, "OXC_GetSetPoint");
    expect(value == 37.5, 1, "set point read back");
    expect(OXC_ReadActualValue(temperature, &value), 0, "OXC_ReadActualValue");
    expect(OXC_ReadStatus(temperature, &status), 0, "OXC_ReadStatus");
    expect(OXC_LookupCtrlDeviceByName(deviceName, &device), 0, "OXC_LookupCtrlDeviceByName");
    expect(OXC_ReadStatus(0, &status), -22, "OXC_ReadStatus(0)");
    expect(OXAIO_LookupInChanByName("Pressure", &pressure), 0, "OXAIO_LookupInChanByName");
    expect(OXAIO_LookupOutChanByName("Heater", &heater), 0, "OXAIO_LookupOutChanByName");
    expect(OXC_CreatePIDControlChannel(pressure, heater, OXC_PID_OUTPUT_ANALOG, &pid), 0,
           "OXC_CreatePIDControlChannel");
    expect(OXC_GetNoOfControlChannels(), 2, "OXC_GetNoOfControlChannels");
    expect(OXC_SetPIDParameter(pid, 0, 0.5), 0, "OXC_SetPIDParameter");
    expect(OXC_SetPIDParameter(pid, 10, 0.5), -22, "OXC_SetPIDParameter(10)");
    expect(OXC_SetPIDParameter(temperature, 0, 0.5), -95, "OXC_SetPIDParameter(device)");
    expect(OXB_Close(), 0, "OXB_Close");
    return failures == 0 ? 0 : 1;
}
