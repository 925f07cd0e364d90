#!/usr/bin/env python3
"""Gives the linked stub three sections: code, writable data, read-only data.

    pack_stub_sections.py EXECUTABLE

The linker writes up to six: .text, .data, .bss, .rdata, .rsrc and .reloc
(the linker script puts .bss after .data and .rdata after .bss). Each
costs a 40-byte header and pads its data to the next 512 bytes of the
file, and with six headers the image's headers take 1024 bytes, not 512.

- .data and .bss become one section: .data's header, its virtual size
  reaching the end of .bss. Nothing moves; the loader zero-fills memory
  beyond a section's raw data, which is all .bss ever was. The runtime
  has no initialized writable data (it fills such records at start), so
  there is no .data and .bss stays as it is, with no bytes in the file.
- .rsrc and .reloc move to the end of .rdata, at the next multiple of 8
  after it. Code refers to neither by address: the loader finds both
  through the data directories, which are rewritten, and the resource
  tree's data entries, which hold RVAs, are moved by the same distance.
  Both become read-only, as .rdata is; the runtime never writes to its
  resources or relocations.

The code and every address the code uses stay where the linker put them,
so the relocations are copied unchanged. The script checks that none of
them points at or into what moves, and refuses any other section layout.
"""
import struct
import sys

HEADER_SIZE = 40
RESOURCE_DIRECTORY = 2
RELOCATION_DIRECTORY = 5
SUBDIRECTORY_BIT = 0x80000000


def align(value, alignment):
    return (value + alignment - 1) // alignment * alignment


class Image:
    def __init__(self, data):
        self.data = bytearray(data)
        if self.data[:2] != b"MZ":
            sys.exit("not an executable")
        self.pe = self.u32(0x3C)
        if self.data[self.pe:self.pe + 4] != b"PE\0\0":
            sys.exit("no PE header")
        self.optional = self.pe + 24
        self.is64 = self.u16(self.optional) == 0x20B
        self.directories = self.optional + (112 if self.is64 else 96)
        self.table = self.optional + self.u16(self.pe + 20)
        self.image_base = (struct.unpack_from("<Q", self.data, self.optional + 24)[0]
                           if self.is64 else self.u32(self.optional + 28))
        self.file_alignment = self.u32(self.optional + 36)
        self.section_alignment = self.u32(self.optional + 32)
        self.sections = []
        for i in range(self.u16(self.pe + 6)):
            at = self.table + HEADER_SIZE * i
            name = bytes(self.data[at:at + 8]).rstrip(b"\0").decode()
            virtual_size, address, raw_size, raw_offset = struct.unpack_from("<IIII", self.data,
                                                                             at + 8)
            self.sections.append({
                "name": name, "address": address, "virtual_size": virtual_size,
                "raw": bytes(self.data[raw_offset:raw_offset + raw_size]),
                "flags": self.u32(at + 36)})

    def u16(self, at):
        return struct.unpack_from("<H", self.data, at)[0]

    def u32(self, at):
        return struct.unpack_from("<I", self.data, at)[0]

    def directory(self, index):
        return struct.unpack_from("<II", self.data, self.directories + 8 * index)

    def set_directory(self, index, address, size):
        struct.pack_into("<II", self.data, self.directories + 8 * index, address, size)


def move_resource_entries(rsrc, distance, old_start, old_end):
    """Moves every data entry of the resource tree in `rsrc` by `distance`."""
    rsrc = bytearray(rsrc)
    seen = set()

    def walk(offset, depth):
        if depth > 3 or offset in seen or offset + 16 > len(rsrc):
            sys.exit("the resource tree is not what the linker writes")
        seen.add(offset)
        named, numbered = struct.unpack_from("<HH", rsrc, offset + 12)
        for i in range(named + numbered):
            _, target = struct.unpack_from("<II", rsrc, offset + 16 + 8 * i)
            if target & SUBDIRECTORY_BIT:
                walk(target & ~SUBDIRECTORY_BIT, depth + 1)
                continue
            data_rva, size = struct.unpack_from("<II", rsrc, target)
            if not old_start <= data_rva <= data_rva + size <= old_end:
                sys.exit("a resource's data lies outside the resource section")
            struct.pack_into("<I", rsrc, target, data_rva - distance)

    walk(0, 0)
    return bytes(rsrc)


def check_relocations(image, reloc, moved_ranges):
    """Refuses relocations at or towards the ranges that move."""
    def moved(rva):
        return any(start <= rva < end for start, end in moved_ranges)

    memory = {}
    for section in image.sections:
        memory[section["address"]] = section["raw"]

    def read(rva, size):
        for start, raw in memory.items():
            if start <= rva and rva + size <= start + len(raw):
                return int.from_bytes(raw[rva - start:rva - start + size], "little")
        sys.exit(f"a relocation at RVA {rva:#x} lies outside the file's data")

    at = 0
    while at + 8 <= len(reloc):
        page, block_size = struct.unpack_from("<II", reloc, at)
        if block_size < 8 or at + block_size > len(reloc):
            sys.exit("a relocation block is malformed")
        for i in range(8, block_size, 2):
            (entry,) = struct.unpack_from("<H", reloc, at + i)
            kind, rva = entry >> 12, page + (entry & 0xFFF)
            if kind == 0:
                continue
            if kind not in (3, 10):
                sys.exit(f"relocation type {kind} is not one the linker writes for the stub")
            target = read(rva, 4 if kind == 3 else 8) - image.image_base
            if moved(rva) or moved(target):
                sys.exit(f"a relocation at RVA {rva:#x} concerns data that would move")
        at += block_size


