/* A C client of the valve C API: opens the configuration given, looks up
   the valve named, switches it through all its positions and reads each
   back. */
#include "orlix/c_api/Orlix_Bus_API.h"
#include "platform/Orlix_Valve_API/Orlix_Valve_API.h"

#include <stdio.h>

int main(int argc, char** argv)
{
    dev_hdl valve = 0;
    long positions;
    long i;
    if (argc < 3 || OXB_Open(argv[1], NULL) != 0 || OXB_Start() != 0)
        return 1;
    if (OXV_LookupValveByName(argv[2], &valve) != 0)
        return 2;
    positions = OXV_NumberOfValvePositions(valve);
    for (i = 0; i < positions; ++i) {
        if (OXV_SwitchValveToPosition(valve, (int32_t)i) != 0 || OXV_ActualValvePosition(valve) != i)
            return 3;
    }
    printf("%ld positions\n", positions);
    return OXB_Stop() == 0 && OXB_Close() == 0 ? 0 : 4;
}
