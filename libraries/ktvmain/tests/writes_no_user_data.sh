#!/bin/sh
# Runs a test program with a home and data folder of its own and fails when
# it wrote anything into the data folder: a test keeps the logs and stores of
# the code it runs in its own temporary folders, not in the user's. (The home
# only keeps the caches of outside libraries away from the user's.)
# usage: writes_no_user_data.sh PROGRAM [ARGUMENTS...]
home=$(mktemp -d) || exit 1
mkdir "$home/home" "$home/data"
env -u APPDATA HOME="$home/home" XDG_DATA_HOME="$home/data" "$@" >/dev/null 2>&1
status=$?
written=$(cd "$home/data" && find . -mindepth 1)
rm -rf "$home"
if [ -n "$written" ]; then
  echo "written into the user's data folder:"
  echo "$written"
  exit 1
fi
exit $status