def pack(image):
    names = [s["name"] for s in image.sections]
    if names == [".text", ".bss", ".rdata", ".rsrc", ".reloc"]:
        text, bss, rdata, rsrc, reloc = image.sections
        data = bss
    elif names == [".text", ".data", ".bss", ".rdata", ".rsrc", ".reloc"]:
        text, data, bss, rdata, rsrc, reloc = image.sections
    else:
        sys.exit(f"unexpected sections {names}")
    for earlier, later in ((data, bss), (bss, rdata)):
        if earlier is later:
            continue
        if later["address"] != align(earlier["address"] + earlier["virtual_size"],
                                     image.section_alignment):
            sys.exit(f"{later['name']} does not follow {earlier['name']}")
    if image.directory(RESOURCE_DIRECTORY) != (rsrc["address"], rsrc["virtual_size"]) or \
            image.directory(RELOCATION_DIRECTORY) != (reloc["address"], reloc["virtual_size"]):
        sys.exit("the resource or relocation directory is not its section")
    moved_ranges = [(s["address"], s["address"] + s["virtual_size"]) for s in (rsrc, reloc)]
    for index in range(16):
        if index in (RESOURCE_DIRECTORY, RELOCATION_DIRECTORY):
            continue
        address, size = image.directory(index)
        if size and any(start < address + size and address < end for start, end in moved_ranges):
            sys.exit(f"data directory {index} lies in a section that would move")

    rsrc_bytes = rsrc["raw"][:rsrc["virtual_size"]]
    reloc_bytes = reloc["raw"][:reloc["virtual_size"]]
    check_relocations(image, reloc_bytes, moved_ranges)
    rsrc_address = align(rdata["address"] + rdata["virtual_size"], 8)
    rsrc_bytes = move_resource_entries(rsrc_bytes, rsrc["address"] - rsrc_address,
                                       *moved_ranges[0])
    reloc_address = align(rsrc_address + len(rsrc_bytes), 8)
    read_only = (rdata["raw"][:rdata["virtual_size"]].ljust(rsrc_address - rdata["address"], b"\0")
                 + rsrc_bytes.ljust(reloc_address - rsrc_address, b"\0") + reloc_bytes)
    image.set_directory(RESOURCE_DIRECTORY, rsrc_address, len(rsrc_bytes))
    image.set_directory(RELOCATION_DIRECTORY, reloc_address, len(reloc_bytes))

    packed = [
        (text, text["virtual_size"], text["raw"]),
        (data, bss["address"] + bss["virtual_size"] - data["address"], data["raw"]),
        (rdata, len(read_only), read_only),
    ]
    headers_size = align(image.table + HEADER_SIZE * len(packed), image.file_alignment)
    if headers_size > text["address"]:
        sys.exit("the headers would overlap the code")
    out = bytearray(image.data[:image.table])
    out += bytes(headers_size - len(out))
    struct.pack_into("<H", out, image.pe + 6, len(packed))
    raw_offset = headers_size
    initialized = 0
    for i, (section, virtual_size, raw) in enumerate(packed):
        raw = raw.ljust(align(len(raw), image.file_alignment), b"\0")
        header = image.table + HEADER_SIZE * i
        out[header:header + 8] = section["name"].encode().ljust(8, b"\0")
        struct.pack_into("<IIII", out, header + 8, virtual_size, section["address"], len(raw),
                         raw_offset if raw else 0)
        struct.pack_into("<I", out, header + 36, section["flags"])
        out += raw
        raw_offset += len(raw)
        if section is not text:
            initialized += len(raw)
    optional = image.optional
    struct.pack_into("<I", out, optional + 8, initialized)
    uninitialized = packed[1][1] if data is bss else 0  # .bss unless merged into .data
    struct.pack_into("<I", out, optional + 12, align(uninitialized, image.file_alignment))
    struct.pack_into("<I", out, optional + 56,
                     align(rdata["address"] + len(read_only), image.section_alignment))
    struct.pack_into("<I", out, optional + 60, headers_size)
    struct.pack_into("<I", out, optional + 64, 0)  # checksum: see clear_pe_checksum.py
    return bytes(out)


def main(path):
    with open(path, "rb") as exe:
        image = Image(exe.read())
    packed = pack(image)
    with open(path, "wb") as exe:
        exe.write(packed)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__.split("\n\n")[1])
    main(sys.argv[1])
