# Sourced by the command-line tests of batches: Ctrl+C in the middle of a batch.
# interrupt_batch OUT CMD...: runs CMD in the background with stdout to OUT (stderr to OUT.err),
# sends SIGINT once two inputs are reported, and returns CMD's exit status. Job control keeps
# SIGINT for the background job.
interrupt_batch() {
    local out=$1 pid rc
    shift
    set -m
    "$@" >"$out" 2>"$out.err" &
    pid=$!
    for _ in $(seq 1 200); do
        [ "$(grep -c 'stars:' "$out" 2>/dev/null)" -ge 2 ] && break
        sleep 0.05
    done
    kill -INT $pid
    wait $pid
    rc=$?
    set +m
    return $rc
}
