// For tests: the name lookup behind ConnectToTCPServer (getaddrinfo unless replaced),
// so that a test can make it slow. It runs on a helper thread.
#pragma once

struct addrinfo;

namespace tcp_test {

using Resolver = int (*)(const char* host, const char* service, const addrinfo* hints,
                         addrinfo** result);
// nullptr: getaddrinfo again.
void SetResolver(Resolver resolver);

} // namespace tcp_test
