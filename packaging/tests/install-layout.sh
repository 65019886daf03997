#!/usr/bin/env bash
# Installs a build into a staged DESTDIR and checks that everything lands where the programs and
# systemd look for it:  install-layout.sh BUILD PREFIX BINDIR DATADIR PROGRAM...
set -euo pipefail
build=$1 prefix=$2 bindir=$3 datadir=$4
shift 4
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

DESTDIR=$stage cmake --install "$build" >"$stage.log" 2>&1 || { cat "$stage.log"; rm -f "$stage.log"; exit 1; }
rm -f "$stage.log"
root=$stage$prefix
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for program in "$@"; do
  [ -x "$root/$bindir/$program" ] ||
    fail "program $program is not installed: add install(TARGETS $program) beside its add_executable"
done

unit=$root/lib/systemd/system/halvoran.service
if [ -f "$unit" ]; then
  grep -qx "ExecStart=\"$prefix/$bindir/halvoran\" -service" "$unit" || fail "unit: ExecStart does not name $prefix/$bindir/halvoran"
  grep -qx 'DynamicUser=yes' "$unit" || fail "unit: not the packaged unit"
else
  fail "systemd unit missing: lib/systemd/system/halvoran.service"
fi

for size in 16 24 32 48 64 128 256; do
  [ -f "$root/$datadir/icons/hicolor/${size}x${size}/apps/halvoran.png" ] || fail "icon ${size}x${size} missing"
done
[ -f "$root/$datadir/icons/hicolor/scalable/apps/halvoran.svg" ] || fail "scalable icon missing"

# Manual pages (packaging/man/), completions and the client's AppStream description.
for program in "$@"; do
  [ -f "$root/$datadir/man/man1/$program.1" ] || [ -f "$root/$datadir/man/man8/$program.8" ] ||
    fail "manual page of $program not installed: write packaging/man/$program.1"
done
for program in hvtail hvdiagram hvdecode hvgeo; do
  [ -f "$root/$datadir/bash-completion/completions/$program" ] || fail "bash completion of $program missing"
done
[ -f "$root/$datadir/metainfo/org.example.halvoran.hvclient.metainfo.xml" ] || fail "AppStream metainfo missing"

# The client's installed data folder (geodata/ and its flags/), where it looks after the program's folder.
[ -d "$root/$datadir/hvclient/geodata/flags" ] || fail "data folder $datadir/hvclient/geodata/flags missing"

# Nothing outside the prefix.
outside=$(cd "$stage" && find . -type f ! -path ".$prefix/*" | head -5)
[ -z "$outside" ] || fail "files outside $prefix: $outside"

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "install layout: $# programs, unit, icons and data folders in place"
