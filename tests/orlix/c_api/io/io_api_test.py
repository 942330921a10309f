"""The controller, analog I/O and digital I/O C APIs from Python through
ctypes, on config/sim_io: read "Pressure", write and read back "Heater",
switch "Stirrer", set and read the set point of "Temperature".

    python3 io_api_test.py <libOrlix_Controller_API.so> <libOrlix_AnalogIO_API.so>
                           <libOrlix_DigIO_API.so> <libOrlix_Bus_API.so> <configuration folder>

Every function gets its argument and result types: without them ctypes
passes and returns C ints, which would cut 64-bit handles to 32 bits.
"""
import ctypes
import sys

c_long, c_int32, c_uint32 = ctypes.c_long, ctypes.c_int32, ctypes.c_uint32
handle, text, double = ctypes.c_longlong, ctypes.c_char_p, ctypes.c_double
P = ctypes.POINTER

SIGNATURES = {
    "OXB_Open": (c_long, [text, text]),
    "OXB_Start": (c_long, []),
    "OXB_Close": (c_long, []),
    "OXAIO_LookupInChanByName": (c_long, [text, P(handle)]),
    "OXAIO_LookupOutChanByName": (c_long, [text, P(handle)]),
    "OXAIO_ReadInput": (c_long, [handle, P(double)]),
    "OXAIO_WriteOutput": (c_long, [handle, double]),
    "OXAIO_GetOutputValue": (c_long, [handle, P(double)]),
    "OXDIO_LookupOutChanByName": (c_long, [text, P(handle)]),
    "OXDIO_WriteOn": (c_long, [handle, c_int32]),
    "OXDIO_IsOutputOn": (c_long, [handle]),
    "OXC_LookupChanByName": (c_long, [text, P(handle)]),
    "OXC_WriteSetPoint": (c_long, [handle, double]),
    "OXC_GetSetPoint": (c_long, [handle, P(double)]),
    "OXC_ReadStatus": (c_long, [handle, P(c_uint32)]),
}


def load(paths):
    libraries = [ctypes.CDLL(path) for path in paths]
    api = {}
    for name, (restype, argtypes) in SIGNATURES.items():
        for library in libraries:
            function = getattr(library, name, None)
            if function is not None:
                function.restype = restype
                function.argtypes = argtypes
                api[name] = function
                break
        else:
            raise SystemExit("no library exports " + name)
    return api


def expect(result, expected, call):
    print(f"{call:32} {result}")
    if result != expected:
        raise SystemExit(f"{call}: {result}, expected {expected}")


def main():
    if len(sys.argv) != 6:
        raise SystemExit(__doc__)
    api = load(sys.argv[1:5])
    expect(api["OXB_Open"](sys.argv[5].encode(), None), 0, "OXB_Open")
    expect(api["OXB_Start"](), 0, "OXB_Start")

    pressure, heater, stirrer, temperature = handle(), handle(), handle(), handle()
    value = double(-1.0)
    expect(api["OXAIO_LookupInChanByName"](b"Pressure", ctypes.byref(pressure)), 0,
           "OXAIO_LookupInChanByName")
    expect(api["OXAIO_ReadInput"](pressure, ctypes.byref(value)), 0, "OXAIO_ReadInput")
    print("Pressure", value.value)

    expect(api["OXAIO_LookupOutChanByName"](b"Heater", ctypes.byref(heater)), 0,
           "OXAIO_LookupOutChanByName")
    expect(api["OXAIO_WriteOutput"](heater, 3.25), 0, "OXAIO_WriteOutput")
    expect(api["OXAIO_GetOutputValue"](heater, ctypes.byref(value)), 0, "OXAIO_GetOutputValue")
    expect(value.value, 3.25, "Heater read back")
    expect(api["OXAIO_WriteOutput"](heater, 11.0), -515, "OXAIO_WriteOutput above range")

    expect(api["OXDIO_LookupOutChanByName"](b"Stirrer", ctypes.byref(stirrer)), 0,
           "OXDIO_LookupOutChanByName")
    for state in (1, 0):
        expect(api["OXDIO_WriteOn"](stirrer, state), 0, f"OXDIO_WriteOn({state})")
        expect(api["OXDIO_IsOutputOn"](stirrer), state, "OXDIO_IsOutputOn")

    expect(api["OXC_LookupChanByName"](b"Temperature", ctypes.byref(temperature)), 0,
           "OXC_LookupChanByName")
    expect(api["OXC_WriteSetPoint"](temperature, 42.5), 0, "OXC_WriteSetPoint")
    expect(api["OXC_GetSetPoint"](temperature, ctypes.byref(value)), 0, "OXC_GetSetPoint")
    expect(value.value, 42.5, "set point read back")
    status = c_uint32(7)
    expect(api["OXC_ReadStatus"](0, ctypes.byref(status)), -22, "OXC_ReadStatus(0)")
    expect(status.value, 7, "status untouched")

    expect(api["OXB_Close"](), 0, "OXB_Close")
    expect(api["OXAIO_WriteOutput"](heater, 1.0), -22, "OXAIO_WriteOutput after close")


if __name__ == "__main__":
    main()
