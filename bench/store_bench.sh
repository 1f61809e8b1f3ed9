#!/usr/bin/env bash
# The station database's figures: orvane_bench_store on an SQLite file and on
# Debian's PostgreSQL server started for it in a temporary folder (its socket
# there, no TCP port; as the postgres user when run as root), both as they
# come: every commit synced to the disk. Prints the bench's lines.
#   bench/store_bench.sh BUILD_BIN_DIR [UNITS]
set -euo pipefail
bin="$1"
units="${2:-300}"
folder="$(mktemp -d /tmp/orvane-store-bench-XXXXXX)"
pg="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)"
as_postgres=()
if [ "$(id -u)" -eq 0 ]; then
  chown postgres "$folder"
  as_postgres=(runuser -u postgres --)
fi
cleanup() {
  [ -n "$pg" ] && [ -d "$folder/data" ] &&
    "${as_postgres[@]}" "$pg/pg_ctl" -D "$folder/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$folder"
}
trap cleanup EXIT

"$bin/orvane-cli" store init "sqlite:$folder/bench.db" >/dev/null
"$bin/orvane_bench_store" "sqlite:$folder/bench.db" "$units"

if [ -z "$pg" ]; then
  echo "no PostgreSQL server (scripts/deps installs it)" >&2
  exit 0
fi
"${as_postgres[@]}" "$pg/initdb" -D "$folder/data" --auth=trust -U postgres >/dev/null
"${as_postgres[@]}" "$pg/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w \
  -o "-k $folder -c listen_addresses=''" start >/dev/null
"${as_postgres[@]}" "$pg/createdb" -h "$folder" -U postgres bench
store="postgresql://postgres@/bench?host=$folder"
"$bin/orvane-cli" store init "$store" >/dev/null
"$bin/orvane_bench_store" "$store" "$units"
