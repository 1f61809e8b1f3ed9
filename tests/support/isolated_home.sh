#!/bin/sh
# Runs a test command in a home of its own: HOME and XDG_CONFIG_HOME in a
# fresh temporary folder, removed afterwards, so the test never reads or
# writes the person's ~/.config/orvane. The command's exit status is this
# script's.
#   isolated_home.sh COMMAND [ARGS]...
set -u
folder="$(mktemp -d "${TMPDIR:-/tmp}/orvane-home-XXXXXX")" || exit 1
trap 'rm -rf "$folder"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
mkdir "$folder/home" "$folder/config" || exit 1
HOME="$folder/home" XDG_CONFIG_HOME="$folder/config" "$@"
