#!/bin/sh
# Starts the cashier program Zema on this machine's till folder. The programs live in
# /usr/lib/zema; the till folder /var/lib/zema (ZEMA.ini, data.db, master.db) belongs to the
# group zema, so only the shop's cashier accounts can read the token and the sales.
till=/var/lib/zema
if ! cd "$till" 2>/dev/null; then
    # Started from the menu nobody reads this: Zema itself shows it in its "ZEMA" box.
    echo "zema: folder $till tidak dapat dibuka; akun ini harus anggota grup zema (masuk ulang setelah ditambahkan)" >&2
    cd / || exit 1
fi
# The receipts' spool files go to this account's own runtime folder, not the shared /tmp where
# the last cashier's files would be in the way.
if [ -n "${XDG_RUNTIME_DIR:-}" ] && [ -d "$XDG_RUNTIME_DIR" ] && [ -w "$XDG_RUNTIME_DIR" ]; then
    TMPDIR="$XDG_RUNTIME_DIR"
    export TMPDIR
fi
ZEMA_TILL_FOLDER="$till"
export ZEMA_TILL_FOLDER
exec /usr/lib/zema/Zema "$@"
