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

# The port the built programs look for (ZEMA_SERVER_URL). The server shares a port with any
# listener of the same account (SO_REUSEPORT), so a store server left running would silently take
# half of Zema's connections: refuse to start beside one.
url="$(sed -n 's/^ZEMA_SERVER_URL:STRING=//p' "$root/build/CMakeCache.txt")"
port=443
if [[ "$url" =~ ^[a-z]+://[^/:]+:([0-9]+) ]]; then port="${BASH_REMATCH[1]}"; fi
listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
if listening "$port"; then
  echo "Port $port is in use already (another store server?): stop it first (ss -ltnp | grep :$port)" >&2
  exit 1
fi

# Emptied here, before the server starts: the server's own redirection takes effect only once
# its process runs, and a check made before that would read the previous run's "listening on".
: >"$log"
# The password goes in on standard input: a command line is readable by every local user.
printf '%s\n' "$demo_password" | "$root/build/tools/store-server/zema-store-server" --data "$data" serve \
  --port "$port" --ca-out "$till/server-ca.pem" --demo-user "$demo_user" --demo-password-file - >>"$log" 2>&1 &
server_pid=$!
stop_server() { kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; }
trap stop_server EXIT
trap 'exit 130' INT TERM

# Ready once this server has said it listens and its port takes a connection. The first start
# seeds the shop and makes the certificate; a busy disk can make that slow, so wait as long as
# the server is alive, up to two minutes.
ready=0
for _ in $(seq 1 1200); do
  if grep -q "^listening on " "$log" && listening "$port"; then ready=1; break; fi
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "The store server did not start:" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.1
done
[ "$ready" = 1 ] || { echo "The store server is not answering (see $log)" >&2; exit 1; }
echo "Store server: $(grep -o 'https://[^ ]*' "$log" | head -1)  (login: $demo_user / $demo_password)"

cd "$till"
./Zema
