"""What the ctypes tests of the C APIs share: function types, the calling
thread's last-error text, a list of failed expectations, and a home folder
of their own (the first opening of a configuration reads the documents
folder's logging configuration, and the user's must not count)."""
import ctypes
import os
import shutil
import tempfile


def set_types(library, signatures):
    """signatures: name -> (result type, [argument types]). Without them
    ctypes passes and returns C ints, which would cut 64-bit handles."""
    for name, (restype, argtypes) in signatures.items():
        function = getattr(library, name)
        function.restype = restype
        function.argtypes = argtypes


def last_error(bus):
    buffer = ctypes.create_string_buffer(256)
    bus.OXB_GetExtendedLastErrorString(buffer, 255)
    return buffer.value.decode()


class Expectations:
    def __init__(self):
        self.failures = []

    def expect(self, what, value, expected):
        if value != expected:
            self.failures.append(f"{what}: {value!r}, expected {expected!r}")

    def fail(self, text):
        self.failures.append(text)

    def exit_code(self):
        for failure in self.failures:
            print(failure)
        print(f"{len(self.failures)} failed")
        return 1 if self.failures else 0


class PrivateHome:
    def __enter__(self):
        self.path = tempfile.mkdtemp()
        os.environ["HOME"] = self.path
        os.environ.pop("XDG_CONFIG_HOME", None)
        return self.path

    def __exit__(self, *unused):
        shutil.rmtree(self.path, ignore_errors=True)
