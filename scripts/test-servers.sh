#!/usr/bin/env bash
# test-servers.sh start|stop STATE_DIR
# A private Firebird server on loopback for the tests: its own configuration, its own security database
# with a SYSDBA password made up here, and its own port. The system's server and settings are not touched.
# "start" writes STATE_DIR/env with the variables the tests read.
# The servers keep their files in a private folder made under /tmp, named in STATE_DIR/runtime and removed at
# "stop": the servers' own users (dovecot, lp, nobody) can reach it wherever the checkout sits, e.g. below a 0700 home.
set -euo pipefail
cmd=${1:?start or stop}
state=${2:?state folder}
fb_port=${KV_TEST_FB_PORT:-3051}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$state"
state=$(cd "$state" && pwd)
run=""

# The private folder of the servers that were started from STATE_DIR, if any.
current_run() {
  local r
  [ -f "$state/runtime" ] || return 0
  r=$(cat "$state/runtime")
  case "$r" in
  /tmp/kv-test-servers.*) [ -d "$r" ] && echo "$r" ;;
  esac
  return 0
}

# A new private folder: only root lists it; the servers' users may pass through to the files they need.
new_run() {
  run=$(mktemp -d /tmp/kv-test-servers.XXXXXXXX)
  chmod 0711 "$run"
  echo "$run" > "$state/runtime"
}

remove_run() {
  [ -z "$run" ] || rm -rf "$run"
  rm -f "$state/runtime" "$state/env"
  run=""
}

# Fails, saying which variable moves it, when something already listens on a port the tests want.
port_free() {
  if (exec 3<>/dev/tcp/127.0.0.1/"$1") 2>/dev/null; then
    echo "test-servers.sh: port $1 is taken; set $2 to a free one" >&2
    return 1
  fi
}

# Ends the server whose pid file is given: SIGTERM, up to 15 s to end, then SIGKILL, so its port is free again.
stop_pidfile() {
  [ -f "$1" ] || return 0
  local pid
  pid=$(cat "$1")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 150); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -9 "$pid" 2>/dev/null || true
    sleep 0.5
  fi
  rm -f "$1"
}

# True once something listens on the loopback port, within 10 s.
wait_port() {
  for _ in $(seq 100); do
    if (exec 3<>/dev/tcp/127.0.0.1/"$1") 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  return 1
}

# --- CUPS: a private scheduler on loopback with one test queue (fixture PPD, two trays, 12 pt margins,
# PDF passed through to /dev/null, job files kept). Its own configuration and spool under STATE_DIR/cups.
cups_port=${KV_TEST_CUPS_PORT:-6631}

stop_cups() {
  [ -n "$run" ] || return 0
  stop_pidfile "$run/cupsd.pid"
}

start_cups() {
  stop_cups
  if [ ! -x /usr/sbin/cupsd ] || ! command -v lpadmin >/dev/null; then
    echo "test-servers.sh: cupsd or lpadmin missing; the CUPS tests are skipped" >&2
    return 0
  fi
  port_free "$cups_port" "KV_TEST_CUPS_PORT" || exit 1
  local root="$run/cups"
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
  echo $! > "$run/cupsd.pid"
  if ! wait_port "$cups_port"; then
    echo "test-servers.sh: cupsd did not start on port $cups_port:" >&2
    cat "$root/log/stdout" "$root/log/error_log" >&2 2>/dev/null || true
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
  [ -n "$run" ] || return 0
  stop_pidfile "$run/firebird.pid"
}


# ---- mail: dovecot (POP3 plain and implicit TLS, maildir) and aiosmtpd (plain, and STARTTLS with AUTH),
# with a test CA made here. Appends its variables to STATE_DIR/env.
pop_port=${KV_TEST_POP_PORT:-3110}
pops_port=${KV_TEST_POPS_PORT:-3995}
smtp_port=${KV_TEST_SMTP_PORT:-3025}
smtps_port=${KV_TEST_SMTPTLS_PORT:-3587}

stop_mail() {
  [ -n "$run" ] || return 0
  stop_pidfile "$run/mail/dovecot.pid"
  stop_pidfile "$run/mail/smtp.pid"
}

