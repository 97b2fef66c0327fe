// Request/reply round trip over a pipe port (Write 6 bytes, ReadBlock 6 bytes
// with a time-out) against an echo thread, next to a bare poll()+read() and
// write() loop on the same kind of descriptors. The difference is what the
// port's watcher hand-off costs per reply.
#include "portio/PortIO_All.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace {

// Two pipes and a thread that echoes everything from one into the other
// until the request pipe is closed.
class CEchoPeer {
public:
    CEchoPeer() {
        int req[2], rep[2];
        if (pipe2(req, O_CLOEXEC) != 0 || pipe2(rep, O_CLOEXEC) != 0)
            std::abort();
        m_fdRequestIn = req[1];
        m_fdReplyOut = rep[0];
        m_thread = std::thread([in = req[0], out = rep[1]] {
            char buf[256];
            for (;;) {
                ssize_t n = read(in, buf, sizeof buf);
                if (n <= 0 || write(out, buf, static_cast<size_t>(n)) != n)
                    break;
            }
            close(in);
            close(out);
        });
    }
    ~CEchoPeer() {
        close(m_fdRequestIn);
        m_thread.join();
        close(m_fdReplyOut);
    }
    int m_fdRequestIn; // write requests here
    int m_fdReplyOut;  // read replies here

private:
    std::thread m_thread;
};

const BYTE kRequest[6] = {0x55, 0x05, 0x00, 0x10, 0x00, 0x1D};

void BM_PipePortRoundTrip(benchmark::State& state) {
    CEchoPeer peer;
    CPortIO_All port;
    std::wstring text =
        L"pipe:" + std::to_wstring(peer.m_fdReplyOut) + L":" + std::to_wstring(peer.m_fdRequestIn);
    if (!port.OpenFromString(text.c_str())) {
        state.SkipWithError("open failed");
        return;
    }
    BYTE reply[6];
    for (auto _ : state) {
        if (!port.Write(kRequest, sizeof kRequest) || !port.ReadBlock(reply, sizeof reply, 2000)) {
            state.SkipWithError("round trip failed");
            break;
        }
    }
    port.Close();
}

void BM_BarePipeRoundTrip(benchmark::State& state) {
    CEchoPeer peer;
    BYTE reply[6];
    for (auto _ : state) {
        if (write(peer.m_fdRequestIn, kRequest, sizeof kRequest) != sizeof kRequest) {
            state.SkipWithError("write failed");
            break;
        }
        size_t got = 0;
        while (got < sizeof reply) {
            pollfd p{peer.m_fdReplyOut, POLLIN, 0};
            ssize_t n = poll(&p, 1, 2000) == 1
                            ? read(peer.m_fdReplyOut, reply + got, sizeof reply - got)
                            : -1;
            if (n <= 0) {
                state.SkipWithError("read failed");
                return;
            }
            got += static_cast<size_t>(n);
        }
    }
}

} // namespace

BENCHMARK(BM_PipePortRoundTrip)->UseRealTime();
BENCHMARK(BM_BarePipeRoundTrip)->UseRealTime();
