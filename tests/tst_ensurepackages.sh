#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The scripts' package check as a user without root meets it: with sudo it
# asks sudo to install what is missing; without sudo it names the missing
# packages and the one command that installs them, and exits 1. Commands are
# stubs on a PATH of their own; nothing is installed.
#   tst_ensurepackages.sh SOURCE_DIR
set -uo pipefail
source_dir="$1"
stubs="$(mktemp -d)"
trap 'rm -rf "$stubs"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Not root; "bar" is installed, "foo" and "baz" are not.
printf '#!/bin/sh\necho 1000\n' >"$stubs/id"
cat >"$stubs/dpkg-query" <<'STUB'
#!/bin/sh
for last; do :; done
[ "$last" = bar ] && printf 'install ok installed'
exit 0
STUB
ln -s "$(command -v grep)" "$stubs/grep"
chmod +x "$stubs/id" "$stubs/dpkg-query"

run() {
  PATH="$stubs" "$BASH" -c ". '$source_dir/scripts/ensure-packages.sh'; ensure_packages foo bar baz; echo returned" \
    >"$stubs/out" 2>"$stubs/err"
}

# Without sudo.
run
status=$?
[ "$status" -eq 1 ] || fail "exit status $status, expected 1"
grep -q returned "$stubs/out" && fail "the script went on"
grep -qx "Missing packages: foo baz" "$stubs/err" || fail "no list of missing packages: $(cat "$stubs/err")"
grep -qx "  su -c 'apt-get install --no-install-recommends foo baz'" "$stubs/err" ||
  fail "no command to install them: $(cat "$stubs/err")"
grep -q "command not found" "$stubs/err" && fail "a shell error: $(cat "$stubs/err")"

# With sudo: it installs through sudo, only what is missing.
printf '#!/bin/sh\necho "sudo $*" >>"%s/sudo.log"\n' "$stubs" >"$stubs/sudo"
chmod +x "$stubs/sudo"
run
status=$?
[ "$status" -eq 0 ] || fail "with sudo: exit status $status: $(cat "$stubs/err")"
grep -q "sudo apt-get install -y -qq --no-install-recommends foo baz" "$stubs/sudo.log" ||
  fail "with sudo: $(cat "$stubs/sudo.log")"
echo PASS
