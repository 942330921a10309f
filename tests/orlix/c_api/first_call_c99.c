/*
 * A C99 client whose first and only call into the SDK goes to the function
 * named as its argument, before any OXB_Open, as a client may call: one
 * function of each C API library. Prints "<function> <result>" on stdout and
 * nothing else, so that stderr holds only what the SDK writes there. Exit
 * code 2 for an unknown name.
 */
#include "orlix/c_api/Orlix_AnalogIO_API.h"
#include "orlix/c_api/Orlix_Bus_API.h"
#include "orlix/c_api/Orlix_Controller_API.h"
#include "orlix/c_api/Orlix_DigIO_API.h"
#include "orlix/c_api/Orlix_MotionControl_API.h"
#include "orlix/c_api/Orlix_Pump_API.h"
#include "platform/Orlix_Valve_API/Orlix_Valve_API.h"

#include <stdio.h>
#include <string.h>

int main(int argc, char** argv)
{
    dev_hdl handle = 0;
    long result = 0;
    const char* name = argc > 1 ? argv[1] : "";

    if (strcmp(name, "OXB_Close") == 0)
        result = OXB_Close();
    else if (strcmp(name, "OXB_Start") == 0)
        result = OXB_Start();
    else if (strcmp(name, "OXB_Log") == 0)
        result = OXB_Log("a client's first record");
    else if (strcmp(name, "OXP_GetPumpHandle") == 0)
        result = OXP_GetPumpHandle(0, &handle);
    else if (strcmp(name, "OXA_GetAxisSystemHandle") == 0)
        result = OXA_GetAxisSystemHandle(0, &handle);
    else if (strcmp(name, "OXC_GetChannelHandle") == 0)
        result = OXC_GetChannelHandle(0, &handle);
    else if (strcmp(name, "OXAIO_GetInChanHandle") == 0)
        result = OXAIO_GetInChanHandle(0, &handle);
    else if (strcmp(name, "OXDIO_GetOutChanHandle") == 0)
        result = OXDIO_GetOutChanHandle(0, &handle);
    else if (strcmp(name, "OXV_NumberOfValvePositions") == 0)
        result = OXV_NumberOfValvePositions(0);
    else
        return 2;
    printf("%s %ld\n", name, result);
    return 0;
}
