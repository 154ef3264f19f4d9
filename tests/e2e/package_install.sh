#!/usr/bin/env bash
# The Debian package made from this build, unpacked into a scratch root: it holds every file in its
# place; an instance folder set up as the operator's guide says runs the installed daemon against
# the installed world server, and an installed avatar client sees the bot in the world; the
# logrotate snippet rotates the running bot's action log by renaming it; SIGTERM stops the bot;
# and an instance of the installed service template parses cleanly.
# Usage: package_install.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
for tool in cpack dpkg-deb; do
  command -v "$tool" >/dev/null || { echo "package_install: skipped, no $tool"; exit 0; }
done
source "$source_dir/tests/e2e/lib/world.bash"
world_require "$build/tolvane" "$build/worldsim/server/tolvane-worldsim" "$build/user/tolvane-user"
world_begin_daemon cpack.log server.log root/var/lib/tolvane/demo/log.txt

root=$tmp/root
inst=$root/var/lib/tolvane/demo
(cd "$build" && cpack -B "$tmp/package" >"$tmp/cpack.log" 2>&1) || fail "cpack failed"
deb=$(ls "$tmp"/package/tolvane_*.deb) || fail "cpack made no package"
dpkg-deb -x "$deb" "$root"

# Every file in its place; the programs run from their folder.
for path in usr/bin/tolvane usr/bin/tolvane-worldsim usr/bin/tolvane-user \
  usr/share/tolvane/english.xml usr/share/tolvane/demo-universe.json usr/share/tolvane/tolvane.xml \
  etc/tolvane/tolvane.xml etc/logrotate.d/tolvane lib/systemd/system/tolvane@.service \
  usr/share/man/man8/tolvane.8.gz usr/share/man/man1/tolvane-worldsim.1.gz \
  usr/share/man/man1/tolvane-user.1.gz usr/share/man/man5/tolvane.xml.5.gz \
  usr/share/doc/tolvane/copyright usr/share/doc/tolvane/changelog.gz \
  usr/share/bash-completion/completions/tolvane usr/share/bash-completion/completions/tolvane-user \
  usr/share/bash-completion/completions/tolvane-worldsim; do
  [ -f "$root/$path" ] || fail "the package has no /$path"
done
dpkg-deb -e "$deb" "$tmp/control"
while read -r conffile; do
  [ -f "$root$conffile" ] || fail "conffile $conffile is not in the package"
done <"$tmp/control/conffiles"
for script in postinst prerm postrm; do
  sh -n "$tmp/control/$script" || fail "$script does not parse"
done
grep -qx 'ExecStart=/usr/bin/tolvane' "$root/lib/systemd/system/tolvane@.service" ||
  fail "the unit does not start /usr/bin/tolvane"
# A real maintainer; the maintainer scripts leave systemctl's unit actions to deb-systemd-invoke.
grep -q '^Maintainer: .*@' "$tmp/control/control" && ! grep -q '@localhost' "$tmp/control/control" ||
  fail "no real maintainer: $(grep Maintainer "$tmp/control/control")"
! grep -qE 'systemctl (start|stop|restart|try-restart|enable)' "$tmp/control/postinst" "$tmp/control/prerm" \
  "$tmp/control/postrm" || fail "a maintainer script calls systemctl for a unit action"
# The sample settings name the installed reference, not a source file.
grep -q 'tolvane.xml(5)' "$root/usr/share/tolvane/tolvane.xml" && ! grep -q 'README' "$root/usr/share/tolvane/tolvane.xml" ||
  fail "the sample settings do not name tolvane.xml(5)"
for program in tolvane tolvane-worldsim tolvane-user; do
  "$root/usr/bin/$program" --version | grep -qx "$program (Tolvane Terrain Manager) [0-9.]*" ||
    fail "$program --version: $("$root/usr/bin/$program" --version 2>&1)"
  bash -c "source '$root/usr/share/bash-completion/completions/$program' && complete -p $program" >/dev/null ||
    fail "the completion of $program does not load"
done
# Lintian, where it is installed, finds no error.
if command -v lintian >/dev/null; then
  lintian --suppress-tags running-with-root-privileges "$deb" >"$tmp/lintian.txt" 2>&1 || true
  ! grep -q '^E:' "$tmp/lintian.txt" || fail "lintian: $(cat "$tmp/lintian.txt")"
