/*
 * Creates, binds, connects and closes IPv4 stream sockets. The listener functions run create, bind
 * and listen in that order and close the socket again if a later step fails, so the caller gets a
 * listening socket or -1.
 */
#include <Kw/socket>

#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Closes a socket that could not be set up, keeping the errno of the step
// that failed for the caller.
int closeFailed(int sock) {
    // close may set errno itself and hide the reason for the failure.
    int failure = errno;
    close(sock);
    errno = failure;
    return -1;
}

}  // namespace

int KwSocketCreate() {
    int sock = socket(AF_INET, SOCK_STREAM, 0);
    // Keeps the socket from staying open in programs this process executes.
    if (sock >= 0) fcntl(sock, F_SETFD, FD_CLOEXEC);
    return sock;
}

int KwSocketClose(int sock) { return close(sock); }

int KwSocketAbort(int sock) {
    // Lingering for 0 seconds makes close drop unsent data and reset the connection instead of
    // ending it in the normal way.
    struct linger resetAtClose = {1, 0};
    if (setsockopt(sock, SOL_SOCKET, SO_LINGER, &resetAtClose, sizeof resetAtClose) != 0)
        std::perror("setsockopt(2)");
    return close(sock);
}

int KwSocketShutdownWrite(int sock) { return shutdown(sock, SHUT_WR); }

// Returns the socket itself on success, not 0. Port 0 lets the system choose one.
int KwSocketBind(int sock, int port) {
    struct sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(sock, reinterpret_cast<struct sockaddr*>(&address), sizeof address) != 0) return -1;
    return sock;
}

int KwSocketListen(int sock, int backlog) { return listen(sock, backlog); }

int KwSocketOpenListener(int port, int backlog, bool reuseAddress) {
    int sock = KwSocketCreate();
    if (sock < 0) return -1;
    // Has to come before bind, which is where the option takes effect.
    if (reuseAddress) KwSocketSetReuseAddress(sock, 1);
    if (KwSocketBind(sock, port) < 0) return closeFailed(sock);
    if (listen(sock, backlog) != 0) return closeFailed(sock);
    return sock;
}

int KwSocketOpenListener(int port, int backlog) { return KwSocketOpenListener(port, backlog, false); }

int KwSocketOpenReusableListener(int port, int backlog) {
    return KwSocketOpenListener(port, backlog, true);
}

int KwSocketAccept(int sock) { return accept(sock, nullptr, nullptr); }

int KwSocketAcceptIfReady(int sock) {
    // Both "nothing waiting" (0) and a failed select (-1) end as -1.
    if (KwSocketIsReadable(sock) <= 0) return -1;
    return accept(sock, nullptr, nullptr);
}

bool KwSocketConnect(int sock, const char* host, int port) {
    struct sockaddr_in address;
    if (!KwSocketResolve(&address, host, port)) return false;
    // Cleared so that after a false result a nonzero h_errno points to the lookup and 0 to
    // connect, whose reason is in errno.
    h_errno = 0;
    if (connect(sock, reinterpret_cast<struct sockaddr*>(&address), sizeof address) == 0) return true;
    // On a non-blocking socket true may only mean "started"; KwSocketPendingError tells the
    // outcome once the socket is writable.
    return errno == EINPROGRESS;
}
