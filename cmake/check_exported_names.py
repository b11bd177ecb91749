#!/usr/bin/python3
"""Checks that a shared library exports its public interface and nothing else.

    check_exported_names.py LIBRARY SONAME VERSION_NODE NAME...

NAME is a top-level name the library may export: a class (its members,
virtual-table, type information and thunks), a free function or a variable;
"C:name" is a plain C name that must be exported unmangled. Every NAME must
be exported, nothing else may be: no standard-library, Boost or internal
name, no STB_GNU_UNIQUE symbol (which would keep the library from being
unloaded). Every exported name carries the library's version node, and the
SONAME is the versioned one given."""
import subprocess
import sys

library, soname, node = sys.argv[1:4]
allowed = set()
c_names = set()
for name in sys.argv[4:]:
    if name.startswith("C:"):
        c_names.add(name[2:])
        allowed.add(name[2:])
    else:
        allowed.add(name)

# Symbols that the linker defines in every library, and the address
# sanitizer's marks beside exported variables.
LINKER = {"_edata", "_end", "__bss_start", "_init", "_fini"}
PREFIXES = ("typeinfo name for ", "typeinfo for ", "vtable for ", "VTT for ", "construction vtable for ",
            "non-virtual thunk to ", "virtual thunk to ", "covariant return thunk to ", "guard variable for ")


def dynamic_symbols():
    """(raw name, binding, version) of every defined global dynamic symbol."""
    out = subprocess.run(["readelf", "--dyn-syms", "-W", library], stdout=subprocess.PIPE, text=True,
                         check=True).stdout
    symbols = []
    for line in out.splitlines():
        fields = line.split()
        if len(fields) < 8 or not fields[0].endswith(":") or not fields[0][:-1].isdigit():
            continue
        binding, section, name = fields[4], fields[6], fields[7]
        if section == "UND" or binding == "LOCAL" or not name:
            continue
        version = ""
        if "@" in name:
            name, version = name.split("@", 1)
            version = version.lstrip("@")
        symbols.append((name, binding, version))
    return symbols


def demangle(names):
    out = subprocess.run(["c++filt"], input="\n".join(names) + "\n", stdout=subprocess.PIPE, text=True,
                         check=True).stdout
    return out.splitlines()


def top_name(symbol):
    for prefix in PREFIXES:
        if symbol.startswith(prefix):
            symbol = symbol[len(prefix):]
    return symbol.split("(", 1)[0].split("::", 1)[0].split("<", 1)[0]


failures = []
symbols = [s for s in dynamic_symbols() if s[0] not in LINKER and not s[0].startswith("__odr_asan")]
# The version node itself is an absolute symbol of that name.
symbols = [s for s in symbols if s[0] != node]
demangled = demangle([s[0] for s in symbols])
seen = set()
for (raw, binding, version), name in zip(symbols, demangled):
    if binding == "UNIQUE":
        failures.append("STB_GNU_UNIQUE: %s" % name)
    if version != node:
        failures.append("not in version node %s: %s" % (node, name))
    top = top_name(name)
    if top not in allowed:
        failures.append("exported but not public: %s" % name)
        continue
    if top in c_names and raw != top:
        continue
    seen.add(top)
for missing in sorted(allowed - seen):
    failures.append("public but not exported%s: %s" % (" under its C name" if missing in c_names else "", missing))

dynamic = subprocess.run(["readelf", "-d", "-W", library], stdout=subprocess.PIPE, text=True, check=True).stdout
if "Library soname: [%s]" % soname not in dynamic:
    failures.append("SONAME is not %s" % soname)

for failure in failures[:60]:
    print("FAILED:", failure)
if len(failures) > 60:
    print("... and %d more" % (len(failures) - 60))
print("%s: %d exported names checked" % (library, len(symbols)))
sys.exit(1 if failures else 0)
