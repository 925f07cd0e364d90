#!/usr/bin/env python3
"""Writes the stub's linker script: the linker's default one with the
import tables moved from their own .idata section to the end of .rdata,
and .bss moved from after .rdata to right after .data.

    stub_linker_script.py LD OUTPUT

Every section is padded to 512 bytes in the file, and the import tables
(about 5 KB, read-only once the loader has bound them) and the constants
fill one padded section instead of two. Windows' loader and wine's make
the import address table writable while they bind it, as they do for
every program whose imports share .rdata.

The linker finds the import directory and the import address table by the
symbols .idata$2 and .idata$5 and their ends (.idata$4, .idata$6), relative
to the image base; outside a section of its own called .idata it would
find no import directory without them.

With .bss after .data and .rdata after both, the writable sections and the
read-only ones each lie together, which lets pack_stub_sections.py give
each group one section header and one padding.
"""
import re
import subprocess
import sys

SEPARATOR = "=" * 50


def default_script(ld):
    text = subprocess.run([ld, "--verbose"], check=True, capture_output=True, text=True).stdout
    parts = text.split(SEPARATOR)
    if len(parts) != 3:
        sys.exit(f"{ld} --verbose: no default linker script in its output")
    return parts[1]


def merged_script(script):
    idata = re.search(r"\n  \.idata BLOCK\(__section_alignment__\) :\n  \{\n(.*?)\n  \}\n",
                      script, re.S)
    rdata_inputs = "*(SORT(.rdata$*))\n"
    if not idata or script.count(rdata_inputs) != 1:
        sys.exit("the default linker script has no .idata or .rdata section as expected")
    body = re.sub(r"[ \t]*/\*.*?\*/[ \t]*\n", "", idata.group(1), flags=re.S)
    for part in ("2", "4", "5", "6"):
        inputs = re.compile(r"(KEEP \()?SORT\(\*\)\(\.idata\$" + part + r"\)\)?")
        if len(inputs.findall(body)) != 1:
            sys.exit(f"the default .idata section does not take .idata${part} once")
        symbol = f'".idata${part}" = ABSOLUTE(. - __image_base__);\n    '
        body = inputs.sub(lambda found: symbol + found.group(0), body)
    script = script[:idata.start()] + "\n" + script[idata.end():]
    at = script.index(rdata_inputs) + len(rdata_inputs)
    return script[:at] + "    . = ALIGN(4);\n" + body + "\n" + script[at:]


def bss_after_data(script):
    bss = re.search(r"\n  \.bss BLOCK\(__section_alignment__\) :\n  \{\n.*?\n  \}\n", script, re.S)
    rdata = "\n  .rdata BLOCK(__section_alignment__) :\n"
    if not bss or script.count(rdata) != 1 or script.index(rdata) > bss.start():
        sys.exit("the default linker script has no .bss after .rdata as expected")
    script = script[:bss.start()] + "\n" + script[bss.end():]
    at = script.index(rdata)
    return script[:at] + bss.group(0).rstrip("\n") + script[at:]


def main(ld, output):
    script = bss_after_data(merged_script(default_script(ld)))
    with open(output, "w") as out:
        out.write(script)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__.split("\n\n")[1])
    main(sys.argv[1], sys.argv[2])
