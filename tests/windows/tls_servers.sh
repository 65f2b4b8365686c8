#!/usr/bin/env bash
# Loopback TLS 1.2 servers (openssl s_server) for the Windows probe tests, with their certificates.
# Usage: tls_servers.sh start DIR | stop DIR
#
# start writes DIR/servers.txt, one line "NAME PORT" a server, and for each certificate NAME
# DIR/NAME.der and DIR/NAME.sha256 (its fingerprint as "AB:01:..."):
#   self     self-issued, for school.invalid and 127.0.0.1; a client naming school.example
#            (server name indication) gets "sni" instead
#   chain    for other.invalid, issued by an authority that no one trusts ("ca"), sent with it
#   expired  self-issued, valid in January 2020 only
#   self6    as self, on [::1] (left out where IPv6 loopback is missing)
# stop ends the servers that start began.
set -euo pipefail
action=${1:-}
dir=${2:-}
[ -n "$dir" ] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }

stop_servers() {
    [ -f "$dir/pids" ] || return 0
    while read -r pid; do kill "$pid" 2>/dev/null || true; done <"$dir/pids"
    rm -f "$dir/pids"
}

case $action in
    stop) stop_servers; exit 0 ;;
    start) ;;
    *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac

stop_servers
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"
exec 3>openssl.log
ec=(-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes)
rsa=(-newkey rsa:2048 -nodes)

openssl req -x509 "${ec[@]}" -keyout self.key -out self.pem -days 30 -subj /CN=school.invalid \
    -addext "subjectAltName=DNS:school.invalid,DNS:*.school.invalid,IP:127.0.0.1,IP:::1" 2>&3
openssl req -x509 "${ec[@]}" -keyout sni.key -out sni.pem -days 30 -subj /CN=school.example \
    -addext "subjectAltName=DNS:school.example" 2>&3
openssl req -x509 "${rsa[@]}" -keyout ca.key -out ca.pem -days 30 -subj "/CN=Untrusted Test Authority" 2>&3
openssl req "${rsa[@]}" -keyout chain.key -out chain.csr -subj /CN=other.invalid 2>&3
printf 'subjectAltName=DNS:other.invalid\n' >chain.ext
openssl x509 -req -in chain.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 \
    -extfile chain.ext -out chain.pem 2>&3

mkdir expired-db
: >expired-db/index.txt
echo 01 >expired-db/serial
cat >expired.cnf <<'CONFIG'
[ca]
default_ca = expired
[expired]
database = expired-db/index.txt
new_certs_dir = expired-db
serial = expired-db/serial
default_md = sha256
policy = any_name
[any_name]
commonName = supplied
CONFIG
openssl req -new "${ec[@]}" -keyout expired.key -out expired.csr -subj /CN=expired.invalid 2>&3
openssl ca -batch -config expired.cnf -selfsign -keyfile expired.key -in expired.csr \
    -startdate 20200101000000Z -enddate 20200201000000Z -notext -out expired.pem 2>&3

for name in self sni ca chain expired; do
    openssl x509 -in $name.pem -outform DER -out $name.der
    openssl x509 -in $name.pem -noout -fingerprint -sha256 | sed 's/.*=//' >$name.sha256
done

# serve NAME HOST CERT OPTIONS...: one server on an ephemeral port of HOST.
serve() {
    local name=$1 host=$2 cert=$3
    shift 3
    openssl s_server -tls1_2 -www -accept "$host:0" -cert $cert.pem -key $cert.key "$@" \
        </dev/null >$name.log 2>&1 &
    echo $! >>pids
    local port=""
    for _ in $(seq 1 100); do
        port=$(sed -n 's/^ACCEPT .*:\([0-9][0-9]*\)$/\1/p' $name.log)
        [ -n "$port" ] && break
        kill -0 $! 2>/dev/null || break
        sleep 0.05
    done
    [ -n "$port" ] || return 1
    echo "$name $port" >>servers.txt
}

serve self 127.0.0.1 self -servername school.example -cert2 sni.pem -key2 sni.key
serve chain 127.0.0.1 chain -cert_chain ca.pem
serve expired 127.0.0.1 expired
serve self6 '[::1]' self || echo "no IPv6 loopback: self6 left out"
cat servers.txt
