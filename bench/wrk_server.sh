#!/usr/bin/env bash
# The real ovrin-server program under load, over loopback:
#  - GET /v1/vocabulary with wrk on 8, 64 and 256 keep-alive connections: requests per second,
#    p99 latency and the server's CPU time per request;
#  - four chunked uploads without a token, each pushing 2 GiB as fast as it can: the server's
#    peak resident memory before and during them.
#   bench/wrk_server.sh [BUILD_DIR] [SECONDS] [CONNECTIONS...]
# Slow clients and bursts of connections are measured in-process by bench_server.
set -euo pipefail

build=${1:-build}
seconds=${2:-10}
shift $(($# > 2 ? 2 : $#))
connection_counts=("${@:-8 64 256}")
read -r -a connection_counts <<< "${connection_counts[*]}"
server="$build/src/server/ovrin-server"
command -v wrk >/dev/null || { echo "wrk is not installed (scripts/install-deps.sh)" >&2; exit 1; }
command -v curl >/dev/null || { echo "curl is not installed" >&2; exit 1; }
[[ -x $server ]] || { echo "no $server; build the ovrin-server target first" >&2; exit 1; }

work=$(mktemp -d)
pid=""
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
token="wrk-$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')"
echo "$token bench" > "$work/tokens"
chmod 600 "$work/tokens"

# The request log goes to a file, as it would to a journal.
"$server" --listen 127.0.0.1:0 --data "$work/vocabulary.sqlite3" --tokens "$work/tokens" \
    --log-file "$work/requests.log" > "$work/stdout" 2> "$work/stderr" &
pid=$!
line=""
for _ in $(seq 100); do
    line=$(head -n 1 "$work/stdout")
    [[ $line == "listening on "* ]] && break
    sleep 0.1
done
[[ $line == "listening on "* ]] || { echo "the server did not start:" >&2; cat "$work/stderr" >&2; exit 1; }
port=${line##*:}
url="http://127.0.0.1:$port/v1/vocabulary"

terms=$(printf '"Vocabulary term %d",' $(seq 1 30))
curl -sf -X PUT -H "Authorization: Bearer $token" -H 'Content-Type: application/json' \
    -d "{\"revision\":0,\"terms\":[${terms%,}]}" "$url" > /dev/null

cpu_ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
memory() { awk -v field="$1:" '$1 == field {print $2 / 1024 " MiB"}' "/proc/$pid/status"; }

summary=()
for connections in "${connection_counts[@]}"; do
    echo "== GET /v1/vocabulary, $connections keep-alive connections, ${seconds}s"
    before=$(cpu_ticks)
    wrk --latency -t 2 -c "$connections" -d "${seconds}s" -H "Authorization: Bearer $token" "$url" \
        | tee "$work/wrk.txt"
    after=$(cpu_ticks)
    requests=$(awk '/requests in/ {print $1}' "$work/wrk.txt")
    rate=$(awk '/Requests\/sec/ {print $2}' "$work/wrk.txt")
    p99=$(awk '$1 == "99%" {print $2}' "$work/wrk.txt")
    per_request=$(awk -v t=$((after - before)) -v n="$requests" -v hz="$(getconf CLK_TCK)" \
        'BEGIN {printf "%.0f", t / hz / n * 1e6}')
    summary+=("$(printf '%5s connections: %10s requests/s, p99 %9s, server CPU %s us/request' \
        "$connections" "$rate" "$p99" "$per_request")")
done

echo "== four chunked uploads without a token"
rss_before=$(memory VmRSS)
uploads=()
for _ in 1 2 3 4; do
    head -c 2G /dev/zero | curl -s -o /dev/null --max-time 20 -T - \
        -H 'Content-Type: application/json' "$url" &
    uploads+=($!)
done
peak_during="$rss_before"
for _ in $(seq 50); do
    sleep 0.1
    peak_during=$(memory VmHWM)
done
wait "${uploads[@]}" 2>/dev/null || true
summary+=("chunked uploads: resident memory ${rss_before} before, peak ${peak_during}")
summary+=("log file after the run: $(du -k "$work"/requests.log* | awk '{s += $1} END {print s " KiB"}') in $(ls "$work"/requests.log* | wc -l) file(s)")

echo "== summary (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%s\n' "${summary[@]}"
