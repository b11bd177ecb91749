#!/usr/bin/python3
"""The names libWendmark.so exports are the toolkit's public interface and
nothing else: every class and function that wizard programs rely on is
there, WDDetectInternet under its C name, and no other name of the library
leaves it: no standard-library or Qt template copy, no STB_GNU_UNIQUE
symbol, and every name in the library's version node."""
import subprocess
import sys

library = sys.argv[1]
failures = []

PUBLIC = {
    "WDDetectInternet", "waitForProxyDiscovery", "gInternetState", "gProxyType", "gProxyPort",
    "gProxyHostBuffer", "setStoredProxyUserName", "setStoredProxyPassword", "CBERErrorRecord",
    "CBERErrorLog", "CWDWebServiceQuery", "CWDURIDiscoveryWebService", "CInternalData", "CPortalData",
    "CBrowserWidget", "createBrowserWidget", "IContentController", "CPortalWnd", "CPageHandler",
    "pageNameFromUrl", "isLocalUrl", "percentEncode",
}
# Members that are defined in the library (not inline in the headers).
MEMBERS = {
    "CBERErrorLog": {"appendRecord", "reportFolder"},
    "CWDURIDiscoveryWebService": {"cacheFolder", "loadCache", "directoryURLFromCache", "needsRefresh",
                                  "isExpired", "nextCheckDate", "parseReply", "lookupServiceURL"},
    "CBrowserWidget": {"sigDocumentComplete", "sigBeforeNavigate2", "sigNavigateError"},
    "CPortalWnd": {"runEventLoop", "setBrowserWidget", "OnClose"},
    "CPortalData": {"navigateToPage", "switchToNextPage", "setLocale", "setResourceFolder"},
    "CInternalData": {"readOptions"},
}
LINKER = {"_edata", "_end", "__bss_start", "_init", "_fini"}
NODE = "WENDMARK_10"


def defined_symbols(demangle):
    command = ["nm", "-D", "--defined-only"] + (["-C"] if demangle else []) + [library]
    out = subprocess.run(command, stdout=subprocess.PIPE, text=True, check=True).stdout
    symbols = []
    for line in out.splitlines():
        if line.count(" ") < 2:
            continue
        _, kind, symbol = line.split(" ", 2)
        # These lower-case kinds are local; "A" is the version node itself.
        if kind in "tdbrsA":
            continue
        symbol, _, version = symbol.partition("@")
        if not demangle or symbol in LINKER or symbol.startswith("__odr_asan."):
            pass
        elif version.lstrip("@") != NODE:
            failures.append("not in version node %s: %s" % (NODE, symbol))
        if demangle and kind == "u":
            failures.append("STB_GNU_UNIQUE: %s" % symbol)
        symbols.append(symbol)
    return symbols


def top_name(symbol):
    """The outermost name of a demangled symbol: the class of a member,
    else the function or variable itself."""
    for prefix in ("typeinfo name for ", "typeinfo for ", "vtable for ", "non-virtual thunk to ",
                   "virtual thunk to "):
        if symbol.startswith(prefix):
            symbol = symbol[len(prefix):]
    name = symbol.split("(", 1)[0]
    return name.split("::", 1)[0], name.split("::")[1] if "::" in name else None


seen = {}
for symbol in defined_symbols(True):
    # "__odr_asan." names: the address sanitizer's marks beside every exported variable.
    if symbol in LINKER or symbol.startswith("__odr_asan."):
        continue
    top, member = top_name(symbol)
    # The undefined-behaviour sanitizer's type checks keep copies of Qt's
    # type information beside the library's own.
    if symbol.startswith("typeinfo") and top not in PUBLIC and top.startswith("Q"):
        continue
    seen.setdefault(top, set())
    if member:
        seen[top].add(member)

for extra in sorted(set(seen) - PUBLIC):
    failures.append("exported but not public: %s" % extra)
for missing in sorted(PUBLIC - set(seen)):
    failures.append("public but not exported: %s" % missing)
for owner, members in MEMBERS.items():
    for member in sorted(members - seen.get(owner, set())):
        failures.append("%s::%s is not exported" % (owner, member))
if "WDDetectInternet" not in defined_symbols(False):
    failures.append("WDDetectInternet is not exported under its C name")

for failure in failures:
    print("FAILED:", failure)
sys.exit(1 if failures else 0)
