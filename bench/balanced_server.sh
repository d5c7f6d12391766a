#!/usr/bin/env bash
# ovrin-server on SQLite against PostgreSQL, as one instance and as two behind HAProxy (with the
# repository's deploy/haproxy.cfg moved to loopback), in one run on this machine:
#  - GET /v1/vocabulary: wrk, 2 threads, CONNECTIONS keep-alive connections, one account;
#  - PUT /v1/vocabulary: wrk, CONNECTIONS threads of one connection each, every connection saving
#    its own account's list (30 terms) at the revision its last save returned, so every save is
#    a real write and none is a conflict.
# Requests per second and p99 latency per row, then a table. Both databases keep their usual
# durability: SQLite syncs every commit (synchronous=FULL), PostgreSQL runs with its defaults
# (fsync, synchronous_commit on), in a temporary folder on the same disk. PostgreSQL rows need a
# program that serves --database and Debian's postgresql package; they are left out otherwise.
#   bench/balanced_server.sh [BUILD_DIR] [SECONDS] [CONNECTIONS]
set -euo pipefail

build=${1:-build}
seconds=${2:-5}
connections=${3:-16}
here=$(cd "$(dirname "$0")" && pwd)
server="$build/src/server/ovrin-server"
for tool in wrk haproxy curl; do
    command -v $tool >/dev/null || { echo "$tool is not installed (scripts/install-deps.sh)" >&2; exit 1; }
done
[[ -x $server ]] || { echo "no $server; build the ovrin-server target first" >&2; exit 1; }
server=$(realpath "$server")

work=$(mktemp -d)
chmod 755 "$work"
pids=()
postgres_pid=""
stop_all() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    pids=()
}
trap 'stop_all; [[ -n $postgres_pid ]] && kill -INT "$postgres_pid" 2>/dev/null && wait "$postgres_pid" 2>/dev/null; rm -rf "$work"' EXIT

for i in $(seq 0 $((connections - 1))); do echo "bench-token-$i-7f3a91 bench$i"; done > "$work/tokens"
chmod 600 "$work/tokens"

free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# Starts an instance on a free port with the given database options; prints the port.
start_instance() {
    local name=$1
    shift
    "$server" --listen 127.0.0.1:0 --tokens "$work/tokens" --log-file "$work/$name.log" "$@" \
        > "$work/$name.stdout" 2> "$work/$name.stderr" &
    pids+=($!)
    local line=""
    for _ in $(seq 100); do
        line=$(head -n 1 "$work/$name.stdout")
        [[ $line == "listening on "* ]] && break
        sleep 0.1
    done
    [[ $line == "listening on "* ]] || { echo "$name did not start:" >&2; cat "$work/$name.stderr" >&2; exit 1; }
    echo "${line##*:}"
}

# HAProxy over the given instance ports; prints its port once it answers /healthz.
start_haproxy() {
    local port
    port=$(free_port)
    awk -v port="$port" -v servers="$*" '
        /^[ \t]*(log|user|group|daemon)([ \t]|$)/ { next }
        /^[ \t]*bind / { print "    bind 127.0.0.1:" port; next }
        /^[ \t]*server / { if (!done) { n = split(servers, s, " "); for (i = 1; i <= n; i++)
                               print "    server ovrin" i " 127.0.0.1:" s[i] } done = 1; next }
        { print }' "$here/../deploy/haproxy.cfg" > "$work/haproxy.cfg"
    haproxy -db -f "$work/haproxy.cfg" > "$work/haproxy.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
        curl -sf "http://127.0.0.1:$port/healthz" > /dev/null && { echo "$port"; return; }
        sleep 0.1
    done
    echo "HAProxy did not start:" >&2
    cat "$work/haproxy.log" >&2
    exit 1
}

cat > "$work/put.lua" <<'LUA'
-- One connection per thread, one account per connection: each save names the revision the last
-- answer gave, so it is stored, never refused as a conflict.
local next_id = 0
function setup(thread)
    thread:set("id", next_id)
    next_id = next_id + 1
end
function init(args)
    token = "Bearer bench-token-" .. id .. "-7f3a91"
    revision = nil
    terms = {}
    for i = 1, 30 do terms[i] = '"Vocabulary term ' .. i .. '"' end
    terms = table.concat(terms, ",")
end
function request()
    if revision == nil then
        return wrk.format("GET", "/v1/vocabulary", {["Authorization"] = token})
    end
    return wrk.format("PUT", "/v1/vocabulary", {["Authorization"] = token, ["Content-Type"] = "application/json"},
                      '{"revision":' .. revision .. ',"terms":[' .. terms .. ']}')
end
function response(status, headers, body)
    local stored = body:match('"revision":%s*(%d+)')
    if stored then revision = tonumber(stored) end
end
LUA

