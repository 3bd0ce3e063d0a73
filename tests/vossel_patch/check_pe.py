"""Prints what pefile reads from a PE file, one fact a line, for the tests to compare.

  file_size <bytes>
  header <NumberOfSections> <SizeOfHeaders> <SizeOfImage> <Characteristics>
  section <name> <VirtualSize> <VirtualAddress> <SizeOfRawData> <PointerToRawData> <Characteristics>

Numbers are decimal. Exits 1 with the reason on standard error when pefile refuses the file.
"""
import sys

import pefile


def main(path):
    try:
        pe = pefile.PE(path, fast_load=True)
    except pefile.PEFormatError as error:
        print(f"pefile: {error}", file=sys.stderr)
        return 1
    with open(path, "rb") as f:
        size = len(f.read())
    print(f"file_size {size}")
    print(
        "header {} {} {} {}".format(
            pe.FILE_HEADER.NumberOfSections,
            pe.OPTIONAL_HEADER.SizeOfHeaders,
            pe.OPTIONAL_HEADER.SizeOfImage,
            pe.FILE_HEADER.Characteristics,
        )
    )
    for s in pe.sections:
        name = s.Name.rstrip(b"\0").decode("ascii", "replace")
        print(
            f"section {name} {s.Misc_VirtualSize} {s.VirtualAddress} "
            f"{s.SizeOfRawData} {s.PointerToRawData} {s.Characteristics}"
        )
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
