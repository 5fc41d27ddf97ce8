#!/usr/bin/env python3
"""Reads a callgrind output file and prints the instructions it counted and
the host's share of them.

Usage: callgrind_share.py CALLGRIND.OUT MODULE_NAME...

The modules' work is what runs inside calls from outside a module into a
module object (its callbacks, with whatever they call, the C library's
formatting included), less what runs in the calls such a module makes back
into the profiled program (the host's services). Everything else is the
host's. Prints: "TOTAL MODULES HOST".
The file must be written with --compress-strings=no --compress-pos=no.
"""
import sys


def main() -> int:
    if len(sys.argv) < 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    path, modules = sys.argv[1], sys.argv[2:]

    def is_module(obj: str) -> bool:
        name = obj.rsplit("/", 1)[-1]
        return any(name.startswith(m + ".") for m in modules)

    events = None
    total = 0
    into_modules = 0
    out_of_modules = 0
    ob = ""
    program = None
    cob = None
    call_pending = False
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            if line.startswith("events:"):
                events = line.split()[1:]
                continue
            head = line[0]
            if head.isdigit() or head in "+-*":
                fields = line.split()
                ir = int(fields[1]) if len(fields) > 1 else 0
                if call_pending:
                    callee = cob if cob is not None else ob
                    if not is_module(ob) and is_module(callee):
                        into_modules += ir
                    elif is_module(ob) and callee == program:
                        out_of_modules += ir
                    call_pending = False
                    cob = None
                else:
                    total += ir
                continue
            if line.startswith("cmd:") and program is None:
                program = line.split()[1] if len(line.split()) > 1 else ""
            elif line.startswith("ob="):
                ob = line[3:]
            elif line.startswith("cob="):
                cob = line[4:]
            elif line.startswith("calls="):
                call_pending = True
            elif line.startswith("fn="):
                cob = None
    if events is None or events[0] != "Ir":
        print("callgrind_share: no Ir counts in " + path, file=sys.stderr)
        return 1
    modules_ir = into_modules - out_of_modules
    print(total, modules_ir, total - modules_ir)
    return 0


if __name__ == "__main__":
    sys.exit(main())