# Prints "REQUESTS_PER_SECOND P99 ERRORS" of one wrk run.
measure() {
    local method=$1 url=$2
    if [[ $method == GET ]]; then
        wrk --latency -t 2 -c "$connections" -d "${seconds}s" -H "Authorization: Bearer bench-token-0-7f3a91" \
            "$url" > "$work/wrk.txt"
    else
        wrk --latency -t "$connections" -c "$connections" -d "${seconds}s" -s "$work/put.lua" "$url" > "$work/wrk.txt"
    fi
    awk '/Requests\/sec/ {rate = $2} $1 == "99%" {p99 = $2} /Non-2xx/ {errors = $NF}
         /Socket errors/ {errors = errors "+socket"} END {printf "%s %s %s", rate, p99, errors ? errors : 0}' \
        "$work/wrk.txt"
}

# Seeds every account with a list, so that loads return 30 terms.
seed() {
    local url=$1 i
    for i in $(seq 0 $((connections - 1))); do
        curl -sf -o /dev/null -X PUT -H "Authorization: Bearer bench-token-$i-7f3a91" \
            -H 'Content-Type: application/json' \
            -d "{\"revision\":0,\"terms\":[$(printf '"Vocabulary term %d",' $(seq 1 29))\"Vocabulary term 30\"]}" \
            "$url/v1/vocabulary" || true
    done
}

rows=()
run_database() {
    local database=$1
    shift
    local setup port first second proxy get put
    for setup in "1 direct" "1 HAProxy" "2 HAProxy"; do
        stop_all
        first=$(start_instance "${database}-a" "$@")
        case $setup in
        "1 direct") port=$first ;;
        "1 HAProxy") port=$(start_haproxy "$first") ;;
        "2 HAProxy")
            second=$(start_instance "${database}-b" "$@")
            port=$(start_haproxy "$first" "$second")
            ;;
        esac
        [[ $setup == "1 direct" ]] && seed "http://127.0.0.1:$port"
        echo "== $database, $setup" >&2
        get=$(measure GET "http://127.0.0.1:$port/v1/vocabulary")
        put=$(measure PUT "http://127.0.0.1:$port/v1/vocabulary")
        echo "   GET $get / PUT $put" >&2
        rows+=("$database|$setup|$get|$put")
    done
    stop_all
}

run_database SQLite --data "$work/vocabulary.sqlite3"

postgres_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if ! "$server" --help | grep -q -- --database; then
    echo "== PostgreSQL: this ovrin-server has no --database; rows left out" >&2
elif [[ -z $postgres_bin ]]; then
    echo "== PostgreSQL: not installed (scripts/install-deps.sh); rows left out" >&2
else
    # PostgreSQL refuses to run as root; then it runs as nobody.
    as_owner=()
    [[ $(id -u) == 0 ]] && as_owner=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    mkdir "$work/pg"
    [[ $(id -u) == 0 ]] && chown nobody:nogroup "$work/pg"
    "${as_owner[@]}" "$postgres_bin/initdb" -D "$work/pg/data" -U ovrin -A trust > "$work/initdb.log" 2>&1
    pg_port=$(free_port)
    "${as_owner[@]}" "$postgres_bin/postgres" -D "$work/pg/data" -p "$pg_port" -c listen_addresses=127.0.0.1 \
        -c unix_socket_directories="$work/pg" -c max_connections=200 > "$work/pg/postgres.log" 2>&1 &
    postgres_pid=$!
    for _ in $(seq 100); do
        "$postgres_bin/pg_isready" -q -h 127.0.0.1 -p "$pg_port" && break
        sleep 0.1
    done
    "$postgres_bin/createdb" -h 127.0.0.1 -p "$pg_port" -U ovrin ovrin_bench
    run_database PostgreSQL --database "postgresql://ovrin@127.0.0.1:$pg_port/ovrin_bench"
fi

echo
echo "ovrin-server, ${seconds} s per cell, $connections connections, $(nproc) cores" \
     "(load average $(cut -d' ' -f1-3 /proc/loadavg))"
printf '| %-10s | %-9s | %12s | %9s | %12s | %9s |\n' database instances "GET req/s" "GET p99" "PUT req/s" "PUT p99"
printf '|%s|%s|%s|%s|%s|%s|\n' ------------ ----------- -------------- ----------- -------------- -----------
for row in "${rows[@]}"; do
    IFS='|' read -r database setup get put <<< "$row"
    read -r get_rate get_p99 get_errors <<< "$get"
    read -r put_rate put_p99 put_errors <<< "$put"
    [[ $get_errors != 0 ]] && get_rate="$get_rate ($get_errors non-2xx)"
    [[ $put_errors != 0 ]] && put_rate="$put_rate ($put_errors non-2xx)"
    printf '| %-10s | %-9s | %12s | %9s | %12s | %9s |\n' "$database" "$setup" "$get_rate" "$get_p99" "$put_rate" \
        "$put_p99"
done
