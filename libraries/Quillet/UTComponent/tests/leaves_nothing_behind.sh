#!/bin/sh
# Runs a test program on a /tmp of its own (a private mount namespace, which
# needs root as CI runs) and fails when anything is left there afterwards:
# its temporary folders, or lock files in the user's lock folder, which the
# real sessions of this user share.
# usage: leaves_nothing_behind.sh PROGRAM [ARGUMENTS...]
if [ "$(id -u)" != 0 ]; then
  echo "needs root to give the test program a /tmp of its own (as CI runs)" >&2
  exit 1
fi
exec /usr/bin/unshare --mount /bin/sh -c '
  mount -t tmpfs -o size=64m,mode=1777 tmpfs /tmp || exit 1
  unset XDG_RUNTIME_DIR
  export TMPDIR=/tmp
  "$@" >/dev/null 2>&1
  status=$?
  left=$(ls -A /tmp)
  if [ -n "$left" ]; then echo "left in /tmp:"; ls -lAR /tmp; exit 1; fi
  exit $status
' sh "$@"
