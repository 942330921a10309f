"""The pump C API from Python through ctypes: a client opens the simulated
pumps, looks up the syringe pump, chooses millilitres, dispenses, polls until
the pump stands and reads the dosed volume.

    python3 pump_api_test.py <path of libOrlix_Pump_API.so> <configuration folder>

The bus C API (open, start, last error) is the library next to it. Every
function gets its argument and result types: without them ctypes passes and
returns C ints, which would cut 64-bit handles to 32 bits.
"""
import ctypes
import os
import sys
import tempfile
import time


def load(path, signatures):
    api = ctypes.CDLL(path)
    for name, (restype, argtypes) in signatures.items():
        function = getattr(api, name)
        function.restype = restype
        function.argtypes = argtypes
    return api


def main(pump_library, config):
    c_long, c_int32, handle = ctypes.c_long, ctypes.c_int32, ctypes.c_longlong
    P = ctypes.POINTER
    bus = load(os.path.join(os.path.dirname(pump_library), "libOrlix_Bus_API.so"), {
        "OXB_Open": (c_long, [ctypes.c_char_p, ctypes.c_char_p]),
        "OXB_Start": (c_long, []),
        "OXB_Stop": (c_long, []),
        "OXB_Close": (c_long, []),
        "OXB_GetExtendedLastErrorString": (c_long, [ctypes.c_char_p, c_int32]),
    })
    pumps = load(pump_library, {
        "OXP_LookupPumpByName": (c_long, [ctypes.c_char_p, P(handle)]),
        "OXP_GetPumpName": (c_long, [handle, ctypes.c_char_p, c_int32]),
        "OXP_SetVolumeUnit": (c_long, [handle, c_int32, c_int32]),
        "OXP_SetFlowUnit": (c_long, [handle, c_int32, c_int32, c_int32]),
        "OXP_GetVolumeUnit": (c_long, [handle, P(c_int32), P(c_int32)]),
        "OXP_Dispense": (c_long, [handle, ctypes.c_double, ctypes.c_double]),
        "OXP_IsPumping": (c_long, [handle]),
        "OXP_GetDosedVolume": (c_long, [handle, P(ctypes.c_double)]),
        "OXP_GetPumpDriveHandle": (ctypes.c_longlong, [handle]),
    })

    failures = []

    def expect(what, value, expected):
        if value != expected:
            buffer = ctypes.create_string_buffer(256)
            bus.OXB_GetExtendedLastErrorString(buffer, 255)
            failures.append(f"{what}: {value!r}, expected {expected!r} "
                            f"(last error: {buffer.value.decode()})")

    # A home of its own: the first opening reads the documents folder's
    # logging configuration, and the user's must not count here.
    os.environ["HOME"] = tempfile.mkdtemp()
    os.environ.pop("XDG_CONFIG_HOME", None)

    expect("open", bus.OXB_Open(config.encode(), None), 0)
    expect("start", bus.OXB_Start(), 0)

    pump = handle(0)
    expect("look-up", pumps.OXP_LookupPumpByName(b"Syringe", ctypes.byref(pump)), 0)
    expect("look-up without out-pointer", pumps.OXP_LookupPumpByName(b"Syringe", None), -22)
    name = ctypes.create_string_buffer(32)
    expect("name", pumps.OXP_GetPumpName(pump, name, 31), 0)
    expect("name read", name.value, b"Syringe")
    # The drive handle is the 64-bit result itself: positive, errors negative.
    expect("drive handle is positive", pumps.OXP_GetPumpDriveHandle(pump) > 0, True)
    expect("drive of handle 0", pumps.OXP_GetPumpDriveHandle(0), -22)

    expect("volume unit", pumps.OXP_SetVolumeUnit(pump, -3, 68), 0)
    expect("flow unit", pumps.OXP_SetFlowUnit(pump, -3, 68, 1), 0)
    prefix, unit = c_int32(0), c_int32(0)
    expect("read volume unit",
           pumps.OXP_GetVolumeUnit(pump, ctypes.byref(prefix), ctypes.byref(unit)), 0)
    expect("volume unit read", (prefix.value, unit.value), (-3, 68))

    # Some four seconds at 0.05 ml/s: far longer than the client may stall
    # between the order and the question whether the pump is pumping.
    expect("dispense", pumps.OXP_Dispense(pump, 0.2, 0.05), 0)
    expect("pumping at first", pumps.OXP_IsPumping(pump), 1)
    deadline = time.monotonic() + 30
    while pumps.OXP_IsPumping(pump) == 1 and time.monotonic() < deadline:
        time.sleep(0.05)
    expect("pumping at the end", pumps.OXP_IsPumping(pump), 0)
    dosed = ctypes.c_double(-1)
    expect("dosed volume", pumps.OXP_GetDosedVolume(pump, ctypes.byref(dosed)), 0)
    expect("dosed volume read", round(dosed.value, 9), 0.2)

    expect("stop", bus.OXB_Stop(), 0)
    expect("close", bus.OXB_Close(), 0)
    expect("dispense after close", pumps.OXP_Dispense(pump, 0.2, 0.2), -22)

    for failure in failures:
        print(failure)
    print("pump C API from Python:", "failed" if failures else "ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
