#!/usr/bin/env python3
"""Makes a delay-import library from a MinGW import library of the same DLL: each function of the
DLL is bound at its first call instead of when the program that links it is loaded. Objects of
the import library that are no imports (constants such as GUIDs) are copied over unchanged.

Usage: MakeDelayImports.py NM AR DLLTOOL MACHINE IMPORT_LIB DLL_NAME OUTPUT
MACHINE is dlltool's machine name (i386 or i386:x86-64).
"""
import pathlib
import subprocess
import sys
import tempfile


def members_of(nm: str, library: str) -> dict:
    """The global symbols of each member: {member: [(type, name), ...]}."""
    out = subprocess.run([nm, "-g", library], capture_output=True, text=True, check=True).stdout
    members, current = {}, None
    for line in out.splitlines():
        if line.endswith(":") and not line.startswith(" "):
            current = line[:-1]
            members[current] = []
        elif current and line.strip():
            parts = line.split()
            if len(parts) >= 2:
                members[current].append((parts[-2], parts[-1]))
    return members


def main() -> int:
    nm, ar, dlltool, machine, implib, dll, output = sys.argv[1:8]
    underscore = machine == "i386"  # 32-bit symbols carry a leading underscore and @size
    functions, constants = [], []
    for member, symbols in members_of(nm, implib).items():
        imports = [name for kind, name in symbols if kind == "I" and name.startswith("__imp_")]
        thunks = {name for kind, name in symbols if kind == "T"}
        if imports:
            name = imports[0][len("__imp_"):]
            if name in thunks:  # a function; data exports cannot be bound late
                functions.append(name[1:] if underscore and name.startswith("_") else name)
        elif symbols and not any(kind in ("I", "U") for kind, _ in symbols):
            constants.append(member)
    if not functions:
        print(f"{implib}: no function imports found", file=sys.stderr)
        return 1
    out = pathlib.Path(output)
    out.parent.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        definition = pathlib.Path(work) / "exports.def"
        definition.write_text(f"LIBRARY \"{dll}\"\nEXPORTS\n" + "".join(f"  {f}\n" for f in functions))
        if out.exists():
            out.unlink()
        command = [dlltool, "--machine", machine, "--dllname", dll, "--def", str(definition),
                   "--output-delaylib", str(out)]
        if underscore:
            command.append("--kill-at")
        subprocess.run(command, check=True, cwd=work)
        if constants:
            subprocess.run([ar, "x", str(pathlib.Path(implib).resolve())] + constants, check=True, cwd=work)
            subprocess.run([ar, "rs", str(out.resolve())] + constants, check=True, cwd=work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
