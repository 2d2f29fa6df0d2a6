#!/usr/bin/env bash
# The cluster's benchmarks (not a test: it prints figures; root, a quiet machine of 15 cores):
#   tests/cluster/bench.sh BUILD_DIR [SCENARIO...]
# Scenarios: own-host (one server beside a bare handler on its cores, PostgreSQL on hosts of its
# own), scale (1, 2 and 4 servers behind the balancer on add), failover (the primary's host
# SIGKILLed during the add row), partition (the primary cut off from its standby and etcd
# during the add row), server-kill (one server SIGKILLed behind the balancer). Each prints the
# load generator's rows, the CPU each host used, and the audit.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "${1:?usage: bench.sh BUILD_DIR [SCENARIO...]}" && pwd)"
shift
scenarios=("$@")
[[ ${#scenarios[@]} -gt 0 ]] || scenarios=(own-host scale failover partition server-kill)
cluster="$root/scripts/cluster"
loadgen="$build/server/chesspuzzle-loadgen"
dir=""
trap '[[ -z "$dir" ]] || "$cluster" down "$dir" >/dev/null 2>&1' EXIT

up() {
  dir="$(mktemp -d "${TMPDIR:-/tmp}/chesspuzzle-bench.XXXXXX")"
  # Ahead of other work on a shared machine (a dedicated one has none).
  "$cluster" up "$dir" --build "$build" --nice "${BENCH_NICE:--10}" "$@" || exit 1
  echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  eval "$("$cluster" env "$dir")"
}
down() {
  "$cluster" down "$dir"
  rm -rf "$dir"
  dir=""
}
load() { "$cluster" exec "$dir" load "$loadgen" "$@" 2>&1 | grep -v '^wallet request'; }
# CPU seconds per host while `cmd` runs, as a share of the host's cores.
with_cpu() {
  local before after start=$SECONDS
  before="$("$cluster" cpu "$dir")"
  "$@"
  after="$("$cluster" cpu "$dir")"
  local wall=$((SECONDS - start))
  echo "CPU used per host (share of its cores over ${wall}s):"
  while read -r host used; do
    local was cores
    was="$(awk -v h="$host" '$1 == h { print $2 }' <<<"$before")"
    cores="$("$cluster" status "$dir" | awk -v h="$host" '$1 == h { n = split($4, c, ","); print n }')"
    awk -v h="$host" -v a="$used" -v b="${was:-0}" -v w="$wall" -v c="${cores:-1}" \
      'BEGIN { if (w > 0) printf "  %-6s %5.0f%% of %d core(s)\n", h, 100 * (a - b) / (w * c), c }'
  done <<<"$after"
}
# What each server counted: store retries and commit look-ups.
retries() {
  for server in $SERVERS; do
    local host
    host="$("$cluster" status "$dir" | awk -v a="${server%:*}" '$2 == a { print $1 }')"
    "$cluster" exec "$dir" "$host" /usr/bin/python3 -c 'import sys,urllib.request; print(urllib.request.urlopen(sys.argv[1], timeout=5).read().decode())' \
      "http://$server/metrics" 2>/dev/null | grep -E '^chesspuzzle_store_(retries|commit_checks)_total' | sed "s/^/  $host: /"
  done
}
audit() { "$cluster" exec "$dir" load "$build/server/chesspuzzle-server" audit --store "$STORE" --payout-record "$PAY_RECORD"; }

for scenario in "${scenarios[@]}"; do
  echo "==== $scenario"
  case "$scenario" in
    own-host)
      # PostgreSQL on 4 cores (its standby on 2), the server on 4, the load on 3.
      up --servers 1 --db-cores 4 --server-cores 4 --load-cores 3
      app="$("$cluster" addr "$dir" app1)"
      "$cluster" exec "$dir" app1 "$loadgen" --serve-bare "$app:8090" --threads 72 >/dev/null 2>&1 &
      bare=$!
      sleep 1
      with_cpu load --targets "$app:8080" --bare "$app:8090" --connections 64 --rounds 3 --seconds 10
      kill "$bare"
      wait "$bare" 2>/dev/null
      down
      ;;
    scale)
      for n in 1 2 4; do
        echo "---- $n server(s) behind the balancer"
        up --servers "$n" --db-cores 4 --server-cores 2 --lb-cores 2 --load-cores 3
        with_cpu load --targets "$LB" --rows add --connections 64 --rounds 3 --seconds 8
        retries
        down
      done
      ;;
    failover | partition)
      up --servers 2 --db-cores 3 --server-cores 2 --load-cores 2
      primary="$("$cluster" primary "$dir")"
      if [[ $scenario == failover ]]; then
        event="$cluster kill $dir $primary"
      else
        others=()
        for h in $PG_HOSTS dcs; do [[ $h != "$primary" ]] && others+=("$h"); done
        event="$cluster partition $dir $primary ${others[*]}"
      fi
      load --targets "$LB" --rows add --rounds 1 --connections 64 --seconds 30 --requests 10000000 \
        --withdrawers 8 --payout-provider "$PAY" --at 8 --do "$event"
      echo "primary: $primary, then $("$cluster" primary "$dir" || echo none)"
      [[ $scenario == partition ]] && "$cluster" heal "$dir"
      retries
      # Payouts cut off mid-way are settled by the recovery pass; the audit reports them.
      audit
      down
      ;;
    server-kill)
      up --servers 2 --db-cores 3 --server-cores 2 --load-cores 2
      load --targets "$LB" --rows add --rounds 1 --connections 64 --seconds 20 --requests 10000000 \
        --at 6 --do "$cluster kill $dir app1"
      retries
      audit
      down
      ;;
    *) echo "unknown scenario $scenario" >&2; exit 2 ;;
  esac
done
