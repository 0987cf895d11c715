#!/usr/bin/env bash
# Checks what `make install` and `make package` deliver: installs the build tree
# into a temporary prefix, checks that every file is there, validates the
# desktop entry, the AppStream metainfo and the man pages, runs the command-line
# program from the prefix when it is built, then builds the Debian package and
# checks that it holds the same files and names its library dependencies.
# Usage: scripts/check-install.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
app_id=org.ondelle.Ondelle

failures=0
fail() { echo "check-install: FAIL: $*" >&2; failures=$((failures + 1)); }

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

expected=(
  bin/ondelle
  share/applications/$app_id.desktop
  share/metainfo/$app_id.metainfo.xml
  share/icons/hicolor/scalable/apps/ondelle.svg
  share/man/man1/ondelle.1
  share/doc/ondelle/copyright
)
for size in 16 24 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/ondelle.png")
done

# The command-line program is checked only where this tree builds it.
cli_built=$(find "$build" -path '*/_CPack_Packages' -prune -o -type f -name ondelle-cli -perm -u+x -print -quit)
if [[ -n "$cli_built" ]]; then
  expected+=(bin/ondelle-cli share/man/man1/ondelle-cli.1)
else
  echo "check-install: ondelle-cli is not built here; its checks are skipped"
fi

for f in "${expected[@]}"; do
  [[ -e "$prefix/$f" ]] || fail "missing $f"
done
[[ -x "$prefix/bin/ondelle" ]] || fail "bin/ondelle is not executable"

# Hints (such as naming two main categories, which we mean) are not faults.
if ! desktop_report=$(desktop-file-validate "$prefix/share/applications/$app_id.desktop" 2>&1) ||
  grep -q -E ': (error|warning): ' <<<"$desktop_report"; then
  fail "the desktop entry does not validate: $desktop_report"
fi
appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" >/dev/null ||
  fail "the AppStream metainfo does not validate"
for page in "$prefix"/share/man/man1/*.1; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null || echo "man failed")
  [[ -z "$warnings" ]] || fail "$(basename "$page"): $warnings"
done

if [[ -n "$cli_built" ]]; then
  version=$("$prefix/bin/ondelle-cli" --version) || fail "ondelle-cli --version failed from the prefix"
  echo "check-install: $prefix/bin/ondelle-cli --version: $version"
fi

# The package holds the same files under /usr and names the libraries it links.
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/ondelle_*.deb | head -n 1)
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for f in "${expected[@]}"; do
  grep -qx "./usr/$f" <<<"$contents" || fail "$(basename "$deb") lacks /usr/$f"
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libtiff6 qt6-qpa-plugins; do
  grep -q "$lib" <<<"$depends" || fail "$(basename "$deb") does not depend on $lib (Depends: $depends)"
done

if ((failures > 0)); then
  echo "check-install: $failures check(s) failed" >&2
  exit 1
fi
echo "check-install: install tree and $(basename "$deb") are complete"
