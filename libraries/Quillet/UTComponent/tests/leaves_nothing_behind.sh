#!/bin/sh
# Runs a test program on a /tmp of its own (a private mount namespace, which
# needs root as CI runs) and fails when anything is left there afterwards:
# its temporary folders, or lock files in the user's lock folder, which the
# real sessions of this user share. A program below /tmp (a clone made
# there) is brought back at its path through a bind of the old /tmp on /mnt;
# that folder is not counted.
# usage: leaves_nothing_behind.sh PROGRAM [ARGUMENTS...]
if [ "$(id -u)" != 0 ]; then
  echo "needs root to give the test program a /tmp of its own (as CI runs)" >&2
  exit 1
fi
exec /usr/bin/unshare --mount /bin/sh -c '
  mount --bind /tmp /mnt && mount -t tmpfs -o size=64m,mode=1777 tmpfs /tmp || exit 1
  kept=
  case $1 in
    /tmp/*) kept=${1#/tmp/}; kept=${kept%%/*}
            mkdir "/tmp/$kept" && mount --bind "/mnt/$kept" "/tmp/$kept" || exit 1 ;;
  esac
  unset XDG_RUNTIME_DIR
  export TMPDIR=/tmp
  "$@" >/dev/null 2>&1
  status=$?
  left=$(ls -A /tmp | grep -v -x -F "${kept:-/}")
  if [ -n "$left" ]; then echo "left in /tmp: $left"; exit 1; fi
  exit $status
' sh "$@"