start_mail() {
  stop_mail
  rm -rf "$run/mail"
  local m="$run/mail"
  mkdir -p "$m/ca" "$m/dovecot/run" "$m/dovecot/state" "$m/home" "$m/smtp-out"
  for p in "$pop_port" "$pops_port" "$smtp_port" "$smtps_port"; do
    port_free "$p" "the KV_TEST_POP*/SMTP* ports" || return 1
  done
  # A CA of the tests and a server certificate for "localhost" only.
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Kolvanta test CA" \
    -keyout "$m/ca/ca.key" -out "$m/ca/ca.pem" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout "$m/ca/server.key" -out "$m/ca/server.csr" 2>/dev/null
  printf 'subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n' > "$m/ca/ext.cnf"
  openssl x509 -req -in "$m/ca/server.csr" -CA "$m/ca/ca.pem" -CAkey "$m/ca/ca.key" -CAcreateserial -days 2 \
    -extfile "$m/ca/ext.cnf" -out "$m/ca/server.pem" 2>/dev/null
  chmod 0644 "$m/ca/server.key"
  local pop_user=grower pop_password smtp_user=sender smtp_password
  pop_password=$(head -c 9 /dev/urandom | od -An -tx1 | tr -d ' \n')
  smtp_password=$(head -c 9 /dev/urandom | od -An -tx1 | tr -d ' \n')
  local uid gid
  uid=$(id -u nobody) gid=$(id -g nobody)
  mkdir -p "$m/home/$pop_user/Maildir/new" "$m/home/$pop_user/Maildir/cur" "$m/home/$pop_user/Maildir/tmp"
  chmod -R 0777 "$m/home"
  echo "$pop_user:{PLAIN}$pop_password" > "$m/dovecot/users"
  # Only dovecot's auth process reads the passwords.
  chmod 0640 "$m/dovecot/users"
  chgrp dovecot "$m/dovecot/users" 2>/dev/null || chmod 0600 "$m/dovecot/users"
  cat > "$m/dovecot/dovecot.conf" <<CONF
base_dir = $m/dovecot/run
state_dir = $m/dovecot/state
instance_name = kv-test-$pop_port
log_path = $m/dovecot/dovecot.log
protocols = pop3
listen = 127.0.0.1
ssl = yes
ssl_cert = <$m/ca/server.pem
ssl_key = <$m/ca/server.key
disable_plaintext_auth = no
auth_mechanisms = plain login
first_valid_uid = $uid
mail_location = maildir:~/Maildir
pop3_uidl_format = %08Xu%08Xv
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u $m/dovecot/users
}
userdb {
  driver = static
  args = uid=$uid gid=$gid home=$m/home/%u
}
service pop3-login {
  inet_listener pop3 {
    address = 127.0.0.1
    port = $pop_port
  }
  inet_listener pop3s {
    address = 127.0.0.1
    port = $pops_port
    ssl = yes
  }
}
service imap-login {
  inet_listener imap {
    port = 0
  }
  inet_listener imaps {
    port = 0
  }
}
CONF
  /usr/sbin/dovecot -F -c "$m/dovecot/dovecot.conf" >"$m/dovecot/stdout.log" 2>&1 &
  echo $! > "$m/dovecot.pid"
  /usr/bin/python3 "$here/test-smtp-server.py" "$smtp_port" "$smtps_port" "$m/ca/server.pem" "$m/ca/server.key" \
    "$m/smtp-out" "$smtp_user" "$smtp_password" >"$m/smtp.log" 2>&1 &
  echo $! > "$m/smtp.pid"
  for p in "$pop_port" "$pops_port" "$smtp_port" "$smtps_port"; do
    if ! wait_port "$p"; then
      echo "test-servers.sh: a mail server did not start on port $p:" >&2
      cat "$m/dovecot/stdout.log" "$m/dovecot/dovecot.log" "$m/smtp.log" >&2 2>/dev/null || true
      return 1
    fi
  done
  cat >> "$state/env" <<ENV
KV_TEST_MAIL_CA=$m/ca/ca.pem
KV_TEST_POP_PORT=$pop_port
KV_TEST_POPS_PORT=$pops_port
KV_TEST_POP_USER=$pop_user
KV_TEST_POP_PASSWORD=$pop_password
KV_TEST_MAILDIR=$m/home/$pop_user/Maildir
KV_TEST_SMTP_PORT=$smtp_port
KV_TEST_SMTPTLS_PORT=$smtps_port
KV_TEST_SMTP_USER=$smtp_user
KV_TEST_SMTP_PASSWORD=$smtp_password
KV_TEST_SMTP_OUTDIR=$m/smtp-out
ENV
}
# ---- end of mail

# ---- SOAP: the fake note-number service (HTTPS on loopback) with a certificate of its own test CA,
# and a second CA that signed nothing of it. Appends its variables to STATE_DIR/env.
soap_port=${KV_TEST_SOAP_PORT:-3481}

stop_soap() {
  [ -n "$run" ] || return 0
  stop_pidfile "$run/soap/soap.pid"
}

