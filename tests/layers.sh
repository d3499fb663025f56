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
# Angle-bracket includes in the core and the engine: standard headers only (no .h
# system headers, no libraries).
bad=$(grep -rnE '#include <' src/core src/engine | grep -vE '#include <[a-z_]+>' || true)
if [ -n "$bad" ]; then
  echo "$bad"
  echo "src/core and src/engine use the C++ standard library only" >&2
  fail=1
fi
# Quoted includes in the core stay in the core; the engine's reach the core at most.
if grep -rnE '#include "\.\./' src/core; then
  echo "src/core includes only its own headers" >&2
  fail=1
fi
if grep -rnE '#include "\.\./(run|image)/' src/engine; then
  echo "src/engine includes only the core and itself" >&2
  fail=1
fi
# The rule strings reach the core alone, so a search over rules needs nothing more.
if grep -rnE '#include "\.\./(run|image|engine)/' src/rules; then
  echo "src/rules includes only the core and itself" >&2
  fail=1
fi
bad=$(grep -rnE '#include <' src/rules | grep -vE '#include <[a-z_]+>' || true)
if [ -n "$bad" ]; then
  echo "$bad"
  echo "src/rules uses the C++ standard library only" >&2
  fail=1
fi
# The sweep's classifier runs on the engine and the rule strings, with no host, no
# image writer and no library beyond the standard one.
if grep -rnE '#include "\.\./(run|image)/' src/sweep; then
  echo "src/sweep includes only the core, the engine, the rules and itself" >&2
  fail=1
fi
bad=$(grep -rnE '#include <' src/sweep | grep -vE '#include <[a-z_]+>' || true)
if [ -n "$bad" ]; then
  echo "$bad"
  echo "src/sweep uses the C++ standard library only" >&2
  fail=1
fi
exit $fail
