#!/usr/bin/env bash
# Usage: check_package.sh BUILD_DIR SERVER_URL
# Builds both packages with CPack into a temporary folder, unpacks them with dpkg-deb and checks
# them. Prints "N passed, N failed" and exits non-zero on any failure.
set -uo pipefail
build=$1
server_url=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
ok() { passed=$((passed + 1)); }
bad() { failed=$((failed + 1)); echo "FAIL: $*"; }
check() { # description, command...
    local what=$1
    shift
    if "$@" >"$work/last.log" 2>&1; then ok; else bad "$what"; sed 's/^/    /' "$work/last.log" | head -40; fi
}
need() {
    if ! command -v "$1" >/dev/null 2>&1; then
        bad "$1 is not installed (scripts/setup.sh installs it)"
        return 1
    fi
}

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "0 passed, 1 failed"
    exit 1
fi
till_deb=$(ls "$work"/out/zema_*.deb 2>/dev/null | head -1)
server_deb=$(ls "$work"/out/zema-store-server_*.deb 2>/dev/null | head -1)
if [ -z "$till_deb" ] || [ -z "$server_deb" ]; then
    ls -l "$work/out"
    echo "0 passed, 1 failed"
    exit 1
fi

for deb in "$till_deb" "$server_deb"; do
    name=$(dpkg-deb -f "$deb" Package)
    dpkg-deb -x "$deb" "$work/root-$name"
    dpkg-deb -e "$deb" "$work/control-$name"
    dpkg-deb -c "$deb" >"$work/list-$name"
done
till=$work/root-zema
server=$work/root-zema-store-server
ctl=$work/control-zema
sctl=$work/control-zema-store-server

mode() { stat -c %a "$1"; }
is_mode() { [ "$(mode "$1")" = "$2" ] || { echo "$1: mode $(mode "$1"), wanted $2"; return 1; }; }
elf_stripped() { file -L "$1" | grep -q 'ELF.*stripped' && ! file -L "$1" | grep -q 'not stripped'; }
only_root_owned() { ! awk '{print $2}' "$1" | grep -v '^root/root$'; }

# The till package: both programs and the template side by side, the launcher, the menu.
check "Zema in /usr/lib/zema, 0755" is_mode "$till/usr/lib/zema/Zema" 755
check "VerkoIDServices in /usr/lib/zema, 0755" is_mode "$till/usr/lib/zema/VerkoIDServices" 755
check "programs stripped" elf_stripped "$till/usr/lib/zema/Zema"
check "template database.db, 0644" is_mode "$till/usr/lib/zema/database.db" 644
check "template holds the nine tables" bash -c "[ \"\$(sqlite3 '$till/usr/lib/zema/database.db' \"SELECT count(*) FROM sqlite_master WHERE type='table' AND name LIKE 'table_%'\")\" = 9 ]"
check "template holds no sale" bash -c "[ \"\$(sqlite3 '$till/usr/lib/zema/database.db' 'SELECT count(*) FROM table_transaction')\" = 0 ]"
check "launcher /usr/bin/zema, 0755" is_mode "$till/usr/bin/zema" 755
check "launcher is valid sh" sh -n "$till/usr/bin/zema"
check "launcher names the till folder and runs the packaged program" \
    bash -c "grep -q '^till=/var/lib/zema$' '$till/usr/bin/zema' && grep -q 'ZEMA_TILL_FOLDER=\"\$till\"' '$till/usr/bin/zema' && grep -q '^exec /usr/lib/zema/Zema ' '$till/usr/bin/zema'"
# Qt keeps the literal as UTF-16.
check "built-in server address is the build's ZEMA_SERVER_URL" \
    bash -c "strings -el '$till/usr/lib/zema/Zema' | grep -qxF '$server_url'"
check "desktop entry" test -f "$till/usr/share/applications/id.zema.Zema.desktop"
check "desktop entry starts the launcher" grep -qx 'Exec=zema' "$till/usr/share/applications/id.zema.Zema.desktop"
check "SVG icon" bash -c "grep -q '<svg' '$till/usr/share/icons/hicolor/scalable/apps/id.zema.Zema.svg'"
check "AppStream metadata" test -f "$till/usr/share/metainfo/id.zema.Zema.metainfo.xml"
check "copyright" test -f "$till/usr/share/doc/zema/copyright"
# The instructions a shop needs on the till itself, and the manual pages.
check "till README.Debian: cashiers, server-ca.pem, wiping" \
    bash -c "grep -q 'adduser siti zema' '$till/usr/share/doc/zema/README.Debian' && grep -q '/var/lib/zema/server-ca.pem' '$till/usr/share/doc/zema/README.Debian' && grep -q 'rm -rf /var/lib/zema' '$till/usr/share/doc/zema/README.Debian'"
