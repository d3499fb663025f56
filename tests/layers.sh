#!/usr/bin/env bash
# The layers hold: nothing under src/ includes a host's header or a program's, and
# src/core and src/engine include only the standard library and each other, and
# src/rules the core, and src/sweep those three.
#   layers.sh SOURCE_DIR
set -euo pipefail
cd "$1"
fail=0
# Quoted includes that leave src/ for hosts/ or programs/.
if grep -rnE '#include "[^"]*(hosts|programs)/' src; then
  echo "src/ must not include a host or a program" >&2
  fail=1
fi
# stdonly FOLDER... : angle-bracket includes are standard headers only (no .h
# system headers, no libraries).
stdonly() {
  local bad
  bad=$(grep -rnE '#include <' "$@" | grep -vE '#include <[a-z_]+>' || true)
  if [ -n "$bad" ]; then
    echo "$bad"
    echo "$* use the C++ standard library only" >&2
    fail=1
  fi
}
# reaches FOLDER PATTERN WHAT: no quoted include of ../PATTERN/ from FOLDER.
reaches() {
  if grep -rnE "#include \"\\.\\./$2" "$1"; then
    echo "$1 includes only $3" >&2
    fail=1
  fi
}
stdonly src/core src/engine
# Quoted includes in the core stay in the core; the engine's reach the core at most.
reaches src/core '' "its own headers"
reaches src/engine '(run|image)/' "the core and itself"
# The rule strings reach the core alone, so a search over rules needs nothing more.
reaches src/rules '(run|image|engine)/' "the core and itself"
stdonly src/rules
# The sweep's classifier runs on the engine and the rule strings, with no host, no
# image writer and no library beyond the standard one.
reaches src/sweep '(run|image)/' "the core, the engine, the rules and itself"
stdonly src/sweep
exit $fail
