#!/usr/bin/env bash
# Builds the Debian package from the build and checks what it holds and what it
# depends on: every shared library the programs load must come from a package
# named in Depends.
#   package.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails=0
fail() { echo "FAIL: $*" >&2; fails=$((fails + 1)); }

cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; exit 1; }
deb=$work/veldrift_1.0_amd64.deb
[ -f "$deb" ] || { echo "FAIL: no veldrift_1.0_amd64.deb: $(ls "$work")" >&2; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = veldrift ] || fail "Package: $(field Package)"
[ "$(field Version)" = 1.0 ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
field Maintainer | grep -q '^the VELDRIFT developers <[^ ]*@[^ ]*>$' || fail "Maintainer: $(field Maintainer)"

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for f in usr/bin/veldrift usr/bin/veldrift-render \
         usr/share/man/man1/veldrift.1.gz usr/share/man/man1/veldrift-render.1.gz \
         usr/share/man/man5/veldrift.5.gz usr/share/veldrift/examples/langton.tm \
         usr/share/applications/veldrift.desktop usr/share/mime/packages/veldrift.xml \
         usr/share/icons/hicolor/128x128/apps/veldrift.png \
         usr/share/bash-completion/completions/veldrift-render; do
  grep -qx "\./$f" <<<"$contents" || fail "the package lacks /$f"
done
if [ -x "$build/veldrift-rule" ]; then
  for f in usr/bin/veldrift-rule usr/share/man/man1/veldrift-rule.1.gz usr/share/bash-completion/completions/veldrift-rule; do
    grep -qx "\./$f" <<<"$contents" || fail "the package lacks /$f"
  done
fi
if [ -x "$build/veldrift-sweep" ]; then
  for f in usr/bin/veldrift-sweep usr/share/man/man1/veldrift-sweep.1.gz usr/share/bash-completion/completions/veldrift-sweep \
    usr/share/veldrift/sweep.sbatch; do
    grep -qx "\./$f" <<<"$contents" || fail "the package lacks /$f"
  done
fi
grep -v '^\./usr/' <<<"$contents" | grep -qv '^\./$' && fail "files outside /usr: $(grep -v '^\./usr/' <<<"$contents" | grep -v '^\./$')"

# Which package provides each library the programs need, as this system has it.
depends=$(field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
[ -n "$depends" ] || fail "Depends is empty"
dpkg-deb -x "$deb" "$work/root"
for bin in "$work"/root/usr/bin/*; do
  for lib in $(readelf -d "$bin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(ldd "$bin" | awk -v l="$lib" '$1 == l {print $3}')
    owner=
    for p in "$path" "${path#/usr}" "/usr$path"; do
      owner=$(dpkg -S "$p" 2>/dev/null | head -1 | cut -d: -f1) && [ -n "$owner" ] && break
    done
    if [ -z "$owner" ]; then
      fail "$(basename "$bin") needs $lib ($path), which no package provides"
    elif ! grep -qx "$owner" <<<"$depends"; then
      fail "$(basename "$bin") needs $lib from $owner, but Depends is: $(field Depends)"
    fi
  done
done

[ "$fails" = 0 ]
