#!/usr/bin/env bash
# korvata-bag serve against nginx (one worker) in the same run on the same machine: ab's requests
# per second for ranged reads of 64 KB and 4 MB by 1, 16 and 200 clients, with and without
# keep-alive. Both servers listen on free ports of 127.0.0.1 and serve the same 8 MB file.
# Prints the table; exits 1 when serve makes less than half of nginx's rate anywhere or when a
# request fails.
#   bench/baggage/serve_vs_nginx.sh [BUILD_DIR]     (default: build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/release}
bag="$build/bin/korvata-bag"
for tool in "$bag" /usr/sbin/nginx ab; do
    command -v "$tool" >/dev/null || { echo "missing: $tool (scripts/setup.sh installs ab)" >&2; exit 2; }
done

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www" "$work/nginx"
# nginx's worker runs as another user when started by root.
chmod 755 "$work" "$work/www"
head -c $((8 * 1024 * 1024)) /dev/urandom >"$work/www/data.bin"
chmod 644 "$work/www/data.bin"

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
wait_port() {
    for _ in $(seq 100); do
        if (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; then return 0; fi
        sleep 0.1
    done
    echo "no server on port $1" >&2
    exit 1
}

nginx_port=$(free_port)
cat >"$work/nginx/nginx.conf" <<EOF
daemon off;
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 4096; }
http {
    access_log off;
    sendfile on;
    tcp_nopush on;
    keepalive_requests 1000000;
    client_body_temp_path $work/nginx/body;
    proxy_temp_path $work/nginx/proxy;
    fastcgi_temp_path $work/nginx/fastcgi;
    uwsgi_temp_path $work/nginx/uwsgi;
    scgi_temp_path $work/nginx/scgi;
    server { listen 127.0.0.1:$nginx_port; root $work/www; }
}
EOF
/usr/sbin/nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" &
pids+=($!)

serve_port=$(free_port)
"$bag" serve "$work/www" --bind 127.0.0.1 --port "$serve_port" >/dev/null &
pids+=($!)
wait_port "$nginx_port"
wait_port "$serve_port"

# run PORT BYTES CLIENTS KEEPALIVE REQUESTS: prints "RATE FAILED" of one ab run.
run() {
    local keep=()
    [ "$4" = yes ] && keep=(-k)
    local out
    out=$(ab -q -n "$5" -c "$3" "${keep[@]}" -H "Range: bytes=0-$(($2 - 1))" \
        "http://127.0.0.1:$1/data.bin" 2>&1) || { echo "0 $5"; return; }
    local rate failed non2xx
    rate=$(awk '/^Requests per second:/ { print $4 }' <<<"$out")
    failed=$(awk '/^Failed requests:/ { print $3 }' <<<"$out")
    non2xx=$(awk '/^Non-2xx responses:/ { print $3 }' <<<"$out")
    echo "${rate:-0} $((${failed:-$5} + ${non2xx:-0}))"
}

status=0
printf '%-6s %7s %10s %12s %12s %7s %14s\n' size clients keep-alive "serve req/s" "nginx req/s" ratio "failed (s/n)"
for size in 65536 4194304; do
    for clients in 1 16 200; do
        for keep in no yes; do
            if [ "$size" = 65536 ]; then requests=10000; else requests=1000; fi
            [ "$keep" = yes ] && requests=$((requests * 2))
            read -r serve_rate serve_failed <<<"$(run "$serve_port" "$size" "$clients" "$keep" "$requests")"
            read -r nginx_rate nginx_failed <<<"$(run "$nginx_port" "$size" "$clients" "$keep" "$requests")"
            ratio=$(awk -v s="$serve_rate" -v n="$nginx_rate" 'BEGIN { printf "%.2f", (n > 0 ? s / n : 0) }')
            label=$([ "$size" = 65536 ] && echo 64KB || echo 4MB)
            printf '%-6s %7s %10s %12s %12s %7s %14s\n' "$label" "$clients" "$keep" \
                "$serve_rate" "$nginx_rate" "$ratio" "$serve_failed/$nginx_failed"
            if awk -v r="$ratio" 'BEGIN { exit !(r < 0.5) }' || [ "$serve_failed" != 0 ]; then
                status=1
            fi
        done
    done
done
exit $status
