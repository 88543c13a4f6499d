#!/usr/bin/env bash
# Shows qel working, on a fresh Debian 12 machine by itself: installs what is missing, builds
# what is not built yet, starts the test ledger on a free loopback port and runs a short session
# beside it, printing each command before its output. Ends with status 0 when every command
# ended as expected.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/deps.sh
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
build_dir=${QEL_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja > /dev/null
cmake --build "$build_dir" --target qel qel_test_ledger
qel_bin="$root/$build_dir/qel_cli/qel"
ledger_bin="$root/$build_dir/tests/ledger/qel_test_ledger"

# The session runs in a scratch directory of its own, with its own HOME.
session=$(mktemp -d)
ledger_pid=
cleanup() {
  if [[ -n $ledger_pid ]]; then kill "$ledger_pid" 2> /dev/null || true; fi
  rm -rf "$session"
}
trap cleanup EXIT
mkdir -p "$session/home"
export HOME=$session/home
cd "$session"

# Observations end by themselves after three seconds, so that the observer below ends too.
"$ledger_bin" --port 0 --http-port 0 --stream-lifetime 3000 > ledger.out 2>&1 &
ledger_pid=$!
for _ in $(seq 100); do
  [[ $(wc -l < ledger.out) -ge 2 ]] && break
  sleep 0.1
done
address=$(sed -n 1p ledger.out)
# The HTTP face as --server takes it: "http://127.0.0.1:PORT/" without scheme and slash.
http_address=$(sed -n 2p ledger.out)
http_address=${http_address#http://}
http_address=${http_address%/}
if [[ -z $address || -z $http_address ]]; then
  echo "demo: the test ledger did not start" >&2
  exit 1
fi
echo "The test ledger listens on $address (gRPC) and $http_address (HTTP)."

failures=0
# An argument as it would be typed: quoted when the shell would read it otherwise.
typed() {
  if [[ $1 =~ ^[A-Za-z0-9_./:=@+-]+$ ]]; then printf ' %s' "$1"; else printf " '%s'" "$1"; fi
}

# Runs qel with the arguments after the expected status, printing the command first, then what
# it wrote on standard error as it comes and its standard output, which stays in $result.
run() {
  local want=$1
  shift
  printf '\n$ qel'
  for arg in "$@"; do typed "$arg"; done
  printf '\n'
  local status=0
  result=$("$qel_bin" "$@") || status=$?
  if [[ -n $result ]]; then echo "$result"; fi
  if [[ $status -ne 0 ]]; then echo "(exit status $status)"; fi
  if [[ $status -ne $want ]]; then
    echo "demo: expected exit status $want" >&2
    failures=$((failures + 1))
  fi
}

run 0 -V
run 0 --version
run 0 convert --help
run 0 convert account-chain '[1,2;3]'
run 0 convert to-account-chain 01800002000000000300000000000003
run 0 convert id --to uuid 01800002000000000300000000000003
run 0 convert id --to int-array AAECAw==
run 2 convert id --to bogus 00
run 1 --server "$address" --no-tls --context-id zz convert id 00
run 1 --server "$address" --no-tls get block-height

# Accounts and a transfer, signed with a key of the session's own.
openssl genpkey -algorithm ed25519 -outform DER -out key.der
ledger=(--server "$address" --no-tls --key-file key.der)

run 0 "${ledger[@]}" create account --code USD --decimals 2 --description "US dollar"
issuer=$result
run 0 "${ledger[@]}" create account --parent-account "$issuer" --name Alice
alice=$result
run 0 "${ledger[@]}" create account --parent-account "$issuer" --name Bob
bob=$result
run 0 "${ledger[@]}" create transfer --from-account "$issuer" --to-account "$alice" --amount 1000
run 0 "${ledger[@]}" create transfer -f "$alice" -t "$bob" -a 250 --memo "lunch"
lunch=$result
run 1 "${ledger[@]}" create transfer -f "$bob" -t "$alice" -a 999
# A rebalance to the balances the accounts already have moves nothing.
run 0 "${ledger[@]}" create transfer --rebalance -f "$alice" -t "$bob" -a 750
run 0 "${ledger[@]}" create transfer --rebalance -f "$bob" -t "$alice" -a 250
# A settlement lock on part of Alice's balance, released again.
run 0 "${ledger[@]}" create lock --lock-id lock-1 --cycle-id cycle-1 --account-id "$alice" -a 100
run 0 "${ledger[@]}" create release-lock --lock-id lock-1
run 1 "${ledger[@]}" create lock --lock-id 0xabc --cycle-id cycle-1 --account-id "$alice" -a 1
# The same ledger over HTTP: Bob pays Alice back, and the balances show it.
over_http=(--http --server "$http_address" --no-tls --key-file key.der)
run 0 "${over_http[@]}" create transfer -f "$bob" -t "$alice" -a 50 --memo "change"
run 0 "${over_http[@]}" create transfer --rebalance -f "$alice" -t "$bob" -a 800
run 0 "${over_http[@]}" create transfer --rebalance -f "$bob" -t "$alice" -a 200

# Reading back: Bob's account, the lunch transfer with its signer from the block explorer of the
# HTTP face, and where Bob sits in the account tree.
run 0 "${ledger[@]}" get account "$bob" -f json
run 0 "${over_http[@]}" get transfer "$lunch"
run 0 "${ledger[@]}" get block-height
run 0 show account "$bob" parent-id
run 0 show account "$bob" is-descendant-of "$issuer"

# Bob's transfers, followed from the lunch transfer on while a second qel moves more to him:
# the observer prints the lunch transfer and the new one as they reach it, and ends with the
# ledger's stream.
printf '\n$ qel'
for arg in "${ledger[@]}" observe transfers -i "$bob" --starting-from "$lunch" -f json; do
  typed "$arg"
done
printf ' &\n'
"$qel_bin" "${ledger[@]}" observe transfers -i "$bob" --starting-from "$lunch" -f json \
  > observed.json &
observer=$!
run 0 "${ledger[@]}" create transfer -f "$alice" -t "$bob" -a 40 --memo "coffee"
coffee=$result
observed=0
wait "$observer" || observed=$?
echo
echo "(the observer ended with status $observed and printed:)"
cat observed.json
if [[ $observed -ne 0 ]] || ! grep -q "\"tx_id\": $coffee," observed.json; then
  echo "demo: the observer did not see transfer $coffee" >&2
  failures=$((failures + 1))
fi

# An action on the ledger, and a contract proposal (its transfers are the three bytes "abc")
# endorsed locally, twice by the same key.
printf '\x0a\x03abc' > proposal.bin
run 0 "${ledger[@]}" invoke action --name ping --from "$alice" --payload hello
run 0 --key-file key.der endorse contract --path proposal.bin --output endorsed.bin
run 0 --key-file key.der endorse contract --path endorsed.bin --output endorsed.bin

# A role renamed in part and then deleted; an update that names no field sends nothing. Alice's
# account frozen with a holding limit, then thawed: one transaction per setting.
run 0 "${ledger[@]}" create role --name auditors --rule 'rule -c roles -p Read'
role=$result
run 0 "${ledger[@]}" update role-metadata "$role" --name reviewers --description "reads roles"
run 0 "${ledger[@]}" update role-metadata "$role"
run 0 "${ledger[@]}" get role "$role" -f json
run 0 "${ledger[@]}" update account "$alice" --freeze true --holding-limit 5000
run 0 "${ledger[@]}" update account "$alice" --freeze false
run 0 "${ledger[@]}" delete role "$role"
run 1 "${ledger[@]}" update role-metadata "$role" --name gone

echo
if ((failures > 0)); then
  echo "demo: $failures command(s) did not end as expected" >&2
  exit 1
fi
echo "demo: every command ended as expected."
