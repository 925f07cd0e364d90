#!/usr/bin/env python3
"""Sets the PE checksum of an executable to zero, in place.

The linker fills the checksum in; Windows checks it only for drivers. An
installer's CRC reads the field as zero (signing changes it), and the
stub ships with it zero so that what the CRC covers is exactly its bytes.
"""
import struct
import sys


def main(path):
    with open(path, "r+b") as exe:
        head = exe.read(0x40)
        if head[:2] != b"MZ":
            sys.exit(f"{path}: not an executable")
        (pe,) = struct.unpack_from("<I", head, 0x3C)
        exe.seek(pe)
        if exe.read(4) != b"PE\0\0":
            sys.exit(f"{path}: no PE header")
        exe.seek(pe + 24 + 64)  # the optional header's checksum
        exe.write(b"\0\0\0\0")


if __name__ == "__main__":
    main(sys.argv[1])