start_soap() {
  stop_soap
  local s="$run/soap"
  rm -rf "$s"
  mkdir -p "$s"
  port_free "$soap_port" "KV_TEST_SOAP_PORT" || return 1
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Kolvanta SOAP test CA" \
    -keyout "$s/ca.key" -out "$s/ca.pem" 2>/dev/null
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Kolvanta foreign CA" \
    -keyout "$s/foreign.key" -out "$s/foreign.pem" 2>/dev/null
  # The fake is reached as 127.0.0.1: a machine without /etc/hosts knows no "localhost" (curl does, Python does not).
  openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout "$s/server.key" -out "$s/server.csr" 2>/dev/null
  printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n' > "$s/ext.cnf"
  openssl x509 -req -in "$s/server.csr" -CA "$s/ca.pem" -CAkey "$s/ca.key" -CAcreateserial -days 2 \
    -extfile "$s/ext.cnf" -out "$s/server.pem" 2>/dev/null
  /usr/bin/python3 "$here/test-soap-server.py" "$soap_port" "$s/server.pem" "$s/server.key" >"$s/soap.log" 2>&1 &
  echo $! > "$s/soap.pid"
  if ! wait_port "$soap_port"; then
    echo "test-servers.sh: the SOAP fake did not start on port $soap_port:" >&2
    cat "$s/soap.log" >&2 || true
    return 1
  fi
  cat >> "$state/env" <<ENV
KV_TEST_SOAP_HOST=https://127.0.0.1:$soap_port
KV_TEST_SOAP_CA=$s/ca.pem
KV_TEST_SOAP_FOREIGN_CA=$s/foreign.pem
ENV
}
# ---- end of SOAP

# ---- Picture banks: the fake of both banks (HTTPS on loopback) with the SOAP fake's certificate. Tests put
# their scenarios in KV_TEST_BANK_DIR and read the requests it logs there.
bank_port=${KV_TEST_BANK_PORT:-3483}

stop_bank() {
  [ -n "$run" ] || return 0
  stop_pidfile "$run/bank.pid"
}

start_bank() {
  stop_bank
  local s="$run/soap" b="$run/bank"
  rm -rf "$b"
  mkdir -p "$b"
  chmod 0777 "$b"
  port_free "$bank_port" "KV_TEST_BANK_PORT" || return 1
  /usr/bin/python3 "$here/test-imagebank-server.py" "$bank_port" "$s/server.pem" "$s/server.key" "$b" \
    >"$run/bank.log" 2>&1 &
  echo $! > "$run/bank.pid"
  if ! wait_port "$bank_port"; then
    echo "test-servers.sh: the picture-bank fake did not start on port $bank_port:" >&2
    cat "$run/bank.log" >&2 || true
    return 1
  fi
  cat >> "$state/env" <<ENV
KV_TEST_BANK_HOST=127.0.0.1:$bank_port
KV_TEST_BANK_DIR=$b
ENV
}
# ---- end of picture banks

# --- X: a private X server for the tests that look at windows on a real screen. Xvfb picks a free display
# itself (-displayfd), so helpers running side by side do not meet; the tests read KV_TEST_DISPLAY.
stop_x() {
  [ -n "$run" ] || return 0
  stop_pidfile "$run/xvfb.pid"
}

start_x() {
  stop_x
  if ! command -v Xvfb >/dev/null; then
    echo "test-servers.sh: Xvfb missing; the screen tests are skipped" >&2
    return 0
  fi
  local file="$run/xvfb.display"
  rm -f "$file"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$file" >"$run/xvfb.log" 2>&1 &
  echo $! > "$run/xvfb.pid"
  for _ in $(seq 100); do
    [ -s "$file" ] && break
    sleep 0.1
  done
  if [ ! -s "$file" ]; then
    echo "test-servers.sh: Xvfb did not start (see $run/xvfb.log); the screen tests are skipped" >&2
    stop_x
    return 0
  fi
  echo "KV_TEST_DISPLAY=:$(head -n 1 "$file" | tr -d ' \n')" >> "$state/env"
}
# --- end X

# ---- FTP: the code-list server of the download tests (pyftpdlib): plain FTP, FTP with TLS required and a
# slow plain one, all serving one folder with one login; its certificate is signed by the SOAP test CA.
# Tests put their archives below KV_TEST_FTP_ROOT. Appends its variables to STATE_DIR/env.
ftp_port=${KV_TEST_FTP_PORT:-3021}
ftps_port=${KV_TEST_FTPS_PORT:-3022}
ftp_slow_port=${KV_TEST_FTP_SLOW_PORT:-3023}

stop_ftp() {
  [ -n "$run" ] || return 0
  stop_pidfile "$run/ftp/ftp.pid"
}

