#!/usr/bin/env bash
# test-servers.sh start|stop STATE_DIR
# A private Firebird server on loopback for the tests: its own configuration, its own security database
# with a SYSDBA password made up here, and its own port. The system's server and settings are not touched.
# "start" writes STATE_DIR/env with the variables the tests read.
set -euo pipefail
cmd=${1:?start or stop}
state=${2:?state folder}
fb_port=${KV_TEST_FB_PORT:-3051}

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
  ;;
stop)
  stop_fb
  ;;
*)
  echo "usage: $0 start|stop STATE_DIR" >&2
  exit 2
  ;;
esac