fi

server=$root/usr/bin/tolvane-worldsim
world_server_start "$tmp/server.log" --universe "$root/usr/share/tolvane/demo-universe.json" --port 0

# The instance folder, as the guide sets it up (less the ownership: the test has no tolvane user).
install -d -m 750 "$inst"
sed "s|\(name=\"UniPort\">\)[0-9]*<|\1$port<|" "$root/etc/tolvane/tolvane.xml" >"$inst/tolvane.xml"
chmod 640 "$inst/tolvane.xml"
install -m 644 "$root/usr/share/tolvane/english.xml" "$inst/english.xml"

status=0
(cd "$inst" && timeout "$(world_time 20)" "${world_run[@]}" "$root/usr/bin/tolvane") >"$tmp/daemon.out" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the installed daemon ended with status $status: $(cat "$tmp/daemon.out")"
world_wait_until 10 "tolvane2.pid" grep -qx '[0-9][0-9]*' "$inst/tolvane2.pid"
daemon_pid=$(cat "$inst/tolvane2.pid")
world_runs "$daemon_pid" "$root/usr/bin/tolvane" ||
  fail "tolvane2.pid names process $daemon_pid, which is not the installed daemon"
if ! world_unchecked "the process title"; then
  title=$(tr '\0' '\n' <"/proc/$daemon_pid/cmdline" | head -n 1)
  [ "$title" = "tolvane2: demo" ] || fail "process title is '$title'"
fi

# visit NAME: an installed avatar client enters and leaves; the bot must be among those it sees.
visit() {
  printf 'wait 0.5\nquit\n' >"$tmp/visit.txt"
  timeout "$(world_time 20)" "${world_run[@]}" "$root/usr/bin/tolvane-user" --port "$port" --citizen 103 --password visitor-demo \
    --name "$1" --world demo --script "$tmp/visit.txt" >"$tmp/$1.log" 2>&1 ||
    fail "avatar $1 could not visit: $(cat "$tmp/$1.log")"
  grep -q '^avatar add [0-9]* \[Tolvane\] ' "$tmp/$1.log" || fail "$1 did not see the bot in the world"
}
visit First
world_wait_for "$inst/log.txt" 'Action .*First  *Leaves world$' 10

# Rotation renames the action log; the bot's next entry starts a new file.
if command -v logrotate >/dev/null; then
  sed -e "s|/var/lib/tolvane|$root/var/lib/tolvane|g" -e "s|^\([[:space:]]*su\) .*|\1 $(id -un) $(id -gn)|" \
    "$root/etc/logrotate.d/tolvane" >"$tmp/logrotate.conf"
  logrotate --force --state "$tmp/logrotate.state" "$tmp/logrotate.conf" >"$tmp/logrotate.out" 2>&1 ||
    fail "logrotate: $(cat "$tmp/logrotate.out")"
  [ ! -e "$inst/log.txt" ] && grep -q 'First  *Leaves world$' "$inst/log.txt.1" ||
    fail "the action log was not rotated by renaming"
  visit Second
  world_wait_for "$inst/log.txt" 'Action .*Second  *Leaves world$' 10
  ! grep -q First "$inst/log.txt" || fail "the new action log holds entries from before the rotation"
else
  echo "package_install: logrotate check skipped, no logrotate"
fi

kill -TERM "$daemon_pid"
world_wait_until 30 "the daemon to stop after SIGTERM" world_gone "$daemon_pid"
daemon_pid=

# An instance of the installed template, with its paths pointed into the scratch root.
if command -v systemd-analyze >/dev/null; then
  sed -e "s|/usr/bin/tolvane|$root/usr/bin/tolvane|" -e "s|/var/lib/tolvane|$root/var/lib/tolvane|g" \
    "$root/lib/systemd/system/tolvane@.service" >"$tmp/tolvane@.service"
  # It warns of an unknown or misspelt key but still succeeds: any output is a fault. Its
  # Documentation= page must be among the installed ones.
  MANPATH=$root/usr/share/man systemd-analyze verify "$tmp/tolvane@demo.service" >"$tmp/verify.txt" 2>&1 && [ ! -s "$tmp/verify.txt" ] ||
    fail "systemd-analyze verify: $(cat "$tmp/verify.txt")"
else
  echo "package_install: unit check skipped, no systemd-analyze"
fi
echo "package_install: ok"
