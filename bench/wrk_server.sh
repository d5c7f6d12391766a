#!/usr/bin/env bash
# Load throughput of the real ovrin-server program, measured with wrk (apt-get install wrk):
# GET /v1/vocabulary on keep-alive connections over loopback, with the latency distribution.
#   bench/wrk_server.sh [BUILD_DIR] [SECONDS] [CONNECTIONS]
set -euo pipefail

build=${1:-build}
seconds=${2:-10}
connections=${3:-8}
server="$build/src/server/ovrin-server"
command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install wrk)" >&2; exit 1; }
[[ -x $server ]] || { echo "no $server; build the ovrin-server target first" >&2; exit 1; }

work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
token="wrk-$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')"
echo "$token bench" > "$work/tokens"

# The request log goes to a file, as it would to a journal.
"$server" --listen 127.0.0.1:0 --data "$work/vocabulary.sqlite3" --tokens "$work/tokens" \
    > "$work/stdout" 2> "$work/requests.log" &
pid=$!
line=""
for _ in $(seq 100); do
    line=$(head -n 1 "$work/stdout")
    [[ $line == "listening on "* ]] && break
    sleep 0.1
done
[[ $line == "listening on "* ]] || { echo "the server did not start:" >&2; cat "$work/requests.log" >&2; exit 1; }
port=${line##*:}

terms=$(printf '"Vocabulary term %d",' $(seq 1 30))
curl -sf -X PUT -H "Authorization: Bearer $token" -H 'Content-Type: application/json' \
    -d "{\"revision\":0,\"terms\":[${terms%,}]}" "http://127.0.0.1:$port/v1/vocabulary" > /dev/null

wrk --latency -t 2 -c "$connections" -d "${seconds}s" -H "Authorization: Bearer $token" \
    "http://127.0.0.1:$port/v1/vocabulary"
