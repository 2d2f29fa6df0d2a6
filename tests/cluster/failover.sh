#!/usr/bin/env bash
# The small cluster under light load: two servers behind the balancer, a primary and a
# synchronous standby. The primary's host dies during a row of wins and withdrawals; the standby
# takes over, the servers reconnect, and afterwards no acknowledged credit is missing, none is
# credited twice, every balance equals its ledger and every payout agrees with the payment
# service's record; then the cluster serves without errors. Needs root (network namespaces):
# skipped (77) otherwise, unless CHESSPUZZLE_REQUIRE_CLUSTER is set.
#   tests/cluster/failover.sh BUILD_DIR
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "${1:?usage: failover.sh BUILD_DIR}" && pwd)"
cluster="$root/scripts/cluster"

skip() {
  if [[ -n "${CHESSPUZZLE_REQUIRE_CLUSTER:-}" ]]; then echo "FAILED: $*"; exit 1; fi
  echo "skipped: $*"; exit 77
}
[[ $(id -u) -eq 0 ]] || skip "the cluster needs root"
for tool in etcd patroni haproxy nft; do command -v "$tool" >/dev/null || skip "$tool is not installed"; done
ip netns add "cp-probe-$$" 2>/dev/null || skip "network namespaces cannot be made here"
ip netns del "cp-probe-$$"

dir="$(mktemp -d "${TMPDIR:-/tmp}/chesspuzzle-cluster.XXXXXX")"
trap '"$cluster" down "$dir" >/dev/null 2>&1; rm -rf "$dir"' EXIT
fail() {
  echo "FAILED: $*"
  for log in "$dir"/*/*.log; do echo "---- $log"; tail -n 15 "$log"; done
  exit 1
}

"$cluster" up "$dir" --servers 2 --standbys 1 --build "$build" --db-cores 1 --server-cores 1 --load-cores 1 \
  --server-threads 24 --store-connections 8 || fail "the cluster did not start"
eval "$("$cluster" env "$dir")"
loadgen="$build/server/chesspuzzle-loadgen"
first="$("$cluster" primary "$dir")" || fail "no primary"

# Wins on 8 connections and 2 players withdrawing in a loop; the primary's host is killed 4 s in.
"$cluster" exec "$dir" load "$loadgen" --targets "$LB" --rows add --rounds 1 --connections 8 --seconds 16 \
  --requests 10000000 --withdrawers 2 --payout-provider "$PAY" \
  --at 4 --do "$cluster kill $dir $first" || fail "the load during the failover found a fault"

now="$("$cluster" primary "$dir")" || fail "no primary after the failover"
[[ "$now" != "$first" ]] || fail "the primary did not change"
echo "primary: $first, then $now"

# The money afterwards: balances against ledgers, payouts against what the service paid.
"$cluster" exec "$dir" load "$build/server/chesspuzzle-server" audit --store "$STORE" --payout-record "$PAY_RECORD" ||
  fail "the audit found a fault"

# And the cluster serves again, without errors, on the new primary alone.
"$cluster" exec "$dir" load "$loadgen" --targets "$LB" --rows get,add --rounds 1 --connections 4 --seconds 5 \
  --requests 800 || fail "the cluster did not serve after the failover"
echo "cluster failover: 1 passed, 0 failed"