for page in "$till/usr/share/man/man1/zema.1.gz" "$server/usr/share/man/man1/zema-store-server.1.gz"; do
    check "manual page $(basename "$page")" test -f "$page"
    check "$(basename "$page") renders without warnings" \
        bash -c "out=\$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l '$page' 2>&1 >/dev/null); [ -z \"\$out\" ] || { echo \"\$out\"; false; }"
done
# Started from the menu by an account outside the group, the launcher goes on to Zema, which
# shows why in its "ZEMA" box (a message on standard error is read by nobody).
check "launcher goes on to Zema when the till folder is closed to the account" \
    bash -c "grep -q '^    cd / || exit 1$' '$till/usr/bin/zema'"
# The till folder is made by postinst, never shipped: removing the package cannot take the data.
check "no shop data shipped" bash -c "! grep -q 'var/lib' '$work/list-zema'"
check "files owned by root" only_root_owned "$work/list-zema"
check "depends on adduser" bash -c "dpkg-deb -f '$till_deb' Depends | grep -q adduser"
check "depends on Qt found by shlibdeps" bash -c "dpkg-deb -f '$till_deb' Depends | grep -q libqt6widgets6"
check "postinst 0755" is_mode "$ctl/postinst" 755
check "postrm 0755" is_mode "$ctl/postrm" 755

# The maintainer scripts, run against a stand-in root: group and owner commands are recorded,
# paths moved under the work folder.
fake=$work/fake
mkdir -p "$fake/bin" "$fake/usr/lib/zema"
for cmd in getent addgroup chown; do
    printf '#!/bin/sh\necho "%s $*" >> "%s/calls"\n[ "%s" != getent ]\n' "$cmd" "$fake" "$cmd" >"$fake/bin/$cmd"
    chmod +x "$fake/bin/$cmd"
done
sed "s#/var/lib/zema#$fake/var/lib/zema#g; s#/usr/lib/zema#$fake/usr/lib/zema#g" "$ctl/postinst" >"$fake/postinst"
sed "s#/var/lib/zema#$fake/var/lib/zema#g" "$ctl/postrm" >"$fake/postrm"
run_script() { PATH="$fake/bin:$PATH" sh "$fake/$1" "$2"; }
check "postinst configure runs" run_script postinst configure
check "postinst creates the group zema" grep -qx 'addgroup --system --quiet zema' "$fake/calls"
check "till folder owned by root:zema" grep -qx "chown root:zema $fake/var/lib/zema" "$fake/calls"
check "till folder 2770 (set-group-ID, nothing for others)" is_mode "$fake/var/lib/zema" 2770
check "template linked into the till folder" bash -c "[ \"\$(readlink '$fake/var/lib/zema/database.db')\" = '$fake/usr/lib/zema/database.db' ]"
touch "$fake/var/lib/zema/data.db" "$fake/var/lib/zema/master.db" "$fake/var/lib/zema/ZEMA.ini"
chmod 0600 "$fake/var/lib/zema/ZEMA.ini"
check "postinst again (upgrade) runs" run_script postinst configure
check "upgrade keeps the shop's files" test -f "$fake/var/lib/zema/master.db" -a -f "$fake/var/lib/zema/data.db" -a -f "$fake/var/lib/zema/ZEMA.ini"
check "upgrade keeps ZEMA.ini's mode" is_mode "$fake/var/lib/zema/ZEMA.ini" 600
check "postrm remove runs" run_script postrm remove
check "remove keeps the till folder" test -f "$fake/var/lib/zema/master.db" -a -L "$fake/var/lib/zema/database.db"
check "postrm purge runs without a question" bash -c "PATH='$fake/bin:$PATH' sh '$fake/postrm' purge </dev/null"
check "purge keeps the shop's data" test -f "$fake/var/lib/zema/master.db" -a -f "$fake/var/lib/zema/data.db" -a -f "$fake/var/lib/zema/ZEMA.ini"
check "purge removes the template link" test ! -e "$fake/var/lib/zema/database.db" -a ! -L "$fake/var/lib/zema/database.db"
check "maintainer scripts ask nothing" bash -c "! grep -qE 'debconf|db_input|read ' '$ctl/postinst' '$ctl/postrm'"

