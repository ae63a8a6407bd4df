#!/usr/bin/env bash
# Set-up, build, start the demo store server in the background, then the cashier program from the
# till folder; the server stops when Zema exits.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh

root="$(pwd)"
till="$root/build/till"
data="$root/run/store"          # the demo store's data, outside git; delete it to start afresh
log="$root/run/store-server.log"
demo_user="kasir"
demo_password="kasir123"         # the demo cashier's login (README)
mkdir -p "$data"

# Without --port the server listens where the built programs look for it (ZEMA_SERVER_URL).
"$root/build/tools/store-server/zema-store-server" --data "$data" serve \
  --ca-out "$till/server-ca.pem" --demo-user "$demo_user" --demo-password "$demo_password" >"$log" 2>&1 &
server_pid=$!
stop_server() { kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; }
trap stop_server EXIT
trap 'exit 130' INT TERM

# The first start seeds the shop and makes the certificate: wait until the server listens.
for _ in $(seq 1 100); do
  if grep -q "listening on" "$log"; then break; fi
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "The store server did not start:" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.1
done
grep -q "listening on" "$log" || { echo "The store server is not answering (see $log)" >&2; exit 1; }
echo "Store server: $(grep -o 'https://[^ ]*' "$log" | head -1)  (login: $demo_user / $demo_password)"

cd "$till"
./Zema
