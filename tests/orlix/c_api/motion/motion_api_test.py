"""The motion-control C API from Python through ctypes: a client opens a
configuration, looks up the axis "Lift", enables it, moves it to its
maximum position at its maximum velocity, polls for the target and reads
the position.

    python3 motion_api_test.py <path of libOrlix_MotionControl_API.so> <configuration folder>

The bus C API lies beside the motion-control C API. Every function gets its
argument and result types: without them ctypes passes and returns C ints,
which would cut 64-bit handles to 32 bits.
"""
import ctypes
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "..", "support", "c_api"))
from capi_client import Expectations, PrivateHome, last_error, set_types  # noqa: E402

MAXIMUM_VELOCITY = 4294967295.0


def load(motion_path):
    bus = ctypes.CDLL(os.path.join(os.path.dirname(motion_path), "libOrlix_Bus_API.so"))
    motion = ctypes.CDLL(motion_path)
    c_long, c_int32, c_uint32 = ctypes.c_long, ctypes.c_int32, ctypes.c_uint32
    handle, text, double = ctypes.c_longlong, ctypes.c_char_p, ctypes.c_double
    P = ctypes.POINTER
    signatures = {
        bus: {
            "OXB_Open": (c_long, [text, text]),
            "OXB_Close": (c_long, []),
            "OXB_Start": (c_long, []),
            "OXB_Stop": (c_long, []),
            "OXB_GetExtendedLastErrorString": (c_long, [ctypes.c_char_p, c_int32]),
            "OXB_GetDevName": (c_long, [handle, ctypes.c_char_p, c_int32]),
        },
        motion: {
            "OXA_AxisCount": (c_long, []),
            "OXA_LookupAxisByName": (c_long, [text, P(handle)]),
            "OXA_EnableAxis": (c_long, [handle]),
            "OXA_IsAxisEnabled": (c_long, [handle]),
            "OXA_GetAxisPosMax": (c_long, [handle, P(double)]),
            "OXA_GetAxisVelMax": (c_long, [handle, P(double)]),
            "OXA_MoveToPos": (c_long, [handle, double, double, c_uint32]),
            "OXA_IsAxisTargetPosReached": (c_long, [handle]),
            "OXA_GetAxisPosIs": (c_long, [handle, P(double)]),
            "OXA_GetAxisPosCnt": (c_long, [handle, P(c_int32)]),
            "OXA_MoveToPosXY": (c_long, [handle, double, double, double, c_uint32]),
        },
    }
    for library, functions in signatures.items():
        set_types(library, functions)
    return bus, motion


def main(library, config):
    checks = Expectations()
    expect = checks.expect

    bus, motion = load(library)
    expect("open", bus.OXB_Open(config.encode(), None), 0)
    expect("start", bus.OXB_Start(), 0)
    expect("axes", motion.OXA_AxisCount(), 1)

    lift = ctypes.c_longlong(77)
    expect("look-up", motion.OXA_LookupAxisByName(b"Lift", ctypes.byref(lift)), 0)
    name = ctypes.create_string_buffer(16)
    expect("its device name", bus.OXB_GetDevName(lift, name, 15), 0)
    expect("the name", name.value, b"Lift")
    missing = ctypes.c_longlong(77)
    expect("look-up of a missing axis",
           motion.OXA_LookupAxisByName(b"LIFT", ctypes.byref(missing)), -19)
    expect("its handle", missing.value, 0)

    expect("enable", motion.OXA_EnableAxis(lift), 0)
    expect("enabled", motion.OXA_IsAxisEnabled(lift), 1)
    maximum = ctypes.c_double()
    expect("maximum position", motion.OXA_GetAxisPosMax(lift, ctypes.byref(maximum)), 0)
    expect("move", motion.OXA_MoveToPos(lift, maximum, MAXIMUM_VELOCITY, 0), 0)
    deadline = time.monotonic() + 30
    reached = 0
    while time.monotonic() < deadline:
        reached = motion.OXA_IsAxisTargetPosReached(lift)
        if reached != 0:
            break
        time.sleep(0.01)
    expect("target reached", reached, 1)
    position = ctypes.c_double()
    expect("position", motion.OXA_GetAxisPosIs(lift, ctypes.byref(position)), 0)
    if abs(position.value - maximum.value) > 0.001:
        checks.fail(f"position {position.value}, expected {maximum.value}")

    expect("an axis is no axis system", motion.OXA_MoveToPosXY(lift, 0, 0, 0.5, 0), -22)
    expect("its text", last_error(bus), "The given device handle is not an axis system handle.")
    expect("speed factor first", motion.OXA_MoveToPosXY(0, 0, 0, 2.0, 0), -22)

    expect("stop", bus.OXB_Stop(), 0)
    expect("close", bus.OXB_Close(), 0)
    kept = ctypes.c_double(1.5)
    expect("handle after close", motion.OXA_GetAxisPosIs(lift, ctypes.byref(kept)), -22)
    expect("nothing written", kept.value, 1.5)
    return checks.exit_code()


if __name__ == "__main__":
    with PrivateHome():
        sys.exit(main(sys.argv[1], sys.argv[2]))
