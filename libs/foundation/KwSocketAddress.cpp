/*
 * Turns host names into IPv4 addresses and socket addresses into dotted text or port numbers.
 * Lookups go through firstIPv4Address and leave their failure in h_errno, which
 * KwSocketHostErrorText puts into words. Both ends of a socket share addressText, differing only
 * in the system call passed to it. The text functions write into the caller's buffer, which needs
 * kAddressTextSize bytes.
 */
#include <Kw/socket>

#include <Kw/cstring>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>

namespace {

// Room for "255.255.255.255" and the terminator, with a byte to spare.
const int kAddressTextSize = 17;

// The host's first address, taken only when it really is a 4-byte IPv4
// address (anything else would not fit an in_addr).
bool firstIPv4Address(const char* host, struct in_addr* address) {
    struct hostent* entry = gethostbyname(host);
    if (!entry) return false;
    if (entry->h_addrtype != AF_INET || entry->h_length != sizeof *address || !entry->h_addr_list[0]) {
        // The lookup itself succeeded, so h_errno has to be set here for KwSocketHostErrorText to
        // have a reason to show.
        h_errno = NO_DATA;
        return false;
    }
    // gethostbyname returns static storage that a later lookup may overwrite, hence the copy.
    std::memcpy(address, entry->h_addr_list[0], sizeof *address);
    return true;
}

typedef int (*SocketNameQuery)(int, struct sockaddr*, socklen_t*);

const char* addressText(SocketNameQuery query, int sock, char* buf) {
    // Large enough for an address of any family; KwSocketGetPeerName then turns down those that
    // are not IPv4.
    struct sockaddr_storage address;
    socklen_t size = sizeof address;
    if (query(sock, reinterpret_cast<struct sockaddr*>(&address), &size) != 0) return nullptr;
    return KwSocketGetPeerName(reinterpret_cast<struct sockaddr*>(&address), buf);
}

}  // namespace

// When the lookup fails, addr is left untouched.
bool KwSocketResolve(struct sockaddr_in* addr, const char* host, int port) {
    struct in_addr hostAddress;
    if (!firstIPv4Address(host, &hostAddress)) return false;
    std::memset(addr, 0, sizeof *addr);
    addr->sin_family = AF_INET;
    // Only the low 16 bits of port survive: 65537 would become 1.
    addr->sin_port = htons(static_cast<uint16_t>(port));
    addr->sin_addr = hostAddress;
    return true;
}

bool KwSocketHostAddressText(char* buf, const char* host) {
    struct in_addr hostAddress;
    if (!firstIPv4Address(host, &hostAddress)) return false;
    // An in_addr is in network order, so its bytes in memory are already in the order they are
    // printed.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&hostAddress);
    KwFormatString(buf, kAddressTextSize, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
}

char* KwSocketHostErrorText(char* buf, int size) {
    // h_errno holds the latest lookup's result, so ask before another lookup.
    if (size > 0) KwCopyString(buf, static_cast<size_t>(size), hstrerror(h_errno));
    return buf;
}

const char* KwSocketGetPeerName(const struct sockaddr* addr, char* buf) {
    if (addr->sa_family != AF_INET) {
        std::fputs("KwSocketGetPeerName: unknown family\n", stderr);
        return nullptr;
    }
    struct sockaddr_in inet;
    std::memcpy(&inet, addr, sizeof inet);
    if (!inet_ntop(AF_INET, &inet.sin_addr, buf, kAddressTextSize)) {
        std::fputs("KwSocketGetPeerName: failed to get string\n", stderr);
        return nullptr;
    }
    return buf;
}

const char* KwSocketPeerAddress(int sock, char* buf) { return addressText(getpeername, sock, buf); }

const char* KwSocketLocalAddress(int sock, char* buf) { return addressText(getsockname, sock, buf); }

// 0 means failure or a family other than IPv4, but also a socket that has no port yet.
int KwSocketGetSockPort(int sock) {
    struct sockaddr_storage address;
    socklen_t size = sizeof address;
    if (getsockname(sock, reinterpret_cast<struct sockaddr*>(&address), &size) != 0) return 0;
    if (address.ss_family != AF_INET) {
        std::fputs("KwSocketGetSockPort: unknown family\n", stderr);
        return 0;
    }
    return ntohs(reinterpret_cast<struct sockaddr_in*>(&address)->sin_port);
}
