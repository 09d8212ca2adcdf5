#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The scripts' package check as a user without root meets it: with sudo it
# asks sudo to install what is missing; without sudo it names every missing
# package and locale in one message with the one command that installs them
# all, and exits 1, without ever calling a sudo that is not there. Commands
# are stubs on a PATH of their own; nothing is installed. Run as root, it
# also checks the same as a real user without root (nobody).
#   tst_ensurepackages.sh SOURCE_DIR
set -uo pipefail
source_dir="$1"
stubs="$(mktemp -d)"
trap 'rm -rf "$stubs"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Not root; "bar" is installed, every other package is not; only the C
# locales are generated.
printf '#!/bin/sh\necho 1000\n' >"$stubs/id"
cat >"$stubs/dpkg-query" <<'STUB'
#!/bin/sh
for last; do :; done
[ "$last" = bar ] && printf 'install ok installed'
exit 0
STUB
printf '#!/bin/sh\nprintf "C\\nC.utf8\\nPOSIX\\n"\n' >"$stubs/locale"
for tool in grep dirname; do
  ln -s "$(command -v $tool)" "$stubs/$tool"
done
chmod +x "$stubs/id" "$stubs/dpkg-query" "$stubs/locale"

run() {
  PATH="$stubs" "$BASH" -c ". '$source_dir/scripts/ensure-packages.sh'; ensure_packages $*; echo returned" \
    >"$stubs/out" 2>"$stubs/err"
}

# Without sudo.
run foo bar baz
status=$?
[ "$status" -eq 1 ] || fail "exit status $status, expected 1"
grep -q returned "$stubs/out" && fail "the script went on"
grep -qx "Missing packages: foo baz" "$stubs/err" || fail "no list of missing packages: $(cat "$stubs/err")"
grep -qx "  su -c 'apt-get update && apt-get install --no-install-recommends foo baz'" "$stubs/err" ||
  fail "no command to install them: $(cat "$stubs/err")"
grep -q "command not found" "$stubs/err" && fail "a shell error: $(cat "$stubs/err")"