# The server package: program, unit not enabled.
check "zema-store-server in /usr/bin, 0755" is_mode "$server/usr/bin/zema-store-server" 755
check "systemd unit" test -f "$server/lib/systemd/system/zema-store-server.service"
check "unit can be enabled" grep -qx 'WantedBy=multi-user.target' "$server/lib/systemd/system/zema-store-server.service"
check "unit not enabled by the package" bash -c "! grep -q 'etc/systemd' '$work/list-zema-store-server' && ! grep -qE 'systemctl (--system )?(enable|start)|deb-systemd-helper enable' '$sctl'/post* '$sctl'/pre*"
check "server package holds no till" bash -c "! grep -q 'usr/lib/zema/' '$work/list-zema-store-server'"
check "server files owned by root" only_root_owned "$work/list-zema-store-server"
unit=$server/lib/systemd/system/zema-store-server.service
check "server --help shows the listen address and names" \
    bash -c "'$server/usr/bin/zema-store-server' --help | grep -q -- '--listen ADDRESS' && '$server/usr/bin/zema-store-server' --help | grep -q -- '--name HOST'"
check "unit runs as the package's account zema-store" bash -c "grep -qx 'User=zema-store' '$unit' && ! grep -q '^DynamicUser' '$unit'"
check "unit binds a low port by an ambient capability" grep -qx 'AmbientCapabilities=CAP_NET_BIND_SERVICE' "$unit"
check "unit passes the password as a file, quoted" grep -q -- '--demo-password-file "${CREDENTIALS_DIRECTORY}/demo-password"' "$unit"
check "unit reads the shop's options" grep -qx 'EnvironmentFile=-/etc/default/zema-store-server' "$unit"
check "server README.Debian: start without systemd" \
    bash -c "grep -q 'setpriv --reuid=zema-store' '$server/usr/share/doc/zema-store-server/README.Debian' && grep -q -- '--demo-password-file -' '$server/usr/share/doc/zema-store-server/README.Debian'"
check "server depends on adduser" bash -c "dpkg-deb -f '$server_deb' Depends | grep -q adduser"

# The server's postinst against a stand-in root: the account and its state folder, made once.
sfake=$work/sfake
mkdir -p "$sfake/bin"
for cmd in getent adduser chown; do
    printf '#!/bin/sh\necho "%s $*" >> "%s/calls"\n[ "%s" != getent ]\n' "$cmd" "$sfake" "$cmd" >"$sfake/bin/$cmd"
    chmod +x "$sfake/bin/$cmd"
done
sed "s#/var/lib/zema-store#$sfake/var/lib/zema-store#g" "$sctl/postinst" >"$sfake/postinst"
check "server postinst configure runs" bash -c "PATH='$sfake/bin:$PATH' sh '$sfake/postinst' configure"
check "server postinst makes the system account zema-store" \
    grep -qx "adduser --system --group --quiet --home $sfake/var/lib/zema-store --no-create-home zema-store" "$sfake/calls"
check "server state folder owned by zema-store, 0700" \
    bash -c "grep -qx 'chown zema-store:zema-store $sfake/var/lib/zema-store' '$sfake/calls' && [ \"\$(stat -c %a '$sfake/var/lib/zema-store')\" = 700 ]"
touch "$sfake/var/lib/zema-store/store.db"
: >"$sfake/calls"
check "server postinst again (upgrade) runs" bash -c "PATH='$sfake/bin:$PATH' sh '$sfake/postinst' configure"
check "upgrade leaves the server's data alone" bash -c "test -f '$sfake/var/lib/zema-store/store.db' && ! grep -q chown '$sfake/calls'"

if need desktop-file-validate; then
    check "desktop-file-validate" desktop-file-validate "$till/usr/share/applications/id.zema.Zema.desktop"
fi
if command -v appstreamcli >/dev/null 2>&1; then
    check "appstreamcli validate" appstreamcli validate --no-net "$till/usr/share/metainfo/id.zema.Zema.metainfo.xml"
else
    echo "appstreamcli not installed: AppStream check skipped"
fi
if need lintian; then
    for deb in "$till_deb" "$server_deb"; do
        lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
        sed 's/^/    lintian: /' "$work/lintian.log"
        if grep -q '^E:' "$work/lintian.log"; then bad "lintian errors in $(basename "$deb")"; else ok; fi
    done
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