start_ftp() {
  stop_ftp
  local f="$run/ftp"
  rm -rf "$f"
  mkdir -p "$f/root"
  for p in "$ftp_port" "$ftps_port" "$ftp_slow_port"; do
    port_free "$p" "the KV_TEST_FTP*_PORT ports" || return 1
  done
  openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout "$f/server.key" -out "$f/server.csr" 2>/dev/null
  printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n' > "$f/ext.cnf"
  openssl x509 -req -in "$f/server.csr" -CA "$run/soap/ca.pem" -CAkey "$run/soap/ca.key" -CAcreateserial -days 2 \
    -extfile "$f/ext.cnf" -out "$f/server.pem" 2>/dev/null
  local user=codes password
  password=$(head -c 9 /dev/urandom | od -An -tx1 | tr -d ' \n')
  /usr/bin/python3 "$here/test-ftp-server.py" "$f/root" "$user" "$password" "$ftp_port" "$ftps_port" \
    "$ftp_slow_port" "$f/server.pem" "$f/server.key" >"$f/ftp.log" 2>&1 &
  echo $! > "$f/ftp.pid"
  for p in "$ftp_port" "$ftps_port" "$ftp_slow_port"; do
    if ! wait_port "$p"; then
      echo "test-servers.sh: the FTP server did not start on port $p:" >&2
      cat "$f/ftp.log" >&2 || true
      return 1
    fi
  done
  cat >> "$state/env" <<ENV
KV_TEST_FTP_URL=ftp://127.0.0.1:$ftp_port
KV_TEST_FTPS_URL=ftps://127.0.0.1:$ftps_port
KV_TEST_FTP_SLOW_URL=ftp://127.0.0.1:$ftp_slow_port
KV_TEST_FTP_USER=$user
KV_TEST_FTP_PASSWORD=$password
KV_TEST_FTP_ROOT=$f/root
KV_TEST_FTP_CA=$run/soap/ca.pem
KV_TEST_FTP_FOREIGN_CA=$run/soap/foreign.pem
ENV
}
# ---- end of FTP

# ---- Update site: the maker's web site for the update check (HTTPS on loopback) with the SOAP fake's test CA,
# serving the files the tests put into KV_TEST_UPDATE_DIR. Appends its variables to STATE_DIR/env.
update_port=${KV_TEST_UPDATE_PORT:-3482}

stop_update() {
  [ -n "$run" ] || return 0
  stop_pidfile "$run/update/update.pid"
}

start_update() {
  stop_update
  local u="$run/update"
  rm -rf "$u"
  mkdir -p "$u/site"
  port_free "$update_port" "KV_TEST_UPDATE_PORT" || return 1
  /usr/bin/python3 "$here/test-update-server.py" "$update_port" "$run/soap/server.pem" "$run/soap/server.key" \
    "$u/site" >"$u/update.log" 2>&1 &
  echo $! > "$u/update.pid"
  if ! wait_port "$update_port"; then
    echo "test-servers.sh: the update site did not start on port $update_port:" >&2
    cat "$u/update.log" >&2 || true
    return 1
  fi
  cat >> "$state/env" <<ENV
KV_TEST_UPDATE_HOST=https://127.0.0.1:$update_port
KV_TEST_UPDATE_CA=$run/soap/ca.pem
KV_TEST_UPDATE_DIR=$u/site
ENV
}
# ---- end of update site

stop_all() {
  run=$(current_run)
  stop_update
  stop_x
  stop_ftp
  stop_bank
  stop_soap
  stop_mail
  stop_cups
  stop_fb
  remove_run
}

case "$cmd" in
start)
  stop_all
  # Whatever fails below stops what did start and removes the private folder.
  started=0
  trap '[ "$started" = 1 ] || stop_all' EXIT
  new_run
  mkdir -p "$run/fb/db" "$run/fb/lock"
  root="$run/fb"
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
  port_free "$fb_port" "KV_TEST_FB_PORT" || exit 1
  # The port and the loopback-only binding come from firebird.conf above ("-p" would bind to every address).
  FIREBIRD="$root" FIREBIRD_LOCK="$root/lock" /usr/sbin/firebird >"$root/server.log" 2>&1 &
  echo $! > "$run/firebird.pid"
  if ! wait_port "$fb_port"; then
    echo "test-servers.sh: the Firebird server did not start on port $fb_port:" >&2
    cat "$root/server.log" >&2 || true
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
  start_mail
  start_soap
  start_bank
  start_x
  start_ftp
  start_update
  started=1
  ;;
stop)
  stop_all
  ;;
*)
  echo "usage: $0 start|stop STATE_DIR" >&2
  exit 2
  ;;
esac