# Without sudo, packages and locales missing: one message names them all,
# with one command for both.
run foo bar --locales de_DE.UTF-8 sv_SE.UTF-8
status=$?
[ "$status" -eq 1 ] || fail "locales: exit status $status, expected 1"
grep -q returned "$stubs/out" && fail "locales: the script went on"
[ "$(cat "$stubs/err")" = "Missing packages: foo
Missing locales: de_DE.UTF-8 sv_SE.UTF-8
Install them as root, then run this again:
  su -c 'apt-get update && apt-get install --no-install-recommends foo && localedef -i de_DE -f UTF-8 de_DE.UTF-8 && localedef -i sv_SE -f UTF-8 sv_SE.UTF-8'" ] ||
  fail "locales: $(cat "$stubs/err")"

# Only the locales missing: no apt-get in the command.
run bar --locales de_DE.UTF-8
grep -qx "  su -c 'localedef -i de_DE -f UTF-8 de_DE.UTF-8'" "$stubs/err" ||
  fail "locales only: $(cat "$stubs/err")"

# The whole of "scripts/test.sh" on a machine with nothing: the first message
# names everything the run needs, and nothing after it runs.
(cd "$stubs" && PATH="$stubs" "$BASH" "$source_dir/scripts/test.sh" >"$stubs/out" 2>"$stubs/err")
status=$?
[ "$status" -eq 1 ] || fail "test.sh: exit status $status, expected 1: $(cat "$stubs/err")"
grep -q "command not found" "$stubs/err" && fail "test.sh: a shell error: $(cat "$stubs/err")"
needed=$(PATH="$stubs" "$BASH" -c ". '$source_dir/scripts/ensure-packages.sh'
  echo \${build_packages[*]} \${test_packages[*]} \${locale_packages[*]}")
for p in $needed; do
  grep -q "^Missing packages:.* $p\( \|$\)\|^Missing packages: $p\( \|$\)" "$stubs/err" ||
    fail "test.sh does not name $p: $(cat "$stubs/err")"
done
grep -qx "Missing locales: de_DE.UTF-8 sv_SE.UTF-8" "$stubs/err" ||
  fail "test.sh does not name the locales: $(cat "$stubs/err")"
[ "$(grep -c "su -c" "$stubs/err")" -eq 1 ] || fail "test.sh: not one command: $(cat "$stubs/err")"
[ -s "$stubs/out" ] && fail "test.sh went on: $(cat "$stubs/out")"

# "scripts/run.sh", the other first step, sends nobody round twice: its one
# message is the one of test.sh.
cp "$stubs/err" "$stubs/test.err"
ln -s "$BASH" "$stubs/bash"
(cd "$stubs" && PATH="$stubs" "$BASH" "$source_dir/scripts/run.sh" >"$stubs/out" 2>"$stubs/err")
status=$?
[ "$status" -eq 1 ] || fail "run.sh: exit status $status, expected 1: $(cat "$stubs/err")"
cmp -s "$stubs/err" "$stubs/test.err" ||
  fail "run.sh says otherwise than test.sh: $(cat "$stubs/err")"
rm "$stubs/bash"

# With sudo: it installs through sudo, only what is missing, and generates
# the missing locales through it.
# The stub leaves the caller's environment behind, as sudo does; apt-get
# notes the frontend it was given.
env_tool="$(command -v env)"
cat >"$stubs/sudo" <<STUB
#!/bin/sh
echo "sudo \$*" >>"$stubs/sudo.log"
exec "$env_tool" -i PATH="\$PATH" "\$@"
STUB
cat >"$stubs/apt-get" <<STUB
#!/bin/sh
echo "apt-get \$* (\${DEBIAN_FRONTEND:-no frontend})" >>"$stubs/apt.log"
STUB
printf '#!/bin/sh\n' >"$stubs/localedef"
ln -s "$env_tool" "$stubs/env"
chmod +x "$stubs/sudo" "$stubs/apt-get" "$stubs/localedef"
run foo bar baz --locales de_DE.UTF-8
status=$?
[ "$status" -eq 0 ] || fail "with sudo: exit status $status: $(cat "$stubs/err")"
grep -q "^sudo .*apt-get install -y -qq --no-install-recommends foo baz$" "$stubs/sudo.log" ||
  fail "with sudo: $(cat "$stubs/sudo.log")"
grep -qx "apt-get install -y -qq --no-install-recommends foo baz (noninteractive)" "$stubs/apt.log" ||
  fail "with sudo, the frontend: $(cat "$stubs/apt.log")"
grep -qx "sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8" "$stubs/sudo.log" ||
  fail "with sudo, locales: $(cat "$stubs/sudo.log")"
rm "$stubs/sudo" "$stubs/apt-get" "$stubs/localedef" "$stubs/env"

# A real user without root and without sudo on the path: the system's own
# id, dpkg-query and locale answer.
if [ "$(id -u)" -eq 0 ] && command -v runuser >/dev/null; then
  real="$stubs/real"
  mkdir "$real"
  for tool in id dpkg-query locale grep dirname; do
    ln -s "$(command -v $tool)" "$real/$tool"
  done
  cp "$source_dir/scripts/ensure-packages.sh" "$stubs/"
  chmod 755 "$stubs" "$real"
  chmod 644 "$stubs/ensure-packages.sh"
  runuser -u nobody -- env -i PATH="$real" "$BASH" -c \
    ". '$stubs/ensure-packages.sh'; ensure_packages bash qev-no-such-package --locales xx_XX.UTF-8; echo returned" \
    >"$stubs/out" 2>"$stubs/err"
  status=$?
  [ "$status" -eq 1 ] || fail "as nobody: exit status $status: $(cat "$stubs/err")"
  [ "$(cat "$stubs/err")" = "Missing packages: qev-no-such-package
Missing locales: xx_XX.UTF-8
Install them as root, then run this again:
  su -c 'apt-get update && apt-get install --no-install-recommends qev-no-such-package && localedef -i xx_XX -f UTF-8 xx_XX.UTF-8'" ] ||
    fail "as nobody: $(cat "$stubs/err")"
fi
echo PASS
