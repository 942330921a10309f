"""The bus C API from Python through ctypes: a client opens a configuration
and checks a handful of calls.

    python3 bus_api_test.py <path of libOrlix_Bus_API.so> <configuration folder>

Every function gets its argument and result types: without them ctypes
passes and returns C ints, which would cut 64-bit handles to 32 bits.
"""
import ctypes
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "support", "c_api"))
from capi_client import Expectations, PrivateHome, last_error, set_types  # noqa: E402


def load(path):
    api = ctypes.CDLL(path)
    c_long, c_int32, c_uint32 = ctypes.c_long, ctypes.c_int32, ctypes.c_uint32
    c_uint8, c_uint16 = ctypes.c_uint8, ctypes.c_uint16
    handle, text = ctypes.c_longlong, ctypes.c_char_p
    P = ctypes.POINTER
    signatures = {
        "OXB_Open": (c_long, [text, text]),
        "OXB_Close": (c_long, []),
        "OXB_Start": (c_long, []),
        "OXB_Stop": (c_long, []),
        "OXB_SetLastErrorString": (None, [text]),
        "OXB_GetExtendedLastErrorString": (c_long, [ctypes.c_char_p, c_int32]),
        "OXB_GetErrMsg": (c_long, [c_int32, ctypes.c_char_p, c_int32]),
        "OXB_Log": (c_long, [text]),
        "OXB_ReadEvent": (c_long, [P(c_int32), P(c_int32), P(c_int32), P(c_int32)]),
        "OXB_ReadEventEx": (c_long, [P(c_int32), P(handle), P(c_int32), P(c_int32),
                                     ctypes.c_char_p, c_int32]),
        "OXB_GetDevName": (c_long, [handle, ctypes.c_char_p, c_int32]),
        "OXB_GetNodeId": (c_long, [handle]),
        "OXB_IsSimulated": (c_long, [handle]),
        "OXB_GetDeviceProperty": (c_long, [handle, c_int32, P(ctypes.c_double)]),
        "OXB_SetDeviceProperty": (c_long, [handle, c_int32, ctypes.c_double]),
        "OXB_ReadDevParam": (c_long, [handle, c_uint32, ctypes.c_void_p, c_uint32, c_uint8]),
        "OXB_WriteDevParam": (c_long, [handle, c_uint32, ctypes.c_void_p, c_uint32, c_uint8]),
        "OXB_SetCommState": (c_long, [handle, c_uint8]),
        "OXB_ReadLastDevErr": (c_long, [handle, P(c_uint32)]),
        "OXB_GetDevErrMsg": (c_long, [handle, c_uint32, ctypes.c_char_p, c_int32]),
        "OXB_GetCurrentTime": (c_long, [P(c_uint32)]),
        "OXB_MakeTime": (c_long, [c_uint16, c_uint8, c_uint16, c_uint8, c_uint8, c_uint8,
                                  P(c_uint32)]),
        "OXB_SplitTime": (c_long, [c_uint32, P(c_uint16), P(c_uint8), P(c_uint16), P(c_uint8),
                                   P(c_uint8), P(c_uint8)]),
        "OXB_TimeToStr": (c_long, [c_uint32, ctypes.c_char_p, c_uint8]),
    }
    set_types(api, signatures)
    return api


def main(library, config):
    checks = Expectations()
    expect = checks.expect

    api = load(library)
    expect("open", api.OXB_Open(config.encode(), None), 0)

    missing = os.path.join(tempfile.gettempdir(), "no-such-orlix-config")
    expect("open missing folder", api.OXB_Open(missing.encode(), None), -20)
    expect("its text", last_error(api),
           f"The given device config path [{missing}] is not a directory.")

    negative, positive = ctypes.create_string_buffer(64), ctypes.create_string_buffer(64)
    expect("text of -22", api.OXB_GetErrMsg(-22, negative, 63), 0)
    expect("text of 22", api.OXB_GetErrMsg(22, positive, 63), 0)
    expect("same text", negative.value, positive.value)

    expect("handle 0", api.OXB_IsSimulated(0), -22)
    expect("its text", last_error(api), "Invalid device handle parameter")
    api.OXB_SetLastErrorString(b"")
    expect("node id of handle 0", api.OXB_GetNodeId(0), -22)
    expect("its text", last_error(api), "Invalid device handle parameter")

    event_id, data, reserved = ctypes.c_int32(7), ctypes.c_int32(7), ctypes.c_int32(7)
    device = ctypes.c_longlong(7)
    while api.OXB_ReadEventEx(ctypes.byref(event_id), ctypes.byref(device), ctypes.byref(data),
                              ctypes.byref(reserved), None, 0) == 0:
        pass
    expect("empty queue", api.OXB_ReadEvent(ctypes.byref(event_id), ctypes.byref(data),
                                            ctypes.byref(reserved), ctypes.byref(reserved)), -11)

    time = ctypes.c_uint32()
    expect("make time", api.OXB_MakeTime(2022, 8, 31, 8, 37, 17, ctypes.byref(time)), 0)
    text = ctypes.create_string_buffer(21)
    expect("time text", api.OXB_TimeToStr(time, text, 20), 0)
    expect("its value", text.value, b"2022-08-31 08:37:17")

    expect("log", api.OXB_Log(b"a Python client was here"), 0)
    expect("close", api.OXB_Close(), 0)
    return checks.exit_code()


if __name__ == "__main__":
    with PrivateHome():
        sys.exit(main(sys.argv[1], sys.argv[2]))
