// Sockets for the socket tests, all on this machine: connected pairs,
// loopback connections through a listener on a free port, and a guard that
// stops a test which blocks or loops instead of hanging the suite.
#pragma once

#include <Kw/socket>

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace socketfixtures {

// Aborts the test program when the guarded test is still running after
// `seconds`.
class HangGuard {
public:
    explicit HangGuard(int seconds = 10)
        : _watch([this, seconds] {
              std::unique_lock<std::mutex> lock(_mutex);
              if (_done.wait_for(lock, std::chrono::seconds(seconds), [this] { return _finished; })) return;
              std::fprintf(stderr, "the test was still running after %d s: stopped\n", seconds);
              std::abort();
          }) {}
    ~HangGuard() {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _finished = true;
        }
        _done.notify_one();
        _watch.join();
    }

private:
    std::mutex _mutex;
    std::condition_variable _done;
    bool _finished = false;
    std::thread _watch;
};

// A descriptor closed with the object (unless already closed or released).
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : _fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return _fd; }
    // For a descriptor that the code under test has closed.
    void release() { _fd = -1; }
    void reset(int fd = -1) {
        if (_fd >= 0) close(_fd);
        _fd = fd;
    }

private:
    int _fd;
};

// Two connected stream sockets: what one end sends, the other receives.
struct ConnectedPair {
    Descriptor near;
    Descriptor far;

    ConnectedPair() {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0) {
            near.reset(ends[0]);
            far.reset(ends[1]);
        }
    }
};

// Sends all of bytes from fd (the test's own plain send).
inline void sendBytes(int fd, const std::string& bytes) {
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// Everything fd holds now, without waiting for more.
inline std::string pendingBytes(int fd) {
    std::string bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) bytes.append(buffer, static_cast<size_t>(n));
    return bytes;
}

// Makes sock non-blocking and fills its send buffer until the next send
// would block.
inline void fillSendBuffer(int sock) {
    KwSocketSetNonBlocking(sock);
    char block[4096] = {};
    while (send(sock, block, sizeof block, MSG_NOSIGNAL) > 0) {
    }
}

// A loopback TCP connection: a listener on a port the system chose, a
// client connected to it through 127.0.0.1 and the accepted server end.
struct LoopbackConnection {
    Descriptor listener;
    Descriptor client;
    Descriptor server;
    int port = 0;

    LoopbackConnection() {
        listener.reset(KwSocketOpenListener(0, 4));
        port = KwSocketGetSockPort(listener.get());
        client.reset(KwSocketCreate());
        if (KwSocketConnect(client.get(), "127.0.0.1", port)) server.reset(KwSocketAccept(listener.get()));
    }
    bool ready() const { return listener.get() >= 0 && port > 0 && server.get() >= 0; }
};

// Shrinks the sender's send buffer and the receiver's receive buffer.
inline void setBufferSizes(int sender, int receiver, int bytes) {
    ASSERT_EQ(setsockopt(sender, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes), 0);
    ASSERT_EQ(setsockopt(receiver, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes), 0);
}

// Counts the error callback's calls while it lives.
class CallbackCounter {
public:
    CallbackCounter() { KwSocketSetErrorCallback(count, this); }
    ~CallbackCounter() { KwSocketSetErrorCallback(nullptr, nullptr); }
    CallbackCounter(const CallbackCounter&) = delete;
    CallbackCounter& operator=(const CallbackCounter&) = delete;

    int calls = 0;

private:
    static void count(void* counter) { ++static_cast<CallbackCounter*>(counter)->calls; }
};

// The number of descriptors this process has open.
inline int openDescriptorCount() {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return -1;
    int count = 0;
    while (readdir(dir)) ++count;
    closedir(dir);
    return count;
}

}  // namespace socketfixtures
