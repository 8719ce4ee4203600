#!/usr/bin/env bash
# test-servers.sh start|stop STATE_DIR
# A private Firebird server on loopback for the tests: its own configuration, its own security database
# with a SYSDBA password made up here, and its own port. The system's server and settings are not touched.
# "start" writes STATE_DIR/env with the variables the tests read.
set -euo pipefail
cmd=${1:?start or stop}
state=${2:?state folder}
fb_port=${KV_TEST_FB_PORT:-3051}
here=$(cd "$(dirname "$0")" && pwd)

# --- CUPS: a private scheduler on loopback with one test queue (fixture PPD, two trays, 12 pt margins,
# PDF passed through to /dev/null, job files kept). Its own configuration and spool under STATE_DIR/cups.
cups_port=${KV_TEST_CUPS_PORT:-6631}

stop_cups() {
  if [ -f "$state/cupsd.pid" ]; then
    pid=$(cat "$state/cupsd.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && kill -9 "$pid" 2>/dev/null || true
    rm -f "$state/cupsd.pid"
  fi
}

start_cups() {
  stop_cups
  if [ ! -x /usr/sbin/cupsd ] || ! command -v lpadmin >/dev/null; then
    echo "test-servers.sh: cupsd or lpadmin missing; the CUPS tests are skipped" >&2
    return 0
  fi
  if (exec 3<>/dev/tcp/127.0.0.1/"$cups_port") 2>/dev/null; then
    echo "test-servers.sh: port $cups_port is taken; set KV_TEST_CUPS_PORT to a free one" >&2
    exit 1
  fi
  local root="$state/cups"
  rm -rf "$root"
  mkdir -p "$root/conf" "$root/spool/tmp" "$root/cache" "$root/state" "$root/log"
  cat > "$root/conf/cupsd.conf" <<CONF
Listen 127.0.0.1:$cups_port
Browsing No
BrowseLocalProtocols none
DefaultAuthType None
WebInterface No
LogLevel info
PreserveJobHistory Yes
PreserveJobFiles Yes
MaxJobs 0
<Location />
  Order allow,deny
  Allow from 127.0.0.1
</Location>
<Location /admin>
  Order allow,deny
  Allow from 127.0.0.1
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow from 127.0.0.1
  </Limit>
</Policy>
CONF
  local user group
  user=$(id -un); group=$(id -gn)
  # cupsd refuses to run its filters as root; it then uses lp.
  if [ "$(id -u)" = 0 ]; then user=lp; group=lp; fi
  cat > "$root/conf/cups-files.conf" <<CONF
ServerRoot $root/conf
RequestRoot $root/spool
CacheDir $root/cache
StateDir $root/state
TempDir $root/spool/tmp
AccessLog $root/log/access_log
ErrorLog $root/log/error_log
PageLog $root/log/page_log
Printcap $root/state/printcap
FileDevice Yes
Sandboxing Relaxed
User $user
Group $group
SystemGroup $(id -gn)
DataDir /usr/share/cups
ServerBin /usr/lib/cups
CONF
  /usr/sbin/cupsd -f -c "$root/conf/cupsd.conf" -s "$root/conf/cups-files.conf" >"$root/log/stdout" 2>&1 &
  echo $! > "$state/cupsd.pid"
  local up=0
  for _ in $(seq 100); do
    if (exec 3<>/dev/tcp/127.0.0.1/"$cups_port") 2>/dev/null; then up=1; break; fi
    sleep 0.1
  done
  if [ "$up" != 1 ]; then
    echo "test-servers.sh: cupsd did not start on port $cups_port (see $root/log)" >&2
    stop_cups
    exit 1
  fi
  lpadmin -h "127.0.0.1:$cups_port" -p kvtest -E -v file:///dev/null \
    -P "$here/../tests/supplynotes/data/kvtest.ppd" 2>/dev/null
  cat >> "$state/env" <<ENV
KV_TEST_CUPS_SERVER=127.0.0.1:$cups_port
KV_TEST_CUPS_PRINTER=kvtest
KV_TEST_CUPS_SPOOL=$root/spool
ENV
}
# --- end CUPS

stop_fb() {
  if [ -f "$state/firebird.pid" ]; then
    pid=$(cat "$state/firebird.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 150); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    # A server that did not end in 15 s is killed, so the next start finds its port free.
    if kill -0 "$pid" 2>/dev/null; then
      kill -9 "$pid" 2>/dev/null || true
      sleep 0.5
    fi
    rm -f "$state/firebird.pid"
  fi
}

case "$cmd" in
start)
  stop_fb
  rm -rf "$state/fb"
  mkdir -p "$state/fb/db" "$state/fb/lock"
  root="$state/fb"
  cp /var/lib/firebird/3.0/system/security3.fdb "$root/security3.fdb"
  cp /etc/firebird/3.0/plugins.conf /etc/firebird/3.0/fbintl.conf "$root/"
  cat > "$root/firebird.conf" <<CONF
RemoteServicePort = $fb_port
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $root/security3.fdb
AuthServer = Srp
UserManager = Srp
CONF
  : > "$root/databases.conf"
  password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
  FIREBIRD="$root" FIREBIRD_LOCK="$root/lock" isql-fb -user SYSDBA -q "$root/security3.fdb" >/dev/null <<SQL
create or alter user SYSDBA password '$password' using plugin Srp;
commit;
SQL
  if (exec 3<>/dev/tcp/127.0.0.1/"$fb_port") 2>/dev/null; then
    echo "test-servers.sh: port $fb_port is taken; set KV_TEST_FB_PORT to a free one" >&2
    exit 1
  fi
  # The port and the loopback-only binding come from firebird.conf above ("-p" would bind to every address).
  FIREBIRD="$root" FIREBIRD_LOCK="$root/lock" /usr/sbin/firebird >"$root/server.log" 2>&1 &
  echo $! > "$state/firebird.pid"
  up=0
  for _ in $(seq 100); do
    if (exec 3<>/dev/tcp/127.0.0.1/"$fb_port") 2>/dev/null; then up=1; break; fi
    sleep 0.1
  done
  if [ "$up" != 1 ]; then
    echo "test-servers.sh: the Firebird server did not start on port $fb_port (see $root/server.log)" >&2
    stop_fb
    exit 1
  fi
  chmod 0777 "$root/db"
  cat > "$state/env" <<ENV
KV_TEST_FB_HOST=127.0.0.1/$fb_port
KV_TEST_FB_USER=SYSDBA
KV_TEST_FB_PASSWORD=$password
KV_TEST_FB_DBDIR=$root/db
ENV
  chmod 0600 "$state/env"
  start_cups
  ;;
stop)
  stop_cups
  stop_fb
  ;;
*)
  echo "usage: $0 start|stop STATE_DIR" >&2
  exit 2
  ;;
esac
